/*
 * Supplies small palette and mouse helpers and the widgets the windows are built from. There is a
 * hot-spot that reports presses and clicks, a label that reports presses and can size itself to
 * its caption, and a rounded shape that only draws. There is also a picture painted on demand for
 * the screen's pixel density and cached until that density changes. centreFrameOver places a
 * window before it is framed.
 */
#include "app/elements.h"

#include <QMouseEvent>
#include <QPainter>

namespace selvio {

void setGround(QWidget& widget, const QColor& color) {
    // Without auto-fill, the Window colour set below would never be painted behind the widget.
    widget.setAutoFillBackground(true);
    QPalette pal = widget.palette();
    pal.setColor(QPalette::Window, color);
    widget.setPalette(pal);
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette pal = widget.palette();
    pal.setColor(QPalette::WindowText, color);
    widget.setPalette(pal);
}

QColor buttonFaceColor(const QWidget& widget) { return widget.palette().color(QPalette::Button); }
QColor buttonTextColor(const QWidget& widget) {
    return widget.palette().color(QPalette::ButtonText);
}

// Any other button maps to 0, which the press handlers take as no press.
std::int16_t mouseButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

HotSpotWidget::HotSpotWidget(QWidget* parent) : QWidget(parent) {
    // Nothing is painted behind the hot-spot, so whatever lies beneath stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
}

void HotSpotWidget::mousePressEvent(QMouseEvent* event) {
    const std::int16_t code = mouseButtonCode(event->button());
    if (code == 0) return;
    // Each press resets the flag: a left press followed by a right press leaves no click pending.
    leftDown_ = event->button() == Qt::LeftButton;
    event->accept();
    emit mouseDown(code);
}

void HotSpotWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is cleared on every release. A click needs a left press, a left release and a
    // release point still inside the rectangle, so dragging out before release gives none.
    const bool wasLeftDown = std::exchange(leftDown_, false);
    if (event->button() == Qt::LeftButton && wasLeftDown &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

LabelWidget::LabelWidget(QWidget* parent) : QLabel(parent) {
    // Captions are shown as typed: a caption that looks like markup is not formatting.
    setTextFormat(Qt::PlainText);
    // A label of fixed size wraps its caption at word boundaries; what does not fit is cut off.
    setWordWrap(true);
}

void LabelWidget::setAutoSize(bool on) {
    autoSize_ = on;
    // Wrapping is off while auto-sizing so that adjustSize measures one line; turning auto-size
    // off restores wrapping but keeps the current size.
    setWordWrap(!on);
    if (on) adjustSize();
}

void LabelWidget::setCaption(const QString& caption) {
    setText(caption);
    if (autoSize_) {
        // The position is taken before adjustSize and put back after it, so that only the size
        // changes.
        const QPoint topLeft = pos();
        adjustSize();
        move(topLeft);
    }
}

void LabelWidget::mousePressEvent(QMouseEvent* event) {
    const std::int16_t code = mouseButtonCode(event->button());
    // Unmapped buttons go to QLabel's own handling.
    if (code == 0) return QLabel::mousePressEvent(event);
    event->accept();
    emit mouseDown(code);
}

ShapeWidget::ShapeWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::setBorderColor(std::int32_t value) {
    // The colour setters skip the repaint when the value is unchanged; the other setters always
    // repaint.
    if (borderColor_ == value) return;
    borderColor_ = value;
    update();
}
void ShapeWidget::setFillColor(std::int32_t value) {
    if (fillColor_ == value) return;
    fillColor_ = value;
    update();
}
void ShapeWidget::setBorderWidth(int pixels) {
    borderWidth_ = pixels;
    update();
}
void ShapeWidget::setBorderFromPalette(bool on) {
    borderFromPalette_ = on;
    update();
}
void ShapeWidget::setOpaque(bool on) {
    opaque_ = on;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The whole outline lies inside the shape's rectangle: a child widget cannot paint beyond it,
    // and the painted buttons are drawn to sit inside a frame of this width.
    const qreal half = borderWidth_ / 2.0;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    // With borderWidth 2 on a 100 by 40 widget, r is (1,1,98,38) and the radius is 38 * 0.16 =
    // 6.08.
    const qreal radius = std::min(r.width(), r.height()) * 0.16;
    QPen pen(borderFromPalette_ ? palette().color(QPalette::WindowText)
                                : colorFromValue(borderColor_));
    pen.setWidthF(borderWidth_);
    p.setPen(pen);
    // A shape that is not opaque draws its outline only.
    p.setBrush(opaque_ ? QBrush(colorFromValue(fillColor_)) : Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);
}

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureWidget::setPicture(Painter painter) {
    painter_ = std::move(painter);
    // Clearing the cache makes picture() call the new painter at the next paint.
    picture_ = QPixmap();
    update();
}

const QPixmap& PictureWidget::picture() {
    const qreal ratio = devicePixelRatioF();
    // The cached pixmap is painted again only when it is empty or the screen's pixel ratio differs
    // from the one it was drawn for.
    if (painter_ && (picture_.isNull() || picture_.devicePixelRatio() != ratio))
        picture_ = painter_(ratio);
    return picture_;
}

void PictureWidget::paintEvent(QPaintEvent*) {
    const QPixmap& pixmap = picture();
    if (pixmap.isNull()) return;
    QPainter p(this);
    p.drawPixmap(0, 0, pixmap);
}

void centreFrameOver(QWidget& window, const QWidget& owner) {
    const QRect ownerFrame = owner.frameGeometry();
    const QRect ownerClient = owner.geometry();
    const int left = ownerClient.left() - ownerFrame.left();
    const int right = ownerFrame.right() - ownerClient.right();
    const int top = ownerClient.top() - ownerFrame.top();
    const int bottom = ownerFrame.bottom() - ownerClient.bottom();
    // The frame's centre lies this far from the client's centre.
    const QPoint frameToClient((left - right) / 2, (top - bottom) / 2);
    QRect client(QPoint(0, 0), window.size());
    client.moveCenter(ownerFrame.center() + frameToClient);
    window.setGeometry(client);
}

}  // namespace selvio
