#include "util/throttle.h"

#include <QtTest>

class ThrottleTest : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilFlushed();
    void heldChangeShowsWhenItsIntervalEnds();
};

void ThrottleTest::heldUntilFlushed()
{
    // An interval no test run reaches: only the calls decide.
    int shown = 0;
    Throttle throttle(60000, [&] { ++shown; });
    throttle.changed();
    QCOMPARE(shown, 1); // the first at once
    for (int i = 0; i < 1000; ++i)
        throttle.changed();
    QCOMPARE(shown, 1); // the rest held, however many
    throttle.flush();
    QCOMPARE(shown, 2); // the latest, once
    throttle.flush();
    QCOMPARE(shown, 2); // nothing held any more
    throttle.changed();
    throttle.reset();
    throttle.flush();
    QCOMPARE(shown, 2); // a reset forgets what was held
    throttle.changed();
    QCOMPARE(shown, 3); // and the interval: the next shows at once
}

void ThrottleTest::heldChangeShowsWhenItsIntervalEnds()
{
    int shown = 0;
    Throttle throttle(50, [&] { ++shown; });
    throttle.changed();
    throttle.changed();
    QCOMPARE(shown, 1);
    QTRY_COMPARE(shown, 2);
}

QTEST_GUILESS_MAIN(ThrottleTest)
#include "tst_throttle.moc"
