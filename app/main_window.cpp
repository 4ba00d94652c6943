/*
 * Builds the cart wall window. The constructor creates every element at its design geometry in
 * stacking order, connects their mouse, end and timer signals to the handlers, runs the load
 * sequence, starts the poll timer and centres the window. The index accessors return nullptr
 * outside each array, and the tag accessors build on them, so a failed lookup reads as empty and
 * writes nothing. The played log is reached through a pointer that may be null, and each log call
 * does nothing without it. The first paint queues the window icon and the sound read-ahead, and
 * the first close stops and empties every slot, then saves the user buttons.
 */
#include "app/main_window.h"

#include "app/websites.h"
#include "playlog/played_log.h"
#include "resources/fonts.h"
#include "resources/pictures.h"
#include "resources/stock_sounds.h"
#include "version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace selvio {

namespace {

using design::TwipsRect;

// Tooltip given to each user button's hot-spot in createElements.
const QString kUserToolTip =
    QStringLiteral("Κάνε δεξί κλίκ επάνω στο κουμπί για να το διαμορφώσεις");
// The caption each user caption label is given when it is created.
const QString kDesignUserCaption = QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 1");
// The name a screen reader hears for the station link, returned by hotSpotName.
const QString kStationLinkName = QStringLiteral("Ο ιστότοπος του σταθμού");

// Bounds-checked lookup into an element array. The size is cast to int so a negative index
// compares correctly: with four slots, both MMA(-1) and MMA(4) give nullptr instead of reading
// outside the array.
template <class T>
T* at(const auto& array, int i) {
    if (i < 0 || i >= static_cast<int>(array.size())) return nullptr;
    return array[static_cast<size_t>(i)];
}

// Creates T as a Qt child of parent, so the parent deletes it. Its geometry is given in twips, as
// the design rectangles are.
template <class T>
T* place(QWidget* parent, const TwipsRect& r) {
    auto* element = new T(parent);
    element->setTwipsGeometry(r.left, r.top, r.width, r.height);
    return element;
}

}  // namespace

