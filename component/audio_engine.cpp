#include "component/audio_engine.h"

#include "base/error_line.h"
#include "component/play_state.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace selvio {

namespace {

// Frames per device period: 512 at 48 kHz is 10.7 ms, the most a press may wait for a render call.
constexpr int kWantedPeriod = 512;
constexpr int kDeviceWatchMs = 250;
// A slot's end is told this long after its last frame is heard: the clock of an output is exact
// to a millisecond or two (a sound server's timing is interpolated between its updates), and an
// end told early would free the slot while its sound is still heard.
constexpr std::int64_t kEndAfterHeardNs = 2'000'000;
// The furthest a meter looks back for the peak heard since it last looked: a meter that slept
// (its slot was silent) starts from the audio heard now, not from an old sound.
constexpr double kMeterLookBackSeconds = 0.05;
// The longest fade taken: a fade's frames are counted in an int by the mixer.
constexpr double kLongestFadeSeconds = 600.0;
// How long a streamed sound plays from its head before its decoder starts. A restart within this
// replaces a run whose decoder never started: a storm of restarts (a button hammered, a remote
// control gone mad) starts no thread at all. Far shorter than a head (3 s), which the decoder
// has to catch up with after its start; a quarter of the head when that is shorter.
constexpr std::chrono::milliseconds kStreamStartDelay{100};
// How far a run's peaks heard may lie over its true peak before its figures are taken for false:
// its samples are those measured, but the true peak is read from them oversampled, and a run's
// levels are kept in blocks.
constexpr double kPeakToleranceDb = 1.0;
// The start of a run whose peaks are not held against its figures (see checkHeardPeaks).
constexpr double kPeakSettleSeconds = 0.1;

std::unique_ptr<AudioEngine> g_engine;  // GUI thread only
int g_holders = 0;
EngineSettings g_configured;  // GUI thread only: what the next engine made starts with

}  // namespace

// ---- life cycle --------------------------------------------------------------------------------

AudioEngine* AudioEngine::acquire() {
    if (!g_engine) g_engine.reset(new AudioEngine());
    ++g_holders;
    return g_engine.get();
}

void AudioEngine::release() {
    if (g_holders > 0 && --g_holders == 0) g_engine.reset();
}

AudioEngine* AudioEngine::instance() { return g_engine.get(); }

void AudioEngine::configure(EngineSettings settings) {
    if (g_engine) {
        g_engine->settings_ = settings;
        g_engine->supply_->setTarget(settings.loudnessTarget, settings.measureCacheFile);
    }
    g_configured = std::move(settings);
}

AudioEngine::AudioEngine() : settings_(g_configured) {
    if (wake_.valid()) {
        wakeNotifier_ =
            new QSocketNotifier(static_cast<qintptr>(wake_.fd()), QSocketNotifier::Read, this);
        connect(wakeNotifier_, &QSocketNotifier::activated, this, &AudioEngine::onWake);
    }
    streamStarts_.setSingleShot(true);
    connect(&streamStarts_, &QTimer::timeout, this, &AudioEngine::startStreams);
    deviceWatch_.setInterval(kDeviceWatchMs);
    connect(&deviceWatch_, &QTimer::timeout, this, &AudioEngine::checkDevice);
    supply_ = std::make_unique<SoundSupply>([this] { ensureDevice(); });
    supply_->setTarget(settings_.loudnessTarget, settings_.measureCacheFile);
}

AudioEngine::~AudioEngine() {
    // Waits for no worker (one may be stuck on a stalled file for good); from here on, none
    // calls back.
    supply_.reset();
    closeDevice();
    delete wakeNotifier_;
    wakeNotifier_ = nullptr;
}

// ---- slots -------------------------------------------------------------------------------------

AudioEngine::Slot* AudioEngine::slotAt(int slot) {
    if (slot < 0 || slot >= kMaxSlots) return nullptr;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    return s.claimed ? &s : nullptr;
}

