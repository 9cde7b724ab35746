/*
 * Checks that the icons built into the program can be loaded from :/res, have the expected sizes
 * and really show something. initTestCase() registers the resources first, since the other tests
 * open their images by resource path. One table test loads every listed icon, and another counts
 * orange pixels to tell the icons of local items from the plain ones.
 */
#include "MireloResources.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void iconLoads_data();
    void iconLoads();
    void localChipIconsCarryUnsyncedMark_data();
    void localChipIconsCarryUnsyncedMark();
};

void TestResources::initTestCase()
{
    mireloInitResources();
    mireloInitResources(); // a second registration must do no harm
}

// Names come without folder and ending. Each needs two drawings, 48 and 96 pixels wide, and an
// icon not listed here goes unchecked by iconLoads().
void TestResources::iconLoads_data()
{
    QTest::addColumn<QString>("name");
    const char *names[] = {
        "arrow_next", "arrow_prev", "attachment",  "attachment_del", "calendar",     "calendar_today",
        "cancel",     "colors",     "config",      "copy",           "current",      "cut",
        "delete",     "edit",       "exit",        "export",         "find",         "font",
        "html",       "import",     "itemnote",    "itemnote_local", "itemschedule", "itemschedule_local",
        "login",      "logout",     "new",         "paste",          "question",     "redo",
        "register",   "save",       "sync",        "undo",           "bold",         "italic",
        "underline",  "strikeout",  "list_bullet", "list_numbered",  "link",         "view_month",
        "view_week",  "view_day",   "view_agenda",
    };
    for (const char *name : names)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestResources::iconLoads()
{
    QFETCH(QString, name);
    const QString path = QStringLiteral(":/res/%1.png").arg(name);

    // Asked first so that a missing file fails with its path in the message, not just as a null
    // pixmap.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QPixmap pixmap(path);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(48, 48));

    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    QVERIFY(!icon.pixmap(16, 16).isNull());
    // Crisp at a scale factor of 2: QIcon takes the "@2x" drawing there instead of stretching.
    const QPixmap sharp(QStringLiteral(":/res/%1@2x.png").arg(name));
    QCOMPARE(sharp.size(), QSize(96, 96));

    // A drawn icon has both transparent background and opaque content.
    const QImage image = pixmap.toImage();
    // The corner stands for the background and must be fully transparent.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
    // A tenth of 48 x 48 is 230 in whole numbers, so at least 231 nearly opaque pixels are needed.
    // An empty or almost empty drawing fails.
    QVERIFY2(opaque > 48 * 48 / 10, qPrintable(QStringLiteral("%1 opaque pixels").arg(opaque)));
}

void TestResources::localChipIconsCarryUnsyncedMark_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("local");
    QTest::newRow("note") << "itemnote"
                          << "itemnote_local";
    QTest::newRow("schedule") << "itemschedule"
                              << "itemschedule_local";
}

static int orangePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // The alpha limit leaves out faint edge pixels. Red 255, green 120, blue 40 counts; a
            // yellow with green 200 does not.
            if (c.alpha() > 200 && c.red() > 220 && c.green() > 90 && c.green() < 150 && c.blue() < 80)
                ++count;
        }
    }
    return count;
}

void TestResources::localChipIconsCarryUnsyncedMark()
{
    QFETCH(QString, plain);
    QFETCH(QString, local);
    // Chips draw these at 16 x 16; the mark must survive that scale.
    const auto at16 = [](const QString &name) {
        // Smooth scaling blends neighbouring pixels, so a mark that is too thin loses its colour
        // and is no longer counted.
        return QImage(QStringLiteral(":/res/%1.png").arg(name))
            .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    QVERIFY(orangePixels(at16(local)) >= 8);
    // The margin allows for orange in the plain icon itself: if that has 3 such pixels, the local
    // one needs at least 10.
    QVERIFY(orangePixels(at16(local)) > orangePixels(at16(plain)) + 6);
}

// QPixmap needs a GUI application, which this macro creates.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
