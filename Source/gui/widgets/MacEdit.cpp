/*
 * Edits a fixed 17-character masked text, with typing, pasting and undo adapted to the mask.
 * keyPressEvent drops each key, redirects it or hands it to QLineEdit; pasted text, from the
 * keyboard or the menu, goes through PasteFitted, which rebuilds the whole text and keeps one undo
 * step of its own. QLineEdit's modified flag links the parts: CheckLeave holds the focus only
 * while it is set and a position is unfilled, and setText clears it, so it must be set again
 * afterwards where an edit is to count.
 */
#include "gui/widgets/MacEdit.h"

#include "platform/text/Catalog.h"
#include "platform/text/IntegerText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

constexpr int Length = 17;
constexpr QChar Blank = u'_';

bool IsSeparatorPosition(int aPosition)
{
    // Counted from 0, the colons stand at 2, 5, 8, 11 and 14.
    return aPosition % 3 == 2;
}

// What the mask takes at a letter-or-digit position.
bool IsAsciiLetterOrDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsClipboardKey(const QKeyEvent& e)
{
    return e.matches(QKeySequence::Copy) || e.matches(QKeySequence::Cut) || e.matches(QKeySequence::Paste);
}

} // namespace

TMacEdit::TMacEdit(QWidget* aParent) : QLineEdit(aParent)
{
    setInputMask(QStringLiteral(">NN:NN:NN:NN:NN:NN;_"));
    setAlignment(Qt::AlignCenter);
}

QString TMacEdit::Text() const
{
    QString text = displayText();
    text.replace(Blank, u' ');
    return text;
}

void TMacEdit::SetText(const QString& aText)
{
    // Undo must not go back past a text set from outside to one that stood before an earlier
    // paste.
    FPasteUndo = false;
    const QString before = displayText();
    const bool edited = isModified();
    setText(aText);
    // setText has cleared the modified flag. When the shown text is the same, the user's edit
    // still stands, and without the flag CheckLeave would let an incomplete field go.
    if (displayText() == before)
        setModified(edited);
}

int TMacEdit::FirstUnfilled() const
{
    const QString text = displayText();
    for (int i = 0; i < Length; ++i)
        if (!IsSeparatorPosition(i) && (i >= text.size() || !IsAsciiLetterOrDigit(text[i])))
            return i;
    return -1;
}

void TMacEdit::PasteFitted(const QString& aText)
{
    if (isReadOnly())
        return;
    QString shown = displayText();
    int position = cursorPosition();
    // A selection is blanked first and the paste starts at its beginning, so selected positions
    // the pasted text doesn't reach end up unfilled.
    if (hasSelectedText()) {
        position = selectionStart();
        const int end = qMin(Length, position + selectionLength());
        for (int i = position; i < end; ++i)
            if (!IsSeparatorPosition(i))
                shown[i] = Blank;
    }
    // From position 0, "a1-b2" and "a1b2" both give "A1:B2": at position 2 the "-" is used up by
    // the colon, while the "b" moves on to position 3. Elsewhere a character that is no letter or
    // digit leaves a blank, and what runs past the end is dropped.
    for (const QChar c : aText) {
        if (position >= Length)
            break;
        if (IsSeparatorPosition(position)) {
            // The colon stays; a letter or digit goes on to the next position,
            // anything else stood in the colon's place.
            ++position;
            if (!IsAsciiLetterOrDigit(c))
                continue;
        }
        shown[position] = IsAsciiLetterOrDigit(c) ? c.toUpper() : Blank;
        ++position;
    }
    // Setting the text empties the field's own history: the paste keeps its own.
    FBeforePaste = displayText();
    FEditedBeforePaste = isModified();
    setText(shown);
    FPasteUndo = true;
    // Flag and cursor come after setText, which clears the one and moves the other to the end.
    setModified(true);
    setCursorPosition(position);
}

void TMacEdit::Undo()
{
    if (isReadOnly())
        return;
    // Edits made since the paste are undone first, as they lie in QLineEdit's own history; only
    // when that is used up does the text before the paste return, once.
    if (isUndoAvailable()) {
        undo();
    } else if (FPasteUndo) {
        FPasteUndo = false;
        setText(FBeforePaste);
        setModified(FEditedBeforePaste);
    }
}

void TMacEdit::CheckLeave()
{
    const int unfilled = FirstUnfilled();
    // An untouched field may be left even when incomplete; an edited one may not, not even when it
    // has been emptied.
    if (!isModified() || unfilled < 0)
        return;
    Beep();
    setCursorPosition(unfilled);
    throw EInvalidInput(gettext(InvalidInputMessage));
}

void TMacEdit::Beep()
{
    emit Beeped();
    QApplication::beep();
}

