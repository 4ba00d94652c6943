#include "remote/midi_port.h"

#include "remote/midi_alsa.h"
#include "remote/midi_pipewire.h"
#include "remote/remote_settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace selvio::remote {

namespace {

// On the GUI thread, once PipeWire has answered or not.
std::unique_ptr<MidiPort> choose(const RemoteSettings& settings, const MidiPort::Run& run,
                                 PipeWireMidiPort::EngineHandle pipeWire) {
    if (pipeWire && (PipeWireMidiPort::bridgesHardware(pipeWire) || !AlsaMidiPort::available()))
        return PipeWireMidiPort::adopt(std::move(pipeWire), run);
    // A PulseAudio desktop (PipeWire, if it runs at all, does not carry the controllers): the
    // controllers are the sequencer's.
    if (auto sequencer = AlsaMidiPort::open(settings, run)) return sequencer;
    return PipeWireMidiPort::adopt(std::move(pipeWire), run);
}

}  // namespace

void MidiPort::open(const RemoteSettings& settings, Run run, QObject* context, Ready ready) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([settings, run, guard, ready] {
        PipeWireMidiPort::EngineHandle engine = PipeWireMidiPort::startEngine(settings);
        // Posted to the application object, which outlives every window; the context is checked
        // there, on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [settings, run, guard, ready, engine] {
                if (guard) ready(choose(settings, run, engine));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace selvio::remote
