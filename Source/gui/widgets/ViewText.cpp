#include "gui/widgets/ViewText.h"

#include "platform/text/TimeText.h"

#include <QAction>
#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QLocale>
#include <QStyle>
#include <QTime>
#include <QWidget>

#include <algorithm>
#include <cmath>

QString OneLineText(const QString& aText)
{
    QString text = aText;
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

int LongTimeColumnWidth(const QFontMetrics& aMetrics, const QLocale& aLocale, int aPadding, int aMinimum)
{
    // Digits may differ in width: take the widest minute (and second) text,
    // then every hour, which also brings in both AM and PM.
    int widestMinute = 0;
    int widestMinuteWidth = -1;
    for (int m = 0; m < 60; ++m) {
        const int width = aMetrics.horizontalAdvance(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
        if (width > widestMinuteWidth) {
            widestMinuteWidth = width;
            widestMinute = m;
        }
    }
    const TLongTimeFormat format(aLocale);
    int widest = 0;
    for (int h = 0; h < 24; ++h)
        widest = qMax(widest, aMetrics.horizontalAdvance(format.Format(QTime(h, widestMinute, widestMinute))));
    return qMax(aMinimum, widest + aPadding);
}

int CellTextPadding(const QWidget* aView)
{
    // As QCommonStyle lays out an item's text: the focus frame's margin and one pixel, on each side.
    return 2 * (aView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, aView) + 1);
}

void TElidedLabel::SetFullText(const QString& aText)
{
    FFullText = aText;
    // A name in a status text is shown as written, never as markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    Elide();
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

QString WithoutMnemonic(const QString& aText)
{
    QString text;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        if (aText[i] == u'&' && i + 1 < aText.size())
            ++i;
        text += aText[i];
    }
    return text;
}

QStringList WithMnemonics(const QStringList& aTexts)
{
    QStringList texts;
    for (const QString& text : aTexts)
        texts.append(WithoutMnemonic(text));
    QList<qsizetype> keys(texts.size(), -1);
    QString used; // case-folded keys given so far
    const auto take = [&](qsizetype aText, bool aWordStart) {
        const QString& text = texts[aText];
        for (qsizetype i = 0; i < text.size(); ++i)
            if ((!aWordStart || i == 0 || text[i - 1].isSpace()) && text[i].isLetterOrNumber() &&
                !used.contains(text[i].toCaseFolded())) {
                keys[aText] = i;
                used += text[i].toCaseFolded();
                return;
            }
    };
    // Word starts first, for every text, then any letter for those still without.
    for (qsizetype t = 0; t < texts.size(); ++t)
        take(t, true);
    for (qsizetype t = 0; t < texts.size(); ++t)
        if (keys[t] < 0)
            take(t, false);
    QStringList out;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        QString marked;
        for (qsizetype i = 0; i < texts[t].size(); ++i) {
            if (i == keys[t])
                marked += u'&';
            marked += texts[t][i];
            if (texts[t][i] == u'&')
                marked += u'&';
        }
        out.append(marked);
    }
    return out;
}

void AssignMnemonics(const QList<QAction*>& aActions)
{
    QList<QAction*> entries;
    QStringList texts;
    for (QAction* action : aActions)
        if (!action->isSeparator() && action->isVisible() && !action->text().isEmpty()) {
            entries.append(action);
            texts.append(action->text());
        }
    const QStringList marked = WithMnemonics(texts);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i]->setText(marked[i]);
        if (QMenu* menu = entries[i]->menu())
            AssignMnemonics(menu->actions());
    }
}

namespace {

double RelativeLuminance(const QColor& aColour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = aColour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableLinkColour(const QColor& aBackground)
{
    // A light blue on dark ground, a dark blue on light ground.
    const QColor light(0x8A, 0xB4, 0xF8), dark(0x0B, 0x4F, 0xA8);
    const QColor blue = ContrastRatio(light, aBackground) >= ContrastRatio(dark, aBackground) ? light : dark;
    if (ContrastRatio(blue, aBackground) >= 4.5)
        return blue;
    // A mid-grey ground: only black or white reads on it.
    return ContrastRatio(Qt::white, aBackground) >= ContrastRatio(Qt::black, aBackground) ? QColor(Qt::white)
                                                                                          : QColor(Qt::black);
}