const AudioEngine::Slot* AudioEngine::slotAt(int slot) const {
    if (slot < 0 || slot >= kMaxSlots) return nullptr;
    const Slot& s = slots_[static_cast<std::size_t>(slot)];
    return s.claimed ? &s : nullptr;
}

int AudioEngine::claimSlot(std::function<void()> onEnd) {
    for (int index = 0; index < kMaxSlots; ++index) {
        Slot& s = slots_[static_cast<std::size_t>(index)];
        if (s.claimed) continue;
        // The generations go on counting: an end on its way for the slot's last holder stays stale.
        const std::uint32_t generation = s.generation;
        s = Slot{};
        s.generation = generation + 1;
        s.claimed = true;
        s.onEnd = std::move(onEnd);
        return index;
    }
    return -1;
}

void AudioEngine::releaseSlot(int slot) {
    if (slotAt(slot) == nullptr) return;
    dropStaged(slot);
    clear(slot);
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.claimed = false;
    s.onEnd = nullptr;
}

bool AudioEngine::open(int slot, const QString& path) {
    if (slotAt(slot) == nullptr) return false;
    if (slotAt(slot)->staged) {
        if (slotAt(slot)->staged->path == path) return openStaged(slot);
        dropStaged(slot);
    }
    if (!ensureDevice()) return false;
    std::shared_ptr<const Sound> sound = supply_->soundFor(path);
    if (!sound) return false;
    if (slotAt(slot)->playing || slotAt(slot)->pendingEnd != 0) endNow(slot);
    // The end handler may have done anything to the slot, even released it.
    Slot* s = slotAt(slot);
    if (s == nullptr) return false;
    silence(*s, slot);
    s->sound = std::move(sound);
    s->fileName = path;
    // Played at one level for the whole play: a gain guessed from the start could be far off,
    // and one changed mid-play would be heard as a jump. Only a sound pressed before it was ever
    // measured (the first start, or a file changed since) is heard so.
    if (settings_.loudnessTarget && !supply_->believedLoudness(*s->sound) &&
        unmeasuredLines_.allow())
        errorLine("%s: not measured yet, so played at its own level", qPrintable(path));
    return true;
}

// The run of a staged start: its voice was handed to the mixer ahead of its time, and cut what
// the slot played from then on; what the slot played ends now, as it is no longer heard.
bool AudioEngine::openStaged(int slot) {
    Slot* s = slotAt(slot);
    Slot::Staged staged = std::move(*s->staged);
    s->staged.reset();
    if (s->playing || s->pendingEnd != 0) {
        if (staged.sent) {
            s->playing = false;
            ++s->generation;
            s->pendingEnd = 0;
            if (s->onEnd) {
                const std::function<void()> onEnd = s->onEnd;  // may release the slot
                onEnd();
            }
        } else {
            endNow(slot);
        }
        s = slotAt(slot);
        if (s == nullptr) return false;
    }
    if (!staged.sent || !deviceOpen()) silence(*s, slot);
    s->sound = std::move(staged.sound);
    s->fileName = staged.path;
    if (staged.sent && deviceOpen()) {
        s->generation = staged.generation;
        s->token = staged.token;
        s->startedNs = staged.heardNs;
        s->gain = staged.gain;
        s->peaksCheckedTo = 0;
        s->voiceStarted = true;
    }
    return true;
}

void AudioEngine::stage(int slot, const QString& path, SteadyNs heardNs) {
    Slot* s = slotAt(slot);
    if (s == nullptr) return;
    dropStaged(slot);
    ensureDevice();
    std::shared_ptr<const Sound> sound = supply_->soundFor(path);
    if (!sound) return;
    const std::uint64_t ticket = nextTicket_++;
    s->staged = Slot::Staged{path, std::move(sound), heardNs, ticket};
    const std::int64_t wait = heardNs - stageLeadNs() - steadyNowNs();
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(
                           std::chrono::nanoseconds(std::max(wait, std::int64_t{0}))),
                       Qt::PreciseTimer, this, [this, slot, ticket] { sendStaged(slot, ticket); });
}

