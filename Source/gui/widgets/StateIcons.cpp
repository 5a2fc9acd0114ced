/*
 * Draws a round icon for each machine state and keeps it for later calls. StateIcon looks the
 * state up in a static array and, on the first request, has Paint draw it at two sizes. The array
 * is filled without a lock and holds pixmaps, so calls belong on the GUI thread.
 */
#include "gui/widgets/StateIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap Paint(TFavouriteState aState, int aSize)
{
    QPixmap pixmap(aSize, aSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 16 by 16 grid; at size 32 the factor is 2 and lines are drawn
    // afresh at twice the width rather than enlarged from the small picture.
    p.scale(aSize / 16.0, aSize / 16.0);
    // The half-unit offset lets the outline, one unit wide, cover whole pixels at size 16: its
    // left edge runs from 2 to 3.
    const QRectF disc(2.5, 2.5, 11, 11);
    QColor fill, line;
    switch (aState) {
    case TFavouriteState::Up:
        fill = QColor(0x3c, 0xb0, 0x43);
        line = QColor(0x1f, 0x6e, 0x25);
        break;
    case TFavouriteState::Down:
        fill = QColor(0xd0, 0xd0, 0xd0);
        line = QColor(0x70, 0x70, 0x70);
        break;
    case TFavouriteState::Waking:
        fill = QColor(0xf2, 0xb1, 0x2c);
        line = QColor(0x9a, 0x6a, 0x00);
        break;
    case TFavouriteState::ShuttingDown:
        fill = QColor(0x5b, 0x7f, 0xc4);
        line = QColor(0x2c, 0x4a, 0x86);
        break;
    case TFavouriteState::OtherMachine:
        fill = QColor(0xe0, 0x4b, 0x3a);
        line = QColor(0x8c, 0x22, 0x16);
        break;
    case TFavouriteState::Unknown:
        fill = Qt::transparent;
        line = QColor(0x90, 0x90, 0x90);
        break;
    }
    p.setPen(QPen(line, 1.0));
    p.setBrush(fill);
    p.drawEllipse(disc);
    // A mark inside tells the states apart without colour.
    p.setPen(QPen(aState == TFavouriteState::Unknown ? line : QColor(Qt::white), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (aState) {
    case TFavouriteState::Waking: // clock hands
        p.drawLine(QPointF(8, 8), QPointF(8, 5));
        p.drawLine(QPointF(8, 8), QPointF(10.5, 8));
        break;
    case TFavouriteState::ShuttingDown: // an arrow going down
        p.drawLine(QPointF(8, 5), QPointF(8, 10.5));
        p.drawLine(QPointF(5.5, 8), QPointF(8, 10.5));
        p.drawLine(QPointF(10.5, 8), QPointF(8, 10.5));
        break;
    case TFavouriteState::OtherMachine: // exclamation mark
        p.drawLine(QPointF(8, 5), QPointF(8, 8.5));
        // A point drawn with the round-capped pen comes out as a dot as wide as the pen.
        p.drawPoint(QPointF(8, 11));
        break;
    case TFavouriteState::Unknown: // question mark
        // Angles are in sixteenths of a degree, and a negative span runs clockwise: from the left,
        // over the top, to just right of the bottom.
        p.drawArc(QRectF(6, 4.5, 4, 3.5), 180 * 16, -250 * 16);
        p.drawLine(QPointF(8, 8.2), QPointF(8, 9));
        p.drawPoint(QPointF(8, 11));
        break;
    case TFavouriteState::Up:
    case TFavouriteState::Down:
        break;
    }
    return pixmap;
}

} // namespace

QIcon StateIcon(TFavouriteState aState)
{
    // Kept past the application's end: a pixmap must not outlive it in a destructor.
    static QIcon* const icons = new QIcon[6];
    // The state's number is the index and must stay below 6; a further state needs a larger array
    // and its own case in both switches of Paint.
    QIcon& icon = icons[int(aState)];
    if (icon.isNull()) {
        icon.addPixmap(Paint(aState, 16));
        icon.addPixmap(Paint(aState, 32));
    }
    return icon;
}
