// Build-time generator of the fourteen stock jingles 00.kfa .. 13.kfa.
//
// Every jingle is synthesised here from notes, drums and a little room: additive and FM voices
// with envelopes, noise-based drums, a stereo echo and a small reverb. The noise is a hash of the
// sample index, so every build writes the same files. The files are 16-bit stereo FLAC at
// 44.1 kHz, peak-normalised to -1 dBFS with short fades so they start and end without a click.
//
// Usage: make_jingles OUTPUT_FOLDER

#include "resources/stock_sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// Basics

// Sine of a phase given in cycles, from a table: the voices call it tens of millions of times, and
// the table keeps the whole generation well under a few seconds.
double osc(double cycles) {
    constexpr int kSize = 4096;
    static const std::vector<double> table = [] {
        std::vector<double> t(kSize + 1);
        for (int i = 0; i <= kSize; ++i) t[static_cast<std::size_t>(i)] = std::sin(kTwoPi * i / kSize);
        return t;
    }();
    const double pos = (cycles - std::floor(cycles)) * kSize;
    const auto i = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(i);
    return table[i] + frac * (table[i + 1] - table[i]);
}

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// White noise in [-1, 1) from a counter: deterministic, and each voice passes its own seed so
// that overlapping drums do not share one noise stream.
double noise(std::uint64_t n, std::uint64_t seed) {
    std::uint64_t x = n * 0x9E3779B97F4A7C15ULL + seed * 0xD1B54A32D192ED03ULL + 0x2545F4914F6CDD1DULL;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<double>(x >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

// A biquad (RBJ cookbook) for the drums' band-limited noise.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad make(double freq, double q, int kind) {  // 0 low-pass, 1 high-pass, 2 band-pass
        const double w = kTwoPi * freq / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        double nb0 = 0, nb1 = 0, nb2 = 0;
        if (kind == 0) {
            nb0 = (1 - c) / 2; nb1 = 1 - c; nb2 = (1 - c) / 2;
        } else if (kind == 1) {
            nb0 = (1 + c) / 2; nb1 = -(1 + c); nb2 = (1 + c) / 2;
        } else {
            nb0 = alpha; nb1 = 0; nb2 = -alpha;
        }
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = nb0 / a0; f.b1 = nb1 / a0; f.b2 = nb2 / a0;
        f.a1 = -2 * c / a0; f.a2 = (1 - alpha) / a0;
        return f;
    }
    // Takes another filter's coefficients and keeps this one's state, for sweeps.
    void retune(const Biquad& other) {
        b0 = other.b0; b1 = other.b1; b2 = other.b2; a1 = other.a1; a2 = other.a2;
    }
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// A stereo mix bus.
class Track {
public:
    explicit Track(double seconds)
        : left_(static_cast<std::size_t>(seconds * kRate), 0.0), right_(left_.size(), 0.0) {}

    std::size_t frames() const { return left_.size(); }
    double seconds() const { return static_cast<double>(frames()) / kRate; }
    std::size_t frameAt(double t) const { return static_cast<std::size_t>(std::max(0.0, t) * kRate); }

    // Adds one sample with an equal-power pan (-1 left .. +1 right).
    void add(std::size_t frame, double v, double pan) {
        if (frame >= frames()) return;
        const double a = (pan + 1.0) * std::numbers::pi / 4.0;
        left_[frame] += v * std::cos(a);
        right_[frame] += v * std::sin(a);
    }
    std::vector<double>& left() { return left_; }
    std::vector<double>& right() { return right_; }

private:
    std::vector<double> left_;
    std::vector<double> right_;
};

// ---------------------------------------------------------------------------------------------
// Pitched voices: each is a pure function of the time since the note began, the note's held
// length and its frequency, envelope included. `tail` is how long it rings after release.

struct Voice {
    double (*sample)(double t, double held, double f);
    double tail;
};

double release(double t, double held, double r) {
    return t < held ? 1.0 : std::max(0.0, 1.0 - (t - held) / r);
}
double attack(double t, double a) { return t < a ? t / a : 1.0; }

// Bright brass: harmonics open up during the attack, vibrato sets in once the note is held.
double brass(double t, double held, double f) {
    const double bright = 0.35 + 0.5 * std::min(1.0, t / 0.08);
    // Each pitch wavers at its own phase, so a chord does not warble as one.
    const double vib = 1.0 + 0.004 * osc(5.5 * t + f / 97.0) * std::min(1.0, std::max(0.0, t - 0.15) * 4);
    double v = 0, amp = 1;
    for (int k = 1; k <= 9; ++k) {
        v += amp / k * osc(f * vib * k * t);
        amp *= bright;
    }
    return 0.6 * v * attack(t, 0.03) * release(t, held, 0.12);
}

// FM bell: inharmonic ratio, the brightness dies faster than the tone.
double bell(double t, double, double f) {
    const double index = 3.0 * std::exp(-t * 2.5);
    const double mod = index * osc(f * 3.5 * t);
    return osc(f * t + mod / kTwoPi) * std::exp(-t * 1.3) * attack(t, 0.002);
}

// Tubular chime: two inharmonic partials over the fundamental.
double chime(double t, double, double f) {
    const double v = osc(f * t) + 0.5 * osc(f * 2.76 * t) * std::exp(-t * 2)
                   + 0.3 * osc(f * 5.4 * t) * std::exp(-t * 4);
    return 0.6 * v * std::exp(-t * 0.9) * attack(t, 0.002);
}

// Electric piano: FM at ratio 1 with a quickly fading bark.
double epiano(double t, double held, double f) {
    const double index = 0.2 + 1.4 * std::exp(-t * 5);
    return osc(f * t + index * osc(f * t) / kTwoPi) * std::exp(-t * 1.2)
           * attack(t, 0.003) * release(t, held, 0.3);
}

// Marimba: fundamental with the bar's fourth partial, short.
double marimba(double t, double, double f) {
    return (osc(f * t) + 0.35 * osc(f * 3.93 * t) * std::exp(-t * 25))
           * std::exp(-t * 5.5) * attack(t, 0.002);
}

// Music box: a high, clean tine.
double musicBox(double t, double, double f) {
    return (osc(f * t) + 0.25 * osc(f * 4 * t) * std::exp(-t * 8))
           * std::exp(-t * 2.2) * attack(t, 0.001);
}

// Warm pad: a saw with two quieter detuned copies, slow in and out. The centre voice keeps the
// chorus from pumping the low notes.
double pad(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 7; ++k) {
        v += (osc(f * k * t) + 0.5 * osc(f * 1.0025 * k * t + 0.3) + 0.5 * osc(f * 0.9975 * k * t + 0.7))
             / (k * k * 0.6 + 0.4);
    }
    const double in = std::min(1.0, t / 0.5);
    return 0.2 * v * in * release(t, held, 0.9);
}