// Rendered audio is heard that long after it is rendered; a start must reach the mixer before
// the piece its first frame is in is rendered, one period ahead and a timer's lateness more. An
// output that writes a start over its queue hears it its rewrite's lead after it is told.
std::int64_t AudioEngine::stageLeadNs() const {
    constexpr std::int64_t kLatestTimerNs = 15'000'000;
    constexpr std::int64_t kLongestAheadNs = 250'000'000;
    const auto latest = mixer_ ? mixer_->clock().latest() : std::nullopt;
    if (!latest || format_.rate <= 0) return kLongestAheadNs;
    const std::int64_t periodNs = std::int64_t{periodFrames_} * 1'000'000'000 / format_.rate;
    if (const auto rewrite = output_ ? output_->rewriteLeadNs() : std::nullopt)
        return *rewrite + periodNs + kLatestTimerNs;
    const std::int64_t ahead =
        std::clamp(latest->ns + periodNs - steadyNowNs(), std::int64_t{0}, kLongestAheadNs);
    return ahead + periodNs + kLatestTimerNs;
}

void AudioEngine::sendStaged(int slot, std::uint64_t ticket) {
    Slot* s = slotAt(slot);
    if (s == nullptr || !s->staged || s->staged->ticket != ticket || s->staged->sent) return;
    if (!ensureDevice() || s->staged->sound->format != format_) return;
    Slot::Staged& staged = *s->staged;
    staged.generation = s->generation + 1;
    staged.gain = voiceGain(supply_->believedLoudness(*staged.sound), settings_.loudnessTarget);
    staged.token = sendVoice(slot, staged.sound, staged.generation, staged.heardNs, staged.gain);
    staged.sent = staged.token != 0;
    // The run the slot played is no longer heard: an end the mixer tells of it is stale.
    if (staged.sent) s->generation = staged.generation;
}

// A staged voice already in the mixer fades out with it.
void AudioEngine::dropStaged(int slot) {
    Slot* s = slotAt(slot);
    if (s == nullptr || !s->staged) return;
    const bool sent = s->staged->sent;
    s->staged.reset();
    if (sent) fadeVoice(slot);
}

void AudioEngine::play(int slot) { playAt(slot, 0); }

void AudioEngine::playAt(int slot, SteadyNs heardNs) {
    Slot* s = slotAt(slot);
    if (s == nullptr || !s->sound || s->playing) return;
    // The voice of a staged start plays from its time; a play wanted at once, before that time
    // (another press of the same sound), starts a voice of its own.
    if (std::exchange(s->voiceStarted, false) && (heardNs != 0 || s->startedNs <= steadyNowNs())) {
        s->playing = true;
        updateWatch();
        return;
    }
    ++s->generation;
    s->playing = true;
    // A device opened again since the file was loaded may run at another rate.
    if (ensureDevice() && s->sound->format != format_) {
        if (auto again = supply_->load(s->fileName)) s->sound = std::move(again);
    }
    if (!deviceOpen() || s->sound->format != format_ || !startVoice(slot, heardNs)) {
        // Nothing can sound: the playback ends at once, so the slot is freed as after a Stop.
        s->playing = false;
        scheduleEnd(slot);
        return;
    }
    updateWatch();
}

void AudioEngine::stop(int slot) {
    Slot* s = slotAt(slot);
    if (s == nullptr || !s->playing) return;
    silence(*s, slot);
    scheduleEnd(slot);
}

