// The window pictures, icons and cursor, painted with QPainter at the device pixel ratio of the
// screen they are shown on. Everything that lies under a hot-spot is laid out from the same pixel
// rectangles as the main window's elements, so the painted buttons stay under their hot-spots.
#include "resources/picture_painting.h"

#include "resources/design.h"
#include "resources/fonts.h"
#include "resources/stock_icons.h"
#include "resources/stock_sounds.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <numbers>

namespace selvio::pictures {

namespace {

// ---------------------------------------------------------------------------------------------
// Layout: the window designs' rectangles, in logical pixels

QRect pixels(const design::TwipsRect& r) {
    // toPixels divides by 15 and truncates; the About button {11220, 30, 1155, 435} becomes (748,
    // 2, 77, 29).
    return {design::toPixels(r.left), design::toPixels(r.top), design::toPixels(r.width),
            design::toPixels(r.height)};
}

// These are computed once at start-up; the main picture's 12465 by 6750 twips become 831 by 450
// pixels.
const QSize kMainSize = pixels(design::kMainPicture).size();
const QSize kAboutSize = pixels(design::kAboutPicture).size();
const QSize kEditorSize = pixels(design::kEditorPicture).size();
const QRect kAboutButton = pixels(design::kAboutButton);
const QRect kStationLogo = pixels(design::kStationLogo);
const QRect kMakerLink = pixels(design::kMakerLink);
// The user swatches begin at 392 (5910 less 30 twips, over 15), so the strip starts a few pixels
// above them.
constexpr int kStripTop = 387;     // the plain strip under the grid, where the user swatches lie
constexpr int kTitleRight = 244;   // the version label starts at x = 252
constexpr int kTaglineLeft = 336;  // clear of the version label, which grows to fit "Version 1.7"
// Measured on the expanded button rectangle; the corner rounds the shadow, face and clip alike.
constexpr qreal kFrameRadius = 14.0;  // the play frame's rounded corner along its centre line

// Uses the same rectangle the main window gives the hot-spot, so the painted face cannot drift
// from it.
QRect stockRect(int index) { return pixels(design::button(index)); }

struct Theme {
    QColor top;
    QColor bottom;
};

// Every stock sound has its own top and bottom gradient colours.
Theme themeOf(stock::Sound sound) {
    using stock::Sound;
    switch (sound) {
    case Sound::News: return {QColor(64, 124, 220), QColor(18, 50, 122)};
    case Sound::Weather: return {QColor(110, 205, 250), QColor(28, 126, 200)};
    case Sound::Sports: return {QColor(90, 200, 96), QColor(22, 112, 48)};
    case Sound::Adverts: return {QColor(255, 170, 60), QColor(224, 78, 24)};
    case Sound::Morning: return {QColor(255, 220, 120), QColor(242, 130, 40)};
    case Sound::Traffic: return {QColor(140, 156, 176), QColor(52, 64, 82)};
    case Sound::Applause: return {QColor(226, 112, 214), QColor(128, 40, 150)};
    case Sound::DrumRoll: return {QColor(214, 158, 96), QColor(116, 66, 26)};
    case Sound::Bell: return {QColor(60, 196, 180), QColor(14, 104, 100)};
    case Sound::Fanfare: return {QColor(240, 80, 90), QColor(150, 18, 38)};
    case Sound::TimeSignal: return {QColor(84, 180, 226), QColor(24, 86, 140)};
    case Sound::GoodNight: return {QColor(70, 84, 180), QColor(16, 22, 76)};
    case Sound::StationIdent: return {QColor(150, 90, 230), QColor(60, 22, 130)};
    case Sound::BreakingNews: return {QColor(255, 80, 64), QColor(160, 12, 14)};
    }
    // Reached only for a value outside the listed sounds, which then paints grey.
    return {Qt::gray, Qt::darkGray};
}

// ---------------------------------------------------------------------------------------------
// Shared pieces

// A pixmap painted for the screen: logical size times the ratio, marked with the ratio so that
// it is drawn at its logical size and with every device pixel used.
QSize canvasPixels(QSize logical, qreal dpr) {
    // Rounds up so the canvas never falls short of the logical area: 831 at a ratio of 1.25 is
    // 1038.75, giving 1039 pixels. mainPixelSize uses this too, so the baked header matches a
    // freshly painted ground.
    return {static_cast<int>(std::ceil(logical.width() * dpr)),
            static_cast<int>(std::ceil(logical.height() * dpr))};
}

QPixmap canvas(QSize logical, qreal dpr) {
    QPixmap pm(canvasPixels(logical, dpr));
    pm.setDevicePixelRatio(dpr);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is painted.
    pm.fill(Qt::transparent);
    return pm;
}

void smooth(QPainter& p) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
}

QFont boldPixels(qreal pixels) {
    // Starting from verdanaBold reuses its one-time family lookup; the pixel size then replaces
    // the 9-point size, and lround makes 12.5 into 13.
    QFont f = verdanaBold(9);
    f.setPixelSize(static_cast<int>(std::lround(pixels)));
    return f;
}

QFont plainPixels(qreal pixels, bool italic = false) {
    QFont f = verdanaBold(9);
    // Same family as boldPixels, with bold turned back off.
    f.setBold(false);
    f.setItalic(italic);
    f.setPixelSize(static_cast<int>(std::lround(pixels)));
    return f;
}

// The largest bold font, at most `pixels` high, in which text fits `width`.
QFont fittedBold(const QString& text, qreal pixels, qreal width) {
    QFont f = boldPixels(pixels);
    // Steps down one pixel at a time and stops at 7, so at 7 pixels the text is returned even if
    // it still overflows.
    while (f.pixelSize() > 7 && QFontMetricsF(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

// The colourful product emblem: a rainbow ring around a dark disc with a white "play" mark and
// two sound waves. Simplified at small sizes so that it still reads at 16 pixels.
void paintEmblem(QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    const qreal radius = r.width() / 2.0;
    // Below 24 pixels the disc is larger in the ring, and the gloss is left out, so the mark stays
    // legible at 16.
    const bool tiny = r.width() < 24;
    // The conical gradient starts at 90 degrees, at the top of the ring.
    QConicalGradient rainbow(c, 90);
    const std::array<QColor, 7> colors{
        QColor(255, 59, 48), QColor(255, 149, 0), QColor(255, 214, 10), QColor(52, 199, 89),
        QColor(0, 170, 240), QColor(88, 86, 214), QColor(255, 45, 146)};
    for (std::size_t k = 0; k < colors.size(); ++k)
        rainbow.setColorAt(static_cast<qreal>(k) / static_cast<qreal>(colors.size()), colors[k]);
    // The seven colours sit at k/7; repeating the first at 1.0 closes the ring without a seam
    // where it meets its start.
    rainbow.setColorAt(1.0, colors[0]);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(rainbow);
    p.drawEllipse(c, radius, radius);
    // At full size the disc takes 0.66 of the radius, leaving a ring a third of the radius wide.
    const qreal inner = radius * (tiny ? 0.58 : 0.66);
    QRadialGradient core(c + QPointF(-inner * 0.3, -inner * 0.4), inner * 1.4);
    core.setColorAt(0, QColor(60, 72, 120));
    core.setColorAt(1, QColor(14, 18, 44));
    p.setBrush(core);
    p.drawEllipse(c, inner, inner);
    // The play mark is scaled from the disc, its tip 0.85 t right of centre and its back 0.55 t
    // left.
    const qreal t = inner * 0.62;
    QPainterPath play;
    play.moveTo(c + QPointF(-t * 0.55, -t * 0.8));
    play.lineTo(c + QPointF(t * 0.85, 0));
    play.lineTo(c + QPointF(-t * 0.55, t * 0.8));
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    if (!tiny) {
        // The gloss centre sits above the middle, so its light fades out towards the bottom.
        QRadialGradient gloss(c + QPointF(0, -radius * 0.55), radius * 0.9);
        gloss.setColorAt(0, QColor(255, 255, 255, 110));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        p.drawEllipse(c, radius, radius);
    }
    // save and restore keep the caller's pen and brush, since every caller paints more afterwards.
    p.restore();
}

// "ΣέλβιοPlayer" in two colours, left-aligned on a baseline.
void paintWordmark(QPainter& p, QPointF baseline, const QFont& font) {
    const QString greek = QStringLiteral("Σέλβιο");
    const QString latin = QStringLiteral("Player");
    p.save();
    p.setFont(font);
    // The Latin part starts where the Greek part's measured advance ends.
    const qreal split = QFontMetricsF(font).horizontalAdvance(greek);
    p.setPen(QColor(255, 255, 255, 160));
    // The whole word is drawn first one pixel lower in translucent white, giving a light edge
    // under the coloured text.
    p.drawText(baseline + QPointF(0, 1), greek + latin);
    p.setPen(QColor(22, 40, 96));
    p.drawText(baseline, greek);
    p.setPen(QColor(236, 88, 24));
    p.drawText(baseline + QPointF(split, 0), latin);
    p.restore();
}

qreal wordmarkWidth(const QFont& font) {
    // Must measure the same text paintWordmark draws, since the header and the About picture place
    // the wordmark by this width.
    return QFontMetricsF(font).horizontalAdvance(QStringLiteral("ΣέλβιοPlayer"));
}

// A pale collage of studio things: records, waveforms and notes, for the backgrounds.
void paintCollage(QPainter& p, const QRectF& area, qreal strength) {
    p.save();
    // The clip keeps discs and notes placed near the edges inside the area.
    p.setClipRect(area);
    auto ink = [strength](int r, int g, int b, qreal alpha) {
        // Alpha is scaled by strength: 0.12 at strength 1 gives 31, at the editor's 0.5 it gives
        // 15.
        return QColor(r, g, b, static_cast<int>(std::lround(alpha * strength * 255)));
    };
    // Records.
    struct Disc {
        qreal x, y, r;
    };
    for (const Disc d : {Disc{area.right() - 150, area.top() + 20, 120},
                         Disc{area.left() + 60, area.bottom() - 70, 90},
                         Disc{area.center().x() + 40, area.center().y() + 10, 150}}) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink(40, 60, 110, 0.05));
        p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink(40, 60, 110, 0.07), 1.0));
        // Grooves every 6 pixels from 40 percent of the radius outwards.
        for (qreal g = d.r * 0.4; g < d.r; g += 6) p.drawEllipse(QPointF(d.x, d.y), g, g);
        p.setPen(Qt::NoPen);
        p.setBrush(ink(240, 120, 40, 0.08));
        p.drawEllipse(QPointF(d.x, d.y), d.r * 0.3, d.r * 0.3);
    }
    // Waveforms across the whole width.
    for (int w = 0; w < 3; ++w) {
        QPainterPath wave;
        // Three waves at a quarter, half and three quarters of the height.
        const qreal y0 = area.top() + area.height() * (0.25 + 0.25 * w);
        for (qreal x = area.left(); x <= area.right(); x += 2) {
            const qreal u = (x - area.left()) / area.width();
            // A product of sines bounded by 22 pixels, so each wave stays within 22 pixels of its
            // line.
            const qreal y = y0 + 22 * std::sin(u * std::numbers::pi * (5 + 2 * w)) *
                                     std::sin(u * std::numbers::pi * 37 + w) *
                                     (0.5 + 0.5 * std::sin(u * 9 + w));
            // The first sample starts the path; the rest extend it, every 2 pixels.
            x == area.left() ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        p.strokePath(wave, QPen(ink(20 + 60 * w, 120, 200 - 40 * w, 0.12), 1.6));
    }
    // Notes.
    QFont notes = plainPixels(34);
    p.setFont(notes);
    const std::array<QString, 3> glyphs{QStringLiteral("♪"), QStringLiteral("♫"),
                                        QStringLiteral("♬")};
    for (int k = 0; k < 14; ++k) {
        // fmod with fixed steps spreads the 14 notes in the same places on every paint, wrapping
        // inside the area.
        const qreal x = area.left() + std::fmod(k * 173.3 + 41, area.width());
        const qreal y = area.top() + std::fmod(k * 97.7 + 30, area.height());
        p.setPen(ink(60 + 12 * k, 80, 180 - 8 * k, 0.10));
        // The glyphs cycle in turn, k modulo 3.
        p.drawText(QPointF(x, y), glyphs[static_cast<std::size_t>(k % 3)]);
    }
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// Main picture parts

void paintStockButton(QPainter& p, int index) {
    const stock::StockSound& s = stock::kStockSounds[static_cast<std::size_t>(index)];
    // Half a pixel on each side so the antialiased edge covers the hot-spot's border pixels fully.
    const QRectF r = QRectF(stockRect(index)).adjusted(-0.5, -0.5, 0.5, 0.5);
    const Theme theme = themeOf(s.sound);
    QPainterPath shape;
    shape.addRoundedRect(r, kFrameRadius, kFrameRadius);

    p.save();
    // Soft shadow outside the frame, then the face.
    p.fillPath(shape.translated(0, 4), QColor(0, 20, 60, 40));
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, theme.top);
    face.setColorAt(1, theme.bottom);
    p.fillPath(shape, face);
    // From here the light, icon and caption band are clipped to the rounded shape, so the band's
    // corners follow it.
    p.setClipPath(shape);
    // Light falling from the top-left.
    QRadialGradient light(r.topLeft() + QPointF(r.width() * 0.3, 0), r.width() * 0.8);
    light.setColorAt(0, QColor(255, 255, 255, 90));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(r, light);

    // The caption band is the bottom 26 pixels; the icon box ends 3 pixels above it and is inset 8
    // at the sides.
    const QRectF band(r.left(), r.bottom() - 26, r.width(), 26);
    paintStockIcon(p, s.sound,
                   QRectF(r.left() + 8, r.top() + 6, r.width() - 16, band.top() - r.top() - 9));

    QLinearGradient shade(band.topLeft(), band.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 70));
    shade.setColorAt(1, QColor(0, 0, 0, 120));
    p.fillRect(band, shade);
    p.fillRect(QRectF(band.left(), band.top(), band.width(), 1), QColor(255, 255, 255, 70));

