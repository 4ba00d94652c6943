// The limiter on the sum alone, fed block by block as the mixer feeds it, each block with the
// sum's future it would know; what comes out is measured with libebur128's own true peak.
#include "component/sum_limiter.h"

#include <ebur128.h>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using selvio::SumLimiter;

namespace {

constexpr int kRate = 48000;
constexpr double kTwoPi = 6.283185307179586;
// -1 dBTP and -1 dBFS, the most the output may reach.
const double kCeiling = std::pow(10.0, -1.0 / 20.0);

using Signal = std::vector<float>;  // interleaved stereo

Signal stereo(const std::vector<double>& mono) {
    Signal out(mono.size() * 2);
    for (std::size_t f = 0; f < mono.size(); ++f)
        out[2 * f] = out[2 * f + 1] = static_cast<float>(mono[f]);
    return out;
}

// Named test signals, half a second each unless said.
Signal signal(const QString& name) {
    const std::size_t frames = kRate / 2;
    std::vector<double> mono(frames, 0.0);
    std::mt19937 random(40);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        double& x = mono[f];
        if (name == "sine 1 kHz full scale") x = std::sin(kTwoPi * 1000.0 * t);
        // A quarter of the rate, 45° off the samples: the samples are at 0.707 of its peak.
        if (name == "sine fs/4 at 45 degrees, samples at full scale")
            x = std::sqrt(2.0) * std::sin(kTwoPi * 0.25 * static_cast<double>(f) + kTwoPi / 8.0);
        if (name == "square 110 Hz full scale") x = std::fmod(t * 110.0, 1.0) < 0.5 ? 1.0 : -1.0;
        if (name == "white noise full scale") x = uniform(random);
        if (name == "four voices summed")
            x = 0.95 * std::sin(kTwoPi * 440.0 * t) + 0.95 * std::sin(kTwoPi * 554.37 * t) +
                0.9 * (std::fmod(t * 110.0, 1.0) < 0.5 ? 1.0 : -1.0) + 0.9 * uniform(random);
        // The signs of a sinc around a point between two samples: full-scale samples whose
        // band-limited curve peaks far above them there, repeated every 50 ms.
        if (name == "sinc worst case bursts") {
            const double n = static_cast<double>(f % 2400) - 24.5;
            x = std::fabs(n) < 24.0 ? (std::sin(3.14159265358979 * n) / n >= 0 ? 1.0 : -1.0) : 0.0;
            if (std::fabs(n) < 24.0 && std::fmod(std::fabs(n) + 0.5, 2.0) < 1.0) x = -x;
        }
        if (name == "quiet sine") x = 0.5 * std::sin(kTwoPi * 997.0 * t);
        if (name == "two sines just under the ceiling")
            x = 0.43 * std::sin(kTwoPi * 300.0 * t) + 0.43 * std::sin(kTwoPi * 450.0 * t + 1.0);
        if (name == "loud onset after silence")
            x = f < frames / 2 ? 0.0 : (f % 40 < 20 ? 1.0 : -1.0);
        if (name == "bass sine 40 Hz at twice full scale") x = 2.0 * std::sin(kTwoPi * 40.0 * t);
    }
    return stereo(mono);
}

struct Limited {
    Signal out;
    std::vector<float> gains;
};

// Feeds signal through a limiter in blocks of block frames, each with as much of the future as
// it asks for (known: the signal's own; not known: silence, as a sound not yet pressed).
Limited limit(const Signal& input, std::size_t block, bool futureKnown = true) {
    SumLimiter limiter(kRate, 2, block);
    Limited result{input, {}};
    const std::size_t frames = input.size() / 2;
    for (std::size_t first = 0; first < frames; first += block) {
        const std::size_t count = std::min(block, frames - first);
        const std::span<float> ahead = limiter.ahead();
        for (std::size_t i = 0; i < ahead.size(); ++i) {
            const std::size_t at = (first + count) * 2 + i;
            ahead[i] = futureKnown && at < input.size() ? input[at] : 0.0f;
        }
        limiter.apply(std::span(result.out).subspan(first * 2, count * 2));
        for (const SumLimiter::State& state : limiter.states()) result.gains.push_back(state.gain);
    }
    return result;
}

struct Peaks {
    double sample = 0;
    double truePeak = 0;
};

Peaks peaksOf(const Signal& audio) {
    Peaks peaks;
    ebur128_state* state =
        ebur128_init(2, kRate, EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) return {HUGE_VAL, HUGE_VAL};
    ebur128_add_frames_float(state, audio.data(), audio.size() / 2);
    for (unsigned channel = 0; channel < 2; ++channel) {
        double value = 0;
        ebur128_sample_peak(state, channel, &value);
        peaks.sample = std::max(peaks.sample, value);
        ebur128_true_peak(state, channel, &value);
        peaks.truePeak = std::max(peaks.truePeak, value);
    }
    ebur128_destroy(&state);
    return peaks;
}

double decibels(double value) { return 20.0 * std::log10(value); }

}  // namespace