// A null programFolder falls back to the executable's folder. An empty but non-null string is kept
// as it is. connectHandlers must run after createElements, because it connects to the elements
// that call creates. The poll timer starts only after Form_Load.
frmStudio::frmStudio(QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      programFolder_(programFolder.isNull() ? QCoreApplication::applicationDirPath()
                                            : std::move(programFolder)) {
    setWindowTitle(QStringLiteral("ΣέλβιοPlayer"));
    setFixedSize(kClientWidth, kClientHeight);
    setGround(*this, Qt::white);

    createElements();
    installHotSpotAccessibility();
    connectHandlers();
    Form_Load();
    Timer1->start();
    centreOnScreen();
}

frmStudio::~frmStudio() = default;

// A user hot-spot maps to the caption label at i - kStockButtons. With 14 stock buttons, hot-spot
// 15 maps to label 1. A spot that matches nothing gives an empty name.
QString frmStudio::hotSpotName(const HotSpotWidget* spot) const {
    if (spot == imgAbout) return spot->toolTip();
    if (spot == imgSelviolink) return kStationLinkName;
    for (int i = 0; i < kButtons; ++i) {
        if (imgButton(i) != spot) continue;
        if (i < kStockButtons) return pictures::stockCaption(i);
        const Label* caption = lblYourAudio(i - kStockButtons);
        return caption == nullptr ? QString() : caption->caption();
    }
    return {};
}

QString frmStudio::hotSpotDescription(const HotSpotWidget* spot) const {
    return spot == imgSelviolink ? websites::kStation : QString();
}

HotSpot* frmStudio::imgButton(int i) const { return at<HotSpot>(imgButton_, i); }
Shape* frmStudio::shPlay(int i) const { return at<Shape>(shPlay_, i); }
Shape* frmStudio::shUser(int n) const { return at<Shape>(shUser_, n); }
Label* frmStudio::lblYourAudio(int n) const { return at<Label>(lblYourAudio_, n); }
Label* frmStudio::lblStop(int k) const { return at<Label>(lblStop_, k); }
Label* frmStudio::lblPlaystate(int k) const { return at<Label>(lblPlaystate_, k); }
Player* frmStudio::MMA(int k) const { return at<Player>(MMA_, k); }
Meter* frmStudio::MMX1(int k) const { return at<Meter>(MMX1_, k); }

// The tag is parsed as decimal text: "7" gives 7. An empty or non-numeric tag, or a slot outside
// the array, gives nullopt.
std::optional<int> frmStudio::buttonOfSlot(int k) const {
    const Player* player = MMA(k);
    if (player == nullptr) return std::nullopt;
    bool ok = false;
    const int index = player->tag().toInt(&ok);
    if (!ok) return std::nullopt;
    return index;
}

void frmStudio::setButtonOfSlot(int k, int index) {
    if (Player* player = MMA(k)) player->setTag(QString::number(index));
}

QString frmStudio::userSoundPath(int n) const {
    const Label* caption = lblYourAudio(n);
    return caption != nullptr ? caption->tag() : QString();
}

void frmStudio::setUserSoundPath(int n, const QString& path) {
    if (Label* caption = lblYourAudio(n)) caption->setTag(path);
}

QString frmStudio::stopPath(int k) const {
    const Label* stop = lblStop(k);
    return stop != nullptr ? stop->tag() : QString();
}

void frmStudio::setStopPath(int k, const QString& path) {
    if (Label* stop = lblStop(k)) stop->setTag(path);
}

// Stock captions come from the stock sound table. Any other index, including a negative one, goes
// to the label lookup, which reads empty outside the array.
QString frmStudio::buttonCaption(int button) const {
    if (button >= 0 && button < kStockButtons)
        return QString::fromUtf8(stock::kStockSounds[static_cast<std::size_t>(button)].caption);
    const Label* caption = lblYourAudio(button - kStockButtons);
    return caption != nullptr ? caption->caption() : QString();
}

void frmStudio::logPlayStarted(int slot, int button, const QString& path, remote::Origin origin,
                               std::int64_t heardNs) {
    if (playedLog_ != nullptr)
        playedLog_->started(slot, button, buttonCaption(button), path, origin, heardNs);
}

// The player is matched against every slot. A player that is not one of the slots logs nothing.
void frmStudio::logPlayEnding(const Player* player, playlog::Ended how) {
    if (playedLog_ == nullptr) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (MMA(slot) == player) playedLog_->ending(slot, how);
    }
}

void frmStudio::logPlayEnded(int slot, playlog::Ended how) {
    if (playedLog_ != nullptr) playedLog_->ended(slot, how);
}

