/*
 * Exercises fetchPage and PageRequest against local servers. TestServer serves scripted pages on
 * named paths for the body, failure, stall, session-lifetime and encoding cases. limitsAndRetries
 * instead builds a RawServer for each row, which writes raw answers and counts requests, so
 * retries show as extra requests. Each data-driven slot registers rows in its _data twin and makes
 * one fetch per row. m_server and m_web are shared by every slot of the object.
 */
#include "rawserver.h"
#include "testserver.h"
#include "web/pagerequest.h"
#include "web/pagetext.h"
#include "web/websession.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

// Lets QTest keep WebLimits in a data column, as limitsAndRetries_data does.
Q_DECLARE_METATYPE(WebLimits)


class PageRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void bodies_data();
    void bodies();
    void failures_data();
    void failures();
    void stalledServerTimesOut();
    void sessionEndsBeforeItsRequest();
    void addressesAreEncoded();
    void unknownCharset();
    void limitsAndRetries_data();
    void limitsAndRetries();

private:
    // One server for all slots; each test serves the paths it needs on it before fetching.
    TestServer m_server;
    // The session most fetches use; sessionEndsBeforeItsRequest makes its own so it can destroy it
    // mid-request.
    WebSession m_web;
};

// Each row is a response served on /page and the text SitePageText must yield from the fetched
// body. The 404 and 500 rows still have to come back ok with their bodies, since bodies() requires
// result.ok.
void PageRequestTest::bodies_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<QString>("expected");

    // 81 40 is in GBK but not in GB2312; C4 E3 is 你 in both.
    QTest::newRow("gbk beyond gb2312") << TestResponse::page("\x81\x40\xc4\xe3") << QString::fromUtf8("丂你");
    QTest::newRow("404 body") << TestResponse::page("<b>\xd5\xd2\xb2\xbb\xb5\xbd</b>", 404)
                              << QString::fromUtf8("<b>找不到</b>");
    QTest::newRow("500 body") << TestResponse::page("oops", 500) << QString("oops");
    QTest::newRow("empty body") << TestResponse::page("") << QString("");
    // 10000 bytes in 999-byte chunks gives ten full chunks (9990 bytes) and a last chunk of 10.
    TestResponse chunked = TestResponse::page(QByteArray(10000, 'a'));
    chunked.mode = TestResponse::Mode::Chunked;
    chunked.chunkSize = 999;
    QTest::newRow("chunked") << chunked << QString(10000, 'a');
    TestResponse noLength = TestResponse::page("abc");
    noLength.mode = TestResponse::Mode::NoLength;
    QTest::newRow("no length") << noLength << QString("abc");
    // bodies() serves /target with "arrived", so this row passes only if the redirect is followed.
    QTest::newRow("redirect") << TestResponse::redirect("/target") << QString("arrived");
    // UTF-8 bytes are still read as the charset the caller names.
    QTest::newRow("utf-8 read as gbk") << TestResponse::page("caf\xc3\xa9") << QString::fromUtf8("caf茅");
}

void PageRequestTest::bodies()
{
    QFETCH(TestResponse, response);
    QFETCH(QString, expected);
    // Served on every row so the redirect row has a target to land on.
    m_server.serve("/target", TestResponse::page("arrived"));
    m_server.serve("/page", response);
    const PageResult result = fetchPage(m_web, m_server.base() + "/page", quickLimits());
    QVERIFY2(result.ok, qPrintable(result.error));
    // Compares decoded text rather than bytes, so the expected strings also check which charset
    // SitePageText applies.
    QCOMPARE(SitePageText(result.body), expected);
}

