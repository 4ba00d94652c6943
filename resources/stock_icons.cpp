// The fourteen thumbnails, drawn as vector shapes in a 100-unit-high box centred on the origin,
// so they stay sharp at every size and device pixel ratio.
#include "resources/stock_icons.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <numbers>

namespace selvio::pictures {

namespace {

// Turns an angle in degrees into a point at that distance from the origin. With Qt's y axis
// pointing down, positive angles turn clockwise on screen and -90 points straight up: polar(10,
// -90) is about (0, -10) and polar(10, 0) is (10, 0). A negative radius gives the opposite
// direction, which timeSignal uses for the second hand's tail.
QPointF polar(qreal radius, qreal degrees) {
    const qreal a = degrees * std::numbers::pi / 180.0;
    return {radius * std::cos(a), radius * std::sin(a)};
}

// A top-to-bottom gradient from a to b. The x coordinates are both 0, so the colour depends only
// on y.
QLinearGradient vertical(qreal top, qreal bottom, const QColor& a, const QColor& b) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A left-to-right sheen across a cylinder: dark at both edges, brightest at 35 %, slightly darker
// at 60 %. The brush covers the span from left to right.
QLinearGradient metal(qreal left, qreal right, const QColor& dark, const QColor& light) {
    QLinearGradient g(left, 0, right, 0);
    g.setColorAt(0, dark);
    g.setColorAt(0.35, light);
    g.setColorAt(0.6, light.darker(115));
    g.setColorAt(1, dark);
    return g;
}

// Fades from c at the centre to the same colour at zero alpha at the rim. Keeping the RGB values
// and dropping only alpha stops the fade from darkening towards black on its way out.
QRadialGradient glow(QPointF centre, qreal radius, const QColor& c) {
    QRadialGradient g(centre, radius);
    QColor clear = c;
    clear.setAlpha(0);
    g.setColorAt(0, c);
    g.setColorAt(1, clear);
    return g;
}

// A whole circle as a path, so that it can be filled, clipped to or combined with other paths.
QPainterPath circle(QPointF c, qreal r) {
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

// Round caps and joins keep short strokes and sharp path corners from showing square ends.
QPen roundPen(const QColor& c, qreal width) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---------------------------------------------------------------------------------------------

void news(QPainter& p) {  // A globe with an orbit around it.
    // The orbit is an ellipse 128 x 30 around the origin. It is drawn in two halves, with the
    // globe painted between them, so that it seems to pass behind the globe and then in front of
    // it.
    const QRectF orbit(-64, -15, 128, 30);
    p.save();
    p.rotate(-18);
    p.setPen(roundPen(QColor(255, 214, 90, 200), 4));
    // Qt arc angles are in sixteenths of a degree and run counter-clockwise from three o'clock, so
    // 0 to 180 degrees is the upper half.
    p.drawArc(orbit, 0, 180 * 16);  // the far half, behind the globe
    p.restore();

    const QPainterPath ball = circle({0, 0}, 40);
    QRadialGradient sea(QPointF(-14, -16), 62);
    sea.setColorAt(0, QColor(190, 232, 255));
    sea.setColorAt(0.45, QColor(60, 150, 232));
    sea.setColorAt(1, QColor(14, 66, 160));
    paintShape(p, ball, sea, QColor(8, 28, 80, 190));

    p.save();
    // The clip keeps the land masses and grid lines inside the globe's disc. Without it, the land
    // paths and the ellipses would spill past the rim.
    p.setClipPath(ball);
    QPainterPath land;
    land.moveTo(-30, -22);
    land.cubicTo(-14, -34, 4, -30, 2, -16);
    land.cubicTo(0, -6, -12, -4, -10, 8);
    land.cubicTo(-8, 20, -22, 26, -28, 12);
    land.cubicTo(-34, 0, -42, -10, -30, -22);
    land.moveTo(12, -4);
    land.cubicTo(24, -12, 40, -4, 34, 12);
    land.cubicTo(28, 26, 14, 30, 14, 18);
    land.cubicTo(14, 8, 4, 4, 12, -4);
    p.fillPath(land, QColor(120, 210, 120, 215));
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.8));
    p.setBrush(Qt::NoBrush);
    // Meridians are ellipses as tall as the globe (radius 40) but narrower, so they read as lines
    // curving around the sphere.
    for (const qreal w : {16.0, 30.0}) p.drawEllipse(QPointF(0, 0), w, 40);
    p.drawLine(QPointF(0, -40), QPointF(0, 40));
    for (const qreal y : {-22.0, 0.0, 22.0}) {
        // A parallel at height y spans the chord of the radius-40 circle. For example, y = 22
        // gives sqrt(1600 - 484), about 33.4 on each side.
        const qreal half = std::sqrt(40.0 * 40.0 - y * y);
        p.drawLine(QPointF(-half, y), QPointF(half, y));
    }
    p.restore();

