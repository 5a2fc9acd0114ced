#pragma once

#include <QString>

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