// Every URL must fail with a non-empty error, whether the network refuses it or the address itself
// cannot be fetched.
void PageRequestTest::failures_data()
{
    QTest::addColumn<QString>("url");

    // A port that was just free is refused.
    QTcpServer probe;
    // listen() with no port lets the system choose a free one; closing it at once leaves nothing
    // listening there.
    probe.listen(QHostAddress::LocalHost);
    const quint16 freePort = probe.serverPort();
    probe.close();
    QTest::newRow("refused") << QString("http://127.0.0.1:%1/x").arg(freePort);
    // .invalid is a reserved top-level domain that never resolves.
    QTest::newRow("unresolvable") << "http://no-such-host.invalid/x";
    QTest::newRow("malformed") << "http://[bad/x";
    QTest::newRow("relative") << "/sort/list_9_1.shtml";
    QTest::newRow("unknown scheme") << "gopher://127.0.0.1/x";
}

void PageRequestTest::failures()
{
    QFETCH(QString, url);
    const PageResult result = fetchPage(m_web, url, quickLimits());
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
}

void PageRequestTest::stalledServerTimesOut()
{
    // The Stall mode stops sending after the stallAfter point of the 1000-byte page, so only the
    // short limit from quickLimits(500) can end the fetch.
    TestResponse stall = TestResponse::page(QByteArray(1000, 'x'));
    stall.mode = TestResponse::Mode::Stall;
    stall.stallAfter = 10;
    m_server.serve("/stall", stall);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!fetchPage(m_web, m_server.base() + "/stall", quickLimits(500)).ok);
    QVERIFY2(clock.elapsed() < 5000, "the time-out did not end the request");
}

void PageRequestTest::sessionEndsBeforeItsRequest()
{
    TestResponse held = TestResponse::page("late");
    // The gate holds the server's answer until open() is called, which keeps the request in flight
    // while the session is destroyed.
    held.gate = std::make_shared<TestGate>();
    m_server.serve("/held", held);
    auto web = std::make_unique<WebSession>();
    auto request = std::make_unique<PageRequest>(*web, m_server.base() + "/held", quickLimits());
    QSignalSpy finished(request.get(), &PageRequest::finished);
    request->start();
    // Spins the event loop until one request waits at the gate, proving the request reached the
    // server.
    QTRY_COMPARE(held.gate->waiting(), 1);
    // The request is on the wire, its socket watched, when the session goes:
    // the request neither ends nor is touched again (the sanitizer build
    // catches a touch), even once the server answers.
    web.reset();
    QCOMPARE(finished.size(), 0);
    // The request is destroyed before the gate opens, so the late answer finds neither session nor
    // request alive.
    request.reset();
    held.gate->open();
    QTRY_COMPARE(held.gate->waiting(), 0);
    // A last event pass delivers whatever the late answer triggers.
    QCoreApplication::processEvents();
}

void PageRequestTest::addressesAreEncoded()
{
    // As cut from a page: a space and a Chinese name; an escape stays one.
    m_server.serve("/down/a%20b/%E4%B8%AD%41.html", TestResponse::page("arrived"));
    const PageResult result = fetchPage(m_web, m_server.base() + QString::fromUtf8("/down/a b/中%41.html"));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.body, QByteArray("arrived"));
    // What is no address stays none.
    m_server.clearRequests();
    QVERIFY(!fetchPage(m_web, m_server.base() + "/down/<b>\"x\".html").ok);
    QVERIFY(m_server.requests().isEmpty());
}

void PageRequestTest::unknownCharset()
{
    // An unknown charset name gives std::nullopt rather than a fallback decoding.
    QCOMPARE(PageText("abc", "no-such-charset"), std::nullopt);
    QCOMPARE(PageText("\xb0\xa1", "GB2312"), QString::fromUtf8("啊"));
}