void AudioEngine::fade(int slot, double seconds) {
    const Slot* s = slotAt(slot);
    if (s == nullptr || !s->playing || !mixer_ || !std::isfinite(seconds) || seconds <= 0.0) return;
    // Cut already by a start on the second handed to the mixer: nothing is left to fade.
    if (s->staged && s->staged->sent) {
        stop(slot);
        return;
    }
    MixCommand command;
    command.kind = MixCommand::Kind::Fade;
    command.slot = slot;
    command.frames =
        static_cast<std::size_t>(std::min(seconds, kLongestFadeSeconds) * format_.rate);
    command.endsRun = true;
    send(command);
}

void AudioEngine::rewind(int slot) {
    Slot* s = slotAt(slot);
    if (s == nullptr || !s->sound || !s->playing) return;
    // Its voice takes the place of a staged one: that one is handed to the mixer again.
    if (s->staged) s->staged->sent = false;
    // A new generation: an end the mixer reported for the old run is stale from here on.
    ++s->generation;
    if (!startVoice(slot)) endNow(slot);
}

void AudioEngine::clear(int slot) {
    Slot* s = slotAt(slot);
    if (s == nullptr) return;
    silence(*s, slot);
    s->sound.reset();
    s->fileName.clear();
}

QString AudioEngine::fileName(int slot) const {
    const Slot* s = slotAt(slot);
    return s != nullptr ? s->fileName : QString();
}

bool AudioEngine::playing(int slot) const {
    const Slot* s = slotAt(slot);
    return s != nullptr && s->playing;
}

int AudioEngine::state(int slot) const {
    const Slot* s = slotAt(slot);
    if (s == nullptr || !s->sound) return play_state::Stopped;
    return s->playing ? play_state::Playing : play_state::Loaded;
}

float AudioEngine::level(int slot, int channel) const {
    if (slot < 0 || slot >= kMaxSlots || !mixer_) return 0.0f;
    return mixer_->level(slot, channel);
}

std::optional<double> AudioEngine::heardSeconds(int slot) const {
    const Slot* s = slotAt(slot);
    if (s == nullptr || !s->playing || !mixer_) return std::nullopt;
    const SteadyNs now = steadyNowNs();
    const auto heard = mixer_->clock().heardFrameAt(now);
    const auto first = mixer_->startFrameOf(slot, s->token);
    if (heard && first)
        return std::max(
            0.0, static_cast<double>(static_cast<std::int64_t>(*heard - *first)) / format_.rate);
    if (heard) return 0.0;  // not begun yet
    return static_cast<double>(now - s->startedNs) / 1e9;
}

std::optional<double> AudioEngine::lengthSeconds(int slot) const {
    const Slot* s = slotAt(slot);
    if (s == nullptr || !s->sound) return std::nullopt;
    return static_cast<double>(s->sound->totalFrames) / s->sound->format.rate;
}

float AudioEngine::takeHeldPeak(int slot, int channel) {
    if (slot < 0 || slot >= kMaxSlots || !mixer_) return 0.0f;
    const auto heard = mixer_->clock().heardFrameAt(steadyNowNs());
    // An output that tells no time: the level as it was last written.
    if (!heard) return mixer_->takeHeldPeak(slot, channel);
    std::uint64_t& from =
        meterFrom_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(channel & 1)];
    const auto lookBack = static_cast<std::uint64_t>(kMeterLookBackSeconds * format_.rate);
    const std::uint64_t oldest = *heard - std::min(*heard, lookBack);
    const std::uint64_t start = from < oldest || from > *heard ? oldest : from;
    from = *heard;
    return mixer_->heardPeak(slot, channel, start, *heard);
}

// ---- voices ------------------------------------------------------------------------------------

void AudioEngine::send(const MixCommand& command) {
    if (!mixer_) return;
    // A full queue means the output no longer renders: the device is treated as lost.
    if (!mixer_->send(command)) {
        deviceRestartDue_ = true;
        QTimer::singleShot(0, this, &AudioEngine::checkDevice);
    }
}

