// The mixer as the audio thread runs it, driven directly: commands in, plain buffers out, events
// back. No device, no event loop, no waiting: each render call is one device period.
#include "component/mixer.h"

#include <ebur128.h>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using selvio::DeviceFormat;
using selvio::MixCommand;
using selvio::Mixer;
using selvio::MixEvent;

namespace {

constexpr float kValue = 0.5f;

// A mixer over a stereo device with its own wake-up, and the sounds it plays.
class Rig {
public:
    // piece: the most frames the mixer mixes at a time; 0 for a whole period. limitSum: the sum
    // goes through the safety limiter, else it is only clamped.
    explicit Rig(int rate = 48000, int period = 256, int piece = 0, bool limitSum = true)
        : mixer_(std::make_unique<Mixer>(DeviceFormat{rate, 2}, piece > 0 ? piece : period, wake_,
                                         limitSum)),
          period_(static_cast<std::size_t>(period)) {}
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    Mixer& mixer() { return *mixer_; }

    // Starts a sound of the given frames, every sample kValue, as the voice token on slot.
    void start(int slot, std::uint64_t token, std::size_t frames, std::uint32_t generation = 1) {
        send(slot, token, std::vector<float>(frames * 2, kValue), generation);
    }

    // Starts a sound whose every frame differs from its neighbours (ramp(f) on both channels),
    // so a frame played twice or skipped shows.
    void startRamp(int slot, std::uint64_t token, std::size_t frames) {
        std::vector<float> samples(frames * 2);
        for (std::size_t f = 0; f < frames; ++f) samples[2 * f] = samples[2 * f + 1] = ramp(f);
        send(slot, token, std::move(samples));
    }
    static float ramp(std::size_t frame) { return 0.001f * static_cast<float>(1 + frame % 200); }

    void send(int slot, std::uint64_t token, std::vector<float> samples,
              std::uint32_t generation = 1, float gain = 1.0f, std::uint64_t startFrame = 0) {
        const std::size_t frames = samples.size() / 2;
        sounds_.push_back(std::move(samples));
        MixCommand command;
        command.kind = MixCommand::Kind::Start;
        command.slot = slot;
        command.generation = generation;
        command.token = token;
        command.samples = sounds_.back().data();
        command.frames = frames;
        command.gain = gain;
        command.startFrame = startFrame;
        QVERIFY(mixer_->send(command));
    }

    // A stop's short fade; with frames, an operator's fade of that length that ends the run.
    void fade(int slot, std::size_t frames = 0) {
        MixCommand command;
        command.kind = MixCommand::Kind::Fade;
        command.slot = slot;
        command.frames = frames;
        command.endsRun = frames > 0;
        QVERIFY(mixer_->send(command));
    }

    // Renders frames (in periods, as the device asks) and returns the left channel.
    std::vector<float> render(std::size_t frames) {
        std::vector<float> left;
        std::vector<float> buffer(period_ * 2);
        for (std::size_t done = 0; done < frames; done += period_) {
            mixer_->render(buffer);
            for (std::size_t f = 0; f < period_ && done + f < frames; ++f)
                left.push_back(buffer[2 * f]);
        }
        return left;
    }

    std::vector<MixEvent> events() {
        std::vector<MixEvent> all;
        while (const auto event = mixer_->receive()) all.push_back(*event);
        return all;
    }

    // True (once) when the mixer signalled its wake-up since the last call.
    bool woken() { return wake_.drain() > 0; }

private:
    selvio::WakeUp wake_;
    std::unique_ptr<Mixer> mixer_;
    std::size_t period_;
    std::vector<std::vector<float>> sounds_;
};

// -1 dBFS and -1 dBTP: the most the limited sum may reach.
const float kCeiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
// The output frame of the first frame a mixer renders (the silence of a history comes first).
constexpr std::uint64_t kFirstFrame = 12000;

// A sine of frames frames at 48 kHz on both channels.
std::vector<float> sine(std::size_t frames, double frequency, double amplitude) {
    std::vector<float> samples(frames * 2);
    for (std::size_t f = 0; f < frames; ++f)
        samples[2 * f] = samples[2 * f + 1] = static_cast<float>(
            amplitude * std::sin(6.283185307179586 * frequency * static_cast<double>(f) / 48000.0));
    return samples;
}

// libebur128's true peak of mono 48 kHz audio.
double truePeakOf(const std::vector<float>& mono) {
    ebur128_state* state = ebur128_init(1, 48000, EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) return HUGE_VAL;
    ebur128_add_frames_float(state, mono.data(), mono.size());
    double peak = HUGE_VAL;
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return peak;
}

float energy(const std::vector<float>& samples) {
    float sum = 0.0f;
    for (const float sample : samples) sum += sample * sample;
    return sum;
}

std::size_t countNonZero(const std::vector<float>& samples) {
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }));
}

}  // namespace