    const QString caption = QString::fromUtf8(s.caption);
    // The caption gets the band less 8 pixels per side and 3 at the bottom, and the font shrinks
    // from 12 pixels to fit that width.
    const QRectF textBox = band.adjusted(8, 0, -8, -3);
    p.setFont(fittedBold(caption, 12, textBox.width()));
    p.setPen(QColor(0, 0, 0, 140));
    // A dark copy one pixel lower gives the white caption its shadow.
    p.drawText(textBox.translated(0, 1), Qt::AlignCenter, caption);
    p.setPen(Qt::white);
    p.drawText(textBox, Qt::AlignCenter, caption);
    p.restore();
}

void paintAboutButton(QPainter& p) {
    // Inset inside the hot-spot; the radius of half the height makes the ends fully round.
    const QRectF r = QRectF(kAboutButton).adjusted(1, 1.5, -1, -1.5);
    QPainterPath pill;
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(pill.translated(0, 2), QColor(0, 20, 60, 50));
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, QColor(96, 156, 246));
    face.setColorAt(1, QColor(22, 78, 180));
    p.fillPath(pill, face);
    QPainterPath gloss;
    // The gloss covers only the upper half of the pill.
    gloss.addRoundedRect(r.adjusted(3, 2, -3, -r.height() / 2), 8, 6);
    p.fillPath(gloss, QColor(255, 255, 255, 60));
    p.strokePath(pill, QPen(QColor(10, 40, 110), 1.2));
    p.setFont(boldPixels(12));
    p.setPen(QColor(0, 20, 70, 150));
    p.drawText(r.translated(0, 1), Qt::AlignCenter, QStringLiteral("ABOUT"));
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("ABOUT"));
}

