/*
 * Table-driven checks of the string helpers: cutting text before or after the first occurrence of
 * a marker, taking the last part of a path, reading a leading number, rounding, replacing and
 * splitting. Rows whose expected value is a null QString mark the inputs that must throw CutError,
 * so one test body serves both outcomes.
 */
#include "util/textcuts.h"

#include <QtTest>

class TextCutsTest : public QObject
{
    Q_OBJECT

private slots:
    void dropHead_data();
    void dropHead();
    void keepHead_data();
    void keepHead();
    void smallCuts();
    void leadingNumber_data();
    void leadingNumber();
    void replaceAndSplit();
};

void TextCutsTest::dropHead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QString>("expected"); // a null string means CutError

    // The rows fit a cut at the marker's index plus extra plus one: the marker at 3 with extra 0
    // keeps from index 4, giving YZdef, and extra 2 keeps from index 6, giving def.
    QTest::newRow("marker kept but its first char") << "abcXYZdef" << "XYZ" << 0 << "YZdef";
    QTest::newRow("whole marker dropped") << "abcXYZdef" << "XYZ" << 2 << "def";
    QTest::newRow("missing marker, extra 0") << "abc" << "Q" << 0 << "abc";
    // With no marker the index counts as -1, so extra 4 on three characters asks for index 4, past
    // the end, and throws; on abcdef it lands on index 4 and keeps ef.
    QTest::newRow("missing marker, extra too big") << "abc" << "Q" << 4 << QString();
    QTest::newRow("missing marker, extra fits") << "abcdef" << "Q" << 4 << "ef";
    QTest::newRow("first occurrence") << "a<li>b<li>c" << "<li>" << 0 << "li>b<li>c";
    // A start equal to the length gives an empty string, not an error.
    QTest::newRow("marker at end, exact length") << "abcX" << "X" << 0 << "";
    QTest::newRow("case-sensitive") << "abcxyz" << "XYZ" << 0 << "abcxyz";
}

void TextCutsTest::dropHead()
{
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(int, extra);
    QFETCH(QString, expected);
    // Only a null expected value selects the throwing branch; an empty one, as in the
    // marker-at-end row, is an ordinary result.
    if (expected.isNull()) {
        QVERIFY_THROWS_EXCEPTION(CutError, DropHead(text, marker, extra));
    } else {
        QCOMPARE(DropHead(text, marker, extra), expected);
    }
}

void TextCutsTest::keepHead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("expected");

    QTest::newRow("before marker") << "abcXYZ" << "XYZ" << "abc";
    QTest::newRow("marker at start") << "XYZabc" << "XYZ" << "";
    // Unlike DropHead with extra 0, KeepHead throws when the marker is missing.
    QTest::newRow("missing marker") << "abc" << "Q" << QString();
    QTest::newRow("first of two") << "a.b.c" << "." << "a";
    QTest::newRow("wide characters") << QString::fromUtf8("共123页") << QString::fromUtf8("页")
                                     << QString::fromUtf8("共123");
}

void TextCutsTest::keepHead()
{
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(QString, expected);
    if (expected.isNull()) {
        QVERIFY_THROWS_EXCEPTION(CutError, KeepHead(text, marker));
    } else {
        QCOMPARE(KeepHead(text, marker), expected);
    }
}

void TextCutsTest::smallCuts()
{
    QCOMPARE(UrlFileName("a/b/c.html"), QString("c.html"));
    QCOMPARE(UrlFileName("a/b/"), QString(""));
    QCOMPARE(UrlFileName("abc"), QString("abc"));
    QVERIFY_THROWS_EXCEPTION(CutError, UrlFileName(QString()));

    // The cut is at the last underscore, not the first; a text with none throws.
    QCOMPARE(BeforeLastUnderscore("soft_12_3"), QString("soft_12"));
    QCOMPARE(BeforeLastUnderscore("_x"), QString(""));
    QVERIFY_THROWS_EXCEPTION(CutError, BeforeLastUnderscore("abc"));

    QVERIFY(IsBlank("   "));
    QVERIFY(IsBlank(""));
    // Only spaces count as blank: tabs and line breaks do not.
    QVERIFY(!IsBlank("\t"));
    QVERIFY(!IsBlank("\r\n"));
    QVERIFY(!IsBlank(" a "));

    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; values off the half round
    // to the nearest.
    QCOMPARE(RoundHalfEven(2.5), 2.0);
    QCOMPARE(RoundHalfEven(3.5), 4.0);
    QCOMPARE(RoundHalfEven(66.67), 67.0);
}

void TextCutsTest::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("digits") << "356" << 356.0;
    QTest::newRow("space between digits") << "1 234" << 1234.0;
    // Tab and line feed are skipped like spaces, but the carriage return row stops at the CR, so
    // fewer characters are skipped than all whitespace.
    QTest::newRow("tab and line feed skipped") << "\t1\n2" << 12.0;
    QTest::newRow("stops at a letter") << "12KB" << 12.0;
    QTest::newRow("letters first") << "KB12" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign and fraction") << "-12.5x" << -12.5;
    // Only one decimal point is taken, so 1.2.3 reads as 1.2.
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("carriage return stops") << "1\r2" << 1.0;
}

void TextCutsTest::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(LeadingNumber(text), expected);
}

void TextCutsTest::replaceAndSplit()
{
    // Occurrences are found in the original text, never inside a replacement.
    QCOMPARE(ReplaceAll("aaa", "a", "aa"), QString("aaaaaa"));
    // After aba matches at index 0 the search goes on at index 3, so the overlapping aba at index
    // 2 is left alone and b remains.
    QCOMPARE(ReplaceAll("abab", "aba", "x"), QString("xb"));

    // Empty fields before and between separators are kept, but an empty text gives an empty list
    // rather than one empty field.
    QCOMPARE(SplitAt(",a,,b", ","), QStringList({"", "a", "", "b"}));
    QCOMPARE(SplitAt("abc", ","), QStringList({"abc"}));
    QCOMPARE(SplitAt("", ","), QStringList());
}

QTEST_GUILESS_MAIN(TextCutsTest)
#include "tst_textcuts.moc"
