// Draws Rouzel's pictures: the program icon in several sizes, the menu
// pictures and the About picture. Everything is plain QPainter geometry on a
// unit square, so each picture scales to any size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

const QColor Aqua(0x3f, 0xc3, 0xff);
const QColor AquaDeep(0x1a, 0x7f, 0xc4);
const QColor GraphiteLight(0x5a, 0x60, 0x69);
const QColor GraphiteDark(0x23, 0x26, 0x2b);

using TDraw = std::function<void(QPainter&, double)>;

// Draws into a transparent square, so whatever aDraw leaves untouched stays see-through. aDraw
// gets the side in pixels and places its shapes as fractions of it.
bool Save(const QString& aPath, int aSize, const TDraw& aDraw)
{
    QImage image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    aDraw(p, aSize);
    // The painter has to let go of the image before the image is written.
    p.end();
    if (!image.save(aPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(aPath));
        return false;
    }
    return true;
}

// The mark: a power symbol over a graphite tile, the sign of switching a machine on.
void DrawMark(QPainter& p, double s, bool aTile)
{
    // Without the tile only the symbol is drawn, for a caller that has painted its own background.
    if (aTile) {
        QLinearGradient tile(0, 0, 0, s);
        tile.setColorAt(0, GraphiteLight);
        tile.setColorAt(1, GraphiteDark);
        // The outline never gets thinner than one pixel: size 16 would give 0.33 and gets 1, size
        // 256 gets 5.3.
        p.setPen(QPen(QColor(0x16, 0x18, 0x1b), qMax(1.0, s / 48)));
        p.setBrush(tile);
        // The margin leaves room for the outer half of the outline: at size 16 it is 0.64 against
        // half a pixel of pen.
        const double m = s * 0.04;
        p.drawRoundedRect(QRectF(m, m, s - 2 * m, s - 2 * m), s * 0.18, s * 0.18);
        // The glow has the same centre and radius as the circle it fills, and is fully transparent
        // at the edge, so no rim shows.
        QRadialGradient glow(s / 2, s * 0.55, s * 0.42);
        glow.setColorAt(0, QColor(0x3f, 0xc3, 0xff, 90));
        glow.setColorAt(1, QColor(0x3f, 0xc3, 0xff, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(s / 2, s * 0.55), s * 0.42, s * 0.42);
    }
    // The gradient is fixed to the picture and not to each shape, so the ring and the bar share
    // one shading from top to bottom.
    QLinearGradient stroke(0, s * 0.2, 0, s * 0.85);
    stroke.setColorAt(0, Aqua);
    stroke.setColorAt(1, AquaDeep);
    QPen pen(QBrush(stroke), s * 0.09, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(s * 0.26, s * 0.3, s * 0.48, s * 0.48);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock. The arc starts at 120
    // degrees, upper left, and runs 300 to end at 60, upper right. The open 60 degrees at the top
    // let the bar through.
    p.drawArc(ring, 120 * 16, 300 * 16);
    p.drawLine(QPointF(s / 2, s * 0.2), QPointF(s / 2, s * 0.52));
}

void DrawAdd(QPainter& p, double s)
{
    p.setPen(QPen(QColor(0x1e, 0x6b, 0x22), s / 16));
    p.setBrush(QColor(0x5c, 0xc0, 0x5f));
    QPainterPath plus;
    // a and b are the sides of the arms, lo and hi their ends. At size 32 they are 11.52, 20.48,
    // 3.2 and 28.8, and the path goes round the twelve corners clockwise.
    const double a = s * 0.36, b = s * 0.64, lo = s * 0.1, hi = s * 0.9;
    plus.moveTo(a, lo);
    plus.lineTo(b, lo);
    plus.lineTo(b, a);
    plus.lineTo(hi, a);
    plus.lineTo(hi, b);
    plus.lineTo(b, b);
    plus.lineTo(b, hi);
    plus.lineTo(a, hi);
    plus.lineTo(a, b);
    plus.lineTo(lo, b);
    plus.lineTo(lo, a);
    plus.lineTo(a, a);
    plus.closeSubpath();
    p.drawPath(plus);
}

void DrawDelete(QPainter& p, double s)
{
    // The wide dark cross comes first and the narrower red one covers its middle, leaving a dark
    // border of 0.06 of the size on each side.
    p.setPen(QPen(QColor(0x7a, 0x14, 0x14), s * 0.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.22, s * 0.22), QPointF(s * 0.78, s * 0.78));
    p.drawLine(QPointF(s * 0.78, s * 0.22), QPointF(s * 0.22, s * 0.78));
    p.setPen(QPen(QColor(0xe8, 0x4a, 0x4a), s * 0.18, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.22, s * 0.22), QPointF(s * 0.78, s * 0.78));
    p.drawLine(QPointF(s * 0.78, s * 0.22), QPointF(s * 0.22, s * 0.78));
}

void DrawEdit(QPainter& p, double s)
{
    // A pencil lying from the lower left to the upper right.
    p.translate(s / 2, s / 2);
    // From here the pencil is drawn level around the origin, with its point at x0 on the left; the
    // rotation turns that end to the lower left.
    p.rotate(-45);
    const double len = s * 0.95, w = s * 0.26;
    const double x0 = -len / 2;
    p.setPen(QPen(QColor(0x4a, 0x3a, 0x10), s / 20));
    p.setBrush(QColor(0xf2, 0xc1, 0x3d));
    // Along the length the tip takes the first 22 percent, the body the next 60 and the end piece
    // 16.
    p.drawRect(QRectF(x0 + len * 0.22, -w / 2, len * 0.6, w));
    p.setBrush(QColor(0xd9, 0x7c, 0x8a));
    p.drawRect(QRectF(x0 + len * 0.82, -w / 2, len * 0.16, w));
    QPainterPath tip;
    tip.moveTo(x0 + len * 0.22, -w / 2);
    tip.lineTo(x0, 0);
    tip.lineTo(x0 + len * 0.22, w / 2);
    tip.closeSubpath();
    p.setBrush(QColor(0xf0, 0xdc, 0xb4));
    p.drawPath(tip);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.setPen(Qt::NoPen);
    // At 8 percent of the length the tip is about 0.18 of w to each side of the axis, so the
    // lead's edges follow those of the tip.
    QPainterPath lead;
    lead.moveTo(x0 + len * 0.08, -w * 0.18);
    lead.lineTo(x0, 0);
    lead.lineTo(x0 + len * 0.08, w * 0.18);
    lead.closeSubpath();
    p.drawPath(lead);
    // This goes back to no transform at all, not to the caller's, so DrawEdit suits only a painter
    // that has not been moved.
    p.resetTransform();
}

void DrawClose(QPainter& p, double s)
{
    // An open door frame with an arrow leaving it.
    p.setPen(QPen(QColor(0x8a, 0x90, 0x99), s / 10, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath frame;
    // The path stays open between 0.3 and 0.7 of the height on the right, where the arrow passes
    // through.
    frame.moveTo(s * 0.55, s * 0.3);
    frame.lineTo(s * 0.55, s * 0.1);
    frame.lineTo(s * 0.1, s * 0.1);
    frame.lineTo(s * 0.1, s * 0.9);
    frame.lineTo(s * 0.55, s * 0.9);
    frame.lineTo(s * 0.55, s * 0.7);
    p.drawPath(frame);
    p.setPen(QPen(QColor(0xe0, 0x5a, 0x3c), s / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(s * 0.3, s / 2), QPointF(s * 0.88, s / 2));
    p.drawLine(QPointF(s * 0.7, s * 0.32), QPointF(s * 0.9, s / 2));
    p.drawLine(QPointF(s * 0.7, s * 0.68), QPointF(s * 0.9, s / 2));
}

void DrawAbout(QPainter& p, double s)
{
    QLinearGradient back(0, 0, s, s);
    back.setColorAt(0, QColor(0x3a, 0x3e, 0x45));
    back.setColorAt(1, QColor(0x1c, 0x1e, 0x22));
    p.setPen(QPen(QColor(0x4f, 0x55, 0x5e), 2));
    p.setBrush(back);
    // The inset of 1 is half the pen's width, which keeps the whole outline inside the picture.
    p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), 14, 14);
    // The shift applies to the mark alone; the texts below count from the picture's own corner. A
    // mark of 0.7 moved by 0.15 leaves 0.15 on either side.
    p.save();
    p.translate(s * 0.15, s * 0.04);
    DrawMark(p, s * 0.7, false);
    p.restore();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(s * 0.15));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xe6, 0xe8, 0xeb));
    p.drawText(QRectF(0, s * 0.66, s, s * 0.2), Qt::AlignCenter, QStringLiteral("Rouzel"));
    font.setBold(false);
    font.setPixelSize(int(s * 0.075));
    p.setFont(font);
    p.setPen(Aqua);
    p.drawText(QRectF(0, s * 0.83, s, s * 0.12), Qt::AlignCenter, QStringLiteral("Wake on LAN"));
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs the application object, because Qt's fonts depend on it.
    QGuiApplication app(argc, argv);
    const QDir root(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    root.mkpath(QStringLiteral("icons"));
    root.mkpath(QStringLiteral("pictures"));
    bool ok = true;
    // &= still calls Save after a failure, so one run reports every picture that could not be
    // written.
    for (int size : {16, 32, 48, 64, 128, 256})
        ok &= Save(root.filePath(QStringLiteral("icons/rouzel-%1.png").arg(size)), size,
                   [](QPainter& p, double s) { DrawMark(p, s, true); });
    const std::pair<const char*, TDraw> menu[] = {
        {"add", DrawAdd}, {"delete", DrawDelete}, {"edit", DrawEdit}, {"close", DrawClose}};
    for (const auto& [name, draw] : menu) {
        ok &= Save(root.filePath(QStringLiteral("icons/%1-16.png").arg(QLatin1String(name))), 16, draw);
        ok &= Save(root.filePath(QStringLiteral("icons/%1-32.png").arg(QLatin1String(name))), 32, draw);
    }
    ok &= Save(root.filePath(QStringLiteral("pictures/about.png")), 140, DrawAbout);
    return ok ? 0 : 1;
}
