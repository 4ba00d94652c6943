#pragma once
// The jingle generator's small synthesizer: a stereo mix bus, pitched voices with their
// envelopes, noise-based drums and a little room (reverb, echo). Every voice is a pure function of
// time, and the noise is a hash of the sample index, so every build makes the same sounds.
// Times are in seconds, pitches MIDI note numbers (60 = middle C), pans -1 (left) to +1 (right).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace selvio::jingles {

inline constexpr int kRate = 44100;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// Basics

// Sine of a phase given in cycles, from a table: the voices call it tens of millions of times, and
// the table keeps the whole generation well under a few seconds.
inline double osc(double cycles) {
    constexpr int kSize = 4096;
    static const std::vector<double> table = [] {
        std::vector<double> t(kSize + 1);
        for (int i = 0; i <= kSize; ++i)
            t[static_cast<std::size_t>(i)] = std::sin(kTwoPi * i / kSize);
        return t;
    }();
    const double pos = (cycles - std::floor(cycles)) * kSize;
    const auto i = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(i);
    return table[i] + frac * (table[i + 1] - table[i]);
}

inline double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// White noise in [-1, 1) from a counter: deterministic, and each voice passes its own seed so
// that overlapping drums do not share one noise stream.
inline double noise(std::uint64_t n, std::uint64_t seed) {
    std::uint64_t x =
        n * 0x9E3779B97F4A7C15ULL + seed * 0xD1B54A32D192ED03ULL + 0x2545F4914F6CDD1DULL;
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
            nb0 = (1 - c) / 2;
            nb1 = 1 - c;
            nb2 = (1 - c) / 2;
        } else if (kind == 1) {
            nb0 = (1 + c) / 2;
            nb1 = -(1 + c);
            nb2 = (1 + c) / 2;
        } else {
            nb0 = alpha;
            nb1 = 0;
            nb2 = -alpha;
        }
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = nb0 / a0;
        f.b1 = nb1 / a0;
        f.b2 = nb2 / a0;
        f.a1 = -2 * c / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }
    // Takes another filter's coefficients and keeps this one's state, for sweeps.
    void retune(const Biquad& other) {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
    }
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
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
    std::size_t frameAt(double t) const {
        return static_cast<std::size_t>(std::max(0.0, t) * kRate);
    }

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

inline double release(double t, double held, double r) {
    return t < held ? 1.0 : std::max(0.0, 1.0 - (t - held) / r);
}
inline double attack(double t, double a) { return t < a ? t / a : 1.0; }

// Bright brass: harmonics open up during the attack, vibrato sets in once the note is held.
inline double brass(double t, double held, double f) {
    const double bright = 0.35 + 0.5 * std::min(1.0, t / 0.08);
    // Each pitch wavers at its own phase, so a chord does not warble as one.
    const double vib =
        1.0 + 0.004 * osc(5.5 * t + f / 97.0) * std::min(1.0, std::max(0.0, t - 0.15) * 4);
    double v = 0, amp = 1;
    for (int k = 1; k <= 9; ++k) {
        v += amp / k * osc(f * vib * k * t);
        amp *= bright;
    }
    return 0.6 * v * attack(t, 0.03) * release(t, held, 0.12);
}

// FM bell: inharmonic ratio, the brightness dies faster than the tone.
inline double bell(double t, double, double f) {
    const double index = 3.0 * std::exp(-t * 2.5);
    const double mod = index * osc(f * 3.5 * t);
    return osc(f * t + mod / kTwoPi) * std::exp(-t * 1.3) * attack(t, 0.002);
}

// Tubular chime: two inharmonic partials over the fundamental.
inline double chime(double t, double, double f) {
    const double v = osc(f * t) + 0.5 * osc(f * 2.76 * t) * std::exp(-t * 2) +
                     0.3 * osc(f * 5.4 * t) * std::exp(-t * 4);
    return 0.6 * v * std::exp(-t * 0.9) * attack(t, 0.002);
}

// Electric piano: FM at ratio 1 with a quickly fading bark.
inline double epiano(double t, double held, double f) {
    const double index = 0.2 + 1.4 * std::exp(-t * 5);
    return osc(f * t + index * osc(f * t) / kTwoPi) * std::exp(-t * 1.2) * attack(t, 0.003) *
           release(t, held, 0.3);
}

// Marimba: fundamental with the bar's fourth partial, short.
inline double marimba(double t, double, double f) {
    return (osc(f * t) + 0.35 * osc(f * 3.93 * t) * std::exp(-t * 25)) * std::exp(-t * 5.5) *
           attack(t, 0.002);
}

// Music box: a high, clean tine.
inline double musicBox(double t, double, double f) {
    return (osc(f * t) + 0.25 * osc(f * 4 * t) * std::exp(-t * 8)) * std::exp(-t * 2.2) *
           attack(t, 0.001);
}

// Warm pad: a saw with two quieter detuned copies, slow in and out. The centre voice keeps the
// chorus from pumping the low notes.
inline double pad(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 7; ++k) {
        v += (osc(f * k * t) + 0.5 * osc(f * 1.0025 * k * t + 0.3) +
              0.5 * osc(f * 0.9975 * k * t + 0.7)) /
             (k * k * 0.6 + 0.4);
    }
    const double in = std::min(1.0, t / 0.5);
    return 0.2 * v * in * release(t, held, 0.9);
}

// Synth stab for the news: a short, bright saw.
inline double stab(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 12; ++k) v += osc(f * k * t) / k;
    return 0.5 * v * std::exp(-t * 7) * attack(t, 0.004) * release(t, held, 0.05);
}