    p.save();
    p.rotate(-18);
    p.setPen(roundPen(QColor(255, 214, 90), 4.5));
    p.drawArc(orbit, 180 * 16, 180 * 16);  // the near half, in front
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 246, 200));
    // (50, 9) satisfies (50/64)² + (9/15)² ≈ 0.97, so the small dot sits on the near half of the
    // orbit, just inside its line.
    p.drawEllipse(QPointF(50, 9), 5, 5);
    p.restore();
}

void weather(QPainter& p) {  // The sun behind a cloud.
    // The translate stays in force for the rest of the icon. paintStockIcon's save and restore
    // undo it afterwards.
    p.translate(-8, 0);
    const QPointF sun(-20, -12);
    p.setPen(roundPen(QColor(255, 206, 60), 5));
    // Twelve rays, one every 30 degrees, each running from radius 30 to 40. They stand clear of
    // the disc of radius 24 painted over their inner ends.
    for (int k = 0; k < 12; ++k) p.drawLine(sun + polar(30, k * 30.0), sun + polar(40, k * 30.0));
    QRadialGradient disc(sun + QPointF(-6, -6), 30);
    disc.setColorAt(0, QColor(255, 250, 190));
    disc.setColorAt(0.5, QColor(255, 200, 40));
    disc.setColorAt(1, QColor(245, 150, 10));
    paintShape(p, circle(sun, 24), disc, QColor(170, 100, 0, 180));

    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);  // overlapping puffs unite instead of cancelling
    cloud.addEllipse(QRectF(-26, 4, 40, 34));
    cloud.addEllipse(QRectF(-4, -14, 48, 46));
    cloud.addEllipse(QRectF(30, 2, 40, 36));
    cloud.addRoundedRect(QRectF(-24, 20, 92, 20), 10, 10);
    // simplified() merges the overlapping puffs and the base into a single outline. Stroking the
    // raw path would also draw each ellipse's edge inside the cloud.
    paintShape(p, cloud.simplified(), vertical(-14, 40, Qt::white, QColor(205, 222, 240)),
               QColor(70, 100, 140, 170));
}

void sports(QPainter& p) {  // A football flying in from the left.
    // Three speed lines at y = -16, 0 and 16. Each starts 6 units further right than the one
    // above. The middle one also ends 6 units further right, at -46 instead of -52.
    p.setPen(roundPen(QColor(255, 255, 255, 170), 4));
    for (int k = 0; k < 3; ++k) {
        const qreal y = -16.0 + k * 16;
        p.drawLine(QPointF(-84 + k * 6, y), QPointF(-52 + (k == 1 ? 6 : 0), y));
    }
    const QPainterPath ball = circle({0, 0}, 40);
    QRadialGradient leather(QPointF(-14, -16), 64);
    leather.setColorAt(0, Qt::white);
    leather.setColorAt(0.55, QColor(236, 236, 236));
    leather.setColorAt(1, QColor(150, 150, 150));
    paintShape(p, ball, leather, QColor(20, 20, 20, 200));

    // A regular pentagon of radius r around c, with its first vertex at the angle turn and the
    // rest 72 degrees apart.
    auto pentagon = [](QPointF c, qreal r, qreal turn) {
        QPainterPath path;
        for (int k = 0; k < 5; ++k) {
            const QPointF v = c + polar(r, turn + k * 72.0);
            k == 0 ? path.moveTo(v) : path.lineTo(v);
        }
        path.closeSubpath();
        return path;
    };
    p.save();
    p.setClipPath(ball);
    const QColor patch(30, 30, 34);
    // The central patch points straight up (-90 degrees).
    p.fillPath(pentagon({0, 0}, 14, -90), patch);
    p.setPen(roundPen(QColor(40, 40, 40), 2.2));
    for (int k = 0; k < 5; ++k) {
        const qreal a = -90.0 + k * 72.0;
        // Each seam leaves a corner of the central patch, runs out to radius 28 and forks ±30
        // degrees towards the rim. An outer patch is centred at radius 44, between two seams. It
        // lies partly beyond the ball and is cut off by the clip.
        p.drawLine(polar(14, a), polar(28, a));
        p.drawLine(polar(28, a), polar(41, a - 30));
        p.drawLine(polar(28, a), polar(41, a + 30));
        p.fillPath(pentagon(polar(44, a + 36), 14, a + 36), patch);
    }
    p.restore();
}

