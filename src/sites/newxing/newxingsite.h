#pragma once

#include "sites/site.h"

// 新星网络: page 1 is the category's prefix and later pages sit in its
// folder; each archive's address is named by an address page of its own.
class NewxingSite final : public Site
{
public:
    explicit NewxingSite(const QString &base);

    QString id() const override;
    QString caption() const override;
    QVector<SiteCategory> categories() const override;
    QString listPageUrl(const QString &listPrefix, int page) const override;
    ParsedPage parseListPage(const QString &page, int n, bool haveEarlierRows) const override;
    std::optional<QString> addressPage(const ResultItem &row) const override;
    std::optional<QString> archiveAddress(const ResultItem &row, const QString &addressPageText) const override;
    QString cutPicturePath(const QString &detailPage) const override;
    QString pictureAddress(const QString &cutPath) const override;
};

// Where a Newxing detail page names the entry's screenshot: the page less
// every space, CR LF pair, tab and double quote, then the first element of
// the first "Array(...)". The empty text when the page has no picture or
// lacks the marker the cut ends at.
QString CutNewxingPicturePath(const QString &page);
