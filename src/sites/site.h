#pragma once

#include "sites/parsedpage.h"

#include <QString>
#include <QVector>

#include <optional>

struct ResultItem;

// One category of a site: the second half of its catalog key ("vbCode"),
// what the tree shows, and its list path after the site's base.
struct SiteCategory
{
    QString name;
    QString caption;
    QString listPath;
};

// One of the sites the program lists, at its base address: everything that
// differs from one site to another. Each site is one folder beside this file
// with one subclass; the catalog makes one of each, and the listing, the
// downloads and the preview ask a Site instead of telling the sites apart.
// A Site holds no state beyond its base, so one may serve any number of jobs.
class Site
{
public:
    virtual ~Site();
    Site(const Site &) = delete;
    Site &operator=(const Site &) = delete;

    // "Codefans" or "Newxing": the key of the site's tree node and the site
    // the download history records.
    virtual QString id() const = 0;
    // What the tree shows of the site.
    virtual QString caption() const = 0;
    // In tree order.
    virtual QVector<SiteCategory> categories() const = 0;
    // Scheme, host and port, without a trailing slash.
    const QString &base() const { return m_base; }

    // The address of list page `page` (1, 2, ...) of the category whose list
    // prefix (base and list path) is `listPrefix`.
    virtual QString listPageUrl(const QString &listPrefix, int page) const = 0;
    // Cuts list page `n`; `haveEarlierRows` tells whether the listing has
    // rows from before this page.
    virtual ParsedPage parseListPage(const QString &page, int n, bool haveEarlierRows) const = 0;

    // The address of the page whose text names the entry's archive; none
    // when the entry alone names it, and none when the address would leave
    // the site.
    virtual std::optional<QString> addressPage(const ResultItem &row) const = 0;
    // The archive's address, from the entry and the text of its address
    // page (the empty text when there is none); none when the address would
    // leave the site, or the text names no archive. Nothing is fetched from
    // an address off the site.
    virtual std::optional<QString> archiveAddress(const ResultItem &row, const QString &addressPageText) const = 0;

    // Where an entry's detail page names its screenshot; the empty text when
    // the page has no picture.
    virtual QString cutPicturePath(const QString &detailPage) const = 0;
    // The picture's absolute address for a non-empty cut path; the empty
    // text when the path would lead off the site.
    virtual QString pictureAddress(const QString &cutPath) const = 0;

protected:
    explicit Site(const QString &base);

private:
    QString m_base;
};
