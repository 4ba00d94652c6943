#include "remote/remote.h"

#include "remote/cart_wall.h"
#include "remote/midi_port.h"
#include "remote/osc_schedule.h"
#include "remote/osc_server.h"

#include <QEvent>
#include <QWidget>

namespace selvio::remote {

Remote::Remote(CartWall& wall, const RemoteSettings& settings)
    : QObject(&wall), wall_(wall), schedule_(std::make_unique<OscSchedule>(wall)) {
    connect(&wall_, &CartWall::playStateChanged, this, &Remote::tell);
    osc_ = OscServer::open(
        settings, [this](const Command& command) { runCommand(wall_, command, Origin::Osc); },
        [this](int button) { return wall_.playing(button); });
    if (osc_) {
        osc_->setRunLater(
            [this](const Command& command, std::int64_t dueNs) { schedule_->add(command, dueNs); });
        // A direct call: the wall and the socket are both the GUI thread's.
        connect(&wall_, &CartWall::slotTime, osc_.get(), &OscServer::sendTime);
    }
    openMidi(settings);
}

namespace {

// Starts the remote once the window has been painted for the first time.
class StartAfterFirstPaint : public QObject {
public:
    StartAfterFirstPaint(QWidget& window, CartWall& wall)
        : QObject(&wall), window_(window), wall_(wall) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::Paint) return false;
        window_.removeEventFilter(this);
        // Queued, so that this paint, which puts the window on the screen, ends first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                new Remote(wall_, readRemoteSettings());
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget& window_;
    CartWall& wall_;
};

}  // namespace

void Remote::startAfterFirstPaint(QWidget& window, CartWall& wall) {
    new StartAfterFirstPaint(window, wall);
}

Remote::~Remote() = default;

void Remote::openMidi(const RemoteSettings& settings) {
    MidiPort::open(
        settings, [this](const Command& command) { runCommand(wall_, command, Origin::Midi); },
        this, [this](std::unique_ptr<MidiPort> port) { midiOpened(std::move(port)); });
}

void Remote::midiOpened(std::unique_ptr<MidiPort> port) {
    midi_ = std::move(port);
    if (!midi_) return;
    // A controller connected later lights the pads of buttons already playing.
    for (int button = 0; button < kButtons; ++button) {
        if (wall_.playing(button)) midi_->sendState(button, true);
    }
}

void Remote::tell(int button, bool playing) {
    if (osc_) osc_->sendState(button, playing);
    if (midi_) midi_->sendState(button, playing);
}

}  // namespace selvio::remote
