/*
 * Shows as much of a text as the label's width allows. A new text, a resize and a change of font
 * or style each run Elide, which measures the whole text in FFullText and not the shortened one,
 * so a label that grows gets its words back.
 */
#include "gui/widgets/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

void TElidedLabel::SetFullText(const QString& aText)
{
    FFullText = aText;
    // A name in a status text is shown as written, never as markup.
    setTextFormat(Qt::PlainText);
    // Ignored lets a layout make the label narrower than its size hint.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    Elide();
    // The size hint depends on the whole text, so the layout must ask again.
    updateGeometry();
}

QSize TElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(FFullText) + 2 * margin() + margins.left() + margins.right(),
                 QLabel::sizeHint().height());
}

QSize TElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void TElidedLabel::resizeEvent(QResizeEvent* aEvent)
{
    QLabel::resizeEvent(aEvent);
    Elide();
}

void TElidedLabel::changeEvent(QEvent* aEvent)
{
    QLabel::changeEvent(aEvent);
    if (aEvent->type() == QEvent::FontChange || aEvent->type() == QEvent::StyleChange)
        Elide();
}

void TElidedLabel::Elide()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(FFullText, Qt::ElideRight, qMax(0, room));
    setText(shown);
    setToolTip(shown == FFullText ? QString() : FFullText);
    // A screen reader reads the whole text.
    setAccessibleName(FFullText);
}
