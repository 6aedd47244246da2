#pragma once

#include <QString>

#include <optional>

struct Config;
struct ResultItem;

// The two rules for finding an entry's archive.
enum class ArchiveSite { Codefans, Newxing };

// The site a site identifier names, compared without regard to case; none
// for any other text (a site node's "父节点", the empty text).
std::optional<ArchiveSite> ArchiveSiteOf(const QString &siteId);

// Codefans: the archive's address, built from the entry's identifier alone.
// Newxing: the address of the entry's address page, whose script names the
// archive (NewxingArchiveAddress). Each is none when the address would leave
// the site (see SiteAddress): nothing is fetched from such a place.
std::optional<QString> CodefansArchiveAddress(const ResultItem &row, const Config &config);
std::optional<QString> NewxingAddressPage(const ResultItem &row, const Config &config);
std::optional<QString> NewxingArchiveAddress(const QString &addressPage, const Config &config);

// The archive path that a Newxing address page gives: the text after the
// first character of the first "下载地址1", up to the first ")", less every
// "amp;", "载地址1','" and "',0,8". The cuts are forgiving: a missing marker
// or ")" leaves the text as it is.
QString CutNewxingAddress(const QString &page);
