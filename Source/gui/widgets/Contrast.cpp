#include "gui/widgets/Contrast.h"

#include <QColor>

#include <algorithm>
#include <cmath>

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
