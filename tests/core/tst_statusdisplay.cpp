#include "download/statusdisplay.h"
#include "recordingpanels.h"
#include "web/downloadengine.h"
#include "web/websession.h"

#include <QtTest>

class StatusDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void writesOnlyChanges();
    void fastFiguresAreHeldBackButTheLastIsShown();
};

void StatusDisplayTest::writesOnlyChanges()
{
    WebSession web;
    Cls_DownLoad engine(web);
    RecordingPanels panels;
    QList<int> bar;
    DownloadStatusDisplay display(panels, [&](int value) { bar << value; });
    display.attach(engine);

    const QString url = "http://127.0.0.1/a.rar";
    emit engine.entDLFileStatus(1);
    emit engine.entDLFileDowning(url, 500, 4096, 1025);
    emit engine.entDLFileDowning(url, 512, 4096, 1025); // 12.5 is still 12 %
    emit engine.entDLFileDowning(url, 4096, 4096, 1025);
    emit engine.entDLFileStatus(9);
    // The next transfer shows its first figure even when it is the same.
    emit engine.entDLFileStatus(1);
    emit engine.entDLFileDowning(url, 4096, 4096, 1025);

    QCOMPARE(bar, QList<int>({12, 100, 100}));
    QCOMPARE(panels.texts, QStringList({QString::fromUtf8("panel3: 连接状态： 连接服务器..."),
                                        QString::fromUtf8("panel1: 下载进度： 12.0 %"),
                                        QString::fromUtf8("panel1: 下载进度： 100.0 %"),
                                        QString::fromUtf8("panel3: 连接状态： 连接服务器"),
                                        QString::fromUtf8("panel3: 连接状态： 连接服务器..."),
                                        QString::fromUtf8("panel1: 下载进度： 100.0 %")}));
}

void StatusDisplayTest::fastFiguresAreHeldBackButTheLastIsShown()
{
    WebSession web;
    Cls_DownLoad engine(web);
    RecordingPanels panels;
    QList<int> bar;
    DownloadStatusDisplay display(panels, [&](int value) { bar << value; });
    display.attach(engine);

    // A fast transfer: every percent within far less than the interval.
    emit engine.entDLFileStatus(1);
    for (int done = 512; done <= 512 * 1000; done += 512)
        emit engine.entDLFileDowning("http://127.0.0.1/a.rar", done, 512 * 1000, 1025);
    QVERIFY2(bar.size() < 5, qPrintable(QString::number(bar.size())));
    emit engine.entDLFileStatus(9);

    QCOMPARE(bar.last(), 100);
    QCOMPARE(panels.texts.mid(panels.texts.size() - 2),
             QStringList({QString::fromUtf8("panel1: 下载进度： 100.0 %"),
                          QString::fromUtf8("panel3: 连接状态： 连接服务器")}));
}

QTEST_GUILESS_MAIN(StatusDisplayTest)
#include "tst_statusdisplay.moc"
