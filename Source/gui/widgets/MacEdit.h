#pragma once

#include "gui/widgets/FocusGuard.h"
#include "platform/system/Exception.h"

#include <QLineEdit>

// The masked field's refusal to be left while edited and incomplete.
class EInvalidInput : public Exception
{
public:
    using Exception::Exception;
};

// The masked MAC field: six pairs of letters or digits between fixed colons,
// letters upper-cased, "_" for an unfilled position. Text() always gives the
// 17 characters with a blank for each unfilled position (QLineEdit::text()
// would drop them). With HexOnly, only hexadecimal digits may be typed.
class TMacEdit : public QLineEdit, public IFocusGuard
{
    Q_OBJECT

public:
    explicit TMacEdit(QWidget* aParent = nullptr);

    QString Text() const;
    // Fits aText into the pattern; a text other than the present one leaves
    // the field unedited.
    void SetText(const QString& aText);

    bool HexOnly() const { return FHexOnly; }
    void SetHexOnly(bool aValue) { FHexOnly = aValue; }

    // The first position without a letter or digit; -1 when complete.
    int FirstUnfilled() const;
    // Fits pasted text from the cursor on, position by position.
    void PasteFitted(const QString& aText);
    // Undo that reaches back over a fitted paste: the field's own history
    // first, then the text before the paste.
    bool UndoAvailable() const { return isUndoAvailable() || FPasteUndo; }
    void Undo();

    void CheckLeave() override;

    static inline const QString EmptyText = QStringLiteral("  :  :  :  :  :  ");
    static inline const QString InvalidInputMessage =
        QStringLiteral("Ungültiger Eingabewert. Mit der Taste ESC machen Sie die Änderungen rückgängig");

signals:
    void Beeped();

protected:
    bool event(QEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void contextMenuEvent(QContextMenuEvent* aEvent) override;

private:
    void Beep();
    bool IsWindowShortcut(const QKeyEvent& aEvent) const;

    bool FHexOnly = false;
    // The text before the last fitted paste, while an undo can go back to it.
    bool FPasteUndo = false;
    bool FEditedBeforePaste = false;
    QString FBeforePaste;
};