// Starts the slot's sound from its beginning as the slot's live voice; the voice it replaces
// fades out in the mixer.
bool AudioEngine::startVoice(int slot, SteadyNs heardNs) {
    Slot* s = slotAt(slot);
    if (s == nullptr || !s->sound) return false;
    const float gain = voiceGain(supply_->believedLoudness(*s->sound), settings_.loudnessTarget);
    const std::uint64_t token = sendVoice(slot, s->sound, s->generation, heardNs, gain);
    if (token == 0) return false;
    s->token = token;
    s->startedNs = heardNs != 0 ? heardNs : steadyNowNs();
    s->gain = gain;
    s->peaksCheckedTo = 0;
    return true;
}

std::uint64_t AudioEngine::sendVoice(int slot, const std::shared_ptr<const Sound>& sound,
                                     std::uint32_t generation, SteadyNs heardNs, float gain) {
    if (!sound || !mixer_ || live_.size() >= kMaxLiveVoices) return 0;
    const std::uint64_t token = nextToken_++;
    LiveVoice voice{sound, sound->streamed ? std::make_unique<SoundStream>(*sound) : nullptr, slot,
                    generation, std::chrono::steady_clock::now()};
    MixCommand command;
    command.kind = MixCommand::Kind::Start;
    command.slot = slot;
    command.generation = generation;
    command.token = token;
    command.samples = sound->samples.data();
    command.frames = sound->frames();
    command.stream = voice.stream.get();
    command.gain = gain;
    if (heardNs != 0) {
        if (const auto frame = mixer_->clock().heardFrameAt(heardNs)) command.startFrame = *frame;
    }
    if (voice.stream && !streamStarts_.isActive()) streamStarts_.start(streamStartDelay());
    live_.emplace(token, std::move(voice));
    mixer_->resetFirstSound(slot);
    send(command);
    return token;
}

std::chrono::milliseconds AudioEngine::streamStartDelay() const {
    const std::chrono::milliseconds quarterHead(
        static_cast<std::chrono::milliseconds::rep>(supply_->decodeLimits().headSeconds * 250));
    return std::clamp(quarterHead, std::chrono::milliseconds(1), kStreamStartDelay);
}

// Starts the streams of the runs that have lasted the delay and still play; a run restarted,
// stopped or replaced since never starts its stream (its voice fades out within its head). Runs
// that are younger are looked at again when they are due. So a slot starts at most one decoder
// per delay, and one restarted faster starts none.
void AudioEngine::startStreams() {
    const auto now = std::chrono::steady_clock::now();
    const auto delay = streamStartDelay();
    auto next = std::chrono::steady_clock::duration::max();
    for (auto& [token, voice] : live_) {
        if (!voice.stream || voice.stream->started()) continue;
        const Slot* s = slotAt(voice.slot);
        if (s == nullptr || !s->playing || s->generation != voice.generation) continue;
        const auto age = now - voice.started;
        if (age >= delay)
            voice.stream->start();
        else
            next = std::min(next, delay - age);
    }
    if (next != std::chrono::steady_clock::duration::max())
        streamStarts_.start(std::chrono::ceil<std::chrono::milliseconds>(next));
}

void AudioEngine::fadeVoice(int slot) {
    MixCommand command;
    command.kind = MixCommand::Kind::Fade;
    command.slot = slot;
    send(command);
}

// Fades out what the slot plays and makes every end already on its way (from the mixer or a
// pending Stop) stale.
void AudioEngine::silence(Slot& s, int slot) {
    // A start on the second handed to the mixer has cut the run already, and is not faded.
    if (s.playing && !(s.staged && s.staged->sent)) fadeVoice(slot);
    s.voiceStarted = false;
    s.playing = false;
    ++s.generation;
    s.pendingEnd = 0;
}

void AudioEngine::endNow(int slot) {
    Slot* s = slotAt(slot);
    if (s == nullptr) return;
    silence(*s, slot);
    if (s->onEnd) {
        const std::function<void()> onEnd = s->onEnd;  // the handler may release the slot
        onEnd();
    }
}