// Synth stab for the news: a short, bright saw.
double stab(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 12; ++k) v += osc(f * k * t) / k;
    return 0.5 * v * std::exp(-t * 7) * attack(t, 0.004) * release(t, held, 0.05);
}

// Overdriven power-chord guitar.
double drive(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 10; ++k) v += osc(f * k * t) / k;
    return 0.45 * std::tanh(2.5 * v) * std::exp(-t * 0.8) * attack(t, 0.005) * release(t, held, 0.08);
}

// Round bass.
double bass(double t, double held, double f) {
    const double v = osc(f * t) + 0.4 * osc(2 * f * t) + 0.15 * osc(3 * f * t);
    return 0.9 * v * std::exp(-t * 2.5) * attack(t, 0.006) * release(t, held, 0.06);
}

// Plain sine pip for the time signal.
double pip(double t, double held, double f) {
    return osc(f * t) * attack(t, 0.004) * release(t, held, 0.008);
}

// Car horn: two detuned reedy tones.
double horn(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 9; k += 2) v += osc(f * k * t) / k + 0.8 * osc(f * 1.26 * k * t) / k;
    return 0.5 * std::tanh(1.5 * v) * attack(t, 0.01) * release(t, held, 0.04);
}

// Referee's whistle: a pea whistle trills by a fast frequency wobble.
double whistle(double t, double held, double f) {
    const double trill = 1.0 + 0.05 * osc(28 * t);
    return 0.7 * osc(f * t + 0.05 * f / 28 * osc(28 * t) * trill / kTwoPi) * attack(t, 0.02)
           * release(t, held, 0.05);
}

// Timpani: a low membrane with a slight pitch drop.
double timpani(double t, double, double f) {
    const double pitch = f * (1.0 + 0.05 * std::exp(-t * 20));
    const double v = osc(pitch * t) + 0.5 * osc(pitch * 1.5 * t) * std::exp(-t * 3);
    return v * std::exp(-t * 2.2) * attack(t, 0.003);
}

