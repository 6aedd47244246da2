// The list-page parsers against the step-by-step cuts they replace, on made-up
// pages whose fields hold pieces of the markers and whose markup is broken at
// random: every result, row, count and failure must be the same.
#include "sitepages.h"
#include "stepwiseparsers.h"
#include "sites/codefans/codefansparser.h"
#include "sites/newxing/newxingparser.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Pieces of the markers and of the marks between them, that field texts and
// breakages are made of.
const QStringList Pieces{
    "href=\"", " ", "\"target=\"_blank\">", "</a></li><liclass=\"", "\"><span>", "</span><span>",
    "</span><aclass=\"cate\"", "\">", "</li><li>", "<aclass=\"title\"", "<a class=\"title\"", "target=",
    "</span>", "<span>", "</a>", "</li>", "<li>", "<li class=\"", "\"", "<", ">", "=", "li>", "_", ".",
    "运行环境：", "大小：", "大小", "最后更新：", "^", "|", "]", "a", "中", "\t", "\r\n", "\r", "\n",
    "mainSoftName", "mainListSize", "soft_content", "Date", "</div>", "</em>", ">·", "title=", "itle=\"",
    "\"title=", "ahref=\"", "><ahref=", ".h", "/", "末页", "最末页", "</ul>", "<b>总数", "：",
    QString(QChar(0xFDD0)), QString(QChar(0xFDD2))};

class Fuzz
{
public:
    explicit Fuzz(quint32 seed)
        : m_random(seed)
    {
    }

    int below(int n) { return int(m_random.bounded(quint32(n))); }

    QString text(int most)
    {
        QString t;
        for (int i = below(most + 1); i > 0; --i)
            t += Pieces[below(int(Pieces.size()))];
        return t;
    }

    QVector<SampleEntry> entries(bool newxing)
    {
        QVector<SampleEntry> list = sampleEntries(QStringLiteral("条目"), below(5), 1 + below(1000), newxing);
        for (SampleEntry &e : list) {
            for (QString *field : {&e.name, &e.size, &e.runEnv, &e.updated, &e.intro, &e.category, &e.path}) {
                if (below(3) == 0)
                    field->insert(below(int(field->size()) + 1), text(3));
            }
        }
        return list;
    }

    // Cuts, copies and insertions at random places of the page.
    QString breakUp(QString page)
    {
        for (int i = below(4); i > 0; --i) {
            const int at = below(int(page.size()) + 1);
            const int length = std::min<int>(below(40), int(page.size()) - at);
            switch (below(3)) {
            case 0: page.remove(at, length); break;
            case 1: page.insert(below(int(page.size()) + 1), page.mid(at, length)); break;
            default: page.insert(at, text(4)); break;
            }
        }
        return page;
    }

private:
    QRandomGenerator m_random;
};

QStringList described(const ParsedPage &parsed)
{
    QStringList lines{parsed.pageCount.value_or("(none)"), parsed.totalText.value_or("(none)"), parsed.error,
                      parsed.listFound ? "list" : "no list"};
    for (const ResultItem &row : parsed.rows) {
        QStringList fields;
        for (int f = 0; f < FieldCount; ++f)
            fields << row.field(Field(f));
        lines << fields.join(QChar(0x2016)) + (row.checked ? "" : " unchecked");
    }
    return lines;
}

} // namespace

class ParserFuzzTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsStepwise_data();
    void sameAsStepwise();
};

void ParserFuzzTest::sameAsStepwise_data()
{
    QTest::addColumn<bool>("newxing");
    QTest::addColumn<bool>("broken"); // the markup broken too, not only the fields
    QTest::newRow("codefans, odd fields") << false << false;
    QTest::newRow("codefans, broken markup") << false << true;
    QTest::newRow("newxing, odd fields") << true << false;
    QTest::newRow("newxing, broken markup") << true << true;
}

void ParserFuzzTest::sameAsStepwise()
{
    QFETCH(bool, newxing);
    QFETCH(bool, broken);
    const QString base = QStringLiteral("http://cf.test");
    // A fixed seed a row: a failure shows again on the next run.
    Fuzz fuzz(newxing * 2 + broken + 1);
    int withRows = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + fuzz.below(3);
        QString page = newxing ? newxingListPage(fuzz.entries(true), fuzz.below(200), n)
                               : codefansListPage(base, fuzz.entries(false), fuzz.below(30), fuzz.below(600), n);
        if (broken)
            page = fuzz.breakUp(page);
        const bool earlier = fuzz.below(2) == 0;
        const ParsedPage now = newxing ? ParseNewxingPage(page, n, base, earlier) : ParseCodefansPage(page, base);
        const ParsedPage before =
            newxing ? StepwiseNewxingPage(page, n, base, earlier) : StepwiseCodefansPage(page, base);
        if (described(now) != described(before)) {
            qWarning("round %d, page:\n%s", round, qPrintable(page));
            QCOMPARE(described(now), described(before));
        }
        withRows += !now.rows.isEmpty();
    }
    // The pages are close enough to the real ones that most give rows.
    QVERIFY2(withRows > 1000, qPrintable(QString::number(withRows)));
}

QTEST_GUILESS_MAIN(ParserFuzzTest)
#include "tst_parserfuzz.moc"