bool TMacEdit::IsWindowShortcut(const QKeyEvent& aEvent) const
{
    const QKeySequence pressed(aEvent.keyCombination());
    // Actions are found only as descendants of this window. Disabled ones don't count, so their
    // keys still reach the field.
    const QList<QAction*> actions = window()->findChildren<QAction*>();
    for (const QAction* action : actions)
        if (action->isEnabled())
            for (const QKeySequence& shortcut : action->shortcuts())
                if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                    return true;
    return false;
}

bool TMacEdit::event(QEvent* aEvent)
{
    // The window's menu takes its shortcuts (Del among them) before the field.
    if (aEvent->type() == QEvent::ShortcutOverride && IsWindowShortcut(*static_cast<QKeyEvent*>(aEvent))) {
        // QLineEdit would accept this event for keys it edits with, and Qt would then deliver a
        // key press instead of triggering the shortcut.
        aEvent->ignore();
        return true;
    }
    return QLineEdit::event(aEvent);
}

void TMacEdit::keyPressEvent(QKeyEvent* aEvent)
{
    const int key = aEvent->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        aEvent->accept();
        return;
    }
    if (!FHexOnly && aEvent->matches(QKeySequence::Undo)) {
        Undo();
        aEvent->accept();
        return;
    }
    // Tested before the editing keys, since Shift+Del can mean Cut and would otherwise pass as a
    // plain Delete, even in the hex field.
    if (IsClipboardKey(*aEvent)) {
        // The hex field's filter drops the clipboard keys; the other field fits pasted text.
        if (!FHexOnly && aEvent->matches(QKeySequence::Paste))
            PasteFitted(QGuiApplication::clipboard()->text());
        else if (!FHexOnly)
            QLineEdit::keyPressEvent(aEvent);
        aEvent->accept();
        return;
    }
    const bool editingKey = key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Left ||
                            key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
    // These go through ahead of the hex filter, which would drop Backspace for its control
    // character and Ctrl+Left for its modifier.
    if (editingKey) {
        QLineEdit::keyPressEvent(aEvent);
        return;
    }
    const QString text = aEvent->text();
    if (FHexOnly) {
        const bool control = aEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // Keys without text pass; any other must give exactly one hexadecimal digit.
        if (control || (!text.isEmpty() && (text.size() != 1 || HexDigitValue(text[0]) < 0))) {
            aEvent->accept();
            return;
        }
    }
    if (text.size() == 1 && IsAsciiLetterOrDigit(text[0]) && !hasSelectedText()) {
        // Typing fills the first gap: a cursor left at the end (where a text
        // set from outside puts it) or clicked into the blanks takes nothing there.
        const int unfilled = FirstUnfilled();
        // With "AB:__:__:__:__:__" and the cursor at 17, a typed "c" lands at position 3. A cursor
        // before the gap stays, so filled positions can be overwritten.
        if (unfilled >= 0 && unfilled < cursorPosition())
            setCursorPosition(unfilled);
        // Reached only when the text is complete, as a gap would have drawn the cursor back to 16
        // or less.
        if (cursorPosition() >= Length) {
            Beep();
            aEvent->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(aEvent);
}

void TMacEdit::contextMenuEvent(QContextMenuEvent* aEvent)
{
    // Our own menu: Qt's would paste unfitted and advertise keys that the hex
    // field's filter drops, so a shortcut is shown only where the key works.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool keysWork = !FHexOnly;
    const auto add = [&](const QString& aText, QKeySequence::StandardKey aKey, bool aEnabled, auto aSlot) {
        QString text = aText;
        // Text after a tab shows in the menu's shortcut column but registers no shortcut; the key
        // itself is handled in keyPressEvent.
        if (keysWork && aKey != QKeySequence::UnknownKey)
            text += u'\t' + QKeySequence(aKey).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(text);
        action->setEnabled(aEnabled);
        connect(action, &QAction::triggered, this, aSlot);
    };
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    add(QLineEdit::tr("&Undo"), QKeySequence::Undo, editable && UndoAvailable(), [this] { Undo(); });
    add(QLineEdit::tr("&Redo"), QKeySequence::Redo, editable && isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add(QLineEdit::tr("Cu&t"), QKeySequence::Cut, editable && selected, [this] { cut(); });
    add(QLineEdit::tr("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    add(QLineEdit::tr("&Paste"), QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        [this] { PasteFitted(QGuiApplication::clipboard()->text()); });
    add(QLineEdit::tr("Delete"), QKeySequence::UnknownKey, editable && selected, [this] { del(); });
    menu->addSeparator();
    add(QLineEdit::tr("Select All"), QKeySequence::SelectAll, true, [this] { selectAll(); });
    // popup returns at once, so the menu lives on the heap and deletes itself when closed.
    menu->popup(aEvent->globalPos());
}