// Columns are the RawServer script, the fetch's limits, the expected body and the number of
// requests the server must have seen.
void PageRequestTest::limitsAndRetries_data()
{
    using Answer = RawServer::Answer;
    QTest::addColumn<RawServer::Script>("script");
    QTest::addColumn<WebLimits>("limits");
    QTest::addColumn<QByteArray>("body"); // null: the fetch fails
    QTest::addColumn<int>("requests");

    WebLimits small = quickLimits();
    small.maxPageBytes = 1000;
    // Builds a script that answers every request with 200 and exactly n body bytes under a
    // matching Content-Length. Around maxPageBytes = 1000 this shows the limit is inclusive: 1000
    // passes, 1001 fails.
    const auto sized = [](int n) {
        return RawServer::Script([n](int, const QByteArray &) {
            return Answer{RawServer::head(200, {"Content-Length: " + QByteArray::number(n)}) + QByteArray(n, 'x')};
        });
    };
    QTest::newRow("at the size limit") << sized(1000) << small << QByteArray(1000, 'x') << 1;
    QTest::newRow("over the size limit") << sized(1001) << small << QByteArray() << 1;

    // The page time ends a page before its stall time would.
    WebLimits quick = quickLimits();
    quick.pageTimeoutMs = 300;
    // The head promises 100 body bytes that never come; the fetch fails on the 300 ms page time
    // after a single request, with no retry.
    QTest::newRow("past the page time") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Length: 100"}), RawServer::Answer::End::Silent};
    }) << quick << QByteArray() << 1;

    // A gzip header on bytes that are not gzip fails the fetch without a retry.
    QTest::newRow("compressed body that will not decode") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Encoding: gzip", "Content-Length: 8"}) + "notgzip!"};
    }) << quickLimits() << QByteArray() << 1;

    // i counts requests from 0: connections 0 and 1 are reset with nothing sent and the third
    // answers, so success after three requests shows two retries under the default limits.
    QTest::newRow("reset before any byte, then the page") << RawServer::Script([](int i, const QByteArray &) {
        if (i < 2)
            return Answer{QByteArray(), RawServer::Answer::End::Reset};
        return Answer{RawServer::head(200, {"Content-Length: 2"}) + "ok"};
    }) << quickLimits() << QByteArray("ok") << 3;
    const RawServer::Script resets([](int, const QByteArray &) {
        return Answer{QByteArray(), RawServer::Answer::End::Reset};
    });
    QTest::newRow("reset before any byte, three times") << resets << quickLimits() << QByteArray() << 3;
    WebLimits once = quickLimits();
    // One try means no retry at all.
    once.tries = 1;
    QTest::newRow("reset before any byte, one try") << resets << once << QByteArray() << 1;
    // Past the two listed pauses, the last one again.
    WebLimits five = quickLimits();
    five.tries = 5;
    QTest::newRow("reset before any byte, five tries") << resets << five << QByteArray() << 5;
    // A reset after part of the body has arrived is final: one request and a failed fetch.
    QTest::newRow("reset after some bytes is not tried again") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(200, {"Content-Length: 10"}) + "abc", RawServer::Answer::End::Reset};
    }) << quickLimits() << QByteArray() << 1;
    // A 503 comes back as an ok page with its body and is not retried.
    QTest::newRow("503 is a page like any other") << RawServer::Script([](int, const QByteArray &) {
        return Answer{RawServer::head(503, {"Content-Length: 4"}) + "busy"};
    }) << quickLimits() << QByteArray("busy") << 1;
}

void PageRequestTest::limitsAndRetries()
{
    QFETCH(RawServer::Script, script);
    QFETCH(WebLimits, limits);
    QFETCH(QByteArray, body);
    QFETCH(int, requests);

    // A fresh server per row, so requests() counts only this row's fetch and its retries.
    RawServer server(script);
    const PageResult result = fetchPage(m_web, server.base() + "/page", limits);
    // ok must match whether a body was expected; the bytes are compared only on success.
    QCOMPARE(result.ok, !body.isNull());
    if (result.ok)
        QCOMPARE(result.body, body);
    QCOMPARE(server.requests().size(), requests);
}

QTEST_GUILESS_MAIN(PageRequestTest)
#include "tst_pagerequest.moc"