// Overdriven power-chord guitar.
inline double drive(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 10; ++k) v += osc(f * k * t) / k;
    return 0.45 * std::tanh(2.5 * v) * std::exp(-t * 0.8) * attack(t, 0.005) *
           release(t, held, 0.08);
}

// Round bass.
inline double bass(double t, double held, double f) {
    const double v = osc(f * t) + 0.4 * osc(2 * f * t) + 0.15 * osc(3 * f * t);
    return 0.9 * v * std::exp(-t * 2.5) * attack(t, 0.006) * release(t, held, 0.06);
}

// Plain sine pip for the time signal.
inline double pip(double t, double held, double f) {
    return osc(f * t) * attack(t, 0.004) * release(t, held, 0.008);
}

// Car horn: two detuned reedy tones.
inline double horn(double t, double held, double f) {
    double v = 0;
    for (int k = 1; k <= 9; k += 2) v += osc(f * k * t) / k + 0.8 * osc(f * 1.26 * k * t) / k;
    return 0.5 * std::tanh(1.5 * v) * attack(t, 0.01) * release(t, held, 0.04);
}

// Referee's whistle: a pea whistle trills by a fast frequency wobble.
inline double whistle(double t, double held, double f) {
    const double trill = 1.0 + 0.05 * osc(28 * t);
    return 0.7 * osc(f * t + 0.05 * f / 28 * osc(28 * t) * trill / kTwoPi) * attack(t, 0.02) *
           release(t, held, 0.05);
}

// Timpani: a low membrane with a slight pitch drop.
inline double timpani(double t, double, double f) {
    const double pitch = f * (1.0 + 0.05 * std::exp(-t * 20));
    const double v = osc(pitch * t) + 0.5 * osc(pitch * 1.5 * t) * std::exp(-t * 3);
    return v * std::exp(-t * 2.2) * attack(t, 0.003);
}

inline constexpr Voice kBrass{brass, 0.15};
inline constexpr Voice kBell{bell, 3.5};
inline constexpr Voice kChime{chime, 4.0};
inline constexpr Voice kEpiano{epiano, 0.4};
inline constexpr Voice kMarimba{marimba, 1.0};
inline constexpr Voice kMusicBox{musicBox, 2.0};
inline constexpr Voice kPad{pad, 1.0};
inline constexpr Voice kStab{stab, 0.1};
inline constexpr Voice kDrive{drive, 0.1};
inline constexpr Voice kBass{bass, 0.1};
inline constexpr Voice kPip{pip, 0.01};
inline constexpr Voice kHorn{horn, 0.05};
inline constexpr Voice kWhistle{whistle, 0.06};
inline constexpr Voice kTimpani{timpani, 2.0};

inline void note(Track& tr, const Voice& voice, double start, double held, double midi, double amp,
                 double pan = 0.0) {
    const double f = midiHz(midi);
    const std::size_t first = tr.frameAt(start);
    const auto count = static_cast<std::size_t>((held + voice.tail) * kRate);
    for (std::size_t i = 0; i < count && first + i < tr.frames(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        tr.add(first + i, amp * voice.sample(t, held, f), pan);
    }
}

inline void chord(Track& tr, const Voice& voice, double start, double held,
                  std::initializer_list<double> notes, double amp, double spread = 0.5) {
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

inline void kick(Track& tr, double start, double amp) {
    const std::size_t first = tr.frameAt(start);
    double phase = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.45 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTwoPi * (48 + 110 * std::exp(-t * 30)) / kRate;
        tr.add(first + i, amp * std::sin(phase) * std::exp(-t * 7) * attack(t, 0.001), 0.0);
    }
}

inline void snare(Track& tr, double start, double amp, std::uint64_t seed, double pan = 0.0,
                  double length = 0.25) {
    const std::size_t first = tr.frameAt(start);
    Biquad hp = Biquad::make(1500, 0.7, 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(length * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double body = std::sin(kTwoPi * 185 * t) * std::exp(-t * 25);
        const double rattle = hp(noise(i, seed)) * std::exp(-t * 18);
        tr.add(first + i, amp * (0.6 * body + 0.9 * rattle) * attack(t, 0.001), pan);
    }
}

inline void hat(Track& tr, double start, double amp, std::uint64_t seed, double pan = 0.3,
                double decay = 45) {
    const std::size_t first = tr.frameAt(start);
    Biquad hp = Biquad::make(7000, 0.8, 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.12 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        tr.add(first + i, amp * hp(noise(i, seed)) * std::exp(-t * decay), pan);
    }
}

inline void crash(Track& tr, double start, double amp, std::uint64_t seed, double length = 2.5) {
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
inline void clap(Track& tr, double start, double amp, std::uint64_t seed, double pan,
                 double centre = 1200) {
    const std::size_t first = tr.frameAt(start);
    Biquad bp = Biquad::make(centre, 1.2, 2);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.12 * kRate); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double burst =
            t < 0.03 ? std::exp(-std::fmod(t, 0.01) * 300) : std::exp(-(t - 0.03) * 40);
        tr.add(first + i, amp * 2.5 * bp(noise(i, seed)) * burst, pan);
    }
}

// A rising filtered-noise swoosh: a band-pass sweeps up while the noise swells.
inline void riser(Track& tr, double start, double length, double amp, std::uint64_t seed) {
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
inline void reverb(Track& tr, double wet, double size = 1.0) {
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
inline void echo(Track& tr, double delay, double feedback, double wet) {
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

// Peak to -1 dBFS, then 5 ms fade in and 80 ms fade out, interleaved for libsndfile.
inline std::vector<float> master(Track& tr) {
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

}  // namespace selvio::jingles
