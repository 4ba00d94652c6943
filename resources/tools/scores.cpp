// The fourteen scores: what each stock jingle plays, written for the synthesizer in synth.h.

#include "resources/tools/scores.h"

namespace selvio::jingles {

namespace {

Track news() {  // D minor, urgent sixteenths, ends on a wide brass chord with a bell.
    Track tr(6.0);
    // One sixteenth in seconds; two bars of sixteen steps fill 32 × 0.125 = 4 s, so every hit
    // after them lands on the final downbeat at 4.0 s.
    const double s = 0.125;
    // Every fourth hat is accented (0.35 against 0.18), and the seeds 100..131 give each hat its
    // own noise burst.
    for (int i = 0; i < 32; ++i) hat(tr, i * s, i % 4 == 0 ? 0.35 : 0.18, 100 + i);
    const std::array<int, 8> bassLine{38, 38, 38, 38, 34, 34, 33, 33};
    // Each bass pitch plays twice, a quarter second apart: i / 2 walks the eight entries, so i = 5
    // plays bassLine[2] = 38 at 1.25 s, held 0.1875 s.
    for (int i = 0; i < 16; ++i)
        note(tr, kBass, i * 2 * s, s * 1.5, bassLine[static_cast<std::size_t>(i / 2)], 0.5);
    // Zeros are rests and are skipped below; the same pattern fills both bars.
    const std::array<int, 16> motif{74, 0, 74, 74, 0, 74, 77, 0, 76, 0, 76, 76, 0, 72, 74, 0};
    for (int bar = 0; bar < 2; ++bar)
        for (int i = 0; i < 16; ++i)
            if (motif[static_cast<std::size_t>(i)] != 0)
                note(tr, kStab, (bar * 16 + i) * s, s * 0.8, motif[static_cast<std::size_t>(i)],
                     0.35, 0.2);
    note(tr, kTimpani, 0.0, 0.5, 38, 0.6);
    note(tr, kTimpani, 2.0, 0.5, 38, 0.6);
    // A pickup on 45, two sixteenths before the closing chord.
    note(tr, kTimpani, 3.75, 0.2, 45, 0.5);
    chord(tr, kBrass, 4.0, 1.1, {50, 57, 62, 65, 69, 76}, 0.7);
    // The bell's 3.5 s tail runs past the 6 s track; note() stops writing at the last frame, and
    // master() fades the end.
    note(tr, kBell, 4.0, 1.0, 86, 0.25);
    kick(tr, 4.0, 0.8);
    crash(tr, 4.0, 0.35, 7);
    reverb(tr, 0.25);
    return tr;
}

Track weather() {  // Light F major arpeggios on electric piano over a pad, chimes rising.
    Track tr(6.5);
    const std::array<std::array<int, 4>, 4> chords{
        {{53, 60, 65, 69}, {55, 62, 67, 70}, {57, 60, 64, 69}, {53, 60, 65, 72}}};
    // Each chord takes one second from t0 = c; the pad plays the root an octave down with the next
    // two tones, held 0.95 s so its 0.9 s release overlaps the next chord, and the last chord
    // holds 2.2 s.
    for (std::size_t c = 0; c < 4; ++c) {
        const double t0 = static_cast<double>(c) * 1.0;
        chord(tr, kPad, t0, c == 3 ? 2.2 : 0.95,
              {static_cast<double>(chords[c][0] - 12), static_cast<double>(chords[c][1]),
               static_cast<double>(chords[c][2])},
              0.25);
        for (int k = 0; k < 8; ++k) {
            // Eight eighths per chord: k % 4 picks the chord tone and k >= 4 adds an octave, so
            // chord 0 gives 53, 60, 65, 69, 65, 72, 77, 81, alternating left and right.
            const int n = chords[c][static_cast<std::size_t>(k % 4)] + (k >= 4 ? 12 : 0);
            note(tr, kEpiano, t0 + k * 0.125, 0.2, n, 0.22, k % 2 == 0 ? -0.4 : 0.4);
        }
    }
    // Six chime notes 80 ms apart from 3.0 s climb 84, 86, 88, 91, 93, 96 while the pan sweeps
    // from -0.6 to +0.6 in steps of 0.24.
    for (int k = 0; k < 6; ++k)
        note(tr, kChime, 3.0 + k * 0.08, 0.1,
             84 + std::array<int, 6>{0, 2, 4, 7, 9, 12}[static_cast<std::size_t>(k)], 0.12,
             -0.6 + 0.24 * k);
    // Off-beat hats at 0.125, 0.375 … 3.875 s, with a decay of 25 instead of the default 45, so
    // each rings longer.
    for (int i = 0; i < 16; ++i) hat(tr, i * 0.25 + 0.125, 0.08, 300 + i, -0.3, 25);
    // A delay of 0.375 s is three eighths of the arpeggio, so the repeats fall on its grid.
    echo(tr, 0.375, 0.35, 0.4);
    reverb(tr, 0.3);
    return tr;
}

Track sports() {  // Whistle, then a driving rock beat with power chords.
    Track tr(5.0);
    note(tr, kWhistle, 0.0, 0.35, 100, 0.35);
    // One beat at 150 bpm is 0.4 s; the groove starts at t0 = 0.5 s, after the whistle and its
    // 0.06 s tail.
    const double b = 60.0 / 150.0;
    const double t0 = 0.5;
    const std::array<int, 4> roots{40, 40, 43, 45};
    for (int i = 0; i < 8; ++i) {
        const double t = t0 + i * b;
        kick(tr, t, 0.9);
        // Snare on odd beats only: the backbeat.
        if (i % 2 == 1) snare(tr, t, 0.6, 400 + i);
        hat(tr, t, 0.2, 500 + i);
        hat(tr, t + b / 2, 0.15, 520 + i);
        // i / 2 holds each root for two beats, giving 40, 40, 43, 45 across the eight beats.
        const int root = roots[static_cast<std::size_t>(i / 2)];
        // Each power chord is the root on the left and its fifth (root + 7) on the right, hit on
        // the beat and again on the half beat.
        note(tr, kDrive, t, b * 0.45, root, 0.25, -0.4);
        note(tr, kDrive, t, b * 0.45, root + 7, 0.22, 0.4);
        note(tr, kDrive, t + b / 2, b * 0.4, root, 0.2, -0.4);
        note(tr, kDrive, t + b / 2, b * 0.4, root + 7, 0.18, 0.4);
        note(tr, kBass, t, b * 0.8, root - 12, 0.5);
    }
    // 0.5 + 8 × 0.4 = 3.7 s, the first beat after the groove.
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
    // One eighth at 132 bpm, about 0.227 s; the tune plays one note per eighth.
    const double b = 60.0 / 132.0 / 2.0;
    // The trailing 0 is a rest, so the last sounding note starts at 12 b.
    const std::array<int, 14> tune{72, 76, 79, 76, 77, 81, 84, 81, 79, 77, 76, 74, 72, 0};
    for (std::size_t i = 0; i < tune.size(); ++i)
        if (tune[i] != 0) note(tr, kMarimba, static_cast<double>(i) * b, b, tune[i], 0.5, 0.2);
    const std::array<int, 4> bassLine{48, 53, 55, 48};
    for (int i = 0; i < 8; ++i) {
        note(tr, kBass, i * 2 * b, b * 1.2, bassLine[static_cast<std::size_t>(i / 2)], 0.45);
        // Odd i puts claps on eighths 2, 6, 10 and 14, beats two and four of each bar.
        if (i % 2 == 1) clap(tr, i * 2 * b, 0.5, 600 + i, 0.1);
        hat(tr, i * 2 * b + b, 0.12, 640 + i);
    }
    // Sixteen eighths, about 3.64 s: the end of the second bar.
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
        note(tr, kMarimba, 0.4 + static_cast<double>(i) * 0.22, 0.2, climb[i], 0.35,
             i % 2 == 0 ? -0.5 : 0.5);
    // Birds: quick upward chirps, left and right.
    for (int k = 0; k < 7; ++k) {
        // Chirps about 0.45 s apart from 1.2 s, with k % 3 adding 0, 70 or 140 ms so the spacing
        // is uneven; k = 2 starts at 2.24 s.
        const double start = 1.2 + 0.45 * k + 0.07 * (k % 3);
        const std::size_t first = tr.frameAt(start);
        double phase = 0;
        // Each chirp lasts 70 ms, 3087 frames.
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.07 * kRate); ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The phase is accumulated rather than taken as f·t, so the glide from 2800 to 5300
            // Hz, with its ±300 Hz wobble at 60 Hz, stays continuous.
            phase += kTwoPi * (2800 + 2500 * t / 0.07 + 300 * std::sin(kTwoPi * 60 * t)) / kRate;
            // A half-sine window, zero at both ends, fades each chirp in and out without a click;
            // even chirps go right (+0.7), odd ones left.
            tr.add(first + i, 0.12 * std::sin(phase) * std::sin(std::numbers::pi * t / 0.07),
                   k % 2 == 0 ? 0.7 : -0.7);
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
    // One bar of sixteen sixteenths, about 0.134 s each at 112 bpm; zeros are rests.
    const std::array<int, 16> riff{36, 0, 36, 48, 0, 46, 0, 43, 36, 0, 36, 0, 39, 0, 41, 43};
    for (int bar = 0; bar < 2; ++bar) {
        for (int i = 0; i < 16; ++i) {
            const double t = (bar * 16 + i) * s;
            if (riff[static_cast<std::size_t>(i)] != 0)
                note(tr, kBass, t, s * 0.9, riff[static_cast<std::size_t>(i)], 0.55);
            // The seed 700 plus the step number gives each of the 32 hats its own noise.
            hat(tr, t, i % 2 == 0 ? 0.15 : 0.08, 700 + static_cast<std::uint64_t>(bar * 16 + i),
                0.4);
            // Kick on steps 0 and 10, snare on steps 4 and 12.
            if (i == 0 || i == 10) kick(tr, t, 0.8);
            if (i == 4 || i == 12)
                snare(tr, t, 0.5, 740 + static_cast<std::uint64_t>(bar * 16 + i));
        }
        // Two short electric-piano hits per bar, on steps 2 and 7, each one sixteenth long.
        chord(tr, kEpiano, bar * 16 * s + 2 * s, s, {58, 63, 67, 70}, 0.3);
        chord(tr, kEpiano, bar * 16 * s + 7 * s, s, {58, 63, 67, 70}, 0.3);
    }
    // Each horn is a short beep and then a longer one 0.2 s later, first on the left, then a tone
    // higher on the right.
    note(tr, kHorn, 0.3, 0.12, 67, 0.35, -0.5);
    note(tr, kHorn, 0.5, 0.3, 67, 0.35, -0.5);
    note(tr, kHorn, 2.5, 0.12, 69, 0.3, 0.5);
    note(tr, kHorn, 2.7, 0.3, 69, 0.3, 0.5);
    // 32 sixteenths, about 4.29 s: the end of the second bar.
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
        // Claps per second: 120 at the start, 400 from x ≈ 0.117 (0.58 s) to x = 0.55 (2.75 s),
        // then falling linearly to a floor of 20 at the end.
        const double density = 400.0 * std::min(1.0, 0.3 + x * 6) *
                               (x < 0.55 ? 1.0 : std::max(0.05, 1.0 - (x - 0.55) / 0.45));
        // noise() lies in [-1, 1), so u lies in [0, 1); the running seed is the noise position and
        // the second argument picks one of four independent values per clap.
        const double u = (noise(seed, 1) + 1.0) / 2.0;
        // Exponential gaps make the claps a random stream: at 400 per second the mean gap is 2.5
        // ms. The 1e-6 floor avoids log(0), and the floor of 5 per second keeps every gap under
        // about 2.8 s.
        t += -std::log(std::max(1e-6, u)) / std::max(5.0, density);
        const double amp = 0.15 + 0.12 * (noise(seed, 2) + 1.0);
        const double pan = 0.9 * noise(seed, 3);
        const double centre = 900 + 900 * (noise(seed, 4) + 1.0);
        // The same kind of ramp scales the loudness, which reaches full level at x = 0.1.
        clap(tr, t, amp * std::min(1.0, 0.4 + x * 6), seed, pan, centre);
        // Each clap gets a new seed, so its burst and its random values differ from those of every
        // other clap.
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
        // Strokes every 34 ms up to 2.8 s, 83 in all; the level rises as x² from 0.12 to about
        // 0.62, the pan alternates ±0.15 with the seed's parity, and each stroke is nudged by up
        // to ±4 ms and shortened to 0.12 s.
        snare(tr, t + jitter, 0.12 + 0.5 * x * x, seed, (seed % 2 == 0) ? -0.15 : 0.15, 0.12);
        t += 0.034;
        ++seed;
    }
    note(tr, kTimpani, 0.0, 0.5, 36, 0.5);
    note(tr, kTimpani, 1.5, 0.5, 36, 0.5);
    note(tr, kTimpani, 2.4, 0.5, 43, 0.5);
    // Everything hits together at rollEnd; the crash is cut to 2.7 s.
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
    // Two halves of four notes 0.42 s apart, with an extra 0.3 s pause before the fifth: i = 4
    // starts at 1.98 s and the last note at 3.24 s.
    for (std::size_t i = 0; i < phrase.size(); ++i)
        note(tr, kChime, static_cast<double>(i) * 0.42 + (i >= 4 ? 0.3 : 0.0), 0.3, phrase[i], 0.5,
             i % 2 == 0 ? -0.3 : 0.3);
    note(tr, kBell, 4.0, 1.0, 60, 0.55);
    // A quieter octave below the hour bell.
    note(tr, kBell, 4.0, 1.0, 48, 0.3);
    chord(tr, kPad, 0.0, 4.0, {48, 60, 64, 67}, 0.12);
    reverb(tr, 0.4, 1.4);
    return tr;
}

Track fanfare() {  // Brass call over timpani, ending in a held C major chord with a cymbal.
    Track tr(6.0);
    const double b = 60.0 / 112.0;
    struct N {
        double beat, len;
        int pitch;
    };
    // Start beat, length in beats, pitch; the triplet lengths 0.33, 0.33 and 0.34 add up to one,
    // so the next note lands on the beat.
    const std::array<N, 9> call{{{0, 0.33, 67},
                                 {0.33, 0.33, 67},
                                 {0.66, 0.34, 67},
                                 {1, 1, 72},
                                 {2, 0.5, 67},
                                 {2.5, 0.5, 72},
                                 {3, 0.33, 76},
                                 {3.33, 0.33, 74},
                                 {3.66, 0.34, 76}}};
    for (const N& n : call) {
        // Each note is cut to 90 % of its length, so repeated notes stay separate.
        note(tr, kBrass, n.beat * b, n.len * b * 0.9, n.pitch, 0.45, -0.2);
        // The second voice sits five semitones below, on the right, except pitch 72, which gets
        // 68.
        note(tr, kBrass, n.beat * b, n.len * b * 0.9, n.pitch - 5 + (n.pitch == 72 ? 1 : 0), 0.3,
             0.3);
    }
    for (int i = 0; i < 4; ++i) note(tr, kTimpani, i * b, 0.3, i % 2 == 0 ? 36 : 43, 0.45);
    const double end = 4 * b;
    chord(tr, kBrass, end, 1.6, {48, 60, 64, 67, 72, 79}, 0.85);
    note(tr, kTimpani, end, 0.5, 36, 0.6);
    // Ten soft strokes 70 ms apart, starting 0.4 s after the chord and rising from 0.12 to 0.30,
    // form a closing timpani roll.
    for (int i = 0; i < 10; ++i)
        note(tr, kTimpani, end + 0.4 + i * 0.07, 0.05, 36, 0.12 + 0.02 * i);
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
    struct N {
        double beat, len;
        int pitch;
    };
    // Beats of b = 0.36 s; the last note starts on beat 11 and holds three, ending at 14 × 0.36 =
    // 5.04 s.
    const std::array<N, 13> tune{{{0, 0.5, 76},
                                  {0.5, 0.5, 76},
                                  {1, 2, 79},
                                  {3, 0.5, 76},
                                  {3.5, 0.5, 76},
                                  {4, 2, 79},
                                  {6, 0.5, 76},
                                  {6.5, 0.5, 79},
                                  {7, 1, 84},
                                  {8, 1.5, 83},
                                  {9.5, 0.5, 81},
                                  {10, 1, 81},
                                  {11, 3, 79}}};
    for (const N& n : tune) note(tr, kMusicBox, n.beat * b, n.len * b, n.pitch, 0.45, 0.15);
    // The three pad chords cover beats 0–6, 6–11 and 11 onward; the last holds 3b + 1 = 2.08 s,
    // ending at 6.04 s, one second after the tune.
    chord(tr, kPad, 0.0, 3 * b * 2, {48, 55, 64}, 0.2);
    chord(tr, kPad, 6 * b, 5 * b, {43, 53, 62, 65}, 0.2);
    chord(tr, kPad, 11 * b, 3 * b + 1, {48, 55, 64, 67}, 0.2);
    note(tr, kChime, 11 * b, 1.0, 91, 0.08, 0.5);
    // The echo delay equals one beat.
    echo(tr, 0.36, 0.3, 0.35);
    reverb(tr, 0.4, 1.4);
    return tr;
}

Track stationIdent() {  // Swoosh into a four-note sound logo, answered by an echoing bell chord.
    Track tr(5.0);
    // The swoosh runs from 0 to 0.6 s and ends on the first logo note.
    riser(tr, 0.0, 0.6, 0.6, 3000);
    const std::array<int, 4> logo{72, 79, 76, 84};
    const std::array<double, 4> when{0.6, 0.9, 1.2, 1.6};
    for (std::size_t i = 0; i < 4; ++i) {
        // The bells pan -0.3, -0.1, 0.1 and 0.3 across the logo, doubled an octave lower by brass;
        // the last brass note holds 1.2 s.
        note(tr, kBell, when[i], 0.3, logo[i], 0.35, -0.3 + 0.2 * static_cast<double>(i));
        note(tr, kBrass, when[i], i == 3 ? 1.2 : 0.25, logo[i] - 12, 0.3);
    }
    chord(tr, kPad, 0.6, 2.5, {48, 55, 62, 67}, 0.25);
    chord(tr, kPad, 1.6, 2.0, {48, 55, 60, 64, 71}, 0.25);
    // Kicks mark the first and last logo notes.
    kick(tr, 0.6, 0.8);
    kick(tr, 1.6, 0.9);
    crash(tr, 1.6, 0.25, 19);
    // 0.3 s is the spacing of the first logo notes.
    echo(tr, 0.3, 0.4, 0.45);
    reverb(tr, 0.3, 1.2);
    return tr;
}

Track breakingNews() {  // An impact, three tense minor stabs over ticking, and a final hit.
    Track tr(4.0);
    // Captures tr by reference and lays the three hits of an impact at one time; the crash plays
    // at 40 % of amp and is cut to 1.5 s.
    auto impact = [&](double t, double amp, std::uint64_t seed) {
        kick(tr, t, amp);
        note(tr, kTimpani, t, 0.5, 31, amp * 0.7);
        crash(tr, t, amp * 0.4, seed, 1.5);
    };
    impact(0.0, 1.0, 21);
    const double b = 0.25;
    // Ten hats 0.125 s apart from 0.5 to 1.625 s, with a decay of 60 instead of the default 45.
    for (int i = 0; i < 10; ++i) hat(tr, 0.5 + i * b / 2, 0.2, 4000 + i, 0.4, 60);
    // Two stabs on 57, 60, 64, 69, then a longer, louder one on 58, 62, 65, 70.
    chord(tr, kStab, 0.5, 0.2, {57, 60, 64, 69}, 0.6);
    chord(tr, kStab, 0.875, 0.2, {57, 60, 64, 69}, 0.6);
    chord(tr, kStab, 1.25, 0.4, {58, 62, 65, 70}, 0.7);
    // The riser from 1.1 s ends at 2.0 s, on the second impact.
    riser(tr, 1.1, 0.9, 0.7, 4100);
    impact(2.0, 1.0, 23);
    chord(tr, kBrass, 2.0, 0.9, {45, 52, 57, 60, 64}, 0.8);
    reverb(tr, 0.25);
    return tr;
}

}  // namespace

// Maps each stock sound to its score; Sound::Bell plays chimeBell().
Track score(stock::Sound sound) {
    using stock::Sound;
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
    // Reached only when sound matches no enumerator, such as a value cast from an out-of-range
    // integer; the news score is then returned.
    return news();
}

}  // namespace selvio::jingles
