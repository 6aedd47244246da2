/*
 * Drives a DownloadStatusDisplay with state and progress reports and checks what reaches a
 * recording panel set and a list that collects progress-bar values. Figures that round to the same
 * percent are written only once. A new Started state lets the next transfer's first figure through
 * even when it equals the last one shown.
 */
#include "jobs/statusdisplay.h"
#include "recordingpanels.h"

#include <QtTest>

class StatusDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void writesOnlyChanges();
};

void StatusDisplayTest::writesOnlyChanges()
{
    RecordingPanels panels;
    QList<int> bar;
    // Each value the display sends to the bar is appended to this list, so a repeated write would
    // show up as a duplicate.
    DownloadStatusDisplay display(panels, [&](int value) { bar << value; });

    display.showState(FileTransfer::State::Started);
    // 500 of 4096 is about 12.2 %, which rounds to 12, so this first figure is written; the next
    // one rounds to 12 as well and is skipped.
    display.showProgress(500, 4096);
    display.showProgress(512, 4096); // 12.5 is still 12 %
    display.showProgress(4096, 4096);
    display.showState(FileTransfer::State::DataEnded);
    // The next transfer shows its first figure even when it is the same.
    display.showState(FileTransfer::State::Started);
    display.showProgress(4096, 4096);

    // 12 appears once although two reports round to it; the second 100 comes from the new transfer
    // after Started.
    QCOMPARE(bar, QList<int>({12, 100, 100}));
    QCOMPARE(panels.texts, QStringList({QString::fromUtf8("panel3: 连接状态： 连接服务器..."),
                                        QString::fromUtf8("panel1: 下载进度： 12.0 %"),
                                        QString::fromUtf8("panel1: 下载进度： 100.0 %"),
                                        QString::fromUtf8("panel3: 连接状态： 连接服务器"),
                                        QString::fromUtf8("panel3: 连接状态： 连接服务器..."),
                                        QString::fromUtf8("panel1: 下载进度： 100.0 %")}));
}

QTEST_GUILESS_MAIN(StatusDisplayTest)
#include "tst_statusdisplay.moc"
