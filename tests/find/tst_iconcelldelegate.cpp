/*
 * Renders a one-cell table through the delegate and finds the icon by its colour, to check that
 * its horizontal place follows the item's text alignment. Each data row pairs an alignment with a
 * word for the expected side. The test grabs the cell's pixels, and redArea() turns them into a
 * rectangle to compare with the cell.
 */
#include "CIconCellDelegate.h"

#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

class TestIconCellDelegate : public QObject
{
    Q_OBJECT

private:
    // Bounding box of the pure red pixels of the image.
    static QRect redArea(const QImage &image)
    {
        // A null rectangle is the neutral start for |=, so an image without pure red gives an area
        // of size 0x0.
        QRect area;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 0, 0))
                    area |= QRect(x, y, 1, 1);
            }
        }
        return area;
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void iconFollowsCellAlignment_data()
    {
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::addColumn<QString>("where");
        QTest::newRow("centred") << (Qt::AlignHCenter | Qt::AlignVCenter) << "centre";
        QTest::newRow("left") << (Qt::AlignLeft | Qt::AlignVCenter) << "left";
        QTest::newRow("right") << (Qt::AlignRight | Qt::AlignVCenter) << "right";
    }

    void iconFollowsCellAlignment()
    {
        QFETCH(Qt::Alignment, alignment);
        QFETCH(QString, where);

        QTableWidget table(1, 1);
        // The view does not take ownership of a delegate; the table as parent deletes it.
        table.setItemDelegateForColumn(0, new CIconCellDelegate(&table));
        table.setColumnWidth(0, 80);
        table.setRowHeight(0, 40);
        table.setIconSize(QSize(16, 16));
        QPixmap red(16, 16);
        red.fill(Qt::red);
        auto *item = new QTableWidgetItem(QIcon(red), QString());
        item->setTextAlignment(alignment);
        table.setItem(0, 0, item);
        table.resize(200, 120);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        const QRect cell = table.visualItemRect(item);
        const QRect icon = redArea(table.viewport()->grab(cell).toImage());
        const QRect inCell(QPoint(0, 0), cell.size());
        // Also proves that the icon was drawn at all, since a missing one would give 0x0.
        QCOMPARE(icon.size(), QSize(16, 16));
        // QRect::center() rounds to whole pixels, so an even 16-pixel icon can sit one off the
        // cell's centre.
        QVERIFY(qAbs(icon.center().y() - inCell.center().y()) <= 1);
        if (where == QLatin1String("centre"))
            QVERIFY2(qAbs(icon.center().x() - inCell.center().x()) <= 1, qPrintable(QString::number(icon.x())));
        else if (where == QLatin1String("left"))
            QVERIFY(icon.left() <= 2);
        else
            QVERIFY(icon.right() >= inCell.right() - 2);
    }
};

QTEST_MAIN(TestIconCellDelegate)
#include "tst_iconcelldelegate.moc"
