#pragma once

class QColor;

// The contrast ratio of two colours as WCAG 2 defines it (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);
// A link colour that reads on aBackground with at least the 4.5:1 of WCAG AA.
QColor ReadableLinkColour(const QColor& aBackground);