constexpr Voice kBrass{brass, 0.15};
constexpr Voice kBell{bell, 3.5};
constexpr Voice kChime{chime, 4.0};
constexpr Voice kEpiano{epiano, 0.4};
constexpr Voice kMarimba{marimba, 1.0};
constexpr Voice kMusicBox{musicBox, 2.0};
constexpr Voice kPad{pad, 1.0};
constexpr Voice kStab{stab, 0.1};
constexpr Voice kDrive{drive, 0.1};
constexpr Voice kBass{bass, 0.1};
constexpr Voice kPip{pip, 0.01};
constexpr Voice kHorn{horn, 0.05};
constexpr Voice kWhistle{whistle, 0.06};
constexpr Voice kTimpani{timpani, 2.0};

void note(Track& tr, const Voice& voice, double start, double held, double midi, double amp, double pan = 0.0) {
    const double f = midiHz(midi);
    const std::size_t first = tr.frameAt(start);
    const auto count = static_cast<std::size_t>((held + voice.tail) * kRate);
    for (std::size_t i = 0; i < count && first + i < tr.frames(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        tr.add(first + i, amp * voice.sample(t, held, f), pan);
    }
}

void chord(Track& tr, const Voice& voice, double start, double held, std::initializer_list<double> notes,
           double amp, double spread = 0.5) {
    const double n = static_cast<double>(notes.size());
    double i = 0;
    for (double m : notes) {
        const double pan = n > 1 ? spread * (2 * i / (n - 1) - 1) : 0.0;
        note(tr, voice, start, held, m, amp / std::sqrt(n), pan);
        i += 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Drums

void kick(Track& tr, double start, double amp) {
    const std::size_t first = tr.frameAt(start);
    double phase = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.45 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTwoPi * (48 + 110 * std::exp(-t * 30)) / kRate;
        tr.add(first + i, amp * std::sin(phase) * std::exp(-t * 7) * attack(t, 0.001), 0.0);
    }
}

void snare(Track& tr, double start, double amp, std::uint64_t seed, double pan = 0.0, double length = 0.25) {
    const std::size_t first = tr.frameAt(start);
    Biquad hp = Biquad::make(1500, 0.7, 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(length * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double body = std::sin(kTwoPi * 185 * t) * std::exp(-t * 25);
        const double rattle = hp(noise(i, seed)) * std::exp(-t * 18);
        tr.add(first + i, amp * (0.6 * body + 0.9 * rattle) * attack(t, 0.001), pan);
    }
}

void hat(Track& tr, double start, double amp, std::uint64_t seed, double pan = 0.3, double decay = 45) {
    const std::size_t first = tr.frameAt(start);
    Biquad hp = Biquad::make(7000, 0.8, 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.12 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        tr.add(first + i, amp * hp(noise(i, seed)) * std::exp(-t * decay), pan);
    }
}

void crash(Track& tr, double start, double amp, std::uint64_t seed, double length = 2.5) {
    const std::size_t first = tr.frameAt(start);
    Biquad hpL = Biquad::make(4000, 0.6, 1);
    Biquad hpR = Biquad::make(4200, 0.6, 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(length * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = amp * std::exp(-t * 2.2) * attack(t, 0.002);
        tr.add(first + i, env * hpL(noise(i, seed)), -0.6);
        tr.add(first + i, env * hpR(noise(i, seed + 1)), 0.6);
    }
}

// One hand clap: a few fast noise bursts through a band-pass, then a short tail.
void clap(Track& tr, double start, double amp, std::uint64_t seed, double pan, double centre = 1200) {
    const std::size_t first = tr.frameAt(start);
    Biquad bp = Biquad::make(centre, 1.2, 2);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.12 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double burst = t < 0.03 ? std::exp(-std::fmod(t, 0.01) * 300) : std::exp(-(t - 0.03) * 40);
        tr.add(first + i, amp * 2.5 * bp(noise(i, seed)) * burst, pan);
    }
}

// A rising filtered-noise swoosh: a band-pass sweeps up while the noise swells.
void riser(Track& tr, double start, double length, double amp, std::uint64_t seed) {
    const std::size_t first = tr.frameAt(start);
    const auto count = static_cast<std::size_t>(length * kRate);
    Biquad bp;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(count);
        if (i % 32 == 0) bp.retune(Biquad::make(300 + 7000 * x * x, 1.5, 2));
        const double v = bp(noise(i, seed)) * x * x;
        tr.add(first + i, amp * 2.0 * v, std::sin(kTwoPi * 0.7 * x) * 0.6);
    }
}

// ---------------------------------------------------------------------------------------------
// Room

// A small Schroeder reverb (four combs, two all-passes per side) mixed in at `wet`.
void reverb(Track& tr, double wet, double size = 1.0) {
    auto process = [&](std::vector<double>& ch, int offset) {
        const std::array<int, 4> combLen{1116, 1188, 1277, 1356};
        const std::array<int, 2> apLen{556, 441};
        std::vector<double> out(ch.size(), 0.0);
        for (int c : combLen) {
            const auto len = static_cast<std::size_t>((c + offset) * size);
            std::vector<double> buf(len, 0.0);
            double damp = 0;
            for (std::size_t i = 0; i < ch.size(); ++i) {
                const double y = buf[i % len];
                damp = y * 0.6 + damp * 0.4;
                buf[i % len] = ch[i] + damp * 0.8;
                out[i] += y * 0.25;
            }
        }
        for (int a : apLen) {
            const auto len = static_cast<std::size_t>(a + offset / 2);
            std::vector<double> buf(len, 0.0);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const double b = buf[i % len];
                const double y = -out[i] + b;
                buf[i % len] = out[i] + b * 0.5;
                out[i] = y;
            }
        }
        for (std::size_t i = 0; i < ch.size(); ++i) ch[i] += wet * out[i];
    };
    process(tr.left(), 0);
    process(tr.right(), 23);
}

// A ping-pong echo: each repeat crosses to the other side, quieter.
void echo(Track& tr, double delay, double feedback, double wet) {
    const auto d = static_cast<std::size_t>(delay * kRate);
    auto& l = tr.left();
    auto& r = tr.right();
    std::vector<double> el(l.size(), 0.0), er(r.size(), 0.0);
    for (std::size_t i = d; i < l.size(); ++i) {
        el[i] = (r[i - d] + er[i - d]) * feedback;
        er[i] = (l[i - d] + el[i - d]) * feedback;
    }
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] += wet * el[i];
        r[i] += wet * er[i];
    }
}

