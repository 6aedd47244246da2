/*
 * Checks that each call to Marquee::step returns the prefix followed by the next window of the
 * text. Each row lists the steps in order from the first. The window starts blank, the text enters
 * from the right in full-width form, then drops characters from the left until it is empty, and
 * the cycle starts again.
 */
#include "app/marquee.h"

#include <QtTest>

namespace {

QString blank(int n)
{
    // n copies of QChar 0x3000, the filler that pads the expected windows on the left.
    return QString(n, QChar(0x3000));
}

} // namespace

class MarqueeTest : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

void MarqueeTest::steps_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("shown"); // after the prefix, one entry per step from the first

    QTest::newRow("short text enters, leaves shortening, prefix alone ends the cycle")
        << "P:" << "ab" << 3
        << QStringList({blank(3), blank(2) + "ａ", blank(1) + "ａｂ", "ａｂ", "ｂ", "", blank(3)});
    QTest::newRow("text wider than the window scrolls through it")
        << "" << "abcd" << 2
        << QStringList({blank(2), blank(1) + "ａ", "ａｂ", "ｂｃ", "ｃｄ", "ｄ", "", blank(2)});
    QTest::newRow("ASCII and spaces full-width, wide characters kept")
        << "提示：" << "!x y，中~" << 7
        << QStringList({blank(7), blank(6) + "！", blank(5) + "！ｘ", blank(4) + "！ｘ　", blank(3) + "！ｘ　ｙ",
                        blank(2) + "！ｘ　ｙ，", blank(1) + "！ｘ　ｙ，中", "！ｘ　ｙ，中～"});
    QTest::newRow("empty text: the blank window empties and starts again")
        << "P:" << "" << 3 << QStringList({blank(3), blank(2), blank(1), "", blank(3)});
}

void MarqueeTest::steps()
{
    QFETCH(QString, prefix);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, shown);
    Marquee marquee(prefix, text, width);
    // Each row builds a fresh Marquee, so entry i is compared with the marquee's i-th step, and
    // every result must begin with the prefix.
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(marquee.step(), prefix + shown.at(i));
}

QTEST_GUILESS_MAIN(MarqueeTest)
#include "tst_marquee.moc"
