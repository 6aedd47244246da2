#pragma once

#include <QString>

#include <optional>

struct Config;
struct ResultItem;
class PageFetcher;

// The two rules for finding an entry's archive.
enum class ArchiveSite { Codefans, Newxing };

// The site a site identifier names, compared without regard to case; none
// for any other text (a site node's "父节点", the empty text).
std::optional<ArchiveSite> ArchiveSiteOf(const QString &siteId);

// The absolute address of the row's archive. Codefans builds it from the
// identifier alone; Newxing reads the entry's address page (a blocking fetch
// during which the event loop runs) and cuts the path out of its script.
// Throws FetchError when that page cannot be read, or when an address would
// leave the site (see SiteAddress): nothing is fetched from such a place.
QString ResolveDownloadUrl(ArchiveSite site, const ResultItem &row, const Config &config, const PageFetcher &fetcher);

// The archive path that a Newxing address page gives: the text after the
// first character of the first "下载地址1", up to the first ")", less every
// "amp;", "载地址1','" and "',0,8". The cuts are forgiving: a missing marker
// or ")" leaves the text as it is.
QString CutNewxingAddress(const QString &page);
