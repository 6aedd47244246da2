/*
 * Checks the percentage helpers from a table. DownloadPercent turns a byte count and a size into a
 * whole percent, DownloadProgressText formats that percent with one decimal in a given locale, and
 * ProgressBarValue limits it for the bar. The rows cover half-to-even rounding, an unknown size, a
 * body longer than announced and sizes past 32 bits.
 */
#include "jobs/statustexts.h"

#include <QtTest>

class StatusTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void progress_data();
    void progress();
    void decimalSeparatorOfTheLocale();
};

void StatusTextsTest::progress_data()
{
    QTest::addColumn<qint64>("downloaded");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bar");

    QTest::newRow("12.5 rounds down to even") << qint64(512) << qint64(4096) << QString::fromUtf8("下载进度： 12.0 %") << 12;
    QTest::newRow("37.5 rounds up to even") << qint64(1536) << qint64(4096) << QString::fromUtf8("下载进度： 38.0 %") << 38;
    QTest::newRow("66.67") << qint64(1024) << qint64(1536) << QString::fromUtf8("下载进度： 67.0 %") << 67;
    // A size of zero reads as 0 % instead of dividing by zero.
    QTest::newRow("size unknown") << qint64(1536) << qint64(0) << QString::fromUtf8("下载进度： 0.0 %") << 0;
    QTest::newRow("last block") << qint64(4096) << qint64(4096) << QString::fromUtf8("下载进度： 100.0 %") << 100;
    // 20000 of 1000 is 2000 %: the text shows it in full, while the bar value stops at 100.
    QTest::newRow("longer than announced") << qint64(20000) << qint64(1000) << QString::fromUtf8("下载进度： 2000.0 %") << 100;
    // Archives past 4 GiB have their figures like any other.
    QTest::newRow("half of 9 GiB") << (qint64(9) << 29) << (qint64(9) << 30) << QString::fromUtf8("下载进度： 50.0 %")
                                   << 50;
    // 2^32 bytes of 5 x 2^30 is four fifths, 80 %; the row above takes 9 x 2^29 of 9 x 2^30,
    // exactly half.
    QTest::newRow("past 4 GiB of 5 GiB") << (qint64(1) << 32) << (qint64(5) << 30) << QString::fromUtf8("下载进度： 80.0 %")
                                         << 80;
}

void StatusTextsTest::progress()
{
    QFETCH(qint64, downloaded);
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QFETCH(int, bar);
    const qint32 percent = DownloadPercent(downloaded, size);
    // The C locale fixes the decimal point, so the expected texts do not depend on the machine's
    // settings.
    QCOMPARE(DownloadProgressText(percent, QLocale::c()), text);
    QCOMPARE(ProgressBarValue(percent), bar);
}

void StatusTextsTest::decimalSeparatorOfTheLocale()
{
    QCOMPARE(DownloadProgressText(38, QLocale(QLocale::German)), QString::fromUtf8("下载进度： 38,0 %"));
}

QTEST_GUILESS_MAIN(StatusTextsTest)
#include "tst_statustexts.moc"