void adverts(QPainter& p) {  // A megaphone calling out.
    p.translate(-12, 2);
    p.setPen(roundPen(QColor(255, 255, 255, 220), 5));
    p.setBrush(Qt::NoBrush);
    // Three sound arcs centred on the cone's mouth at x = 26, with radii 44, 56 and 68. Their
    // alpha fades 230, 170, 110, and each spans 35 degrees either side of three o'clock, so they
    // open to the right.
    for (int k = 0; k < 3; ++k) {
        const qreal r = 44.0 + k * 12;
        QColor c(255, 255, 255, 230 - k * 60);
        p.setPen(roundPen(c, 5));
        p.drawArc(QRectF(26 - r, -r, 2 * r, 2 * r), -35 * 16, 70 * 16);
    }
    QPainterPath handle;
    handle.addRoundedRect(QRectF(-26, 6, 12, 28), 5, 5);
    paintShape(p, handle, vertical(6, 34, QColor(90, 90, 96), QColor(40, 40, 46)));
    QPainterPath back;
    back.addRoundedRect(QRectF(-46, -13, 18, 26), 5, 5);
    paintShape(p, back, vertical(-13, 13, QColor(255, 110, 80), QColor(190, 30, 20)));
    // The cone is painted after the handle and the back piece, so it covers their overlapping
    // ends. The mouth ellipse, painted last, caps the open end at x = 26.
    QPainterPath cone;
    cone.moveTo(-30, -11);
    cone.lineTo(26, -36);
    cone.lineTo(26, 36);
    cone.lineTo(-30, 11);
    cone.closeSubpath();
    paintShape(p, cone, vertical(-36, 36, Qt::white, QColor(200, 200, 206)));
    QPainterPath mouth;
    mouth.addEllipse(QRectF(18, -36, 16, 72));
    paintShape(p, mouth, vertical(-36, 36, QColor(255, 120, 70), QColor(180, 30, 20)));
}

void morning(QPainter& p) {  // Sunrise over green hills, two birds.
    const QPointF sun(0, 20);
    p.save();
    // The clip ends at y = 20, the sun's centre, so only the upper half of the disc and its rays
    // show, as if rising over the horizon.
    p.setClipRect(QRectF(-100, -60, 200, 80));
    p.setPen(roundPen(QColor(255, 250, 200, 230), 5));
    for (int k = 0; k < 9; ++k) {
        // Nine rays from -180 to 0 degrees in steps of 22.5 span the upper semicircle, from nine
        // o'clock through twelve to three.
        const qreal a = -180.0 + 22.5 * k;
        p.drawLine(sun + polar(42, a), sun + polar(58, a));
    }
    QRadialGradient disc(sun, 36);
    disc.setColorAt(0, QColor(255, 252, 200));
    disc.setColorAt(0.6, QColor(255, 214, 60));
    disc.setColorAt(1, QColor(255, 150, 20));
    paintShape(p, circle(sun, 34), disc, QColor(200, 100, 0, 160));
    p.restore();

    // The far hill is painted before the near one, so the near hill overlaps its lower edge.
    QPainterPath far;
    far.moveTo(-70, 50);
    far.lineTo(-70, 26);
    far.cubicTo(-40, 8, -20, 14, 0, 24);
    far.cubicTo(20, 14, 48, 6, 70, 22);
    far.lineTo(70, 50);
    far.closeSubpath();
    paintShape(p, far, vertical(8, 50, QColor(140, 220, 90), QColor(60, 150, 50)),
               QColor(30, 90, 30, 150));
    QPainterPath near;
    near.moveTo(-70, 50);
    near.lineTo(-70, 40);
    near.cubicTo(-30, 26, 10, 30, 70, 44);
    near.lineTo(70, 50);
    near.closeSubpath();
    paintShape(p, near, vertical(28, 50, QColor(90, 180, 60), QColor(40, 120, 40)),
               QColor(30, 90, 30, 150));

    p.setPen(roundPen(QColor(60, 40, 30, 200), 2.5));
    p.setBrush(Qt::NoBrush);
    for (const QPointF b : {QPointF(40, -34), QPointF(56, -24)}) {
        // Each bird is two quadratic curves that meet at b and rise to either side, forming a
        // shallow "v" of wings.
        QPainterPath bird;
        bird.moveTo(b + QPointF(-7, -3));
        bird.quadTo(b + QPointF(-3, -5), b);
        bird.quadTo(b + QPointF(3, -5), b + QPointF(7, -3));
        p.drawPath(bird);
    }
}

