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
    QTest::addColumn<int>("downloaded");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bar");

    QTest::newRow("12.5 rounds down to even") << 512 << 4096 << QString::fromUtf8("下载进度： 12.0 %") << 12;
    QTest::newRow("37.5 rounds up to even") << 1536 << 4096 << QString::fromUtf8("下载进度： 38.0 %") << 38;
    QTest::newRow("66.67") << 1024 << 1536 << QString::fromUtf8("下载进度： 67.0 %") << 67;
    QTest::newRow("size unknown") << 1536 << 0 << QString::fromUtf8("下载进度： 0.0 %") << 0;
    QTest::newRow("last block") << 4096 << 4096 << QString::fromUtf8("下载进度： 100.0 %") << 100;
    QTest::newRow("longer than announced") << 20000 << 1000 << QString::fromUtf8("下载进度： 2000.0 %") << 100;
}

void StatusTextsTest::progress()
{
    QFETCH(int, downloaded);
    QFETCH(int, size);
    QFETCH(QString, text);
    QFETCH(int, bar);
    const qint32 percent = DownloadPercent(downloaded, size);
    QCOMPARE(DownloadProgressText(percent, QLocale::c()), text);
    QCOMPARE(ProgressBarValue(percent), bar);
}

void StatusTextsTest::decimalSeparatorOfTheLocale()
{
    QCOMPARE(DownloadProgressText(38, QLocale(QLocale::German)), QString::fromUtf8("下载进度： 38,0 %"));
}

QTEST_GUILESS_MAIN(StatusTextsTest)
#include "tst_statustexts.moc"