// The station's logo: "ΣΕΛΒΙΟ FM 96,4" on a dark card, with waves from a small mast.
void paintStationLogo(QPainter& p) {
    // The card is inset from the logo's hot-spot, more on the right than the left.
    const QRectF card = QRectF(kStationLogo).adjusted(6, 5, -9, -4);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    p.fillPath(shape.translated(0, 4), QColor(0, 20, 60, 50));
    QLinearGradient face(card.topLeft(), card.bottomRight());
    face.setColorAt(0, QColor(34, 44, 96));
    face.setColorAt(1, QColor(10, 14, 40));
    p.fillPath(shape, face);
    p.save();
    p.setClipPath(shape);
    // A warm glow from the top-right corner, clipped to the card like the rule below it.
    QRadialGradient warm(card.topRight(), 120);
    warm.setColorAt(0, QColor(255, 120, 40, 110));
    warm.setColorAt(1, QColor(255, 120, 40, 0));
    p.fillRect(card, warm);
    // Rainbow rule under the name, echoing the product emblem.
    QLinearGradient rule(card.left() + 14, 0, card.right() - 14, 0);
    rule.setColorAt(0, QColor(255, 59, 48));
    rule.setColorAt(0.3, QColor(255, 214, 10));
    rule.setColorAt(0.6, QColor(0, 170, 240));
    rule.setColorAt(1, QColor(255, 45, 146));
    // The rule runs 50 pixels below the card's top, 14 pixels in from each side.
    p.fillRect(QRectF(card.left() + 14, card.top() + 50, card.width() - 28, 2.5), rule);
    p.restore();
    p.strokePath(shape, QPen(QColor(255, 255, 255, 60), 1.5));

    // Waves at the top-left.
    const QPointF mast(card.left() + 24, card.top() + 28);
    for (int k = 0; k < 3; ++k) {
        const qreal rr = 6.0 + 5.5 * k;
        p.setPen(QPen(QColor(255, 180, 60, 230 - 50 * k), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: each arc starts at 30 degrees and spans 120, with
        // radii 6, 11.5 and 17 and alpha falling 230, 180, 130.
        p.drawArc(QRectF(mast.x() - rr, mast.y() - rr, 2 * rr, 2 * rr), 30 * 16, 120 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 180, 60));
    p.drawEllipse(mast, 3, 3);

    const QString name = QStringLiteral("ΣΕΛΒΙΟ");
    // The name starts at 26 pixels and shrinks until it fits 100 pixels, inside its 110-wide box.
    p.setFont(fittedBold(name, 26, 100));
    p.setPen(Qt::white);
    p.drawText(QRectF(card.left() + 44, card.top() + 10, 110, 34), Qt::AlignLeft | Qt::AlignVCenter,
               name);
    p.setFont(boldPixels(17));
    p.setPen(QColor(255, 170, 50));
    p.drawText(QRectF(card.left(), card.top() + 54, card.width(), 20), Qt::AlignCenter,
               QStringLiteral("FM 96,4"));
    p.setFont(plainPixels(10, true));
    p.setPen(QColor(200, 210, 240));
    p.drawText(QRectF(card.left(), card.top() + 71, card.width(), 14), Qt::AlignCenter,
               QStringLiteral("η φωνή της πόλης"));
}

void paintHeader(QPainter& p) {
    // A light band behind the title and credits, fading into the collage.
    QLinearGradient band(0, 0, 0, 58);
    band.setColorAt(0, QColor(255, 255, 255, 230));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    // The band fades from nearly opaque white to nothing over the top 58 pixels, so the title and
    // credits read over the collage.
    p.fillRect(QRectF(0, 0, kMainSize.width(), 58), band);

    paintEmblem(p, QRectF(8, 4, 38, 38));
    const QFont titleFont = [] {
        QFont f = boldPixels(26);
        // The title starts at 26 pixels and shrinks until it ends by kTitleRight, starting at x =
        // 52 just right of the emblem; it stops at 12 pixels.
        while (f.pixelSize() > 12 && 52 + wordmarkWidth(f) > kTitleRight)
            f.setPixelSize(f.pixelSize() - 1);
        return f;
    }();
    paintWordmark(p, QPointF(52, 32), titleFont);

    // Credits line.
    const QString credits = QStringLiteral(
        "Σχεδίαση & κατασκευή: Νίκος Παπαδάκης   •   Επεξεργασία ήχων: Ελένη Μαυρίδου   •   "
        "Γραφικά: Δημήτρης Κωστόπουλος");
    p.setFont(plainPixels(10));
    p.setPen(QColor(92, 104, 124));
    // The credits line is 770 pixels wide from x = 52, at 10 pixels high.
    p.drawText(QRectF(52, 40, 770, 14), Qt::AlignLeft | Qt::AlignVCenter, credits);
}

void paintStrip(QPainter& p) {
    // Painted after the buttons and logo, this pale fill with its 1-pixel top line covers
    // everything from kStripTop down.
    p.fillRect(QRectF(0, kStripTop, kMainSize.width(), kMainSize.height() - kStripTop),
               QColor(238, 242, 248));
    p.fillRect(QRectF(0, kStripTop, kMainSize.width(), 1), QColor(206, 214, 228));
}

}  // namespace

// The baked ground's header is checked against this same size.
QSize mainPixelSize(qreal dpr) { return canvasPixels(kMainSize, dpr); }

QPixmap paintMainGround(qreal dpr) {
    QPixmap pm = canvas(kMainSize, dpr);
    QPainter p(&pm);
    smooth(p);
    // The gradient and collage stop at the strip's top, since the strip covers the rest.
    QLinearGradient ground(0, 0, 0, kStripTop);
    ground.setColorAt(0, QColor(248, 250, 253));
    ground.setColorAt(1, QColor(232, 238, 246));
    p.fillRect(QRectF(0, 0, kMainSize.width(), kStripTop), ground);
    paintCollage(p, QRectF(0, 0, kMainSize.width(), kStripTop), 1.0);
    paintHeader(p);
    // Later calls paint over earlier ones: ground, collage, header, buttons, logo, About button,
    // then the strip. The date line is not part of this ground; paintDateLine draws it on its own.
    for (int i = 0; i < stock::kStockCount; ++i) paintStockButton(p, i);
    paintStationLogo(p);
    paintAboutButton(p);
    paintStrip(p);
    return pm;
}

void paintDateLine(QPainter& p) {
    smooth(p);
    // Formatted in the Greek locale, so weekday and month are Greek names.
    const QString date = QLocale(QLocale::Greek, QLocale::Greece)
                             .toString(QDate::currentDate(), QStringLiteral("dddd, d MMMM yyyy"));
    // The line runs from x = 336 to 10 pixels left of the About button at 748, so it is 402 pixels
    // wide.
    const QRectF line(kTaglineLeft, 6, kAboutButton.left() - 10 - kTaglineLeft, 18);
    const QFont dateFont = plainPixels(11, true);
    p.setFont(dateFont);
    p.setPen(QColor(60, 76, 104));
    p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, date);
    const QString tagline = QStringLiteral("Το ψηφιακό πάνελ ήχων του στούντιο");
    const QFont taglineFont = boldPixels(10);
    // The tagline is drawn only if it, a 16-pixel gap and the right-aligned date all fit, so the
    // two never overlap; otherwise only the date shows.
    if (QFontMetricsF(taglineFont).horizontalAdvance(tagline) + 16 +
            QFontMetricsF(dateFont).horizontalAdvance(date) <
        line.width()) {
        p.setFont(taglineFont);
        p.setPen(QColor(236, 88, 24));
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, tagline);
    }
}