// Elements are created from the bottom of the stacking order up: a later sibling lies on top.
void frmStudio::createElements() {
    Image1 = place<Picture>(this, design::kMainPicture);
    Image1->setPicture(&pictures::mainPicture);

    // Frames and buttons are made through these helpers because they are created in two batches,
    // at different depths of the stacking order.
    auto makeFrame = [this](int i) {
        auto* frame = place<Shape>(this, design::playFrame(i));
        frame->setBorderWidth(7);
        frame->setBorderColor(0);
        frame->setOpaque(false);
        shPlay_[static_cast<size_t>(i)] = frame;
    };
    auto makeButton = [this](int i) {
        imgButton_[static_cast<size_t>(i)] = place<HotSpot>(this, design::button(i));
    };

    // Stock frames and hot-spots 0 to 11 lie below the logo, the About hot-spot and the version
    // label created next.
    for (int i = 0; i <= 11; ++i) makeFrame(i);
    for (int i = 0; i <= 11; ++i) makeButton(i);
    for (int k = 0; k < kSlots; ++k) {
        auto* state = place<Label>(this, design::kPlaystateRects[static_cast<size_t>(k)]);
        state->setCaption(QStringLiteral("0"));
        state->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setGround(*state, buttonFaceColor(*state));
        setTextColor(*state, buttonTextColor(*state));
        lblPlaystate_[static_cast<size_t>(k)] = state;
    }
    const QCursor hand = pictures::handCursor();
    imgSelviolink = place<HotSpot>(this, design::kStationLogo);
    imgSelviolink->setCursor(hand);
    imgAbout = place<HotSpot>(this, design::kAboutButton);
    imgAbout->setCursor(hand);
    imgAbout->setToolTip(QStringLiteral("Στοιχεία για το πρόγραμμα"));

    lblVersion = place<Label>(this, design::kVersionLabel);
    lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextColor(*lblVersion, buttonTextColor(*lblVersion));
    lblVersion->setAutoSize(true);
    lblVersion->setCaption(QStringLiteral("Version"));

    // Frames and hot-spots 12 and 13 are created after the version label, so they lie over it.
    makeFrame(12);
    makeFrame(13);
    makeButton(12);
    makeButton(13);

    for (int n = 0; n < kUserButtons; ++n) {
        auto* swatch = place<Shape>(this, design::userSwatch(n));
        swatch->setOpaque(true);
        swatch->setBorderWidth(3);
        swatch->setBorderFromPalette(true);
        // The swatch starts filled with the palette's Base colour.
        swatch->setFillColor(valueFromColor(swatch->palette().color(QPalette::Base)));
        shUser_[static_cast<size_t>(n)] = swatch;
    }
    for (int n = 0; n < kUserButtons; ++n) {
        auto* caption = place<Label>(this, design::userCaption(n));
        caption->setCaption(kDesignUserCaption);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->setFont(verdanaBold(8.25));
        setTextColor(*caption, buttonTextColor(*caption));
        lblYourAudio_[static_cast<size_t>(n)] = caption;
    }
    // User hot-spots are created after the swatches and caption labels, so they lie on top and
    // take the presses.
    for (int i = kStockButtons; i < kButtons; ++i) {
        makeButton(i);
        imgButton_[static_cast<size_t>(i)]->setToolTip(kUserToolTip);
    }
    for (int k = 0; k < kSlots; ++k) {
        auto* stop = place<Label>(this, design::kStopRects[static_cast<size_t>(k)]);
        stop->setCaption(QStringLiteral("STOP"));
        stop->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        stop->setFont(verdanaBold(8.25));
        setGround(*stop, Qt::black);
        setTextColor(*stop, Qt::white);
        stop->hide();
        lblStop_[static_cast<size_t>(k)] = stop;
    }
    // Polls every 100 ms once the constructor starts it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    // Meters are created from the last slot down, so a lower slot's meter lies above a higher
    // one's. Each meter stays hidden until it is shown.
    for (int k = kSlots - 1; k >= 0; --k) {
        auto* meter = place<Meter>(this, design::kMeterRects[static_cast<size_t>(k)]);
        meter->hide();
        MMX1_[static_cast<size_t>(k)] = meter;
    }
    // Players are created last, over everything else. Each meter is bound to its slot's player
    // here, which needs MMX1_ to be filled by the loop above.
    for (int k = 0; k < kSlots; ++k) {
        auto* player = place<Player>(this, design::kPlayerRects[static_cast<size_t>(k)]);
        MMA_[static_cast<size_t>(k)] = player;
        MMX1_[static_cast<size_t>(k)]->setPlayer(player);
    }
}