// The end is reported from the event loop, after the caller's handler has finished.
void AudioEngine::scheduleEnd(int slot) {
    Slot* s = slotAt(slot);
    if (s == nullptr) return;
    const std::uint64_t ticket = nextTicket_++;
    s->pendingEnd = ticket;
    QTimer::singleShot(0, this, [this, slot, ticket] {
        Slot* pending = slotAt(slot);
        if (pending == nullptr || pending->pendingEnd != ticket)
            return;  // reported or cancelled since
        pending->pendingEnd = 0;
        if (pending->onEnd) {
            const std::function<void()> onEnd = pending->onEnd;
            onEnd();
        }
    });
}

// GUI thread, woken by the mixer after it queued events.
void AudioEngine::onWake() {
    wake_.drain();
    while (mixer_) {
        const auto event = mixer_->receive();
        if (!event) break;
        handle(*event);
    }
    updateWatch();
}

void AudioEngine::handle(const MixEvent& event) {
    // The mixer no longer reads this voice: its sound (and stream) may go now.
    live_.erase(event.token);
    if (event.kind != MixEvent::Kind::Ended) return;
    Slot* s = slotAt(event.slot);
    // A stale end (the slot was restarted, stopped or loaded again since) changes nothing.
    if (s == nullptr || !s->playing || s->generation != event.generation) return;
    endWhenHeard(event.slot, event.frame);
}

// The slot plays on, as far as the window and the controllers are told, until its last frame
// has left the speakers: an output may hold a fifth of a second of it in its queue. A restart,
// stop or load meanwhile makes this end stale, as it does an end from the mixer.
void AudioEngine::endWhenHeard(int slot, std::uint64_t frame) {
    const auto heard = mixer_ ? mixer_->clock().heardNsOf(frame) : std::nullopt;
    const std::int64_t wait = heard ? *heard + kEndAfterHeardNs - steadyNowNs() : 0;
    Slot* s = slotAt(slot);
    if (wait <= 0 || s == nullptr) {
        endPlayed(slot);
        return;
    }
    const std::uint32_t generation = s->generation;
    QTimer::singleShot(
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(wait)),
        Qt::PreciseTimer, this, [this, slot, generation] {
            const Slot* waiting = slotAt(slot);
            if (waiting == nullptr || !waiting->playing || waiting->generation != generation)
                return;
            endPlayed(slot);
        });
}

// The slot's sound has played to its end: nothing is left to fade (a fade would cut the tail an
// output may still hold), and the slot is told.
void AudioEngine::endPlayed(int slot) {
    if (Slot* s = slotAt(slot)) s->playing = false;
    endNow(slot);
}

// ---- device ------------------------------------------------------------------------------------

bool AudioEngine::ensureDevice() {
    // A device lost since the watch last looked (it looks only while something plays) is closed
    // here, its playing slots are told their sounds ended, and a new device is opened at once.
    if (output_) checkDevice();
    if (output_) return true;
    const OutputRequest request{kRequestedFormat, kWantedPeriod, settings_.outputDevice};
    output_ = settings_.opener ? settings_.opener(request)
                               : openOutput(effectiveOutputChoice(settings_.outputChoice), request);
    if (!output_) return false;
    format_ = output_->format();
    supply_->setFormat(format_);
    periodFrames_ = output_->periodFrames();
    mixer_ = std::make_unique<Mixer>(format_, periodFrames_, wake_, settings_.limitSum);
    output_->start(*mixer_);
    return true;
}

// Closes the device; its audio thread has ended when the output is gone, so every voice can go.
// Reports no end: the caller decides about the slots.
void AudioEngine::closeDevice() {
    deviceWatch_.stop();
    if (!output_) return;
    output_.reset();
    while (mixer_ && mixer_->receive()) {
    }
    mixer_.reset();
    live_.clear();
}

