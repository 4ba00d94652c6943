#include "remote/remote.h"

#include "app/main_window.h"
#include "remote/midi_port.h"
#include "remote/osc_server.h"
#include "remote/remote_control.h"

#include <QEvent>

namespace selvio::remote {

Remote::Remote(frmStudio& window, const RemoteSettings& settings)
    : QObject(&window), window_(window), watch_(new PlayStateWatch(window)) {
    connect(watch_, &PlayStateWatch::changed, this, &Remote::tell);
    osc_ = OscServer::open(
        settings, [this](const Command& command) { runCommand(window_, command); },
        [this](int button) { return watch_->playing(button); });
    openMidi(settings);
}

namespace {

// Starts the remote once the window has been painted for the first time.
class StartAfterFirstPaint : public QObject {
public:
    explicit StartAfterFirstPaint(frmStudio& window) : QObject(&window), window_(window) {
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
                new Remote(window_, readRemoteSettings());
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    frmStudio& window_;
};

}  // namespace

void Remote::startAfterFirstPaint(frmStudio& window) { new StartAfterFirstPaint(window); }

Remote::~Remote() = default;

void Remote::openMidi(const RemoteSettings& settings) {
    MidiPort::open(
        settings, [this](const Command& command) { runCommand(window_, command); }, this,
        [this](std::unique_ptr<MidiPort> port) { midiOpened(std::move(port)); });
}

void Remote::midiOpened(std::unique_ptr<MidiPort> port) {
    midi_ = std::move(port);
    if (!midi_) return;
    // A controller connected later lights the pads of buttons already playing.
    for (int button = 0; button < kButtons; ++button) {
        if (watch_->playing(button)) midi_->sendState(button, true);
    }
}

void Remote::tell(int button, bool playing) {
    if (osc_) osc_->sendState(button, playing);
    if (midi_) midi_->sendState(button, playing);
}

}  // namespace selvio::remote