// ---------------------------------------------------------------------------------------------
// About and editor pictures

QPixmap paintAbout(qreal dpr) {
    // The About picture is 250 by 285 pixels.
    QPixmap pm = canvas(kAboutSize, dpr);
    QPainter p(&pm);
    smooth(p);
    QLinearGradient grey(0, 0, 0, kAboutSize.height());
    grey.setColorAt(0, QColor(214, 216, 221));
    grey.setColorAt(1, QColor(184, 188, 195));
    p.fillRect(QRectF(QPointF(0, 0), kAboutSize), grey);

    // Product logo.
    paintEmblem(p, QRectF(105, 6, 40, 40));
    const QFont title = boldPixels(20);
    // Centred from the measured width, with its baseline at 67.
    paintWordmark(p, QPointF((kAboutSize.width() - wordmarkWidth(title)) / 2, 67), title);

    // Credits: a small heading over a name.
    struct Credit {
        const char* heading;
        const char* name;
    };
    const std::array<Credit, 3> credits{{{"Σχεδίαση & κατασκευή", "Νίκος Παπαδάκης"},
                                         {"Επεξεργασία δειγμάτων ήχου", "Ελένη Μαυρίδου"},
                                         {"Γραφικά", "Δημήτρης Κωστόπουλος"}}};
    // Each credit takes 24 pixels, a 10-pixel heading above a 14-pixel name, so three credits fill
    // y = 78 to 150.
    qreal y = 78;
    for (const Credit& c : credits) {
        p.setFont(plainPixels(9));
        p.setPen(QColor(88, 94, 106));
        p.drawText(QRectF(0, y, kAboutSize.width(), 10), Qt::AlignCenter,
                   QString::fromUtf8(c.heading));
        p.setFont(boldPixels(12));
        p.setPen(QColor(24, 30, 48));
        p.drawText(QRectF(0, y + 10, kAboutSize.width(), 14), Qt::AlignCenter,
                   QString::fromUtf8(c.name));
        y += 24;
    }

    // The maker's block, just inside the link's hot-spot.
    const QRectF block = QRectF(kMakerLink).adjusted(1, 1, -2, -2);
    QPainterPath panel;
    panel.addRoundedRect(block, 7, 7);
    p.fillPath(panel.translated(0, 2), QColor(0, 0, 0, 40));
    p.fillPath(panel, QColor(250, 250, 252));
    p.strokePath(panel, QPen(QColor(150, 156, 168), 1));
    const QRectF mark(block.left() + 8, block.top() + 8, 32, 32);
    QPainterPath tile;
    tile.addRoundedRect(mark, 6, 6);
    QLinearGradient tileFace(mark.topLeft(), mark.bottomRight());
    tileFace.setColorAt(0, QColor(0, 150, 136));
    tileFace.setColorAt(1, QColor(0, 90, 120));
    p.fillPath(tile, tileFace);
    p.setFont(boldPixels(22));
    p.setPen(Qt::white);
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("M"));
    p.setFont(plainPixels(9));
    p.setPen(QColor(88, 94, 106));
    // The text lines start 48 pixels in, just right of the 32-pixel tile placed 8 pixels from the
    // block's edge.
    p.drawText(QRectF(block.left() + 48, block.top() + 4, 150, 12),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Λογισμικό"));
    p.setFont(boldPixels(13));
    p.setPen(QColor(0, 96, 110));
    p.drawText(QRectF(block.left() + 48, block.top() + 15, 150, 16),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MERNAK Software"));
    QFont link = plainPixels(11);
    link.setUnderline(true);
    p.setFont(link);
    p.setPen(QColor(20, 80, 200));
    p.drawText(QRectF(block.left() + 48, block.top() + 31, 150, 14),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("www.mernak.gr"));

    // The company.
    p.fillRect(QRectF(20, 212, 210, 1), QColor(150, 156, 168));
    p.setFont(boldPixels(10));
    p.setPen(QColor(40, 46, 60));
    p.drawText(QRectF(0, 216, kAboutSize.width(), 14), Qt::AlignCenter,
               QStringLiteral("© Σέλβιο Ραδιοφωνία Α.Ε."));
    return pm;
}

QPixmap paintEditor(qreal dpr) {
    // The editor picture is 493 by 264 pixels.
    QPixmap pm = canvas(kEditorSize, dpr);
    QPainter p(&pm);
    smooth(p);
    QLinearGradient white(0, 0, 0, kEditorSize.height());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(242, 246, 251));
    p.fillRect(QRectF(QPointF(0, 0), kEditorSize), white);
    // At half strength the collage is half as opaque as on the main picture.
    paintCollage(p, QRectF(QPointF(0, 0), kEditorSize), 0.5);
    // Keep the labels' and fields' rows calm: a white veil over the middle band.
    QLinearGradient veil(0, 40, 0, 150);
    veil.setColorAt(0, QColor(255, 255, 255, 0));
    veil.setColorAt(0.15, QColor(255, 255, 255, 200));
    veil.setColorAt(0.85, QColor(255, 255, 255, 200));
    veil.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 40, kEditorSize.width(), 110), veil);

    paintEmblem(p, QRectF(8, 6, 30, 30));
    paintWordmark(p, QPointF(44, 28), boldPixels(18));
    QLinearGradient rule(8, 0, 485, 0);
    rule.setColorAt(0, QColor(255, 59, 48, 160));
    rule.setColorAt(0.35, QColor(255, 214, 10, 160));
    rule.setColorAt(0.7, QColor(0, 170, 240, 160));
    // The rule's last stop is transparent, so it fades out towards x = 485.
    rule.setColorAt(1, QColor(255, 45, 146, 0));
    p.fillRect(QRectF(8, 40, 477, 2), rule);
    return pm;
}

