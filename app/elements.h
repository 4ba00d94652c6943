#pragma once
// The kinds of element the windows are built from. Positions and sizes are kept in twips,
// exactly as the designs give them (15 twips to a pixel), so computed positions such as a meter's
// top are kept without rounding; the widget itself sits at the nearest whole pixel.

#include "base/color_value.h"
#include "resources/design.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace selvio {

// Computed positions (a meter's top) need not be whole pixels: rounded to the nearest.
inline int twipsToPixels(float twips) {
    return static_cast<int>(std::lround(twips / design::kTwipsPerPixel));
}

// An opaque ground of the given colour behind what the widget draws.
void setGround(QWidget& widget, const QColor& color);
// The colour of the widget's text.
void setTextColor(QWidget& widget, const QColor& color);
// The platform's colours for button faces and button text, where a design names none.
QColor buttonFaceColor(const QWidget& widget);
QColor buttonTextColor(const QWidget& widget);

// Mouse button codes as the handlers receive them: 1 left, 2 right, 4 middle.
std::int16_t mouseButtonCode(Qt::MouseButton button);
inline constexpr std::int16_t kLeftMouseButton = 1;

// Gives any widget a tag and a twips geometry.
template <class W>
class Element : public W {
public:
    template <class... Args>
    explicit Element(Args&&... args) : W(std::forward<Args>(args)...) {}

    const QString& tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    float Left() const { return left_; }
    float Top() const { return top_; }
    float Width() const { return width_; }
    float Height() const { return height_; }

    void setTwipsGeometry(float left, float top, float width, float height) {
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
        W::setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                       twipsToPixels(height));
    }
    void setTwipsGeometry(const design::TwipsRect& r) {
        setTwipsGeometry(r.left, r.top, r.width, r.height);
    }
    void Move(float left, float top) { setTwipsGeometry(left, top, width_, height_); }
    void Move(float left, float top, float width) { setTwipsGeometry(left, top, width, height_); }

private:
    QString tag_;
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// An image without a picture: draws nothing, catches the mouse inside its rectangle.
class HotSpotWidget : public QWidget {
    Q_OBJECT
public:
    explicit HotSpotWidget(QWidget* parent = nullptr);
signals:
    void mouseDown(std::int16_t button);
    // A press and release of the left button inside the hot-spot.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool leftDown_ = false;
};

// A label that reports mouse presses (only the stop overlays listen).
class LabelWidget : public QLabel {
    Q_OBJECT
public:
    explicit LabelWidget(QWidget* parent = nullptr);
    // Auto-size: grows or shrinks to one line of its caption, keeping left and top.
    void setAutoSize(bool on);
    void setCaption(const QString& caption);
    QString caption() const { return text(); }
signals:
    void mouseDown(std::int16_t button);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool autoSize_ = false;
};

// A rounded-rectangle shape. Shapes are drawn only; the mouse passes through them.
class ShapeWidget : public QWidget {
    Q_OBJECT
public:
    explicit ShapeWidget(QWidget* parent = nullptr);
    std::int32_t borderColor() const { return borderColor_; }
    void setBorderColor(std::int32_t value);
    std::int32_t fillColor() const { return fillColor_; }
    void setFillColor(std::int32_t value);
    void setBorderWidth(int pixels);
    void setBorderFromPalette(bool on);  // the platform's window-text colour
    void setOpaque(bool on);
    bool isOpaque() const { return opaque_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t borderColor_ = 0;
    std::int32_t fillColor_ = 0x00FFFFFF;
    int borderWidth_ = 1;
    bool borderFromPalette_ = false;
    bool opaque_ = false;
};

// A picture drawn at its own size from the element's top-left corner; the mouse passes through.
// The picture is painted by the program for the screen it is shown on, so it is drawn again
// when the window moves to a screen of another pixel density.
class PictureWidget : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<QPixmap(qreal devicePixelRatio)>;
    explicit PictureWidget(QWidget* parent = nullptr);
    void setPicture(Painter painter);
    void setPicture(const QPixmap& fixed) {
        setPicture([fixed](qreal) { return fixed; });
    }
    // The picture as drawn for the element's current screen.
    const QPixmap& picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
    QPixmap picture_;
};

using HotSpot = Element<HotSpotWidget>;
using Label = Element<LabelWidget>;
using Shape = Element<ShapeWidget>;
using Picture = Element<PictureWidget>;
using CommandButton = Element<QPushButton>;

// Places a window that is about to be shown so that its frame is centred over owner's frame, as
// the About window and the editor are at their first showing. The window manager frames a window
// only once it is mapped, so owner's frame margins stand in for the window's own (both carry the
// same title bar), and the client rectangle is placed, which is what a window manager honours for
// a window it has not framed yet.
void centreFrameOver(QWidget& window, const QWidget& owner);

}  // namespace selvio
