#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Made-up list pages in the form the two sites write them, for tests,
// benchmarks and the offline demo.
struct SampleEntry
{
    QString name;
    QString path; // Codefans: "/soft/12345.shtml"; Newxing: "/Code/VB/12345.html"
    QString size = QStringLiteral("56 KB");
    QString runEnv = QStringLiteral("Win9x/NT/2000/XP");
    QString updated = QStringLiteral("2013-08-20");
    QString intro = QStringLiteral("一个简单的示例");
    QString category = QStringLiteral("VB源码");
};

// Page `page` of a Codefans category whose list addresses start with
// `listPath` (for example "/sort/list_9_"); its last-page link points at
// page `lastPage`.
QString codefansListPage(const QString &base, const QVector<SampleEntry> &entries, int lastPage, int total,
                         int page = 1, const QString &listPath = QStringLiteral("/sort/list_9_"),
                         const QString &caption = QStringLiteral("VB源码"));

// Page `page` of a Newxing category stating `total` entries.
QString newxingListPage(const QVector<SampleEntry> &entries, int total, int page,
                        const QString &caption = QStringLiteral("VB源码"));

// `count` entries named "<prefix>1", "<prefix>2", ... with ids from `firstId`.
QVector<SampleEntry> sampleEntries(const QString &prefix, int count, int firstId, bool newxing);

// The page as the sites send it: GBK bytes.
QByteArray gbk(const QString &text);