// ---------------------------------------------------------------------------------------------
// The jingles. Times in seconds, pitches as MIDI note numbers (60 = middle C).

Track news() {  // D minor, urgent sixteenths, ends on a wide brass chord with a bell.
    Track tr(6.0);
    const double s = 0.125;
    for (int i = 0; i < 32; ++i) hat(tr, i * s, i % 4 == 0 ? 0.35 : 0.18, 100 + i);
    const std::array<int, 8> bassLine{38, 38, 38, 38, 34, 34, 33, 33};
    for (int i = 0; i < 16; ++i) note(tr, kBass, i * 2 * s, s * 1.5, bassLine[static_cast<std::size_t>(i / 2)], 0.5);
    const std::array<int, 16> motif{74, 0, 74, 74, 0, 74, 77, 0, 76, 0, 76, 76, 0, 72, 74, 0};
    for (int bar = 0; bar < 2; ++bar)
        for (int i = 0; i < 16; ++i)
            if (motif[static_cast<std::size_t>(i)] != 0) note(tr, kStab, (bar * 16 + i) * s, s * 0.8, motif[static_cast<std::size_t>(i)], 0.35, 0.2);
    note(tr, kTimpani, 0.0, 0.5, 38, 0.6);
    note(tr, kTimpani, 2.0, 0.5, 38, 0.6);
    note(tr, kTimpani, 3.75, 0.2, 45, 0.5);
    chord(tr, kBrass, 4.0, 1.1, {50, 57, 62, 65, 69, 76}, 0.7);
    note(tr, kBell, 4.0, 1.0, 86, 0.25);
    kick(tr, 4.0, 0.8);
    crash(tr, 4.0, 0.35, 7);
    reverb(tr, 0.25);
    return tr;
}

Track weather() {  // Light F major arpeggios on electric piano over a pad, chimes rising.
    Track tr(6.5);
    const std::array<std::array<int, 4>, 4> chords{{{53, 60, 65, 69}, {55, 62, 67, 70}, {57, 60, 64, 69}, {53, 60, 65, 72}}};
    for (std::size_t c = 0; c < 4; ++c) {
        const double t0 = static_cast<double>(c) * 1.0;
        chord(tr, kPad, t0, c == 3 ? 2.2 : 0.95, {static_cast<double>(chords[c][0] - 12), static_cast<double>(chords[c][1]),
                                                   static_cast<double>(chords[c][2])}, 0.25);
        for (int k = 0; k < 8; ++k) {
            const int n = chords[c][static_cast<std::size_t>(k % 4)] + (k >= 4 ? 12 : 0);
            note(tr, kEpiano, t0 + k * 0.125, 0.2, n, 0.22, k % 2 == 0 ? -0.4 : 0.4);
        }
    }
    for (int k = 0; k < 6; ++k) note(tr, kChime, 3.0 + k * 0.08, 0.1, 84 + std::array<int, 6>{0, 2, 4, 7, 9, 12}[static_cast<std::size_t>(k)], 0.12, -0.6 + 0.24 * k);
    for (int i = 0; i < 16; ++i) hat(tr, i * 0.25 + 0.125, 0.08, 300 + i, -0.3, 25);
    echo(tr, 0.375, 0.35, 0.4);
    reverb(tr, 0.3);
    return tr;
}

