#pragma once

#include <QString>

#include <optional>

// Addresses on a site, made from its base ("http://host[:port]") and a path
// cut from one of its pages. Page text is outside input: a cut path such as
// "@otherhost/x.rar" or ".evil.example/x" would turn base + path into an
// address on another host, so such paths are refused.

// `base` + `path` when the path starts with "/" and the whole keeps the
// base's scheme, host and port; none otherwise.
std::optional<QString> SiteAddress(const QString &base, const QString &path);

// True when `url` has the scheme, host and port of `base`.
bool IsOnSite(const QString &url, const QString &base);