class TestMixer : public QObject {
    Q_OBJECT

private slots:
    // A sound is heard from the first frame of the first period after its Start, whole, at its
    // own level; the frames after its end are silent, and its end is reported once.
    void soundPlaysWholeAndEnds_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("piece");
        QTest::newRow("shorter than a period") << 100 << 256 << 0;
        QTest::newRow("exactly a period") << 256 << 256 << 0;
        QTest::newRow("over two periods") << 600 << 256 << 0;
        QTest::newRow("one frame") << 1 << 256 << 0;
        QTest::newRow("a period mixed in pieces") << 3000 << 4096 << 1000;
    }

    void soundPlaysWholeAndEnds() {
        QFETCH(int, frames);
        QFETCH(int, period);
        QFETCH(int, piece);
        Rig rig(48000, period, piece);
        rig.start(0, 7, static_cast<std::size_t>(frames), 3);
        const std::vector<float> left = rig.render(static_cast<std::size_t>(frames + 2 * period));
        for (int f = 0; f < frames; ++f) QCOMPARE(left[static_cast<std::size_t>(f)], kValue);
        QCOMPARE(countNonZero(left), static_cast<std::size_t>(frames));
        const auto events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].kind, MixEvent::Kind::Ended);
        QCOMPARE(events[0].slot, 0);
        QCOMPARE(events[0].token, std::uint64_t{7});
        QCOMPARE(events[0].generation, std::uint32_t{3});
        QVERIFY(rig.woken());
        QVERIFY(rig.mixer().firstSoundNs(0) != 0);
    }

    // A fade lasts 5 ms at the device's rate, falls all the way, and the voice is then released.
    void fadeLength_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("fadeFrames");
        QTest::newRow("48 kHz") << 48000 << 240;
        QTest::newRow("44.1 kHz") << 44100 << 220;
        QTest::newRow("96 kHz") << 96000 << 480;
        QTest::newRow("8 kHz") << 8000 << 40;
    }

    void fadeLength() {
        QFETCH(int, rate);
        QFETCH(int, fadeFrames);
        Rig rig(rate, 64);
        rig.start(2, 1, static_cast<std::size_t>(rate));  // a second: longer than the test
        QCOMPARE(countNonZero(rig.render(64)), std::size_t{64});
        rig.fade(2);
        const std::vector<float> left = rig.render(static_cast<std::size_t>(fadeFrames + 128));
        QCOMPARE(countNonZero(left), static_cast<std::size_t>(fadeFrames));
        QVERIFY(left.front() <= kValue);
        for (int f = 1; f < fadeFrames; ++f)
            QVERIFY(left[static_cast<std::size_t>(f)] < left[static_cast<std::size_t>(f - 1)]);
        QVERIFY(left[static_cast<std::size_t>(fadeFrames - 1)] <
                kValue * 2.0f / static_cast<float>(fadeFrames) + 1e-6f);
        const auto events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].kind, MixEvent::Kind::Released);
        QCOMPARE(events[0].token, std::uint64_t{1});
        QCOMPARE(events[0].slot, 2);
    }

    // Whatever happens to a voice, it yields exactly one event: Ended when it played to its end
    // as the live voice, Released when it was faded or replaced. Steps: "start N" (a long sound
    // as token N), "short N" (a sound shorter than a period), "fade", "render".
    void exactlyOneEventPerVoice_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");  // token:kind of every event, by token
        QTest::newRow("played to its end") << QStringList{"short 1", "render"} << "1:ended";
        QTest::newRow("faded") << QStringList{"start 1", "render", "fade", "render"}
                               << "1:released";
        QTest::newRow("faded before it was heard")
            << QStringList{"start 1", "fade", "render"} << "1:released";
        QTest::newRow("replaced by a restart")
            << QStringList{"start 1", "render", "short 2", "render"} << "1:released 2:ended";
        QTest::newRow("restarted twice in one period")
            << QStringList{"start 1", "start 2", "short 3", "render"}
            << "1:released 2:released 3:ended";
        QTest::newRow("faded twice")
            << QStringList{"start 1", "fade", "fade", "render"} << "1:released";
        QTest::newRow("fade of an empty slot") << QStringList{"fade", "render"} << "";
    }

    void exactlyOneEventPerVoice() {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        Rig rig(48000, 128);
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (words[0] == "start") rig.start(1, words[1].toULongLong(), 48000);
            if (words[0] == "short") rig.start(1, words[1].toULongLong(), 50);
            if (words[0] == "fade") rig.fade(1);
            // Long enough for every fade to finish and every short sound to end.
            if (words[0] == "render") rig.render(4096);
        }
        std::map<std::uint64_t, QStringList> seen;
        for (const MixEvent& event : rig.events())
            seen[event.token] << (event.kind == MixEvent::Kind::Ended ? "ended" : "released");
        QStringList got;
        for (const auto& [token, kinds] : seen)
            got << QString("%1:%2").arg(token).arg(kinds.join('+'));
        QCOMPARE(got.join(' '), expected);
    }

    // A slot holds its live voice and two fading ones. A third voice starting while two still
    // fade cuts the oldest at once (released before its fade is done); the others fade on.
    void oldestFadingVoiceIsCut() {
        Rig rig(48000, 64);
        for (std::uint64_t token = 1; token <= 4; ++token) rig.start(0, token, 48000);
        rig.render(64);  // shorter than a fade: only the cut voice is done
        auto events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].token, std::uint64_t{1});
        QCOMPARE(events[0].kind, MixEvent::Kind::Released);
        rig.render(512);  // the two fades end; the live voice plays on
        events = rig.events();
        QCOMPARE(events.size(), std::size_t{2});
        QVERIFY(events[0].token != 4 && events[1].token != 4);
        QCOMPARE(countNonZero(rig.render(64)), std::size_t{64});
    }

    // A restart starts the sound anew from its first frame: the whole of it is heard again, and
    // the run it replaces fades out under its start.
    void restartPlaysTheWholeSoundAgain() {
        // The raw sum: the old run fading under the new one passes the limiter's ceiling.
        Rig rig(48000, 128, 0, false);
        rig.start(0, 1, 1000);
        rig.render(256);
        rig.start(0, 2, 1000);
        const std::vector<float> left = rig.render(2048);
        QCOMPARE(left[999], kValue);
        QCOMPARE(countNonZero(left), std::size_t{1000});
        QVERIFY(left[0] > kValue);  // the old run still fading in under the new one
    }

    // A voice started while audio is queued for the device is mixed into that audio from its
    // first frame, over what was there; the next render goes on with the frame after, so no
    // frame is heard twice or lost, and a voice that ended inside the queue reports it once.
    void voiceStartedOverQueuedAudio_data() {
        QTest::addColumn<int>("queuedFrames");
        QTest::addColumn<int>("soundFrames");
        QTest::addColumn<int>("piece");
        QTest::newRow("sound longer than the queue") << 300 << 1000 << 0;
        QTest::newRow("sound ends inside the queue") << 300 << 100 << 0;
        QTest::newRow("queue longer than a piece") << 700 << 2000 << 128;
    }

    void voiceStartedOverQueuedAudio() {
        QFETCH(int, queuedFrames);
        QFETCH(int, soundFrames);
        QFETCH(int, piece);
        Rig rig(48000, 256, piece);
        rig.start(0, 1, 100000);  // already playing: in the queue, and goes on after it
        std::vector<float> queued(static_cast<std::size_t>(queuedFrames) * 2);
        rig.mixer().render(queued);
        rig.startRamp(1, 2, static_cast<std::size_t>(soundFrames));
        QVERIFY(rig.mixer().renderOver(queued));
        const std::vector<float> after = rig.render(static_cast<std::size_t>(soundFrames + 256));
        for (std::size_t f = 0; f < static_cast<std::size_t>(soundFrames + 256); ++f) {
            const bool inQueue = f < static_cast<std::size_t>(queuedFrames);
            const float heard =
                inQueue ? queued[2 * f] : after[f - static_cast<std::size_t>(queuedFrames)];
            const float expected =
                f < static_cast<std::size_t>(soundFrames) ? kValue + Rig::ramp(f) : kValue;
            if (!qFuzzyCompare(heard, expected))
                QFAIL(qPrintable(
                    QString("frame %1: %2, expected %3").arg(f).arg(heard).arg(expected)));
        }
        const auto events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].token, std::uint64_t{2});
        QCOMPARE(events[0].kind, MixEvent::Kind::Ended);
    }

    // The silence an output queued before the mixer rendered anything (a press right after the
    // device opened) takes a new voice like any queued audio.
    void voiceStartedOverSilenceQueuedBeforeTheFirstRender() {
        Rig rig(48000, 256);
        std::vector<float> queued(600);
        rig.startRamp(0, 1, 1000);
        QVERIFY(rig.mixer().renderOver(queued));
        for (std::size_t f = 0; f < 300; ++f) QCOMPARE(queued[2 * f], Rig::ramp(f));
        QCOMPARE(rig.render(1)[0], Rig::ramp(300));
    }

    // Without a command the queued audio stays as it was.
    void queuedAudioWithoutCommandsIsLeftAlone() {
        Rig rig(48000, 256);
        rig.start(0, 1, 100000);
        std::vector<float> queued(512);
        rig.mixer().render(queued);
        const std::vector<float> before = queued;
        QVERIFY(!rig.mixer().renderOver(queued));
        QVERIFY(queued == before);
    }

    // The output tells when each period is heard; the end of a voice and its levels are kept on
    // that time line, so that they can be shown when they are heard rather than when mixed.
    void endAndLevelsFollowTheHeardTimeLine() {
        constexpr int kRate = 48000;
        constexpr std::size_t kPeriod = 256;
        constexpr std::int64_t kFirstHeard = 5'000'000'000;
        Rig rig(kRate, static_cast<int>(kPeriod));
        const auto heardAt = [](std::size_t frame) {
            return kFirstHeard + static_cast<std::int64_t>(frame) * 1'000'000'000 / kRate;
        };
        std::vector<float> buffer(kPeriod * 2);
        std::size_t rendered = 0;
        const auto renderTo = [&](std::size_t frames) {
            for (; rendered < frames; rendered += kPeriod)
                rig.mixer().render(buffer, heardAt(rendered));
        };
        QVERIFY(!rig.mixer().clock().latest());
        renderTo(512);
        rig.start(0, 1, 1000);
        renderTo(2048);
        const std::uint64_t first = *rig.mixer().clock().heardFrameAt(kFirstHeard);
        const std::vector<MixEvent> events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].frame, first + 512 + 1000);
        QCOMPARE(*rig.mixer().clock().heardNsOf(events[0].frame), heardAt(1512));
        const auto peak = [&](std::uint64_t from, std::uint64_t to) {
            return rig.mixer().heardPeak(0, 0, first + from, first + to);
        };
        // Levels are kept in blocks of 256 frames: a range clear of the sound's blocks is silent.
        QCOMPARE(peak(0, 256), 0.0f);
        QCOMPARE(peak(600, 900), kValue);
        QCOMPARE(peak(1800, 2048), 0.0f);
        QCOMPARE(rig.mixer().heardPeak(1, 0, first, first + 2048), 0.0f);
    }

    // An operator's fade: from full level to silence over its length with no step that clicks,
    // falling all the way; it ends the run (Ended, at the frame it reached silence). A press on
    // the fading slot restarts it at full level, the old run gone within the short fade.
    void operatorFade_data() {
        QTest::addColumn<double>("seconds");
        QTest::newRow("shortest") << 0.1;
        QTest::newRow("default") << 2.0;
        QTest::newRow("longest") << 30.0;
    }
    void operatorFade() {
        QFETCH(double, seconds);
        constexpr int kRate = 48000;
        constexpr std::size_t kBlock = kRate / 200;  // 5 ms
        Rig rig(kRate, static_cast<int>(kBlock));
        const auto length = static_cast<std::size_t>(seconds * kRate);
        rig.start(0, 1, length + 10 * kBlock);
        rig.render(2 * kBlock);
        rig.fade(0, length);
        const std::vector<float> faded = rig.render(length + 2 * kBlock);
        float previous = kValue;
        float largestStep = 0.0f;
        for (std::size_t at = 0; at + kBlock <= faded.size(); at += kBlock) {
            const float level =
                *std::max_element(faded.begin() + static_cast<std::ptrdiff_t>(at),
                                  faded.begin() + static_cast<std::ptrdiff_t>(at + kBlock));
            QCOMPARE_LE(level, previous);
            largestStep = std::max(largestStep, previous - level);
            previous = level;
        }
        QCOMPARE(previous, 0.0f);
        // A straight fade of the shortest length would step by 5 % a block; the curve steps by
        // at most pi/2 times that, and only mid-way, where the level is half.
        QCOMPARE_LE(
            largestStep,
            kValue * 1.6f * static_cast<float>(kBlock) / static_cast<float>(length) + 1e-4f);
        const std::vector<MixEvent> events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].kind, MixEvent::Kind::Ended);

        rig.start(0, 2, length + 10 * kBlock);
        rig.render(kBlock);
        rig.fade(0, length);
        rig.render(length / 2);
        rig.start(0, 3, 10 * kBlock, 2);
        const std::vector<float> restarted = rig.render(2 * kBlock);
        QCOMPARE(restarted.back(), kValue);
    }

    // A sound that ended inside the queued audio is still to be heard there, and its slot still
    // shows it: a STOP then cuts that tail out of the queue as it would cut the sound itself.
    void tailInTheQueueIsCutByAStopAfterItsEnd() {
        Rig rig(48000, 256);
        rig.start(0, 1, 100);
        std::vector<float> queued(1024);
        rig.mixer().render(queued);
        const float before = energy(queued);
        QCOMPARE(rig.events().size(), std::size_t{1});
        rig.fade(0);
        QVERIFY(rig.mixer().renderOver(queued));
        QVERIFY(energy(queued) < 0.9f * before);
    }

    // A STOP or a restart taken while audio is queued is written over that audio: the slot fades
    // out from the queue's first frame over the usual fade, the rest of its sound leaves the
    // queue and nothing of it is rendered after; the other slot is untouched, and a restart's new
    // run is heard from the queue's first frame. The stopped voice reports its release once.
    void stopAndRestartOverQueuedAudio_data() {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("queuedFrames");
        QTest::addColumn<int>("piece");
        QTest::newRow("stop") << false << 600 << 0;
        QTest::newRow("restart") << true << 600 << 0;
        QTest::newRow("stop, queue shorter than the fade") << false << 100 << 0;
        QTest::newRow("restart, queue longer than a piece") << true << 2000 << 128;
    }

    void stopAndRestartOverQueuedAudio() {
        QFETCH(bool, restart);
        QFETCH(int, queuedFrames);
        QFETCH(int, piece);
        constexpr std::size_t kBefore = 256, kFade = 240, kAfter = 512;  // fade: 5 ms at 48 kHz
        Rig rig(48000, 256, piece);
        rig.start(0, 1, 100000);
        rig.startRamp(1, 2, 100000);
        rig.render(kBefore);
        const auto queuedCount = static_cast<std::size_t>(queuedFrames);
        std::vector<float> queued(queuedCount * 2);
        rig.mixer().render(queued);
        if (restart)
            rig.startRamp(1, 3, 100000);
        else
            rig.fade(1);
        QVERIFY(rig.mixer().renderOver(queued));
        const std::vector<float> after = rig.render(kAfter);
        for (std::size_t f = 0; f < queuedCount + kAfter; ++f) {
            const float gain = f < kFade ? 1.0f - static_cast<float>(f) / kFade : 0.0f;
            const float expected =
                kValue + Rig::ramp(kBefore + f) * gain + (restart ? Rig::ramp(f) : 0.0f);
            const float heard = f < queuedCount ? queued[2 * f] : after[f - queuedCount];
            if (std::fabs(heard - expected) > 1.0e-5f)
                QFAIL(qPrintable(
                    QString("frame %1: %2, expected %3").arg(f).arg(heard).arg(expected)));
        }
        const auto events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].token, std::uint64_t{2});
        QCOMPARE(events[0].kind, MixEvent::Kind::Released);
    }

    // Slots mix independently: each one's level is its own, and the sum is what is heard.
    void slotsAreMixedAndMeasuredApart() {
        // The raw sum, which reaches full scale: the limiter's own tests hold it under it.
        Rig rig(48000, 128, 0, false);
        rig.start(0, 1, 4800);
        rig.start(3, 2, 4800);
        const std::vector<float> left = rig.render(128);
        QCOMPARE(left.front(), 2 * kValue);
        QCOMPARE(rig.mixer().level(0, 0), kValue);
        QCOMPARE(rig.mixer().level(3, 1), kValue);
        QCOMPARE(rig.mixer().level(1, 0), 0.0f);
        QCOMPARE(rig.mixer().takeHeldPeak(3, 0), kValue);
        QCOMPARE(rig.mixer().takeHeldPeak(3, 0), 0.0f);
    }

    // A voice holding samples that are no number (however they got there) never reaches the
    // device: its other slot is heard as it is, through the voice's gain, its fade and a start
    // over queued audio, and every level stays a number.
    void nonFiniteVoiceIsSilence_data() {
        QTest::addColumn<std::vector<float>>("pattern");  // the spoilt voice's samples, repeated
        QTest::addColumn<float>("gain");
        QTest::newRow("NaN") << std::vector<float>{NAN} << 1.0f;
        QTest::newRow("+Inf") << std::vector<float>{HUGE_VALF} << 1.0f;
        QTest::newRow("-Inf") << std::vector<float>{-HUGE_VALF} << 1.0f;
        QTest::newRow("+Inf at a gain") << std::vector<float>{HUGE_VALF} << 0.5f;
        // Five long, so that each channel holds each kind.
        QTest::newRow("mixed with finite samples, at a gain")
            << std::vector<float>{NAN, 0.25f, HUGE_VALF, 0.25f, -HUGE_VALF} << 0.5f;
    }
    void nonFiniteVoiceIsSilence() {
        QFETCH(std::vector<float>, pattern);
        QFETCH(float, gain);
        const auto finite = [](const std::vector<float>& samples) {
            return std::all_of(samples.begin(), samples.end(),
                               [](float s) { return std::isfinite(s); });
        };
        Rig rig(48000, 128);
        std::vector<float> spoilt(4800 * 2);
        for (std::size_t i = 0; i < spoilt.size(); ++i) spoilt[i] = pattern[i % pattern.size()];
        // The left channel heard from frame on: the tone, and the spoilt voice's finite samples
        // when it still plays.
        const auto wrongFrame = [&](const std::vector<float>& left, std::size_t frame,
                                    bool withSpoilt) {
            for (std::size_t f = 0; f < left.size(); ++f, ++frame) {
                const float own = spoilt[2 * frame];
                const float expected =
                    (withSpoilt && std::isfinite(own) ? own * gain : 0.0f) + Rig::ramp(frame);
                if (left[f] != expected)
                    return QString("frame %1: %2, expected %3")
                        .arg(frame)
                        .arg(left[f])
                        .arg(expected);
            }
            return QString();
        };
        rig.startRamp(1, 1, 100000);
        rig.send(0, 2, spoilt, 1, gain);
        QString wrong = wrongFrame(rig.render(1024), 0, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY(std::isfinite(rig.mixer().level(0, 0)) && std::isfinite(rig.mixer().level(0, 1)));
        QVERIFY(std::isfinite(rig.mixer().takeHeldPeak(0, 0)));

        // Fading out: the fade multiplies what is no number, which stays no number.
        rig.fade(0);
        const std::vector<float> fading = rig.render(512);
        QVERIFY(finite(fading));
        wrong =
            wrongFrame(std::vector<float>(fading.begin() + 256, fading.end()), 1024 + 256, false);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // Started over audio already queued for the device, then cut there.
        std::vector<float> queued(600 * 2);
        rig.mixer().render(queued);
        rig.send(0, 3, spoilt, 1, gain);
        QVERIFY(rig.mixer().renderOver(queued));
        QVERIFY(finite(queued));
        rig.fade(0);
        QVERIFY(rig.mixer().renderOver(queued));
        QVERIFY(finite(queued));
        wrong = wrongFrame(rig.render(1024), 1024 + 512 + 600, false);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A voice's loudness gain scales everything it plays, its fade-out included, and its meter
    // shows the level after the gain, as the listener hears it.
    void gainScalesTheVoiceAndItsMeter() {
        Rig rig(48000, 128);
        constexpr float kGain = 0.25f;
        rig.send(0, 1, std::vector<float>(4800 * 2, kValue), 1, kGain);
        const std::vector<float> left = rig.render(128);
        QVERIFY(std::all_of(left.begin(), left.end(), [](float s) { return s == kValue * kGain; }));
        QCOMPARE(rig.mixer().level(0, 0), kValue * kGain);
        QCOMPARE(rig.mixer().takeHeldPeak(0, 1), kValue * kGain);
        rig.fade(0);
        const std::vector<float> fading = rig.render(128);
        QVERIFY(fading.front() <= kValue * kGain && fading.front() > 0.0f);
    }

    // A second fade during a fade: the sooner end wins. A shorter one shortens the fade, falling
    // from where the first had come with no step (no click); a longer one, or one ending at the
    // same frame, leaves the first as it was. A stop's short fade ends it at once. The run's end
    // is reported once, when the sound has reached silence.
    void fadeDuringAFade_data() {
        QTest::addColumn<int>("first");   // frames of the first fade, from frame 0
        QTest::addColumn<int>("at");      // frame the second comes at
        QTest::addColumn<int>("second");  // its frames; 0: a stop's short fade
        QTest::addColumn<int>("heard");   // frames heard in all
        QTest::newRow("shorter, a quarter through") << 48000 << 12032 << 4800 << 16832;
        QTest::newRow("much shorter, just begun") << 48000 << 256 << 2432 << 2688;
        QTest::newRow("shorter, near the end") << 48000 << 44800 << 2432 << 47232;
        QTest::newRow("longer: the first ends") << 9600 << 2432 << 48000 << 9600;
        QTest::newRow("ending on the same frame") << 9600 << 4800 << 4800 << 9600;
        QTest::newRow("a stop during a fade") << 48000 << 12032 << 0 << 12272;
    }

    void fadeDuringAFade() {
        QFETCH(int, first);
        QFETCH(int, at);
        QFETCH(int, second);
        QFETCH(int, heard);
        Rig rig(48000, 64);
        rig.start(0, 1, 96000);
        rig.fade(0, static_cast<std::size_t>(first));
        std::vector<float> left = rig.render(static_cast<std::size_t>(at));
        rig.fade(0, static_cast<std::size_t>(second));
        const std::vector<float> rest = rig.render(static_cast<std::size_t>(first + 512));
        left.insert(left.end(), rest.begin(), rest.end());
        QCOMPARE(countNonZero(left), static_cast<std::size_t>(heard));
        QVERIFY(std::all_of(left.begin(), left.begin() + heard, [](float s) { return s > 0; }));
        // No step between two frames beyond the steepest of the two fades' own.
        const int shortest = second > 0 ? std::min(first, second) : 240;
        const float slope = second > 0 ? 3.1416f / 2.0f : 1.0f;
        const float steepest = kValue * slope / static_cast<float>(shortest) * 1.01f + 1e-6f;
        for (std::size_t f = 1; f < left.size(); ++f)
            if (std::fabs(left[f] - left[f - 1]) > steepest)
                QFAIL(qPrintable(
                    QString("step of %1 at frame %2").arg(left[f] - left[f - 1]).arg(f)));
        const auto events = rig.events();
        QCOMPARE(events.size(), std::size_t{1});
        QCOMPARE(events[0].kind, MixEvent::Kind::Ended);  // the run ends with it, whichever
    }

    // A voice placed ahead (a press timed for later) that would take the sum over the ceiling:
    // the limiter knows it before it sounds and brings the gain down ahead of it, so it is held
    // under the ceiling from its first sample with no step in the gain. Pressed with no warning,
    // the same voice is held as well, the gain falling at its first frame.
    void voicePlacedAheadIsHeldFromItsFirstSample_data() {
        QTest::addColumn<bool>("placedAhead");
        QTest::newRow("placed ahead") << true;
        QTest::newRow("pressed with no warning") << false;
    }

    void voicePlacedAheadIsHeldFromItsFirstSample() {
        QFETCH(bool, placedAhead);
        constexpr std::size_t kPeriod = 256;
        constexpr std::size_t kOnset = 3 * kPeriod;  // the loud voice's first frame
        Rig rig(48000, static_cast<int>(kPeriod));
        const std::vector<float> quiet = sine(48000, 1000.0, 0.6);
        const std::vector<float> loud = sine(48000, 700.0, 0.8);
        rig.send(0, 1, quiet);
        if (placedAhead) rig.send(1, 2, loud, 1, 1.0f, kFirstFrame + kOnset);
        std::vector<float> left = rig.render(kOnset);
        if (!placedAhead) rig.send(1, 2, loud);
        const std::vector<float> rest = rig.render(4800);
        left.insert(left.end(), rest.begin(), rest.end());
        const float before = left[kOnset - 1] / quiet[2 * (kOnset - 1)];
        if (placedAhead) {
            QVERIFY(before < 1.0f);  // on its way down before the voice is heard
        } else {
            QCOMPARE(left[kOnset - 1], quiet[2 * (kOnset - 1)]);  // nothing known of it yet
        }
        QVERIFY(*std::max_element(left.begin(), left.end()) <= kCeiling);
        QVERIFY(-*std::min_element(left.begin(), left.end()) <= kCeiling);
        QVERIFY(truePeakOf(left) <= kCeiling);
        // Held, not silenced.
        QVERIFY(*std::max_element(left.begin() + kOnset, left.begin() + kOnset + 100) > 0.5f);
    }

    // A voice started over audio already queued for the device: the queue is limited again with
    // it, and the next render goes on from the queue's end with no step. Without the limiter the
    // sum is clamped at full scale, as it always was.
    void voiceOverQueuedAudioIsLimitedToo_data() {
        QTest::addColumn<bool>("limitSum");
        QTest::addColumn<float>("most");
        QTest::newRow("limited") << true << kCeiling;
        QTest::newRow("limiter off") << false << 1.0f;
    }

    void voiceOverQueuedAudioIsLimitedToo() {
        QFETCH(bool, limitSum);
        QFETCH(float, most);
        Rig rig(48000, 256, 0, limitSum);
        rig.send(0, 1, std::vector<float>(96000, 0.6f));
        std::vector<float> queued(700 * 2);
        rig.mixer().render(queued);
        QCOMPARE(queued[0], 0.6f);
        rig.send(1, 2, std::vector<float>(96000, 0.7f));
        QVERIFY(rig.mixer().renderOver(queued));
        const std::vector<float> after = rig.render(256);
        std::vector<float> left;
        for (std::size_t f = 0; f < 700; ++f) left.push_back(queued[2 * f]);
        left.insert(left.end(), after.begin(), after.end());
        const float loudest = *std::max_element(left.begin(), left.end());
        QVERIFY(loudest <= most);
        if (!limitSum) QCOMPARE(loudest, 1.0f);
        QVERIFY(left[0] > 0.6f);        // the new voice from the queue's first frame
        QCOMPARE(left[699], after[0]);  // goes on from the queue's end
    }
};

QTEST_GUILESS_MAIN(TestMixer)
#include "test_mixer.moc"
