/*
 * Tests how picture paths are cut from the detail pages of two sites, and how PreviewController
 * turns a Newxing detail page into picture bytes. The picture rows serve a page and its picture
 * from a local TestServer and point the Newxing base at it. They then pick the page and decode
 * what the finished signal carries, expecting a given size or a null image.
 */
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "jobs/previewcontroller.h"
#include "sites/codefans/codefanssite.h"
#include "sites/newxing/newxingsite.h"
#include "testserver.h"
#include "web/websession.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills an image of the given size with one colour and encodes it through a QBuffer in the named
// format, which gives real picture bytes of a known size.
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
    // Previews the Newxing detail page at `pageUrl`; the picture it ended
    // with, read as the window reads it.
    QImage preview(const QString &pageUrl, const Config &config);

    TestServer m_server;
    WebSession m_web;
};

// Builds the catalog from the given config so that its Newxing site uses that base, then picks the
// page and waits for the finished signal.
QImage PreviewCutsTest::preview(const QString &pageUrl, const Config &config)
{
    const SiteCatalog catalog(config);
    PreviewController controller(m_web, quickLimits(5000));
    QSignalSpy finished(&controller, &PreviewController::finished);
    controller.pick(pageUrl, *catalog.site("Newxing"));
    // The spy may already hold an emission if pick finished at once; otherwise the wait lasts up
    // to ten seconds.
    if (finished.isEmpty() && !finished.wait(10000))
        return QImage(1, 1, QImage::Format_Mono); // not null: fails the comparison
    // Several emissions give a 2 x 2 image, which keeps them apart from the timeout's 1 x 1.
    if (finished.size() != 1)
        return QImage(2, 2, QImage::Format_Mono);
    // A null QImage, which fromData gives for empty or undecodable bytes, has size 0 x 0, the size
    // the picture rows expect when there is no picture.
    return QImage::fromData(finished.at(0).at(0).toByteArray());
}

void PreviewCutsTest::cuts_data()
{
    QTest::addColumn<bool>("newxing");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("cut");

    // A Codefans screenshot block: the heading, the main content div and an image whose source
    // each row fills in.
    const QString block = QStringLiteral("<h2>软件截图：</h2>\r\n<div id=\"softcontent_main\"><img src=\"%1\" alt=\"界面\"></div>");
    QTest::newRow("codefans screenshot") << false << "<html>" + block.arg("uploadfile/2013/pic.png")
                                         << "uploadfile/2013/pic.png";
    // From "up load/\tpic\r\n\n.png" the space, the tab and the CR LF pair go, and the lone LF
    // stays, giving "upload/pic\n.png".
    QTest::newRow("codefans spaces, CR LF pairs and tabs go, a lone LF stays")
        << false << block.arg("up load/\tpic\r\n\n.png") << "upload/pic\n.png";
    QTest::newRow("codefans word first in a menu")
        << false << "<a href=\"/shots/\">软件截图</a>\r\n" + block.arg("pic.png") << "件截图</a><h2>软pic.png";
    QTest::newRow("codefans empty source") << false << block.arg("") << "";
    // Without an alt attribute after the source, the cut comes back empty.
    QTest::newRow("codefans no alt") << false << "<h2>软件截图：</h2><div id=\"softcontent_main\"><img src=\"a.png\">"
                                     << "";

    // Only the first quoted element of the new Array call is kept.
    QTest::newRow("newxing two elements") << true
                                          << "<script>var p = new Array(\"/UploadPic/a.png\", \"/UploadPic/b.png\");"
                                          << "/UploadPic/a.png";
    QTest::newRow("newxing one element") << true << "x = new Array(\"/UploadPic/one.png\");" << "/UploadPic/one.png";
    QTest::newRow("newxing no element") << true << "x = new Array();" << "";
    // Spaces and double quotes inside the element are dropped, so "/Upload Pic/"a" b.png" becomes
    // "/UploadPic/ab.png".
    QTest::newRow("newxing spaces and quotes inside") << true << "new Array(\"/Upload Pic/\"a\" b.png\")"
                                                      << "/UploadPic/ab.png";
    QTest::newRow("newxing no closing parenthesis") << true << "new Array(\"/UploadPic/a.png\"" << "";
}

void PreviewCutsTest::cuts()
{
    QFETCH(bool, newxing);
    QFETCH(QString, page);
    QFETCH(QString, cut);
    QCOMPARE(newxing ? CutNewxingPicturePath(page) : CutCodefansPicturePath(page), cut);
}

void PreviewCutsTest::pictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("size"); // 0 x 0: no picture

    // The three Qt-encoded formats must come back at 40 x 30. A web page, a 404, the first 30
    // bytes of a PNG and no bytes at all must each give no picture.
    const QSize size(40, 30);
    const QSize none(0, 0);
    QTest::newRow("png") << encoded("PNG", size) << 200 << size;
    QTest::newRow("jpeg") << encoded("JPEG", size) << 200 << size;
    QTest::newRow("bmp") << encoded("BMP", size) << 200 << size;
    QTest::newRow("gif") << onePixelGif() << 200 << QSize(1, 1);
    QTest::newRow("a web page") << QByteArray("<html>not a picture</html>") << 200 << none;
    QTest::newRow("a page of 404") << QByteArray("<html>not found</html>") << 404 << none;
    QTest::newRow("truncated png") << encoded("PNG", size).left(30) << 200 << none;
    QTest::newRow("empty") << QByteArray() << 200 << none;
}

void PreviewCutsTest::pictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QSize, size);

    // The detail page's array names one picture, which the server answers with the row's bytes and
    // status.
    m_server.serve("/Code/VB/1.html", TestResponse::page("<script>var p = new Array(\"/UploadPic/1.png\");"));
    m_server.serve("/UploadPic/1.png", TestResponse::page(bytes, status));
    Config config;
    config.newxingBase = m_server.base();
    QCOMPARE(preview(m_server.base() + "/Code/VB/1.html", config).size(), size);
}

void PreviewCutsTest::noPicture_data()
{
    QTest::addColumn<QString>("base"); // empty: the test server
    QTest::addColumn<QString>("page"); // the detail page's address after the base

    // Listening on a free local port and then closing it leaves an address where the connection is
    // refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    QTest::newRow("page refused") << QString("http://127.0.0.1:%1").arg(probe.serverPort()) << "/Code/VB/1.html";
    probe.close();
    QTest::newRow("page without a picture") << "" << "/Code/VB/2.html";
    QTest::newRow("picture off the site") << "" << "/Code/VB/3.html";
    // Appended to the base, the @ turns the base's host and port into user information, so the
    // address's host becomes other.invalid.
    QTest::newRow("page off the site") << "" << "@other.invalid/Code/VB/1.html";
}

void PreviewCutsTest::noPicture()
{
    QFETCH(QString, base);
    QFETCH(QString, page);
    // Registered for every row; the picture path on page 3 starts with @other.invalid, like the
    // last row's page.
    m_server.serve("/Code/VB/2.html", TestResponse::page("<p>no screenshot</p>"));
    m_server.serve("/Code/VB/3.html", TestResponse::page("new Array(\"@other.invalid/p.png\")"));
    Config config;
    config.newxingBase = base.isEmpty() ? m_server.base() : base;
    QVERIFY(preview(config.newxingBase + page, config).isNull());
}

QTEST_MAIN(PreviewCutsTest)
#include "tst_previewcuts.moc"
