// The catalogs as Qt's widgets use them: our translator answers Qt's own
// texts from the built catalogs, and a switch reaches every widget once.
#include "platform/text/Catalog.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Counts the language changes that reach this one widget. The comparison adds 0 or 1, and the
// event is passed on so that QWidget still handles it.
class TCountingWidget : public QWidget
{
public:
    int Changes = 0;

protected:
    void changeEvent(QEvent* aEvent) override
    {
        Changes += aEvent->type() == QEvent::LanguageChange;
        QWidget::changeEvent(aEvent);
    }
};

// Builds a new box on each call, because the captions are asked for while the box is made and so
// follow the language active at that moment. The box is never shown. The order Yes, No, Ok, Cancel
// is that of the expected lists, independent of the platform's button layout.
QStringList ButtonTexts()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Rouzel"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    QStringList texts;
    for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
        texts.append(box.button(button)->text());
    return texts;
}

QStringList ContextMenuTexts()
{
    QLineEdit edit;
    // createStandardContextMenu hands the menu over to the caller. Declared after the line edit,
    // it is deleted before the line edit that its actions belong to.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

} // namespace

// Runs on the catalogs made by the build, with one translator installed throughout; only the
// language changes between tests.
class TestCatalogTranslator : public QObject
{
    Q_OBJECT

    TCatalogTranslator FTranslator;

private slots:
    void initTestCase()
    {
        SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
        // A fixed starting language keeps the user's environment out of the tests.
        UseLanguage(QStringLiteral("en"));
        InstallCatalogTranslator(&FTranslator);
    }

    void qtTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("ctrl"); // the key name in the shortcuts shown beside the entries
        QTest::newRow("de") << u"de"_s << QStringList{u"&Ja"_s, u"&Nein"_s, u"OK"_s, u"Abbrechen"_s}
                            << QStringList{u"&Rückgängig"_s,    u"Wieder&herstellen"_s, u"&Ausschneiden"_s,
                                           u"&Kopieren"_s,      u"Einf&ügen"_s,         u"Löschen"_s,
                                           u"Alles auswählen"_s}
                            << "Strg";
        QTest::newRow("es") << u"es"_s << QStringList{u"&Sí"_s, u"&No"_s, u"Aceptar"_s, u"Cancelar"_s}
                            << QStringList{u"&Deshacer"_s, u"&Rehacer"_s, u"Cor&tar"_s,         u"&Copiar"_s,
                                           u"&Pegar"_s,    u"Eliminar"_s, u"Seleccionar todo"_s}
                            << "Ctrl";
        QTest::newRow("no catalog: Qt's own")
            << u"fr"_s << QStringList{u"&Yes"_s, u"&No"_s, u"OK"_s, u"Cancel"_s}
            << QStringList{u"&Undo"_s, u"&Redo"_s, u"Cu&t"_s, u"&Copy"_s, u"&Paste"_s, u"Delete"_s, u"Select All"_s}
            << u"Ctrl"_s;
    }
    // Entries carry their shortcut behind a tab: "&Rückgängig\tStrg+Z" gives the caption
    // "&Rückgängig" and, up to the plus sign, the key name "Strg".
    void qtTexts()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, menu);
        QFETCH(QString, ctrl);
        UseLanguage(code);
        QCOMPARE(ButtonTexts(), buttons);
        const QStringList entries = ContextMenuTexts();
        QStringList captions;
        for (const QString& entry : entries)
            captions.append(entry.section(u'\t', 0, 0));
        QCOMPARE(captions, menu);
        QCOMPARE(entries.first().section(u'\t', 1).section(u'+', 0, 0), ctrl);
        // Answering Qt's layout direction text wrongly could mirror the windows, so every language
        // is checked for it.
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
    }

    void everyWidgetHearsOneChangePerSwitch()
    {
        // Starts from a language other than "de", so that the switch below is a real one whatever
        // ran before.
        UseLanguage(QStringLiteral("en"));
        TCountingWidget window;
        auto* child = new TCountingWidget;
        // The parent now owns the child and deletes it with the window.
        child->setParent(&window);
        window.show();
        // Lets the events caused by showing the window arrive before the counters are set to zero.
        QCoreApplication::processEvents();
        window.Changes = child->Changes = 0;

        UseLanguage(QStringLiteral("de"));
        QCoreApplication::processEvents();
        // Exactly one: removing and installing the translator again would announce the change
        // twice and retranslate everything twice.
        QCOMPARE(window.Changes, 1);
        QCOMPARE(child->Changes, 1);

        // The language already active: nothing to retranslate.
        UseLanguage(QStringLiteral("de"));
        QCoreApplication::processEvents();
        QCOMPARE(window.Changes, 1);

        // A code that differs only in form is another language.
        UseLanguage(QStringLiteral("de_DE"));
        QCoreApplication::processEvents();
        QCOMPARE(window.Changes, 2);
        QCOMPARE(child->Changes, 2);
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestCatalogTranslator)
#include "test_CatalogTranslator.moc"
