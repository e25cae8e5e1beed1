/*
 * Draws every program icon in code on a 32-unit design grid, and the wallpaper tile from seeded
 * noise. Each public function hands a painting lambda to drawn(), which replays it on pixmaps of
 * several sizes, so the shapes' coordinates never change with the size shown. The helpers sheet(),
 * lines() and person() and the four shared colours give the document and people icons a common
 * outline and palette. These helpers change the painter's pen, and sheet() and person() its brush,
 * so a lambda drawing after them sets its own again.
 */
#include "programicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <functional>

namespace {

const QColor Ink(60, 52, 40);
const QColor Paper(250, 247, 238);
const QColor Accent(176, 92, 40);
const QColor Steel(92, 110, 128);

// Draws \p paint on a 32x32 canvas and on a 16x16 one, so toolbars and title bars stay crisp.
QIcon drawn(const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    // Four sizes, each scaled from the 32-unit grid: at 16 the factor is 0.5, so a 1.5-wide pen
    // draws 0.75 pixels wide, and at 48 it draws 2.25.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        // The transparent fill lets whatever lies under the icon show around the drawn shapes.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        paint(p);
        // QIcon keeps each pixmap under its own size and picks among them by the size asked for.
        icon.addPixmap(pm);
    }
    return icon;
}

void sheet(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(Paper);
    p.drawRoundedRect(r, 1.5, 1.5);
}

void lines(QPainter &p, const QRectF &r, int count)
{
    p.setPen(QPen(Steel, 1.5));
    for (int i = 0; i < count; ++i) {
        // Rows start 4 units below r's top and sit 4 apart, inset 3 from each side; r's height is
        // not consulted. For workOrder's call, rows fall at y 12, 16, 20 and 24, from x 9 to 23.
        const qreal y = r.top() + 4 + i * 4;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}

void person(QPainter &p, const QColor &shirt)
{
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(QColor(236, 200, 160));
    // The head spans x 11 to 21; the body below is a dome whose curve rises from (5, 29) to (27,
    // 29) and is closed along its flat base at y 29.
    p.drawEllipse(QRectF(11, 4, 10, 10));
    p.setBrush(shirt);
    QPainterPath body;
    body.moveTo(5, 29);
    body.cubicTo(5, 19, 27, 19, 27, 29);
    body.closeSubpath();
    p.drawPath(body);
}

} // namespace

namespace ProgramIcons {

QIcon application()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 2));
        p.setBrush(Accent);
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(11, 11, 10, 10));
        // The four Paper ticks run from 2 to 6 units in from each edge at the compass points,
        // crossing the ring's outline at 4, so they notch the ring.
        p.setPen(QPen(Paper, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 2), QPointF(16, 6));
        p.drawLine(QPointF(16, 26), QPointF(16, 30));
        p.drawLine(QPointF(2, 16), QPointF(6, 16));
        p.drawLine(QPointF(26, 16), QPointF(30, 16));
    });
}

QIcon workOrder()
{
    return drawn([](QPainter &p) {
        sheet(p, QRectF(6, 4, 20, 26));
        p.setBrush(Steel);
        // The bar straddles the sheet's top edge at y 4 and is drawn after the sheet, so it covers
        // that edge.
        p.drawRect(QRectF(12, 2, 8, 5));
        lines(p, QRectF(6, 8, 20, 20), 4);
        p.setPen(QPen(Accent, 2.5, Qt::SolidLine, Qt::RoundCap));
        // The stroke runs across the lower right corner and passes the sheet's right edge at x 26.
        p.drawLine(QPointF(18, 28), QPointF(28, 18));
    });
}

QIcon invoice()
{
    return drawn([](QPainter &p) {
        sheet(p, QRectF(6, 3, 20, 26));
        lines(p, QRectF(6, 3, 20, 12), 2);
        // A default QFont with only bold and pixel size set; the painter's scale applies to text
        // as well, so the 14-unit sign is 7 pixels high in the 16-pixel icon.
        QFont f;
        f.setBold(true);
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(Accent);
        p.drawText(QRectF(6, 12, 20, 16), Qt::AlignCenter, QStringLiteral("$"));
    });
}