Track sports() {  // Whistle, then a driving rock beat with power chords.
    Track tr(5.0);
    note(tr, kWhistle, 0.0, 0.35, 100, 0.35);
    const double b = 60.0 / 150.0;
    const double t0 = 0.5;
    const std::array<int, 4> roots{40, 40, 43, 45};
    for (int i = 0; i < 8; ++i) {
        const double t = t0 + i * b;
        kick(tr, t, 0.9);
        if (i % 2 == 1) snare(tr, t, 0.6, 400 + i);
        hat(tr, t, 0.2, 500 + i);
        hat(tr, t + b / 2, 0.15, 520 + i);
        const int root = roots[static_cast<std::size_t>(i / 2)];
        note(tr, kDrive, t, b * 0.45, root, 0.25, -0.4);
        note(tr, kDrive, t, b * 0.45, root + 7, 0.22, 0.4);
        note(tr, kDrive, t + b / 2, b * 0.4, root, 0.2, -0.4);
        note(tr, kDrive, t + b / 2, b * 0.4, root + 7, 0.18, 0.4);
        note(tr, kBass, t, b * 0.8, root - 12, 0.5);
    }
    const double end = t0 + 8 * b;
    chord(tr, kDrive, end, 1.0, {40, 47, 52, 56}, 0.55);
    chord(tr, kBrass, end, 0.9, {64, 68, 71, 76}, 0.45);
    kick(tr, end, 1.0);
    crash(tr, end, 0.4, 9);
    reverb(tr, 0.18);
    return tr;
}

Track adverts() {  // Bouncy marimba tune in C with claps, ending on a bright "ding".
    Track tr(5.5);
    const double b = 60.0 / 132.0 / 2.0;
    const std::array<int, 14> tune{72, 76, 79, 76, 77, 81, 84, 81, 79, 77, 76, 74, 72, 0};
    for (std::size_t i = 0; i < tune.size(); ++i)
        if (tune[i] != 0) note(tr, kMarimba, static_cast<double>(i) * b, b, tune[i], 0.5, 0.2);
    const std::array<int, 4> bassLine{48, 53, 55, 48};
    for (int i = 0; i < 8; ++i) {
        note(tr, kBass, i * 2 * b, b * 1.2, bassLine[static_cast<std::size_t>(i / 2)], 0.45);
        if (i % 2 == 1) clap(tr, i * 2 * b, 0.5, 600 + i, 0.1);
        hat(tr, i * 2 * b + b, 0.12, 640 + i);
    }
    const double end = 16 * b;
    chord(tr, kEpiano, end, 1.2, {60, 64, 67, 72}, 0.5);
    note(tr, kBell, end, 0.5, 96, 0.3);
    reverb(tr, 0.2);
    return tr;
}

Track morning() {  // Sunrise: a G major pad swells, marimba climbs, birds chirp.
    Track tr(6.5);
    chord(tr, kPad, 0.0, 2.5, {43, 55, 59, 62}, 0.35);
    chord(tr, kPad, 2.5, 2.8, {48, 55, 60, 64, 67}, 0.35);
    const std::array<int, 12> climb{67, 71, 74, 79, 71, 74, 79, 83, 72, 76, 79, 84};
    for (std::size_t i = 0; i < climb.size(); ++i)
        note(tr, kMarimba, 0.4 + static_cast<double>(i) * 0.22, 0.2, climb[i], 0.35, i % 2 == 0 ? -0.5 : 0.5);
    // Birds: quick upward chirps, left and right.
    for (int k = 0; k < 7; ++k) {
        const double start = 1.2 + 0.45 * k + 0.07 * (k % 3);
        const std::size_t first = tr.frameAt(start);
        double phase = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.07 * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            phase += kTwoPi * (2800 + 2500 * t / 0.07 + 300 * std::sin(kTwoPi * 60 * t)) / kRate;
            tr.add(first + i, 0.12 * std::sin(phase) * std::sin(std::numbers::pi * t / 0.07), k % 2 == 0 ? 0.7 : -0.7);
        }
    }
    chord(tr, kEpiano, 3.2, 2.0, {67, 71, 74, 79}, 0.35);
    note(tr, kChime, 3.2, 1.0, 91, 0.15, 0.3);
    echo(tr, 0.33, 0.3, 0.3);
    reverb(tr, 0.3);
    return tr;
}

