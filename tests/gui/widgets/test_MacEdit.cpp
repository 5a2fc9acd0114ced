/*
 * Puts one TMacEdit into a real window and drives it with simulated keys, menu entries, clipboard
 * texts and focus changes, then compares its text, cursor, selection and signals. The window, the
 * field and the clipboard are shared by all tests: initTestCase builds the window once, and init
 * empties the field and focuses it before each data row. The clipboard is not reset, so a test
 * that pastes fills it first. Menu tests go through TriggerEntry, which opens the real context
 * menu, and refusals are read from the message boxes recorded in Boxes(). Positions count from 0
 * over 17 characters: digits at 0 and 1, a colon at 2, digits at 3 and 4, and so on.
 */
#include "GuiTest.h"
#include "gui/widgets/MacEdit.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Compared as a whole with the list of recorded error boxes, so a changed word fails, and so does
// a second box for the same refusal.
const QString Refusal =
    QStringLiteral("Ungültiger Eingabewert. Mit der Taste ESC machen Sie die Änderungen rückgängig.");

} // namespace

// The masked MAC field in a small window with a button to move the focus to
// and a menu-like Del shortcut, as the main window has.
class TestMacEdit : public QObject
{
    Q_OBJECT

    QWidget* FWindow = nullptr;
    // Owned by FWindow, like the button and the action; cleanupTestCase deletes only the window.
    TMacEdit* FField = nullptr;
    QPushButton* FButton = nullptr;
    // Counts as a shortcut of the whole window, so it can fire while the field has the focus;
    // windowShortcutsComeFirst depends on that.
    QAction* FDelete = nullptr;

    // Leaves the placing of the cursor to the caller. PrepareMenuState, for example, puts it at 0
    // first, so that "ab" replaces the first pair.
    void Type(const QString& aKeys)
    {
        FField->setFocus();
        QTest::keyClicks(FField, aKeys);
    }

    // The field's context menu, opened as a right click opens it.
    QMenu* OpenMenu()
    {
        // sendEvent returns only when the field has handled the event, so the menu must still be
        // open then, shown without waiting for a choice. If no popup is open, the result is null
        // and the callers' QVERIFY reports it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), FField->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(FField, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Opens the menu and chooses the entry whose caption (before any key) is aCaption.
    void TriggerEntry(const QString& aCaption)
    {
        // A QVERIFY that fails in a helper leaves only the helper: the failure is recorded, but
        // the calling test runs on.
        QMenu* menu = OpenMenu();
        QVERIFY(menu);
        QAction* entry = nullptr;
        // An entry may read "&Undo", a tab and a key. The part before the tab is compared with its
        // ampersand, so callers pass the caption exactly as QLineEdit::tr gives it.
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->text().section(u'\t', 0, 0) == aCaption)
                entry = action;
        QVERIFY2(entry, qPrintable(aCaption));
        QVERIFY2(entry->isEnabled(), qPrintable(aCaption));
        // Triggered while the menu is open, because closing it may delete the menu together with
        // its actions. trigger() does not close the menu, and a popup left open would be in the
        // way of the next step.
        entry->trigger();
        menu->close();
    }
    // "AB:11:22:33:44:55" typed over another address (an edit to undo),
    // "11:22" selected, "cd" on the clipboard.
    // With aUndone, the typing is undone again, so there is an edit to redo.
    void PrepareMenuState(bool aUndone = false)
    {
        FField->SetText(QStringLiteral("00:11:22:33:44:55"));
        FField->setCursorPosition(0);
        Type(QStringLiteral("ab"));
        if (aUndone)
            FField->undo();
        // Start 3 and length 5 cover positions 3 to 7, the colon at 5 included, and leave the
        // cursor at 8.
        FField->setSelection(3, 5);
        QGuiApplication::clipboard()->setText(QStringLiteral("cd"));
    }
    // Everything an entry can change, as strings, so that two runs compare with one == and can be
    // printed. Copy shows only in the clipboard and Select All only in the selection and cursor,
    // so the text alone would not tell them from doing nothing.
    QStringList FieldState() const
    {
        return {FField->Text(), QGuiApplication::clipboard()->text(), FField->selectedText(),
                QString::number(FField->cursorPosition())};
    }

private slots:
    void initTestCase()
    {
        FWindow = new QWidget;
        auto* layout = new QVBoxLayout(FWindow);
        // Created before the button, which puts it first in the window's tab order: Tab in the
        // field leads to FButton, as mayBeLeft expects.
        FField = new TMacEdit(FWindow);
        FField->SetHexOnly(true);
        FButton = new QPushButton(QStringLiteral("other"), FWindow);
        layout->addWidget(FField);
        layout->addWidget(FButton);
        FDelete = new QAction(QStringLiteral("Delete"), FWindow);
        FDelete->setShortcut(QKeySequence(Qt::Key_Delete));
        FWindow->addAction(FDelete);
        FWindow->show();
        FWindow->activateWindow();
        // QApplication::focusWidget() is null as long as no window of the program is active, so
        // the focus checks in init and in the tests need this wait.
        QVERIFY(QTest::qWaitForWindowActive(FWindow));
    }
    void cleanupTestCase() { delete FWindow; }
    void init()
    {
        // Tests for the dialog's field switch the filter off; without this the next test would
        // take letters after F.
        FField->SetHexOnly(true);
        // Text and edit mark are both cleared before the focus is set, so that a half-typed
        // address from the test before does not count as typing in the next one.
        FField->setText(QString());
        FField->setModified(false);
        FField->setFocus();
        FField->setCursorPosition(0);
        QCOMPARE(QApplication::focusWidget(), FField);
        // Done last, so that a box raised during the reset is forgotten too and the test starts
        // with an empty list.
        Boxes().Clear();
    }