QIcon purchaseOrder()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(QColor(210, 170, 110));
        p.drawRect(QRectF(5, 12, 22, 16));
        // Three lines from the box's top corners to the narrower edge at y 6 draw the lid above
        // the box.
        p.drawLine(QPointF(5, 12), QPointF(10, 6));
        p.drawLine(QPointF(27, 12), QPointF(22, 6));
        p.drawLine(QPointF(10, 6), QPointF(22, 6));
        p.setPen(QPen(Accent, 2));
        p.drawLine(QPointF(16, 12), QPointF(16, 28));
    });
}

QIcon accounts()
{
    return drawn([](QPainter &p) { person(p, Steel); });
}

QIcon employee()
{
    return drawn([](QPainter &p) {
        person(p, Accent);
        p.setPen(QPen(Ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 26), QPointF(29, 17));
    });
}

QIcon vendor()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(Steel);
        p.drawRect(QRectF(3, 10, 16, 13));
        p.setBrush(Accent);
        p.drawRect(QRectF(19, 14, 9, 9));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(6, 21, 6, 6));
        p.drawEllipse(QRectF(20, 21, 6, 6));
    });
}

QIcon company()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(QColor(200, 190, 170));
        p.drawRect(QRectF(6, 6, 20, 23));
        p.setBrush(Steel);
        // Windows sit at x 9, 14.5 and 20, each 3 wide, so the last column ends at 23, inside the
        // wall's right edge at 26.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(9 + col * 5.5, 9 + row * 5.5, 3, 3));
        p.setBrush(Accent);
        // The door's bottom at y 29 lies on the wall's bottom edge (6 + 23).
        p.drawRect(QRectF(13, 23, 6, 6));
    });
}

QIcon startMenu()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(Steel);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(5, 6 + i * 8, 22, 5), 2, 2);
    });
}

QIcon add()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(QColor(84, 150, 72));
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.setPen(QPen(Paper, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 10), QPointF(16, 22));
        p.drawLine(QPointF(10, 16), QPointF(22, 16));
    });
}

QIcon open()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(QColor(224, 186, 96));
        p.drawRect(QRectF(3, 9, 26, 19));
        p.drawRect(QRectF(3, 6, 10, 4));
        p.setBrush(Paper);
        p.drawRect(QRectF(7, 13, 18, 11));
    });
}

QIcon remove()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(Steel);
        p.drawRect(QRectF(8, 9, 16, 20));
        p.drawRect(QRectF(5, 5, 22, 4));
        p.setPen(QPen(Paper, 1.5));
        // The three slots at x 12, 16 and 20 stay inside the body's span of 8 to 24.
        for (int x : {12, 16, 20})
            p.drawLine(QPointF(x, 12), QPointF(x, 26));
    });
}

QIcon save()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(QColor(60, 140, 60), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QList<QPointF>{{5, 17}, {13, 25}, {27, 7}});
    });
}

QIcon close()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(QColor(190, 40, 40), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 7), QPointF(25, 25));
        p.drawLine(QPointF(25, 7), QPointF(7, 25));
    });
}

QIcon select()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(QColor(84, 150, 72));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setPen(QPen(Paper, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QList<QPointF>{{9, 16}, {14, 21}, {23, 11}});
    });
}

QIcon checkMark()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(QColor(40, 120, 40), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QList<QPointF>{{6, 17}, {13, 24}, {26, 8}});
    });
}

QIcon print()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(Ink, 1.5));
        p.setBrush(Paper);
        p.drawRect(QRectF(9, 3, 14, 10));
        p.setBrush(Steel);
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
        p.setBrush(Paper);
        p.drawRect(QRectF(9, 19, 14, 10));
    });
}

QPixmap wallpaper()
{
    // A quiet paper grain on light tan; the same seed gives the same tile on every start.
    QPixmap tile(128, 128);
    tile.fill(QColor(236, 224, 200));
    QPainter p(&tile);
    // bounded(-10, 10) returns -10 to 9, so the red channel ranges over 216 to 235; 900 points on
    // 16384 pixels may fall on the same spot more than once.
    QRandomGenerator grain(1979);
    for (int i = 0; i < 900; ++i) {
        const int shade = grain.bounded(-10, 10);
        p.setPen(QColor(226 + shade, 212 + shade, 186 + shade));
        p.drawPoint(grain.bounded(128), grain.bounded(128));
    }
    return tile;
}

} // namespace ProgramIcons