void traffic(QPainter& p) {  // A traffic light at green and a car driving off.
    p.translate(-14, 0);
    QPainterPath housing;
    housing.addRoundedRect(QRectF(-52, -46, 34, 88), 9, 9);
    paintShape(p, housing, metal(-52, -18, QColor(30, 32, 38), QColor(90, 96, 108)),
               QColor(0, 0, 0, 200));
    // The top two lamps are dim. Only the third (bottom) one gets a glow behind it and a stronger
    // highlight (lighter(160) instead of 130), so the light reads as green.
    const std::array<QColor, 3> lamps{QColor(110, 30, 30), QColor(120, 90, 20),
                                      QColor(60, 255, 120)};
    for (std::size_t k = 0; k < 3; ++k) {
        // The lamp centres sit 27 units apart: y = -28, -1 and 26, all within the housing, which
        // runs from -46 to 42.
        const QPointF c(-35, -28 + 27.0 * static_cast<qreal>(k));
        if (k == 2) p.fillPath(circle(c, 18), glow(c, 18, QColor(120, 255, 150, 170)));
        QRadialGradient lamp(c + QPointF(-3, -3), 11);
        lamp.setColorAt(0, lamps[k].lighter(k == 2 ? 160 : 130));
        lamp.setColorAt(1, lamps[k]);
        p.fillPath(circle(c, 10), lamp);
    }

    QPainterPath body;
    body.addRoundedRect(QRectF(-6, 6, 88, 24), 9, 9);
    QPainterPath cabin;
    cabin.moveTo(8, 8);
    cabin.lineTo(20, -12);
    cabin.lineTo(54, -12);
    cabin.lineTo(70, 8);
    cabin.closeSubpath();
    // Uniting the body with the cabin and simplifying gives a single car silhouette. Each part
    // would otherwise get its own outline and drop shadow.
    paintShape(p, body.united(cabin).simplified(),
               vertical(-12, 30, QColor(255, 110, 90), QColor(200, 30, 30)), QColor(90, 0, 0, 200));
    QPainterPath windows;
    windows.moveTo(15, 5);
    windows.lineTo(23, -8);
    windows.lineTo(37, -8);
    windows.lineTo(37, 5);
    windows.closeSubpath();
    windows.moveTo(41, 5);
    windows.lineTo(41, -8);
    windows.lineTo(52, -8);
    windows.lineTo(62, 5);
    windows.closeSubpath();
    p.fillPath(windows, vertical(-8, 5, QColor(220, 240, 255), QColor(130, 180, 230)));
    // Each wheel is a dark tyre with an outline, plus a pale hub of radius 5.
    for (const qreal x : {14.0, 64.0}) {
        paintShape(p, circle({x, 32}, 11), QColor(35, 35, 40), QColor(0, 0, 0, 200));
        p.fillPath(circle({x, 32}, 5), QColor(200, 200, 210));
    }
    p.fillPath(circle({80, 16}, 4), QColor(255, 240, 150));
}

// Winding fill makes the overlapping rectangles unite. simplified() at the end turns the union
// into a single outline for paintShape.
QPainterPath hand() {  // An open right hand, palm on, fingers up; origin at the wrist.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(-15, -30, 30, 32), 10, 10);
    const std::array<qreal, 4> tops{-58, -62, -60, -52};
    for (std::size_t k = 0; k < 4; ++k)
        path.addRoundedRect(QRectF(-15 + 7.6 * static_cast<qreal>(k), tops[k], 7.2, 40), 3.6, 3.6);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-6, -4, 9, 30), 4.5, 4.5);
    QTransform t;
    // With QTransform, the operation added last applies to the points first. The thumb is
    // therefore rotated 125 degrees about its own origin and then moved to (-14, -26) on the
    // palm's side.
    t.translate(-14, -26);
    t.rotate(125);
    path.addPath(t.map(thumb));
    return path.simplified();
}