    void emptyFieldReadsBlanks()
    {
        // The same blank has two forms: Text() gives a space, the display shows an underscore.
        // Comparisons with Text() therefore use spaces.
        QCOMPARE(FField->Text(), TMacEdit::EmptyText);
        QCOMPARE(FField->displayText(), QStringLiteral("__:__:__:__:__:__"));
    }

    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("twelve digits") << "00a1b2c3d4e5"
                                       << "00:A1:B2:C3:D4:E5";
        QTest::newRow("only non-hex") << "gx-: "
                                      << "  :  :  :  :  :  ";
        // g and z are dropped without using up a position: the two zeros go to 0 and 1, and the 1
        // skips the colon and goes to 3.
        QTest::newRow("non-hex between") << "0g0z1"
                                         << "00:1 :  :  :  :  ";
        QTest::newRow("two pairs") << "0011"
                                   << "00:11:  :  :  :  ";
        QTest::newRow("upper case") << "AbCdEf"
                                    << "AB:CD:EF:  :  :  ";
    }
    void typing()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        Type(keys);
        QCOMPARE(FField->Text(), text);
        // Twelve digit places and five colons. The length stays the same however little was typed,
        // since blanks are kept as spaces.
        QCOMPARE(FField->Text().size(), 17);
    }

    // Typing starts at the first blank when there is one before the cursor:
    // a text set from outside leaves the cursor at the end, a click may put
    // it among the blanks. With no blank before it, the cursor's position is
    // written over.
    void typingFillsTheFirstBlank_data()
    {
        QTest::addColumn<QString>("before");
        // A cursor of -1 means that the position SetText left behind is used as it is.
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("set empty, cursor at the end") << "" << -1 << "001122aAbBcC"
                                                      << "00:11:22:AA:BB:CC";
        QTest::newRow("empty, clicked in the middle") << "" << 7 << "001122aAbBcC"
                                                      << "00:11:22:AA:BB:CC";
        QTest::newRow("two pairs, cursor at the end") << "00:11" << -1 << "22"
                                                      << "00:11:22:  :  :  ";
        // The cursor at 12 is in the fifth pair, but the first blank before it is at 3, so "a"
        // goes to 3 and "1" to 4.
        QTest::newRow("gap behind the cursor") << "00:  :22:33:44:55" << 12 << "a1"
                                               << "00:A1:22:33:44:55";
        // The blanks at 6 and 7 are after the cursor at 3 and do not attract the typing: 9
        // overwrites the first digit of "11" and the gap stays.
        QTest::newRow("gap only after the cursor") << "00:11:  :33:44:55" << 3 << "9"
                                                   << "00:91:  :33:44:55";
    }
    void typingFillsTheFirstBlank()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        FField->SetText(before);
        if (cursor >= 0)
            FField->setCursorPosition(cursor);
        // Watches from here on, so that only the typing is counted. Jumping to a blank must not
        // beep, even with the cursor at the end of the field.
        QSignalSpy beeps(FField, &TMacEdit::Beeped);
        QTest::keyClicks(FField, keys);
        QCOMPARE(FField->Text(), text);
        QCOMPARE(beeps.count(), 0);
    }

    void characterAboveLatin1IsDropped()
    {
        Type(QStringLiteral("00"));
        // A full-width A looks like a hex digit but is not one. QTest's keyClicks turns each
        // character into Latin-1, so a character beyond it has to be sent in a key event built by
        // hand.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\uFF21"));
        QApplication::sendEvent(FField, &press);
        QCOMPARE(FField->Text(), QStringLiteral("00:  :  :  :  :  "));
    }

    void thirteenthDigitBeeps()
    {
        Type(QStringLiteral("00a1b2c3d4e5"));
        // Created after the twelve digits, so the count of 1 belongs to the 7 alone. With no blank
        // left and the cursor at the end, the digit has no place to go and the text stays.
        QSignalSpy beeps(FField, &TMacEdit::Beeped);
        QTest::keyClick(FField, Qt::Key_7);
        QCOMPARE(FField->Text(), QStringLiteral("00:A1:B2:C3:D4:E5"));
        QCOMPARE(beeps.count(), 1);
    }

    void backspaceClearsOnePosition()
    {
        Type(QStringLiteral("00a1b2c3d4e5"));
        // After twelve digits the cursor is at 17, so this clears position 16 and leaves a blank
        // there.
        QTest::keyClick(FField, Qt::Key_Backspace);
        QCOMPARE(FField->Text(), QStringLiteral("00:A1:B2:C3:D4:E "));
        QCOMPARE(FField->displayText(), QStringLiteral("00:A1:B2:C3:D4:E_"));
        // Behind a colon it clears the digit before the colon; nothing shifts.
        FField->setCursorPosition(6);
        QTest::keyClick(FField, Qt::Key_Backspace);
        QCOMPARE(FField->Text(), QStringLiteral("00:A :B2:C3:D4:E "));
        // Positions 9 to 13 hold "C3:D4": the four digits become blanks, while the colon at 11
        // stays and nothing moves up from the right.
        FField->setSelection(9, 5);
        QTest::keyClick(FField, Qt::Key_Backspace);
        QCOMPARE(FField->Text(), QStringLiteral("00:A :B2:  :  :E "));
    }

    void navigationAndOverwrite()
    {
        Type(QStringLiteral("00a1b2c3d4e5"));
        QTest::keyClick(FField, Qt::Key_Home);
        QTest::keyClick(FField, Qt::Key_F);
        QCOMPARE(FField->Text(), QStringLiteral("F0:A1:B2:C3:D4:E5"));
        // F went to position 0 and left the cursor at 1. Right takes it past the 0, so that C
        // lands at 3, behind the colon.
        QTest::keyClick(FField, Qt::Key_Right);
        QTest::keyClick(FField, Qt::Key_C);
        QCOMPARE(FField->Text(), QStringLiteral("F0:C1:B2:C3:D4:E5"));
        QTest::keyClick(FField, Qt::Key_End);
        // End puts the cursor at 17, behind the last digit; one step back makes 16 the position
        // that 9 overwrites.
        QTest::keyClick(FField, Qt::Key_Left);
        QTest::keyClick(FField, Qt::Key_9);
        QCOMPARE(FField->Text(), QStringLiteral("F0:C1:B2:C3:D4:E9"));
        // Blanks before the cursor take the typing first.
        FField->setSelection(9, 5);
        QTest::keyClick(FField, Qt::Key_Backspace);
        QTest::keyClick(FField, Qt::Key_End);
        QTest::keyClick(FField, Qt::Key_Left);
        // The cursor is at 16 again, but the selection just cleared left blanks at 9, 10, 12 and
        // 13. The 7 goes to 9, the first of them, and the 5 at the end of the address is left
        // alone.
        QTest::keyClick(FField, Qt::Key_7);
        QCOMPARE(FField->Text(), QStringLiteral("F0:C1:B2:7 :  :E9"));
    }

    void ignoredKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier);
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier);
    }
    void ignoredKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // The state is chosen so that a key that does get through leaves a trace: a paste would
        // change the text, a cut would clear the selected pairs, a copy would replace the
        // clipboard, and an undo would take the typing back.
        QGuiApplication::clipboard()->setText(QStringLiteral("112233445566"));
        Type(QStringLiteral("00a1"));
        FField->setSelection(0, 5);
        QSignalSpy returns(FField, &QLineEdit::returnPressed);
        QTest::keyClick(FField, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FField->Text(), QStringLiteral("00:A1:  :  :  :  "));
        QCOMPARE(FField->selectionStart(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("112233445566"));
        QCOMPARE(returns.count(), 0);
    }

    void setText_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("text");
        QTest::newRow("colons") << "00:11:22:33:44:55"
                                << "00:11:22:33:44:55";
        QTest::newRow("hyphens") << "00-11-22-33-44-55"
                                 << "00:11:22:33:44:55";
        QTest::newRow("lower case") << "aa:bb:cc:dd:ee:ff"
                                    << "AA:BB:CC:DD:EE:FF";
        QTest::newRow("no separators") << "001122334455"
                                       << "00:11:22:33:44:55";
        // Setting an empty text gives the pattern of blanks and colons, not an empty string; it
        // equals TMacEdit::EmptyText.
        QTest::newRow("empty") << ""
                               << "  :  :  :  :  :  ";
        QTest::newRow("blank pattern") << "  :  :  :  :  :  "
                                       << "  :  :  :  :  :  ";
        QTest::newRow("partly blank") << "00:11:  :  :  :  "
                                      << "00:11:  :  :  :  ";
    }
    void setText()
    {
        QFETCH(QString, given);
        QFETCH(QString, text);
        FField->SetText(given);
        QCOMPARE(FField->Text(), text);
    }

    void settingAnotherTextMarksUnedited()
    {
        Type(QStringLiteral("00"));
        QVERIFY(FField->isModified());
        FField->SetText(QStringLiteral("11:22:33:44:55:66"));
        QVERIFY(!FField->isModified());
        FField->setCursorPosition(0);
        // Makes the text "AB:22:33:44:55:66", the very text set next. Because an equal text
        // changes nothing, code that writes the field's own value back does not wipe out the mark
        // that someone has typed.
        Type(QStringLiteral("ab"));
        // The same text again leaves the edit as it was.
        FField->SetText(QStringLiteral("AB:22:33:44:55:66"));
        QVERIFY(FField->isModified());
    }

    void pasteFits_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits only") << "001122334455" << 0 << "00:11:22:33:44:55";
        QTest::newRow("hyphens") << "00-11-22-33-44-55" << 0 << "00:11:22:33:44:55";
        QTest::newRow("colons") << "00:11:22:33:44:55" << 0 << "00:11:22:33:44:55";
        // The field has its hex filter on here, since init sets it, yet the letters arrive: the
        // filter applies to typed keys and not to PasteFitted.
        QTest::newRow("letters after F") << "zz:yy" << 0 << "ZZ:YY:  :  :  :  ";
        // The 0 goes to position 0, the dot uses up position 1 and leaves it blank, and the 1 goes
        // past the colon to 3.
        QTest::newRow("other character leaves a blank") << "0.1" << 0 << "0 :1 :  :  :  :  ";
        // Unlike typing, a paste does not look for the first blank. It starts at the cursor, so
        // the pair at 0 and 1 stays blank.
        QTest::newRow("from the cursor") << "ab" << 3 << "  :AB:  :  :  :  ";
        // From position 9 on there are six digit places, 9, 10, 12, 13, 15 and 16. They take
        // "123456", and the rest of the text is dropped.
        QTest::newRow("too long") << "1234567890abcdef" << 9 << "  :  :  :12:34:56";
    }
    void pasteFits()
    {
        QFETCH(QString, clipboard);
        QFETCH(int, cursor);
        QFETCH(QString, text);
        FField->setCursorPosition(cursor);
        FField->PasteFitted(clipboard);
        QCOMPARE(FField->Text(), text);
        QVERIFY(FField->isModified());
    }

    // Paste from the context menu fits the clipboard once, from the cursor on,
    // in both fields; a short text shows a doubled insertion that a whole
    // address would hide.
    void contextMenuPastesOnce_data()
    {
        QTest::addColumn<bool>("hexOnly");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::newRow("at the start") << true << 0 << "ab"
                                      << "AB:00:00:00:00:01";
        QTest::newRow("in the middle") << true << 6 << "ab"
                                       << "00:00:AB:00:00:01";
        // Position 4 is the second digit of the second pair; only that digit is replaced, and the
        // 0 at 3 stays.
        QTest::newRow("one digit inside a pair") << true << 4 << "7"
                                                 << "00:07:00:00:00:01";
        QTest::newRow("whole address") << true << 0 << "0a-1b-2c-3d-4e-5f"
                                       << "0A:1B:2C:3D:4E:5F";
        QTest::newRow("dialog field, at the start") << false << 0 << "ab"
                                                    << "AB:00:00:00:00:01";
        QTest::newRow("dialog field, in the middle") << false << 9 << "zz"
                                                     << "00:00:00:ZZ:00:01";
    }
    void contextMenuPastesOnce()
    {
        QFETCH(bool, hexOnly);
        QFETCH(int, cursor);
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        FField->SetHexOnly(hexOnly);
        FField->SetText(QStringLiteral("00:00:00:00:00:01"));
        FField->setCursorPosition(cursor);
        QGuiApplication::clipboard()->setText(clipboard);
        // The caption is translated in QLineEdit's own context, so the entry is also found when
        // the menu is shown in another language.
        TriggerEntry(QLineEdit::tr("&Paste"));
        QCOMPARE(FField->Text(), text);
        QVERIFY(FField->isModified());
    }

    // A paste can be undone from the menu (and with Ctrl+Z where the keys
    // work): typing after it first, then the paste, back to the text before.
    void undoAfterPaste_data()
    {
        QTest::addColumn<bool>("hexOnly");
        QTest::newRow("main window's field") << true;
        QTest::newRow("favourite dialog's field") << false;
    }
    void undoAfterPaste()
    {
        QFETCH(bool, hexOnly);
        FField->SetHexOnly(hexOnly);
        FField->SetText(QStringLiteral("00:00:00:00:00:01"));
        FField->setCursorPosition(0);
        QGuiApplication::clipboard()->setText(QStringLiteral("AA:BB"));
        TriggerEntry(QLineEdit::tr("&Paste"));
        QCOMPARE(FField->Text(), QStringLiteral("AA:BB:00:00:00:01"));
        FField->setFocus();
        // The paste left no blanks, so "c" overwrites the digit at 6, the first of the third pair.
        FField->setCursorPosition(6);
        QTest::keyClicks(FField, QStringLiteral("c"));
        QCOMPARE(FField->Text(), QStringLiteral("AA:BB:C0:00:00:01"));
        TriggerEntry(QLineEdit::tr("&Undo"));
        QCOMPARE(FField->Text(), QStringLiteral("AA:BB:00:00:00:01"));
        // Ctrl+Z does nothing in the main window's field, as ignoredKeys checks, so the second
        // step goes through the menu again. In the dialog's field the key is used instead, which
        // shows that the menu and the key work on the same undo steps.
        if (hexOnly) {
            TriggerEntry(QLineEdit::tr("&Undo"));
        } else {
            FField->setFocus();
            QTest::keyClick(FField, Qt::Key_Z, Qt::ControlModifier);
        }
        QCOMPARE(FField->Text(), QStringLiteral("00:00:00:00:00:01"));
        // Undoing the last step also takes the edit mark away; the field then counts as not typed
        // in.
        QVERIFY(!FField->isModified());
        // Nothing left to undo; a text set from outside ends the paste's undo.
        QVERIFY(!FField->UndoAvailable());
        TriggerEntry(QLineEdit::tr("&Paste"));
        FField->SetText(QStringLiteral("00:00:00:00:00:02"));
        QVERIFY(!FField->UndoAvailable());
    }

    // Each entry does what it says; the state is "AB:11:22:33:44:55" with
    // "11:22" selected and "cd" on the clipboard.
    void contextMenuEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // Counts characters, colons included: 5 is "11:22" and 17 is the whole address.
        QTest::addColumn<int>("selected");
        QTest::newRow("Cut") << QLineEdit::tr("Cu&t") << "AB:  :  :33:44:55"
                             << "11:22" << 0;
        QTest::newRow("Copy") << QLineEdit::tr("&Copy") << "AB:11:22:33:44:55"
                              << "11:22" << 5;
        // The four selected digits are cleared first and "cd" is fitted from position 3, so the
        // second pair becomes CD and the third stays blank.
        QTest::newRow("Paste") << QLineEdit::tr("&Paste") << "AB:CD:  :33:44:55"
                               << "cd" << 0;
        // Gives the same text as Cut; the clipboard still holding "cd" tells the two apart.
        QTest::newRow("Delete") << QLineEdit::tr("Delete") << "AB:  :  :33:44:55"
                                << "cd" << 0;
        QTest::newRow("Select All") << QLineEdit::tr("Select All") << "AB:11:22:33:44:55"
                                    << "cd" << 17;
    }
    void contextMenuEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QFETCH(int, selected);
        PrepareMenuState();
        TriggerEntry(entry);
        QCOMPARE(FField->Text(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(FField->selectedText().size(), selected);
    }

    // The menu shows a key beside an entry only where the key does what the
    // entry does: the main window's field drops the editing keys, the
    // dialog's field takes them.
    void contextMenuShortcutsWork_data()
    {
        QTest::addColumn<bool>("hexOnly");
        QTest::addColumn<bool>("shortcutsShown");
        QTest::newRow("main window's field") << true << false;
        QTest::newRow("dialog's field") << false << true;
    }
    void contextMenuShortcutsWork()
    {
        QFETCH(bool, hexOnly);
        QFETCH(bool, shortcutsShown);
        FField->SetHexOnly(hexOnly);
        // The captions are copied out before the menu closes, because the loop below opens a menu
        // of its own for each entry.
        QStringList entries;
        {
            QMenu* menu = OpenMenu();
            QVERIFY(menu);
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    entries.append(action->text());
            menu->close();
        }
        // Makes sure that the list was really read. Otherwise an empty menu would also give the 0
        // shortcuts expected of the main window's field.
        QVERIFY(entries.contains(QLineEdit::tr("&Paste")) ||
                entries.contains(QLineEdit::tr("&Paste") + u'\t' +
                                 QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)));
        int shown = 0;
        for (const QString& entry : entries) {
            if (!entry.contains(u'\t'))
                continue;
            ++shown;
            const QKeySequence key = QKeySequence::fromString(entry.section(u'\t', 1), QKeySequence::NativeText);
            QVERIFY2(!key.isEmpty(), qPrintable(entry));
            const QString caption = entry.section(u'\t', 0, 0);
            // Redo is enabled only after something has been undone, so for this entry the typing
            // is undone first; TriggerEntry fails on a disabled entry.
            const bool redo = caption == QLineEdit::tr("&Redo");
            PrepareMenuState(redo);
            TriggerEntry(caption);
            const QStringList byMenu = FieldState();
            // The entry has just changed the text, the selection or the clipboard, so the same
            // starting state is built again before the key is tried.
            PrepareMenuState(redo);
            QTest::keySequence(FField, key);
            QVERIFY2(FieldState() == byMenu, qPrintable(entry + QStringLiteral(" gives ") + FieldState().join(u'|') +
                                                        QStringLiteral(" instead of ") + byMenu.join(u'|')));
        }
        // Undo, Redo, Cut, Copy, Paste and Select All.
        QCOMPARE(shown, shortcutsShown ? 6 : 0);
    }

    void refusesToBeLeft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("backspace");
        QTest::addColumn<QString>("how");
        // Where the cursor must be after the refusal: at the first blank. "00a1" fills positions
        // 0, 1, 3 and 4, which makes it 6; a single "0" makes it 1; a cleared last digit makes it
        // 16.
        QTest::addColumn<int>("cursor");
        QTest::newRow("Tab, last position") << "00a1b2c3d4e5" << true << "tab" << 16;
        QTest::newRow("Shift+Tab") << "00a1b2c3d4e5" << true << "backtab" << 16;
        QTest::newRow("click elsewhere") << "00a1b2c3d4e5" << true << "click" << 16;
        QTest::newRow("Tab, two pairs") << "00a1" << false << "tab" << 6;
        QTest::newRow("click, one digit") << "0" << false << "click" << 1;
    }
    void refusesToBeLeft()
    {
        QFETCH(QString, typed);
        QFETCH(bool, backspace);
        QFETCH(QString, how);
        QFETCH(int, cursor);
        Type(typed);
        if (backspace)
            QTest::keyClick(FField, Qt::Key_Backspace);
        // Moved away from the blank, so that the position checked below can only come from the
        // refusal itself.
        FField->setCursorPosition(0);
        QSignalSpy beeps(FField, &TMacEdit::Beeped);
        // The click that tries to leave must not reach the button: its action would run with an
        // incomplete address in the field.
        QSignalSpy clicks(FButton, &QPushButton::clicked);
        if (how == u"tab")
            QTest::keyClick(FField, Qt::Key_Tab);
        else if (how == u"backtab")
            QTest::keyClick(FField, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            ClickThroughWindow(FButton);
        QCOMPARE(Boxes().Errors, QStringList{Refusal});
        QCOMPARE(QApplication::focusWidget(), FField);
        QCOMPARE(FField->cursorPosition(), cursor);
        QCOMPARE(beeps.count(), 1);
        QCOMPARE(clicks.count(), 0);
    }

    // Without a window manager a window is not made active again after a
    // message box, and still gets its keys: Tab is refused all the same.
    void refusesTabWhileItsWindowIsInactive()
    {
        auto* other = new QWidget;
        other->show();
        other->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(other));
        Type(QStringLiteral("00a1"));
        QTest::keyClick(FField, Qt::Key_Tab);
        QCOMPARE(Boxes().Errors, QStringList{Refusal});
        // Asks the window and not the application: QApplication::focusWidget() looks at the active
        // window, which is the other one here.
        QCOMPARE(FWindow->focusWidget(), FField);
        delete other;
        // The later tests need this window active again, as init compares the application's focus
        // widget with the field.
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow));
    }

    void mayBeLeft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("setAfter");
        // A field of blanks may be left as long as nothing was typed. The last row starts with two
        // typed pairs, which alone would be refused; the complete address set afterwards lifts
        // that.
        QTest::newRow("never typed in") << ""
                                        << "";
        QTest::newRow("complete") << "00a1b2c3d4e5"
                                  << "";
        QTest::newRow("set after typing") << "00a1"
                                          << "00:11:22:33:44:55";
    }
    void mayBeLeft()
    {
        QFETCH(QString, typed);
        QFETCH(QString, setAfter);
        Type(typed);
        if (!setAfter.isEmpty())
            FField->SetText(setAfter);
        QTest::keyClick(FField, Qt::Key_Tab);
        QVERIFY(Boxes().Errors.isEmpty());
        QCOMPARE(QApplication::focusWidget(), FButton);
    }

    void windowShortcutsComeFirst()
    {
        FField->SetText(QStringLiteral("00:11:22:33:44:55"));
        // In front of a digit, so that a Del handled by the field would show in the text. Qt
        // offers a key to the focused widget before it runs a shortcut, and a line edit normally
        // claims Del; the action fires only if this field lets it go.
        FField->setCursorPosition(0);
        QSignalSpy deletes(FDelete, &QAction::triggered);
        QTest::keyClick(FField, Qt::Key_Delete);
        QCOMPARE(deletes.count(), 1);
        QCOMPARE(FField->Text(), QStringLiteral("00:11:22:33:44:55"));
    }

    void withoutHexFilter()
    {
        FField->SetHexOnly(false);
        Type(QStringLiteral("zg-1"));
        QCOMPARE(FField->Text(), QStringLiteral("ZG:1 :  :  :  :  "));
        // The typed hyphen took no place, so the 1 is at 3 and the cursor at 4. From there the
        // first 2 goes to 4, the second to 6, the hyphen blanks 7, and the two 3s go to 9 and 10.
        QGuiApplication::clipboard()->setText(QStringLiteral("22-33"));
        QTest::keyClick(FField, Qt::Key_V, Qt::ControlModifier);
        // Position by position from the cursor: the hyphen lands on a digit's place.
        QCOMPARE(FField->Text(), QStringLiteral("ZG:12:2 :33:  :  "));
    }
};

ROUZEL_GUI_TEST_MAIN(TestMacEdit)
#include "test_MacEdit.moc"
