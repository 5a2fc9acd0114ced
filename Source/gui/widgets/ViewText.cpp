#include "gui/widgets/ViewText.h"

#include "platform/text/TimeText.h"

#include <QFontMetrics>
#include <QLocale>
#include <QStyle>
#include <QTime>
#include <QWidget>

#include <algorithm>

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