void applause(QPainter& p) {  // Two hands meeting in a clap.
    const QLinearGradient skin = vertical(-60, 40, QColor(255, 224, 190), QColor(232, 160, 110));
    const QColor edge(120, 60, 20, 200);
    // For each hand, the scale is applied first, then the tilt, then (for the right hand only) the
    // mirror, then the move. Rotating by +16 turns clockwise on screen, tipping the left hand's
    // fingers towards the centre. The mirror flips the right hand, so it leans the other way and
    // the two meet in the middle.
    QTransform left;
    left.translate(-24, 46);
    left.rotate(16);
    left.scale(1.2, 1.2);
    QTransform right;
    right.translate(24, 46);
    right.scale(-1, 1);
    right.rotate(16);
    right.scale(1.2, 1.2);
    paintShape(p, left.map(hand()), skin, edge);
    paintShape(p, right.map(hand()), skin, edge);
    p.setPen(roundPen(QColor(255, 255, 255, 230), 4));
    // Three short clap marks above the meeting point (0, -30): straight up, and 30 degrees either
    // side.
    for (const qreal a : {-90.0, -60.0, -120.0})
        p.drawLine(QPointF(0, -30) + polar(16, a), QPointF(0, -30) + polar(26, a));
}

void drums(QPainter& p) {  // A snare drum with crossed sticks.
    p.translate(0, 8);
    QPainterPath shell;
    shell.setFillRule(Qt::WindingFill);
    shell.addRect(QRectF(-42, -6, 84, 30));
    shell.addEllipse(QRectF(-42, 14, 84, 18));
    // The rectangle united with the lower ellipse gives the shell a rounded bottom rim.
    // Simplifying it makes a single path that serves for both the fill and the clip below.
    shell = shell.simplified();
    QLinearGradient red(-42, 0, 42, 0);
    red.setColorAt(0, QColor(120, 10, 10));
    red.setColorAt(0.3, QColor(240, 70, 60));
    red.setColorAt(0.6, QColor(200, 30, 30));
    red.setColorAt(1, QColor(110, 10, 10));
    paintShape(p, shell, red, QColor(60, 0, 0, 200));
    p.save();
    p.setClipPath(shell);
    p.setPen(roundPen(QColor(235, 235, 240), 2.2));
    // Eight zig-zag cords, 12 units apart, starting at x = -42. The last ones reach past the
    // shell's right edge at 42 and are cut off by the clip.
    for (int k = 0; k < 8; ++k) {
        const qreal x = -42 + k * 12;
        p.drawLine(QPointF(x, 2), QPointF(x + 6, 22));
        p.drawLine(QPointF(x + 6, 22), QPointF(x + 12, 2));
    }
    p.restore();
    QPainterPath head;
    head.addEllipse(QRectF(-42, -15, 84, 18));
    paintShape(p, head, vertical(-15, 3, QColor(255, 252, 240), QColor(220, 214, 200)),
               QColor(110, 110, 120), 3);

    const QColor wood(232, 190, 120);
    // The sticks cross: the stick on the left tip (side -1, tip at x = -4) runs up to the right
    // end at x = 50, and the other mirrors it. Each is stroked wide and dark first, then narrower
    // in wood colour, which leaves a dark outline.
    for (const int side : {-1, 1}) {
        const QPointF tip(side * 4.0, -10);
        const QPointF end(side * -50.0, -54);
        p.setPen(roundPen(QColor(90, 50, 10, 200), 7.5));
        p.drawLine(end, tip);
        p.setPen(roundPen(wood, 5));
        p.drawLine(end, tip);
        p.setPen(Qt::NoPen);
        p.setBrush(wood.lighter(110));
        p.drawEllipse(tip, 3.6, 3.6);
    }
}

