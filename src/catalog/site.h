#pragma once

#include <QString>
#include <QVector>

#include <optional>

struct Config;
struct ParsedPage;
struct ResultItem;
class SiteRules;

// One category of a site: the second half of its catalog key ("vbCode"),
// what the tree shows, and its list path after the site's base.
struct SiteCategory
{
    QString name;
    QString caption;
    QString listPath;
};

// One of the sites the program lists, with its base address: everything
// that differs from one site to another. Each site is one definition in
// site.cpp; the catalog, the listing, the downloads and the preview ask a
// Site instead of telling the sites apart.
class Site
{
public:
    // Every site, in tree order, with its base address from `config`.
    static QVector<Site> all(const Config &config);
    // The site an identifier names, compared without regard to case; none
    // for any other text (a site node's "父节点", the empty text).
    static std::optional<Site> find(const QString &id, const Config &config);

    // "Codefans" or "Newxing": the key of the site's tree node and the site
    // the download history records.
    QString id() const;
    // What the tree shows of the site.
    QString caption() const;
    // In tree order.
    QVector<SiteCategory> categories() const;
    // Scheme, host and port, without a trailing slash.
    const QString &base() const { return m_base; }

    // The address of list page `page` (1, 2, ...) of the category whose list
    // prefix (base and list path) is `listPrefix`.
    QString listPageUrl(const QString &listPrefix, int page) const;
    // Cuts list page `n`; `haveEarlierRows` tells whether the listing has
    // rows from before this page.
    ParsedPage parseListPage(const QString &page, int n, bool haveEarlierRows) const;

    // The address of the page whose text names the entry's archive; none
    // when the entry alone names it, and none when the address would leave
    // the site.
    std::optional<QString> addressPage(const ResultItem &row) const;
    // The archive's address, from the entry and the text of its address
    // page (the empty text when there is none); none when the address would
    // leave the site, or the text names no archive. Nothing is fetched from
    // an address off the site.
    std::optional<QString> archiveAddress(const ResultItem &row, const QString &addressPageText) const;

    // Where an entry's detail page names its screenshot; the empty text when
    // the page has no picture (see previewcuts.h).
    QString cutPicturePath(const QString &detailPage) const;
    // The picture's absolute address for a non-empty cut path; the empty
    // text when the path would lead off the site.
    QString pictureAddress(const QString &cutPath) const;

private:
    Site(const SiteRules &rules, const QString &base);

    const SiteRules *m_rules;
    QString m_base;
};