// ---------------------------------------------------------------------------------------------
// Icons and cursor

QPixmap emblemPixmap(int size) {
    // Icons are painted at a ratio of 1, in plain pixels of the requested size.
    QPixmap pm = canvas(QSize(size, size), 1.0);
    QPainter p(&pm);
    smooth(p);
    // The margin is half a pixel up to 16 pixels, else a thirty-second of the size: 1 at 32, 1.5
    // at 48.
    const qreal margin = size <= 16 ? 0.5 : size / 32.0;
    paintEmblem(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return pm;
}

// The dialogs' icon: the emblem's colours as three mixer faders on a dark tile ("set up").
QPixmap dialogPixmap(int size) {
    QPixmap pm = canvas(QSize(size, size), 1.0);
    QPainter p(&pm);
    smooth(p);
    // Drawn on a 16-unit grid scaled by s, so every size keeps the same proportions.
    const qreal s = size / 16.0;
    const QRectF tile(0.5 * s, 0.5 * s, 15 * s, 15 * s);
    QPainterPath shape;
    shape.addRoundedRect(tile, 3.2 * s, 3.2 * s);
    QLinearGradient face(tile.topLeft(), tile.bottomLeft());
    face.setColorAt(0, QColor(60, 72, 120));
    face.setColorAt(1, QColor(14, 18, 44));
    p.fillPath(shape, face);
    const std::array<QColor, 3> knobs{QColor(255, 59, 48), QColor(255, 214, 10),
                                      QColor(0, 170, 240)};
    const std::array<qreal, 3> levels{5.0, 9.5, 7.0};
    for (std::size_t k = 0; k < 3; ++k) {
        // Fader slots at 4, 8 and 12 units; each knob is centred at its level on the 10-unit track
        // from 3 to 13.
        const qreal x = (4.0 + 4.0 * static_cast<qreal>(k)) * s;
        p.fillRect(QRectF(x - 0.5 * s, 3 * s, 1.0 * s, 10 * s), QColor(255, 255, 255, 110));
        p.setPen(Qt::NoPen);
        p.setBrush(knobs[k]);
        p.drawRoundedRect(QRectF(x - 1.6 * s, levels[k] * s - 1.2 * s, 3.2 * s, 2.4 * s), 0.8 * s,
                          0.8 * s);
    }
    return pm;
}

QPixmap handPixmap() {
    // A 32 by 32 cursor at a ratio of 1.
    QPixmap pm = canvas(QSize(32, 32), 1.0);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates on pixel centres; the fingertip's outline crosses pixel (12, 1).
    QPainterPath hand;
    hand.moveTo(9.5, 14);
    hand.lineTo(9.5, 3.5);
    hand.cubicTo(9.5, 0.7, 14.5, 0.7, 14.5, 3.5);
    hand.lineTo(14.5, 11.5);
    hand.cubicTo(14.5, 9.4, 17.5, 9.4, 17.5, 12);
    hand.cubicTo(17.5, 10.4, 20.5, 10.4, 20.5, 13);
    hand.cubicTo(20.5, 11.4, 23.5, 11.4, 23.5, 14);
    hand.lineTo(23.5, 21);
    hand.cubicTo(23.5, 24.5, 22, 26.5, 20.5, 28);
    hand.lineTo(20.5, 30.5);
    hand.lineTo(10.5, 30.5);
    hand.lineTo(10.5, 28);
    hand.cubicTo(8.5, 26, 5.5, 22, 3.8, 18.8);
    hand.cubicTo(2.8, 16.8, 4.6, 15.2, 6.2, 16.2);
    hand.lineTo(9.5, 19);
    hand.closeSubpath();
    p.fillPath(hand, Qt::white);
    p.strokePath(hand, QPen(Qt::black, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setPen(QPen(Qt::black, 1.0));
    // Lines between the fingers, from y = 12.5 to 16, then the cuff line across at 28.2.
    for (const qreal x : {14.5, 17.5, 20.5}) p.drawLine(QPointF(x, 12.5), QPointF(x, 16));
    p.drawLine(QPointF(10.5, 28.2), QPointF(20.5, 28.2));
    return pm;
}

}  // namespace selvio::pictures
