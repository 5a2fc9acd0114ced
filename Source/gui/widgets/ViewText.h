#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QColor;
class QFontMetrics;
class QLocale;
class QWidget;

// How a text shows in a one-line place (the status bar): each line break
// becomes one blank, and breaks at the end are dropped.
QString OneLineText(const QString& aText);

// The width a column of times in aLocale's long time format needs to show
// every time of day whole in aMetrics' font, with aPadding for the cell's
// margins, and never less than aMinimum (the design width).
int LongTimeColumnWidth(const QFontMetrics& aMetrics, const QLocale& aLocale, int aPadding, int aMinimum = 60);

// The room an item view's style keeps around a cell's text, on both sides together.
int CellTextPadding(const QWidget* aView);

// The texts with an access key each ('&' before a letter) that no other of
// them has: the first letter of a word where one is free, else any free
// letter or digit, else none. A '&' of a text itself is doubled; access keys
// already in the texts are dropped first.
QStringList WithMnemonics(const QStringList& aTexts);
// The text without its access key mark.
QString WithoutMnemonic(const QString& aText);
// Gives the visible entries of aActions access keys, and those of each
// entry's menu, level by level: menus are translated at run time, so the
// keys follow the language.
void AssignMnemonics(const QList<QAction*>& aActions);

// The contrast ratio of two colours as WCAG 2 defines it (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);
// A link colour that reads on aBackground with at least the 4.5:1 of WCAG AA.
QColor ReadableLinkColour(const QColor& aBackground);

// A one-line label that never asks for more room than it is given: a text
// too long for it ends in "…" and shows whole in the tooltip. Its size hint
// is still the whole text's, so a check can tell what would not fit.
class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    const QString& FullText() const { return FFullText; }
    void SetFullText(const QString& aText);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;

private:
    void Elide();

    QString FFullText;
};