void AudioEngine::checkDevice() {
    if (!output_) return;
    const bool lost = deviceRestartDue_ || output_->lost();
    deviceRestartDue_ = false;
    if (!lost) {
        checkHeardPeaks();
        updateWatch();
        return;
    }
    closeDevice();
    // Every sound that was heard has ended: its slot is told so, and can be freed.
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        const Slot* s = slotAt(slot);
        if (s != nullptr && (s->playing || s->pendingEnd != 0)) endNow(slot);
    }
}

void AudioEngine::updateWatch() {
    const bool anyPlaying = std::any_of(slots_.begin(), slots_.end(),
                                        [](const Slot& s) { return s.claimed && s.playing; });
    if (anyPlaying && output_) {
        if (!deviceWatch_.isActive()) deviceWatch_.start();
    } else {
        deviceWatch_.stop();
    }
}

std::optional<Loudness> AudioEngine::loadedLoudness(int slot) const {
    const Slot* s = slotAt(slot);
    return s != nullptr && s->sound ? supply_->believedLoudness(*s->sound) : std::nullopt;
}

// ---- figures the sound belies ------------------------------------------------------------------
//
// The peaks heard of each run are held against its figures, on the GUI thread, from the levels
// the meters show (no disk): a sound heard louder than its true peak has its figures dropped by
// the supply and measured again (see SoundSupply::measureAgain).

void AudioEngine::checkHeardPeaks() {
    if (!mixer_ || !settings_.loudnessTarget) return;
    const auto heard = mixer_->clock().heardFrameAt(steadyNowNs());
    if (!heard) return;
    // The start of a run is left out: the run it replaced in its slot fades out meanwhile.
    const auto settle = static_cast<std::uint64_t>(kPeakSettleSeconds * format_.rate);
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        Slot& s = slots_[static_cast<std::size_t>(slot)];
        if (!s.playing || !s.sound || s.gain <= 0.0f || !supply_->believedLoudness(*s.sound))
            continue;
        // A start on the second already in the mixer is heard in the slot from its time on, so
        // the slot's peaks are no longer the run's own alone.
        if (s.staged && s.staged->sent) continue;
        const auto first = mixer_->startFrameOf(slot, s.token);
        if (!first) continue;
        const std::uint64_t from = std::max(s.peaksCheckedTo, *first + settle);
        if (*heard <= from) continue;
        s.peaksCheckedTo = *heard;
        const float peak = std::max(mixer_->heardPeak(slot, 0, from, *heard),
                                    mixer_->heardPeak(slot, 1, from, *heard));
        if (peak <= 0.0f) continue;
        const double peakDb = 20.0 * std::log10(static_cast<double>(peak / s.gain));
        if (peakDb > s.sound->loudness->truePeak + kPeakToleranceDb)
            supply_->measureAgain(s.sound, peakDb);
    }
}

EngineStats AudioEngine::stats() const {
    EngineStats stats;
    stats.deviceOpen = deviceOpen();
    stats.outputKind = output_ ? output_->kind() : QString();
    stats.outputRealtime = output_ && output_->realtime();
    stats.deviceFormat = format_;
    stats.periodFrames = periodFrames_;
    stats.renderNs = mixer_ ? mixer_->renderNs() : 0;
    stats.renderedFrames = mixer_ ? mixer_->renderedFrames() : 0;
    stats.liveVoices = live_.size();
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        EngineStats::Slot& out = stats.bySlot[static_cast<std::size_t>(slot)];
        if (const Slot* s = slotAt(slot); s != nullptr && s->sound) {
            out.loadedFrames = s->sound->frames();
            out.loadedStreamed = s->sound->streamed;
        }
        out.firstSoundNs = mixer_ ? mixer_->firstSoundNs(slot) : 0;
    }
    stats.supply = supply_->stats();
    return stats;
}

}  // namespace selvio