void bell(QPainter& p) {  // A ringing brass bell.
    p.setPen(roundPen(QColor(255, 255, 255, 210), 4.5));
    p.setBrush(Qt::NoBrush);
    // Sound arcs on both sides of the bell, drawn before the rotate so that they stay level. 150
    // to 200 degrees is the left side and -20 to 30 degrees the right side, around (0, 4).
    for (const qreal r : {54.0, 66.0}) {
        p.drawArc(QRectF(-r, -r + 4, 2 * r, 2 * r), 150 * 16, 50 * 16);
        p.drawArc(QRectF(-r, -r + 4, 2 * r, 2 * r), -20 * 16, 50 * 16);
    }
    p.rotate(-12);
    const QLinearGradient gold = metal(-44, 44, QColor(130, 80, 0), QColor(255, 232, 130));
    // The clapper is painted before the body, so the body hides all of it but the part below the
    // rim.
    paintShape(p, circle({0, 38}, 7), gold, QColor(90, 50, 0, 200));
    QPainterPath body;
    body.moveTo(-8, -38);
    body.cubicTo(-30, -36, -28, -8, -30, 8);
    body.cubicTo(-32, 22, -44, 24, -44, 30);
    body.lineTo(44, 30);
    body.cubicTo(44, 24, 32, 22, 30, 8);
    body.cubicTo(28, -8, 30, -36, 8, -38);
    body.closeSubpath();
    paintShape(p, body, gold, QColor(90, 50, 0, 200));
    QPainterPath lip;
    lip.addRoundedRect(QRectF(-46, 26, 92, 9), 4.5, 4.5);
    paintShape(p, lip, metal(-46, 46, QColor(110, 66, 0), QColor(250, 215, 110)),
               QColor(90, 50, 0, 200));
    paintShape(p, circle({0, -42}, 6), gold, QColor(90, 50, 0, 200));
}

void fanfare(QPainter& p) {  // A trumpet with a hanging banner.
    p.rotate(-10);
    p.translate(-4, 0);
    const QLinearGradient gold = vertical(-24, 24, QColor(255, 244, 170), QColor(196, 140, 20));
    const QColor edge(110, 70, 0, 210);

    QPainterPath banner;
    banner.moveTo(-36, 2);
    banner.lineTo(8, 2);
    banner.lineTo(8, 36);
    banner.lineTo(-7, 28);
    banner.lineTo(-21, 36);
    banner.lineTo(-36, 28);
    banner.closeSubpath();
    paintShape(p, banner, vertical(2, 36, QColor(255, 255, 255), QColor(215, 225, 240)),
               QColor(60, 60, 90, 180));
    p.fillPath(starPath(-14, 17, 8, 3.4), QColor(220, 40, 50));

    // The same rounded rectangle is stroked twice: a wide dark pen, then a narrower gold one on
    // top. This gives the trumpet's loop a tube with an outline.
    p.setPen(roundPen(edge, 7.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-44, -4, 56, 18), 8, 8);
    p.setPen(roundPen(QColor(240, 200, 80), 5));
    p.drawRoundedRect(QRectF(-44, -4, 56, 18), 8, 8);

    QPainterPath pipe;
    pipe.setFillRule(Qt::WindingFill);
    pipe.addRoundedRect(QRectF(-66, -3.5, 78, 7), 3.5, 3.5);
    // The small rounded block at the pipe's left end is the mouthpiece. Winding fill and
    // simplified() merge it with the pipe into one outline.
    pipe.addRoundedRect(QRectF(-74, -5.5, 12, 11), 4, 4);
    paintShape(p, pipe.simplified(), gold, edge);
    for (int k = 0; k < 3; ++k) {
        QPainterPath valve;
        valve.setFillRule(Qt::WindingFill);
        // Three valves on an 11-unit pitch. Each is a stem topped by a wider cap, merged into one
        // outline and drawn with a thinner outline of 1.6.
        valve.addRoundedRect(QRectF(-26 + k * 11.0, -20, 8, 17), 2, 2);
        valve.addRoundedRect(QRectF(-27.5 + k * 11.0, -24, 11, 5), 2, 2);
        paintShape(p, valve.simplified(), gold, edge, 1.6);
    }
    QPainterPath flare;
    flare.moveTo(8, -3.5);
    flare.cubicTo(30, -4, 46, -10, 60, -26);
    flare.lineTo(60, 26);
    flare.cubicTo(46, 10, 30, 4, 8, 3.5);
    flare.closeSubpath();
    paintShape(p, flare, gold, edge);
    QPainterPath mouth;
    mouth.addEllipse(QRectF(54, -26, 12, 52));
    // The gradient on the bell's mouth runs the other way from the flare's, dark at the top, so
    // the opening reads as the inside of the bell.
    paintShape(p, mouth, vertical(-26, 26, QColor(200, 140, 20), QColor(255, 236, 150)), edge);
}