// Each lambda captures its element's index, so one handler serves the whole array.
void frmStudio::connectHandlers() {
    for (int i = 0; i < kButtons; ++i) {
        connect(imgButton(i), &HotSpotWidget::mouseDown, this, [this, i](std::int16_t button) {
            imgButton_MouseDown(static_cast<std::int16_t>(i), button);
        });
    }
    for (int k = 0; k < kSlots; ++k) {
        const auto index = static_cast<std::int16_t>(k);
        connect(lblStop(k), &LabelWidget::mouseDown, this,
                [this, index](std::int16_t button) { lblStop_MouseDown(index, button); });
        connect(MMA(k), &AudioPlayer::PlayEnd, this, [this, index] { MMA_PlayEnd(index); });
    }
    connect(Timer1, &QTimer::timeout, this, &frmStudio::Timer1_Timer);
    connect(imgAbout, &HotSpotWidget::clicked, this, &frmStudio::imgAbout_Click);
    connect(imgSelviolink, &HotSpotWidget::clicked, this, &frmStudio::imgSelviolink_Click);
}

// Centring uses the frame geometry, so a window-manager frame is counted. Without a primary screen
// the window stays where it is.
void frmStudio::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

QString frmStudio::versionCaption(int minor, int revision) {
    return QStringLiteral("Version %1.%2").arg(minor).arg(revision);
}

// New sounds start choosing from slot 0.
void frmStudio::Form_Load() {
    CurrentPlayer = 0;
    lblVersion->setCaption(versionCaption(build::VersionMinor, build::VersionRevision));
    RefreshPresets();
}

QString frmStudio::stockSoundPath(int index) const {
    // The folder text is joined as it is, without a test for a separator at its end.
    return programFolder_ + QLatin1Char('/') + QLatin1String(stock::kFolder) + QLatin1Char('/') +
           QString::fromStdString(stock::fileName(index));
}

// Every stock path is listed, but user paths only when set. A list position therefore matches a
// button index only for the stock buttons.
QStringList frmStudio::buttonSoundPaths() const {
    QStringList paths;
    for (int i = 0; i < kStockButtons; ++i) paths << stockSoundPath(i);
    for (int n = 0; n < kUserButtons; ++n) {
        if (const QString path = userSoundPath(n); !path.isEmpty()) paths << path;
    }
    return paths;
}

// Every slot is stopped and emptied before the next one is touched; then the user buttons are
// written. The close is never refused.
void frmStudio::Form_QueryUnload() {
    // Each slot's end is logged as a close before its player is stopped and its file name cleared.
    // A missing player is skipped.
    for (int k = 0; k < kSlots; ++k) {
        if (Player* player = MMA(k)) {
            logPlayEnded(k, playlog::Ended::Close);
            player->Stop();
            player->setFileName(QString());
        }
    }
    SavePresets();
}

// The window manager puts its frame round the window only after it is shown (some at once, some a
// little later), so the window is centred again once, as soon as a frame shows up in its
// geometry. Under a desktop without frames the first centring stands.
bool frmStudio::event(QEvent* event) {
    // The base class handles the event first; the re-centring check follows on show, move and
    // resize.
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
        recentreOnceFramed();
    return handled;
}

// The sound device is opened and the buttons' sounds are read ahead once the window has been
// painted for the first time: the operator sees the cart wall without waiting for the sound
// server, and cannot press before seeing it. The window's icon is painted then too (~1 ms that
// the first picture would otherwise wait for). Both are only queued here; they start when this
// paint, which ends with the window on the screen, is done.
void frmStudio::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // std::exchange returns the old flag, so only the first paint goes on past this line.
    if (std::exchange(firstPaintDone_, true)) return;
    QTimer::singleShot(0, this, [this] { setWindowIcon(pictures::windowIcon()); });
    AudioPlayer::Preload(buttonSoundPaths());
}

void frmStudio::recentreOnceFramed() {
    // While frameGeometry still equals geometry, no frame has been added yet. The flag makes the
    // re-centring happen at most once.
    if (centredWithFrame_ || !isVisible() || frameGeometry() == geometry()) return;
    centredWithFrame_ = true;
    centreOnScreen();
}

// closed_ makes a second close event skip the unload, so slots are not stopped and presets not
// saved twice. The close is accepted either way.
void frmStudio::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        Form_QueryUnload();
    }
    event->accept();
}

}  // namespace selvio
