#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A page body decoded with `charset`; none for a character set nobody
// knows. "gb2312" is read as code page 936 (GBK), as the sites' pages use
// characters beyond strict GB2312. The empty text for an empty body.
std::optional<QString> PageText(const QByteArray &bytes, const QString &charset);

// A page of the sites, which are written in GBK.
QString SitePageText(const QByteArray &bytes);
