#pragma once

#include "sites/site.h"

// 源码爱好者: list pages numbered from the category's prefix, archives
// named by the entry's identifier alone.
class CodefansSite final : public Site
{
public:
    explicit CodefansSite(const QString &base);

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

// Where a Codefans detail page names the entry's screenshot: the page less
// every space, CR LF pair and tab, from the first character after the first
// "软件截图" on, less every image-block opening, up to the first
// "\"alt=\"". The empty text when the page has no picture or lacks the
// marker the cut ends at.
QString CutCodefansPicturePath(const QString &page);
