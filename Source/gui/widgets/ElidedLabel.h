#pragma once

#include <QLabel>
#include <QString>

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