Track traffic() {  // A funky drive with car horns.
    Track tr(6.5);
    const double b = 60.0 / 112.0;
    const double s = b / 4;
    const std::array<int, 16> riff{36, 0, 36, 48, 0, 46, 0, 43, 36, 0, 36, 0, 39, 0, 41, 43};
    for (int bar = 0; bar < 2; ++bar) {
        for (int i = 0; i < 16; ++i) {
            const double t = (bar * 16 + i) * s;
            if (riff[static_cast<std::size_t>(i)] != 0) note(tr, kBass, t, s * 0.9, riff[static_cast<std::size_t>(i)], 0.55);
            hat(tr, t, i % 2 == 0 ? 0.15 : 0.08, 700 + static_cast<std::uint64_t>(bar * 16 + i), 0.4);
            if (i == 0 || i == 10) kick(tr, t, 0.8);
            if (i == 4 || i == 12) snare(tr, t, 0.5, 740 + static_cast<std::uint64_t>(bar * 16 + i));
        }
        chord(tr, kEpiano, bar * 16 * s + 2 * s, s, {58, 63, 67, 70}, 0.3);
        chord(tr, kEpiano, bar * 16 * s + 7 * s, s, {58, 63, 67, 70}, 0.3);
    }
    note(tr, kHorn, 0.3, 0.12, 67, 0.35, -0.5);
    note(tr, kHorn, 0.5, 0.3, 67, 0.35, -0.5);
    note(tr, kHorn, 2.5, 0.12, 69, 0.3, 0.5);
    note(tr, kHorn, 2.7, 0.3, 69, 0.3, 0.5);
    const double end = 32 * s;
    chord(tr, kBrass, end, 0.6, {60, 64, 67, 70, 74}, 0.5);
    kick(tr, end, 0.8);
    crash(tr, end, 0.3, 11);
    reverb(tr, 0.15);
    return tr;
}

Track applause() {  // Hundreds of single claps: the crowd swells, holds and dies away.
    Track tr(5.5);
    std::uint64_t seed = 1000;
    const double length = 5.0;
    double t = 0.0;
    while (t < length) {
        const double x = t / length;
        const double density = 400.0 * std::min(1.0, 0.3 + x * 6) * (x < 0.55 ? 1.0 : std::max(0.05, 1.0 - (x - 0.55) / 0.45));
        const double u = (noise(seed, 1) + 1.0) / 2.0;
        t += -std::log(std::max(1e-6, u)) / std::max(5.0, density);
        const double amp = 0.15 + 0.12 * (noise(seed, 2) + 1.0);
        const double pan = 0.9 * noise(seed, 3);
        const double centre = 900 + 900 * (noise(seed, 4) + 1.0);
        clap(tr, t, amp * std::min(1.0, 0.4 + x * 6), seed, pan, centre);
        seed += 5;
    }
    reverb(tr, 0.35, 1.3);
    return tr;
}

Track drumRoll() {  // A snare roll builds up, then the crash and a "ta-daa".
    Track tr(5.5);
    const double rollEnd = 2.8;
    double t = 0.0;
    std::uint64_t seed = 2000;
    while (t < rollEnd) {
        const double x = t / rollEnd;
        const double jitter = 0.004 * noise(seed, 9);
        snare(tr, t + jitter, 0.12 + 0.5 * x * x, seed, (seed % 2 == 0) ? -0.15 : 0.15, 0.12);
        t += 0.034;
        ++seed;
    }
    note(tr, kTimpani, 0.0, 0.5, 36, 0.5);
    note(tr, kTimpani, 1.5, 0.5, 36, 0.5);
    note(tr, kTimpani, 2.4, 0.5, 43, 0.5);
    kick(tr, rollEnd, 1.0);
    snare(tr, rollEnd, 0.8, 2999);
    crash(tr, rollEnd, 0.5, 13, 2.7);
    chord(tr, kBrass, rollEnd, 1.3, {48, 55, 60, 64, 67, 72}, 0.8);
    note(tr, kTimpani, rollEnd, 0.5, 36, 0.7);
    reverb(tr, 0.22);
    return tr;
}