void timeSignal(QPainter& p) {  // A clock at the hour.
    QRadialGradient rim(QPointF(-12, -14), 70);
    rim.setColorAt(0, QColor(120, 126, 140));
    rim.setColorAt(1, QColor(30, 34, 44));
    paintShape(p, circle({0, 0}, 43), rim, QColor(0, 0, 0, 200));
    QRadialGradient face(QPointF(-8, -10), 50);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(214, 222, 232));
    p.fillPath(circle({0, 0}, 36), face);
    for (int k = 0; k < 12; ++k) {
        // k = 0, 3, 6 and 9 are the 3, 6, 9 and 12 o'clock marks. They are thicker and start
        // further in, at radius 26 instead of 29.
        const bool major = k % 3 == 0;
        p.setPen(roundPen(QColor(40, 44, 56), major ? 3.5 : 2));
        p.drawLine(polar(major ? 26 : 29, k * 30.0), polar(33, k * 30.0));
    }
    p.setPen(roundPen(QColor(30, 34, 44), 6));
    p.drawLine(QPointF(0, 0), polar(18, -150));  // ten o'clock
    p.setPen(roundPen(QColor(30, 34, 44), 4));
    p.drawLine(QPointF(0, 0), polar(28, -90));  // on the hour
    p.setPen(roundPen(QColor(220, 40, 40), 1.8));
    // The second hand starts at radius -8, a short tail on the far side of the centre, and points
    // at -30 degrees, towards two o'clock.
    p.drawLine(polar(-8, -30), polar(31, -30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPointF(0, 0), 3.5, 3.5);
}

void goodNight(QPainter& p) {  // A crescent moon among stars.
    p.fillPath(circle({-6, 0}, 50), glow({-6, 0}, 50, QColor(255, 240, 170, 90)));
    // The crescent is a disc with an overlapping, offset disc cut out of its upper right.
    QPainterPath moon = circle({-8, 2}, 36).subtracted(circle({10, -10}, 31));
    QLinearGradient light(-44, -30, 10, 40);
    light.setColorAt(0, QColor(255, 252, 215));
    light.setColorAt(1, QColor(245, 200, 80));
    paintShape(p, moon, light, QColor(150, 110, 20, 170));
    struct Star {
        qreal x, y, r;
    };
    // Each star's inner radius is 0.45 of its outer radius.
    for (const Star s : {Star{28, -24, 11}, Star{48, 8, 7}, Star{22, 24, 5}, Star{-52, -34, 4.5},
                         Star{60, -38, 4.5}}) {
        paintShape(p, starPath(s.x, s.y, s.r, s.r * 0.45), QColor(255, 244, 170),
                   QColor(150, 110, 20, 140), 1.2);
    }
}

void stationIdent(QPainter& p) {  // A broadcast mast sending out waves.
    p.translate(0, 4);
    for (int k = 0; k < 3; ++k) {
        // The rings are centred at (0, -38), near the mast's tip, with radii 18, 31 and 44 and
        // alpha fading 235, 180, 125. Each ring draws only a right and a left arc of 80 degrees,
        // so the waves spread sideways.
        const qreal r = 18.0 + k * 13;
        p.setPen(roundPen(QColor(255, 255, 255, 235 - k * 55), 4.5));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(-r, -38 - r, 2 * r, 2 * r);
        p.drawArc(ring, -40 * 16, 80 * 16);
        p.drawArc(ring, 140 * 16, 80 * 16);
    }
    QPainterPath mast;
    mast.moveTo(-3, -30);
    mast.lineTo(-22, 46);
    mast.lineTo(22, 46);
    mast.lineTo(3, -30);
    mast.closeSubpath();
    // The mast is stroked dark and wide, then white and narrow, giving white struts with a dark
    // edge. The white pen stays set for the bracing and the antenna that follow.
    p.setPen(roundPen(QColor(40, 20, 70, 160), 6));
    p.drawPath(mast);
    p.setPen(roundPen(Qt::white, 3));
    p.drawPath(mast);
    const std::array<qreal, 5> levels{-16, 0, 14, 28, 42};
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
        // This is the mast's half-width at height y, matching its sides, which run from 3 at y =
        // -30 to 22 at y = 46. For example, y = 0 gives 3 + 30 × 19 / 76 = 10.5. Each pair of
        // adjacent levels gets an X brace from edge to edge.
        auto halfWidth = [](qreal y) { return 3.0 + (y + 30) * 19.0 / 76.0; };
        const qreal y0 = levels[k], y1 = levels[k + 1];
        p.drawLine(QPointF(-halfWidth(y0), y0), QPointF(halfWidth(y1), y1));
        p.drawLine(QPointF(halfWidth(y0), y0), QPointF(-halfWidth(y1), y1));
    }
    p.drawLine(QPointF(0, -44), QPointF(0, -30));
    p.fillPath(circle({0, -45}, 9), glow({0, -45}, 9, QColor(255, 80, 80, 220)));
    p.fillPath(circle({0, -45}, 4), QColor(255, 70, 60));
}