class TestSumLimiter : public QObject {
    Q_OBJECT

private slots:
    // A sum that stays under the ceiling comes out as it went in, bit for bit, in any blocks.
    void underTheCeilingPassesBitExact_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("block");
        for (const char* name : {"quiet sine", "two sines just under the ceiling"}) {
            QTest::addRow("%s, blocks of 256", name) << name << 256;
            QTest::addRow("%s, blocks of 37", name) << name << 37;
        }
    }

    void underTheCeilingPassesBitExact() {
        QFETCH(QString, name);
        QFETCH(int, block);
        const Signal input = signal(name);
        QVERIFY(peaksOf(input).truePeak < kCeiling);
        const Limited limited = limit(input, static_cast<std::size_t>(block));
        QVERIFY(std::memcmp(limited.out.data(), input.data(), input.size() * sizeof(float)) == 0);
        QVERIFY(std::all_of(limited.gains.begin(), limited.gains.end(),
                            [](float gain) { return gain == 1.0f; }));
    }

    // Whatever the sum, what comes out stays at or under -1 dBTP and -1 dBFS, is finite, and its
    // gain moves by no more than the attack's step from one frame to the next.
    void loudSumsNeverPassTheCeiling_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("block");
        for (const char* name :
             {"sine 1 kHz full scale", "sine fs/4 at 45 degrees, samples at full scale",
              "square 110 Hz full scale", "white noise full scale", "four voices summed",
              "sinc worst case bursts", "loud onset after silence",
              "bass sine 40 Hz at twice full scale"}) {
            QTest::addRow("%s, blocks of 512", name) << name << 512;
            QTest::addRow("%s, blocks of 64", name) << name << 64;
        }
    }

    void loudSumsNeverPassTheCeiling() {
        QFETCH(QString, name);
        QFETCH(int, block);
        // After 10 ms of silence: a sound that begins with the first block has no past for the
        // gain to come down in.
        Signal input(2 * kRate / 100, 0.0f);
        const Signal loud = signal(name);
        input.insert(input.end(), loud.begin(), loud.end());
        QVERIFY(peaksOf(input).truePeak > kCeiling);
        const Limited limited = limit(input, static_cast<std::size_t>(block));
        QVERIFY(std::all_of(limited.out.begin(), limited.out.end(),
                            [](float s) { return std::isfinite(s); }));
        const Peaks peaks = peaksOf(limited.out);
        qInfo("%s: true peak %.3f dBTP, sample peak %.3f dBFS", qPrintable(name),
              decibels(peaks.truePeak), decibels(peaks.sample));
        QVERIFY(peaks.sample <= kCeiling);
        QVERIFY(peaks.truePeak <= kCeiling);
        const SumLimiter reference(kRate, 2, 64);
        float previous = 1.0f;
        for (const float gain : limited.gains) {
            QVERIFY(std::fabs(gain - previous) <= reference.largestStep() * 1.0001f);
            previous = gain;
        }
    }

    // A loud sound that starts with no warning (pressed now, not in the future the last block
    // was given) is still held under the ceiling from its first sample on.
    void unannouncedOnsetIsHeldFromItsFirstSample() {
        const Signal input = signal("loud onset after silence");
        const Limited limited = limit(input, 256, false);
        const Peaks peaks = peaksOf(limited.out);
        QVERIFY(peaks.sample <= kCeiling);
        QVERIFY(peaks.truePeak <= kCeiling);
    }

    // A sample that is no number, or infinite, leaves silence and no NaN behind it.
    void nonFiniteSumsBecomeSilence() {
        Signal input = signal("four voices summed");
        input[1000] = std::numeric_limits<float>::quiet_NaN();
        input[5001] = std::numeric_limits<float>::infinity();
        input[9000] = -std::numeric_limits<float>::infinity();
        input[20000] = std::numeric_limits<float>::max();
        const Limited limited = limit(input, 128);
        QVERIFY(std::all_of(limited.out.begin(), limited.out.end(),
                            [](float s) { return std::isfinite(s) && std::fabs(s) <= kCeiling; }));
        QCOMPARE(limited.out[1000], 0.0f);
        QCOMPARE(limited.out[5001], 0.0f);
    }

    // Once the loud part is over the gain comes back up, and reaches exactly 1: the quiet sum
    // after it passes bit for bit again.
    void releasesToExactlyOne() {
        Signal input = signal("four voices summed");
        const Signal quiet = signal("quiet sine");
        input.insert(input.end(), quiet.begin(), quiet.end());
        input.insert(input.end(), quiet.begin(), quiet.end());
        input.insert(input.end(), quiet.begin(), quiet.end());
        const Limited limited = limit(input, 256);
        const std::size_t lastQuiet = input.size() - quiet.size();
        QVERIFY(std::memcmp(limited.out.data() + lastQuiet, input.data() + lastQuiet,
                            quiet.size() * sizeof(float)) == 0);
        // And it came back smoothly, never falling while nothing needed it.
        const std::size_t loudEnd = signal("four voices summed").size() / 2;
        for (std::size_t f = loudEnd + 1; f < limited.gains.size(); ++f)
            QVERIFY(limited.gains[f] >= limited.gains[f - 1]);
    }
};

QTEST_GUILESS_MAIN(TestSumLimiter)
#include "test_sum_limiter.moc"
