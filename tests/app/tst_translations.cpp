// The program's and the toolkit's translations as start-up installs them.
#include "CTranslations.h"
#include "MireloResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTranslator>

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { mireloInitResources(); }
    void cleanup()
    {
        // Runs after each row. Without it the Chinese translators would still answer in the sw_KE
        // row, which expects the source texts. Only direct children of the application are
        // searched, so the translators have to be parented to it. The returned list is a copy,
        // which allows deleting inside the loop.
        for (QTranslator *translator : qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    void installsForTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("findTitle");
        QTest::addColumn<QString>("cancelButton");
        QTest::newRow("Chinese") << "zh_CN" << QStringList{"mirelo", "qtbase"} << QStringLiteral("标题")
                                 << QStringLiteral("取消");
        // With nothing loaded, translate() hands back its source text, hence "Title".
        QTest::newRow("no translation of ours") << "sw_KE" << QStringList{} << "Title"
                                                << "Cancel";
    }
    void installsForTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, loaded);
        QFETCH(QString, findTitle);
        QFETCH(QString, cancelButton);
        // Comparing the lists also fixes their order: mirelo before qtbase.
        QCOMPARE(CTranslations::install(qApp, QLocale(locale)), loaded);
        QCOMPARE(QCoreApplication::translate("CDlgFind", "Title"), findTitle);
        // The toolkit's own dialogs follow the language too.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Save | QMessageBox::Cancel);
        // The box is built after install, so its button text was looked up with the translators in
        // place.
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancelButton);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