void breakingNews(QPainter& p) {  // A lightning bolt bursting out.
    p.setPen(roundPen(QColor(255, 255, 255, 200), 4));
    for (int k = 0; k < 8; ++k) {
        // Eight rays, one every 45 degrees, offset by 22.5 so that they fall between the axes,
        // clear of the bolt's tips at the top and bottom.
        const qreal a = k * 45.0 + 22.5;
        p.drawLine(polar(40, a), polar(50, a));
    }
    p.fillPath(circle({0, 0}, 42), glow({0, 0}, 42, QColor(255, 240, 150, 150)));
    QPainterPath bolt;
    bolt.moveTo(10, -48);
    bolt.lineTo(-26, 6);
    bolt.lineTo(-4, 6);
    bolt.lineTo(-14, 48);
    bolt.lineTo(28, -10);
    bolt.lineTo(6, -10);
    bolt.lineTo(20, -48);
    bolt.closeSubpath();
    QLinearGradient yellow(0, -48, 0, 48);
    yellow.setColorAt(0, QColor(255, 250, 170));
    yellow.setColorAt(0.5, QColor(255, 214, 0));
    yellow.setColorAt(1, QColor(255, 150, 0));
    paintShape(p, bolt, yellow, QColor(110, 40, 0, 220), 2.5);
}

}  // namespace

// Each shape gets a soft drop shadow, then its fill, then its outline. The shadow is the same path
// shifted by (2.2, 3) at alpha 60; the fill covers most of it, leaving a dark rim below and to the
// right. save and restore keep the shift from reaching the fill and the stroke.
void paintShape(QPainter& p, const QPainterPath& path, const QBrush& fill, const QColor& outline,
                qreal outlineWidth) {
    p.save();
    p.translate(2.2, 3.0);
    p.fillPath(path, QColor(0, 0, 0, 60));
    p.restore();
    p.fillPath(path, fill);
    p.strokePath(path, roundPen(outline, outlineWidth));
}

// A five-pointed star with ten vertices, alternating between the outer and inner radius every 36
// degrees and starting at the top. For example, starPath(-14, 17, 8, 3.4) has its first point at
// (-14, 9).
QPainterPath starPath(qreal cx, qreal cy, qreal outer, qreal inner) {
    QPainterPath path;
    for (int k = 0; k < 10; ++k) {
        const QPointF v = QPointF(cx, cy) + polar(k % 2 == 0 ? outer : inner, -90.0 + k * 36.0);
        k == 0 ? path.moveTo(v) : path.lineTo(v);
    }
    path.closeSubpath();
    return path;
}

// The icon functions draw in a box 100 units high centred on the origin. This maps that box onto
// box's centre, using the height alone for both axes, so shapes keep their proportions and the
// box's width only limits how much horizontal room is available.
void paintStockIcon(QPainter& p, stock::Sound sound, const QRectF& box) {
    using stock::Sound;
    // Several icon functions translate or rotate the painter and leave it that way. This save and
    // the restore at the end hand the painter back unchanged.
    p.save();
    p.translate(box.center());
    p.scale(box.height() / 100.0, box.height() / 100.0);
    // The switch has no default. A value outside the listed sounds draws nothing.
    switch (sound) {
    case Sound::News: news(p); break;
    case Sound::Weather: weather(p); break;
    case Sound::Sports: sports(p); break;
    case Sound::Adverts: adverts(p); break;
    case Sound::Morning: morning(p); break;
    case Sound::Traffic: traffic(p); break;
    case Sound::Applause: applause(p); break;
    case Sound::DrumRoll: drums(p); break;
    case Sound::Bell: bell(p); break;
    case Sound::Fanfare: fanfare(p); break;
    case Sound::TimeSignal: timeSignal(p); break;
    case Sound::GoodNight: goodNight(p); break;
    case Sound::StationIdent: stationIdent(p); break;
    case Sound::BreakingNews: breakingNews(p); break;
    }
    p.restore();
}

}  // namespace selvio::pictures
