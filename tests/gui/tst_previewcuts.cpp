#include "inspect/loadpic.h"
#include "inspect/previewcuts.h"
#include "testserver.h"
#include "web/pagefetcher.h"
#include "web/websession.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray encoded(const char *format, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Qt writes no GIF, so this one is spelled out: one red pixel.
QByteArray onePixelGif()
{
    return QByteArray("GIF89a", 6)
        + QByteArray("\x01\x00\x01\x00\x80\x00\x00", 7)         // 1 x 1, a two-colour table
        + QByteArray("\xff\x00\x00\x00\x00\x00", 6)             // red, black
        + QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) // the image at 0,0, 1 x 1
        + QByteArray("\x02\x02\x44\x01\x00", 5)                 // LZW: clear, colour 0, end
        + QByteArray(";", 1);
}

} // namespace

class PreviewCutsTest : public QObject
{
    Q_OBJECT

private slots:
    void cuts_data();
    void cuts();
    void pictures_data();
    void pictures();
    void noPicture_data();
    void noPicture();

private:
    TestServer m_server;
    WebSession m_web;
};

void PreviewCutsTest::cuts_data()
{
    QTest::addColumn<bool>("newxing");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("cut");

    const QString block = QStringLiteral("<h2>软件截图：</h2>\r\n<div id=\"softcontent_main\"><img src=\"%1\" alt=\"界面\"></div>");
    QTest::newRow("codefans screenshot") << false << "<html>" + block.arg("uploadfile/2013/pic.png")
                                         << "uploadfile/2013/pic.png";
    QTest::newRow("codefans spaces, CR LF pairs and tabs go, a lone LF stays")
        << false << block.arg("up load/\tpic\r\n\n.png") << "upload/pic\n.png";
    QTest::newRow("codefans word first in a menu")
        << false << "<a href=\"/shots/\">软件截图</a>\r\n" + block.arg("pic.png") << "件截图</a><h2>软pic.png";
    QTest::newRow("codefans empty source") << false << block.arg("") << "";
    QTest::newRow("codefans no alt") << false << "<h2>软件截图：</h2><div id=\"softcontent_main\"><img src=\"a.png\">"
                                     << "";

    QTest::newRow("newxing two elements") << true
                                          << "<script>var p = new Array(\"/UploadPic/a.png\", \"/UploadPic/b.png\");"
                                          << "/UploadPic/a.png";
    QTest::newRow("newxing one element") << true << "x = new Array(\"/UploadPic/one.png\");" << "/UploadPic/one.png";
    QTest::newRow("newxing no element") << true << "x = new Array();" << "";
    QTest::newRow("newxing spaces and quotes inside") << true << "new Array(\"/Upload Pic/\"a\" b.png\")"
                                                      << "/UploadPic/ab.png";
    QTest::newRow("newxing no closing parenthesis") << true << "new Array(\"/UploadPic/a.png\"" << "";
}

void PreviewCutsTest::cuts()
{
    QFETCH(bool, newxing);
    QFETCH(QString, page);
    QFETCH(QString, cut);
    QCOMPARE(CutPicturePath(newxing ? ArchiveSite::Newxing : ArchiveSite::Codefans, page), cut);
}

void PreviewCutsTest::pictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QSize>("size"); // 0 x 0: no picture

    const QSize size(40, 30);
    const QSize none(0, 0);
    QTest::newRow("png over http") << encoded("PNG", size) << "http" << size;
    QTest::newRow("jpeg over http") << encoded("JPEG", size) << "http" << size;
    QTest::newRow("bmp over http") << encoded("BMP", size) << "http" << size;
    QTest::newRow("gif over http") << onePixelGif() << "http" << QSize(1, 1);
    QTest::newRow("png in a file") << encoded("PNG", size) << "path" << size;
    QTest::newRow("jpeg as a file URL") << encoded("JPEG", size) << "file url" << size;
    QTest::newRow("a web page") << QByteArray("<html>not a picture</html>") << "http" << none;
    QTest::newRow("a page of 404") << QByteArray("<html>not found</html>") << "http 404" << none;
    QTest::newRow("truncated png") << encoded("PNG", size).left(30) << "http" << none;
    QTest::newRow("empty file") << QByteArray() << "path" << none;
}

void PreviewCutsTest::pictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, where);
    QFETCH(QSize, size);

    QTemporaryDir dir;
    QString path;
    if (where.startsWith("http")) {
        m_server.serve("/pic", TestResponse::page(bytes, where.endsWith("404") ? 404 : 200));
        path = m_server.base() + "/pic";
    } else {
        QFile file(dir.filePath("pic.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        path = where == "path" ? file.fileName() : QUrl::fromLocalFile(file.fileName()).toString();
    }
    const QImage image = LoadPic(path, PageFetcher(m_web, quickLimits(5000)));
    QCOMPARE(image.size(), size);
}

void PreviewCutsTest::noPicture_data()
{
    QTest::addColumn<QString>("path");

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    QTest::newRow("refused") << QString("http://127.0.0.1:%1/pic.png").arg(probe.serverPort());
    probe.close();
    QTest::newRow("malformed address") << "http://[bad/pic.png";
    QTest::newRow("missing file") << "/no/such/folder/pic.png";
    QTest::newRow("empty") << "";
}

void PreviewCutsTest::noPicture()
{
    QFETCH(QString, path);
    QVERIFY(LoadPic(path, PageFetcher(m_web, quickLimits(5000))).isNull());
}

QTEST_MAIN(PreviewCutsTest)
#include "tst_previewcuts.moc"