Track chimeBell() {  // Four-note chime phrase on tubular bells, then the hour bell.
    Track tr(7.5);
    const std::array<int, 8> phrase{76, 72, 74, 67, 67, 74, 76, 72};
    for (std::size_t i = 0; i < phrase.size(); ++i)
        note(tr, kChime, static_cast<double>(i) * 0.42 + (i >= 4 ? 0.3 : 0.0), 0.3, phrase[i], 0.5, i % 2 == 0 ? -0.3 : 0.3);
    note(tr, kBell, 4.0, 1.0, 60, 0.55);
    note(tr, kBell, 4.0, 1.0, 48, 0.3);
    chord(tr, kPad, 0.0, 4.0, {48, 60, 64, 67}, 0.12);
    reverb(tr, 0.4, 1.4);
    return tr;
}

Track fanfare() {  // Brass call over timpani, ending in a held C major chord with a cymbal.
    Track tr(6.0);
    const double b = 60.0 / 112.0;
    struct N { double beat, len; int pitch; };
    const std::array<N, 9> call{{{0, 0.33, 67}, {0.33, 0.33, 67}, {0.66, 0.34, 67}, {1, 1, 72},
                                 {2, 0.5, 67}, {2.5, 0.5, 72}, {3, 0.33, 76}, {3.33, 0.33, 74}, {3.66, 0.34, 76}}};
    for (const N& n : call) {
        note(tr, kBrass, n.beat * b, n.len * b * 0.9, n.pitch, 0.45, -0.2);
        note(tr, kBrass, n.beat * b, n.len * b * 0.9, n.pitch - 5 + (n.pitch == 72 ? 1 : 0), 0.3, 0.3);
    }
    for (int i = 0; i < 4; ++i) note(tr, kTimpani, i * b, 0.3, i % 2 == 0 ? 36 : 43, 0.45);
    const double end = 4 * b;
    chord(tr, kBrass, end, 1.6, {48, 60, 64, 67, 72, 79}, 0.85);
    note(tr, kTimpani, end, 0.5, 36, 0.6);
    for (int i = 0; i < 10; ++i) note(tr, kTimpani, end + 0.4 + i * 0.07, 0.05, 36, 0.12 + 0.02 * i);
    crash(tr, end, 0.4, 17);
    reverb(tr, 0.3, 1.2);
    return tr;
}

Track timeSignal() {  // A soft ticking bed with a rising pad; five short pips and a long one.
    Track tr(7.5);
    chord(tr, kPad, 0.0, 5.0, {45, 57, 60, 64}, 0.2);
    chord(tr, kPad, 5.0, 0.8, {48, 60, 64, 67, 72}, 0.25);
    for (int i = 0; i < 12; ++i) {  // clock: a woodblock tick-tock
        note(tr, kMarimba, i * 0.5, 0.05, i % 2 == 0 ? 96 : 91, 0.1, i % 2 == 0 ? -0.4 : 0.4);
    }
    for (int i = 0; i < 5; ++i) note(tr, kPip, i * 1.0, 0.1, 83, 0.4);  // ~1 kHz
    note(tr, kPip, 5.0, 0.5, 83, 0.4);
    note(tr, kChime, 5.0, 0.8, 72, 0.2);
    reverb(tr, 0.15);
    return tr;
}

Track goodNight() {  // A lullaby on a music box over a soft pad.
    Track tr(7.5);
    const double b = 0.36;
    struct N { double beat, len; int pitch; };
    const std::array<N, 13> tune{{{0, 0.5, 76}, {0.5, 0.5, 76}, {1, 2, 79}, {3, 0.5, 76}, {3.5, 0.5, 76},
                                  {4, 2, 79}, {6, 0.5, 76}, {6.5, 0.5, 79}, {7, 1, 84}, {8, 1.5, 83},
                                  {9.5, 0.5, 81}, {10, 1, 81}, {11, 3, 79}}};
    for (const N& n : tune) note(tr, kMusicBox, n.beat * b, n.len * b, n.pitch, 0.45, 0.15);
    chord(tr, kPad, 0.0, 3 * b * 2, {48, 55, 64}, 0.2);
    chord(tr, kPad, 6 * b, 5 * b, {43, 53, 62, 65}, 0.2);
    chord(tr, kPad, 11 * b, 3 * b + 1, {48, 55, 64, 67}, 0.2);
    note(tr, kChime, 11 * b, 1.0, 91, 0.08, 0.5);
    echo(tr, 0.36, 0.3, 0.35);
    reverb(tr, 0.4, 1.4);
    return tr;
}

