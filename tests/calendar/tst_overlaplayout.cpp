#include "COverlapLayout.h"

#include <QTest>

using Spans = QList<COverlapLayout::Span>;
// Each place written as column * 10 + columns, e.g. 12 = column 1 of 2.
using Codes = QList<int>;

class TestOverlapLayout : public QObject
{
    Q_OBJECT

private slots:
    void arrange_data()
    {
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<Codes>("places");
        QTest::newRow("none") << Spans{} << Codes{};
        QTest::newRow("one") << Spans{{60, 120}} << Codes{1};
        QTest::newRow("apart") << Spans{{0, 60}, {120, 180}} << Codes{1, 1};
        QTest::newRow("touching ends do not overlap") << Spans{{0, 60}, {60, 120}} << Codes{1, 1};
        QTest::newRow("two overlapping") << Spans{{0, 90}, {60, 120}} << Codes{2, 12};
        QTest::newRow("same start: longer left") << Spans{{60, 90}, {60, 180}} << Codes{12, 2};
        QTest::newRow("three at once") << Spans{{0, 60}, {0, 60}, {0, 60}} << Codes{3, 13, 23};
        // The third reuses the first's column once it has ended; the group stays two wide.
        QTest::newRow("column reused") << Spans{{0, 60}, {30, 120}, {60, 90}} << Codes{2, 12, 2};
        // A chain: a overlaps b, b overlaps c, a and c apart; all share one column count.
        QTest::newRow("chain shares width") << Spans{{0, 60}, {45, 105}, {90, 150}} << Codes{2, 12, 2};
        QTest::newRow("long one beside many") << Spans{{0, 240}, {0, 30}, {30, 60}, {60, 90}} << Codes{2, 12, 12, 12};
        QTest::newRow("groups apart keep own widths") << Spans{{0, 60}, {0, 60}, {120, 180}} << Codes{2, 12, 1};
        QTest::newRow("unsorted input") << Spans{{60, 120}, {0, 90}} << Codes{12, 2};
        QTest::newRow("empty span counts as one unit") << Spans{{30, 30}, {30, 60}} << Codes{12, 2};
    }
    void arrange()
    {
        QFETCH(Spans, spans);
        QFETCH(Codes, places);
        const QList<COverlapLayout::Place> result = COverlapLayout::arrange(spans);
        Codes codes;
        for (const COverlapLayout::Place &place : result)
            codes << place.column * 10 + place.columns;
        QCOMPARE(codes, places);
    }
};

QTEST_APPLESS_MAIN(TestOverlapLayout)
#include "tst_overlaplayout.moc"