Track stationIdent() {  // Swoosh into a four-note sound logo, answered by an echoing bell chord.
    Track tr(5.0);
    riser(tr, 0.0, 0.6, 0.6, 3000);
    const std::array<int, 4> logo{72, 79, 76, 84};
    const std::array<double, 4> when{0.6, 0.9, 1.2, 1.6};
    for (std::size_t i = 0; i < 4; ++i) {
        note(tr, kBell, when[i], 0.3, logo[i], 0.35, -0.3 + 0.2 * static_cast<double>(i));
        note(tr, kBrass, when[i], i == 3 ? 1.2 : 0.25, logo[i] - 12, 0.3);
    }
    chord(tr, kPad, 0.6, 2.5, {48, 55, 62, 67}, 0.25);
    chord(tr, kPad, 1.6, 2.0, {48, 55, 60, 64, 71}, 0.25);
    kick(tr, 0.6, 0.8);
    kick(tr, 1.6, 0.9);
    crash(tr, 1.6, 0.25, 19);
    echo(tr, 0.3, 0.4, 0.45);
    reverb(tr, 0.3, 1.2);
    return tr;
}

Track breakingNews() {  // An impact, three tense minor stabs over ticking, and a final hit.
    Track tr(4.0);
    auto impact = [&](double t, double amp, std::uint64_t seed) {
        kick(tr, t, amp);
        note(tr, kTimpani, t, 0.5, 31, amp * 0.7);
        crash(tr, t, amp * 0.4, seed, 1.5);
    };
    impact(0.0, 1.0, 21);
    const double b = 0.25;
    for (int i = 0; i < 10; ++i) hat(tr, 0.5 + i * b / 2, 0.2, 4000 + i, 0.4, 60);
    chord(tr, kStab, 0.5, 0.2, {57, 60, 64, 69}, 0.6);
    chord(tr, kStab, 0.875, 0.2, {57, 60, 64, 69}, 0.6);
    chord(tr, kStab, 1.25, 0.4, {58, 62, 65, 70}, 0.7);
    riser(tr, 1.1, 0.9, 0.7, 4100);
    impact(2.0, 1.0, 23);
    chord(tr, kBrass, 2.0, 0.9, {45, 52, 57, 60, 64}, 0.8);
    reverb(tr, 0.25);
    return tr;
}

Track make(selvio::stock::Sound sound) {
    using selvio::stock::Sound;
    switch (sound) {
    case Sound::News: return news();
    case Sound::Weather: return weather();
    case Sound::Sports: return sports();
    case Sound::Adverts: return adverts();
    case Sound::Morning: return morning();
    case Sound::Traffic: return traffic();
    case Sound::Applause: return applause();
    case Sound::DrumRoll: return drumRoll();
    case Sound::Bell: return chimeBell();
    case Sound::Fanfare: return fanfare();
    case Sound::TimeSignal: return timeSignal();
    case Sound::GoodNight: return goodNight();
    case Sound::StationIdent: return stationIdent();
    case Sound::BreakingNews: return breakingNews();
    }
    return news();
}

// Peak to -1 dBFS, then 5 ms fade in and 80 ms fade out, interleaved for libsndfile.
std::vector<float> master(Track& tr) {
    double peak = 1e-9;
    for (std::size_t i = 0; i < tr.frames(); ++i)
        peak = std::max({peak, std::abs(tr.left()[i]), std::abs(tr.right()[i])});
    const double gain = std::pow(10.0, -1.0 / 20.0) / peak;
    const auto fadeIn = static_cast<double>(kRate) * 0.005;
    const auto fadeOut = static_cast<double>(kRate) * 0.08;
    std::vector<float> out(tr.frames() * 2);
    for (std::size_t i = 0; i < tr.frames(); ++i) {
        const double fromEnd = static_cast<double>(tr.frames() - 1 - i);
        const double fade = std::min({1.0, static_cast<double>(i) / fadeIn, fromEnd / fadeOut});
        out[2 * i] = static_cast<float>(tr.left()[i] * gain * fade);
        out[2 * i + 1] = static_cast<float>(tr.right()[i] * gain * fade);
    }
    return out;
}

bool write(const std::string& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_jingles: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const auto frames = static_cast<sf_count_t>(samples.size() / 2);
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_jingles OUTPUT_FOLDER\n");
        return 2;
    }
    for (int i = 0; i < selvio::stock::kStockCount; ++i) {
        Track tr = make(selvio::stock::kStockSounds[static_cast<std::size_t>(i)].sound);
        if (!write(std::string(argv[1]) + "/" + selvio::stock::fileName(i), master(tr))) return 1;
    }
    return 0;
}
