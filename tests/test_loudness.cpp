// Loudness measuring against EBU Tech 3341's and Tech 3342's cases made of tone sequences and
// against ffmpeg's ebur128 filter as a second meter; the gain rules; --measure and
// --loudness-target as a script uses them.
#include "app/loudness_choice.h"
#include "component/audio_engine.h"
#include "component/loudness.h"
#include "component/sound.h"
#include "resources/stock_sounds.h"
#include "settings/settings_file.h"
#include "support/fixtures.h"
#include "support/loudness_fixtures.h"
#include "support/player_process.h"

#include <sndfile.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace selvio;
using namespace selvio::test;

namespace {

constexpr int kRate = 48000;
constexpr double kNoFigure = NAN;  // a table cell whose figure the case does not give

// A sample of a float file set to a value that is no finite number.
struct Spoilt {
    double seconds = 0.0;
    int channel = 0;
    float value = NAN;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<selvio::test::ToneStretch>)
Q_DECLARE_METATYPE(std::vector<Spoilt>)

namespace {

QString dbDir() { return qEnvironmentVariable("SELVIO_DB_DIR"); }

}  // namespace

class TestLoudness : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // Runs the player's command line; its standard output, error and exit code.
    struct Run {
        QString out;
        QString err;
        int status = -1;
    };
    Run runPlayer(const QStringList& arguments) {
        test::PlayerProcess player;
        player.withoutDisplay();
        Run run;
        if (!player.launch(arguments) || !player.finish(30000)) return run;
        run.out = QString::fromLocal8Bit(player.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(player.readAllStandardError());
        run.status = player.exitStatus() == QProcess::NormalExit ? player.exitCode() : -1;
        return run;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // 1 kHz stereo tone sequences: the integrated loudness within 0.1 LU, the loudness range
    // within 1 LU (the tolerances the EBU gives).
    void referenceCases_data() {
        QTest::addColumn<std::vector<ToneStretch>>("stretches");
        QTest::addColumn<double>("integrated");
        QTest::addColumn<double>("range");
        QTest::newRow("sine -20 dBFS") << std::vector<ToneStretch>{{-20, 20}} << -20.0 << kNoFigure;
        QTest::newRow("sine -26 dBFS") << std::vector<ToneStretch>{{-26, 20}} << -26.0 << kNoFigure;
        QTest::newRow("sine -40 dBFS") << std::vector<ToneStretch>{{-40, 20}} << -40.0 << kNoFigure;
        QTest::newRow("relative gate: -36, -23, -36")
            << std::vector<ToneStretch>{{-36, 10}, {-23, 60}, {-36, 10}} << -23.0 << kNoFigure;
        QTest::newRow("both gates: -72, -36, -23, -36, -72")
            << std::vector<ToneStretch>{{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}
            << -23.0 << kNoFigure;
        QTest::newRow("block edges: -26, -20 for 20.1 s, -26")
            << std::vector<ToneStretch>{{-26, 20}, {-20, 20.1}, {-26, 20}} << -23.0 << kNoFigure;
        QTest::newRow("range: -20 then -30")
            << std::vector<ToneStretch>{{-20, 20}, {-30, 20}} << kNoFigure << 10.0;
        QTest::newRow("range: -20 then -15")
            << std::vector<ToneStretch>{{-20, 20}, {-15, 20}} << kNoFigure << 5.0;
        QTest::newRow("range: -40 then -20")
            << std::vector<ToneStretch>{{-40, 20}, {-20, 20}} << kNoFigure << 20.0;
    }
    void referenceCases() {
        QFETCH(std::vector<ToneStretch>, stretches);
        QFETCH(double, integrated);
        QFETCH(double, range);
        const auto figures = measureSamples(toneSequence(stretches, 1000.0, kRate, 2), 2, kRate);
        QVERIFY(figures);
        qInfo("%.2f LUFS, range %.2f LU", figures->integrated, figures->range);
        if (!std::isnan(integrated)) QCOMPARE_LE(std::abs(figures->integrated - integrated), 0.1);
        if (!std::isnan(range)) QCOMPARE_LE(std::abs(figures->range - range), 1.0);
    }

    // A sine at a quarter of the sample rate, peaking at -6 dBFS between its samples at these
    // phases: the true peak within +0.2 / -0.4 dB of -6.0 dBTP although the samples lie lower.
    void truePeakCases_data() {
        QTest::addColumn<double>("phase");
        for (const double phase : {0.0, 45.0, 60.0, 67.5, 88.2})
            QTest::addRow("phase %.1f", phase) << phase;
    }
    void truePeakCases() {
        QFETCH(double, phase);
        const auto frames = toneSequence({{-6.0, 2.0}}, kRate / 4.0, kRate, 2, phase);
        const auto figures = measureSamples(frames, 2, kRate);
        QVERIFY(figures);
        qInfo("true peak %.2f dBTP", figures->truePeak);
        QCOMPARE_LE(figures->truePeak, -6.0 + 0.2);
        QCOMPARE_GE(figures->truePeak, -6.0 - 0.4);
    }

    // A lone click in silence, anywhere in the sound and however the sound is fed: its true peak
    // is never below the click's own sample (an oversampler passes less than the whole band) nor
    // more than 0.2 dB above it. Fed in odd pieces, so the end is found across a wrapped ring.
    void truePeakOfAClick_data() {
        QTest::addColumn<double>("at");  // seconds into a 3 s sound
        QTest::addColumn<int>("piece");  // frames fed at a time
        for (const int piece : {1000, 48000 * 3})
            for (const double at : {0.0, 0.04, 1.5, 2.97, 3.0 - 1.0 / kRate})
                QTest::addRow("at %.5f s, fed %d frames at a time", at, piece) << at << piece;
    }
    void truePeakOfAClick() {
        QFETCH(double, at);
        QFETCH(int, piece);
        std::vector<float> frames(static_cast<std::size_t>(3 * kRate) * 2, 0.0f);
        frames[static_cast<std::size_t>(std::lround(at * kRate)) * 2 + 1] = 0.7f;
        LoudnessMeter meter(2, kRate);
        for (std::size_t n = 0; n < frames.size(); n += static_cast<std::size_t>(piece) * 2)
            meter.add(std::span<const float>(frames).subspan(
                n, std::min(frames.size() - n, static_cast<std::size_t>(piece) * 2)));
        const auto figures = meter.result();
        QVERIFY(figures);
        const double click = 20.0 * std::log10(0.7);
        QCOMPARE_GE(figures->truePeak, click - 1e-6);
        QCOMPARE_LE(figures->truePeak, click + 0.2);
    }

    // What the player measures of a file (at the device's format) agrees with ffmpeg's meter
    // within 0.2 LU, on the stock jingles and on files of each kind the player reads.
    void agreesWithFfmpeg_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("filterOptions");
        for (int i = 0; i < stock::kStockCount; ++i) {
            const QString name = QString::fromStdString(stock::fileName(i));
            QTest::newRow(qPrintable("jingle " + name))
                << QDir(dbDir()).filePath(name) << QString();
        }
        const struct {
            const char* name;
            int format;
            int rate;
            int channels;
            double level;
        } made[] = {
            {"programme.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, -6.0},
            {"programme.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, -16.0},
            {"programme.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, -10.0},
            {"programme.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, -20.0},
            {"mono-22k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, -12.0},
        };
        for (const auto& file : made) {
            const QString path = dir_.filePath(QString::fromLatin1(file.name));
            QVERIFY(writeProgramme(path, file.format, file.rate, file.channels, 12.0, file.level));
            // A mono file plays on both speakers: ffmpeg measures it so when told.
            QTest::newRow(file.name) << path << QString(file.channels == 1 ? "dualmono=true" : "");
        }
    }
    void agreesWithFfmpeg() {
        QFETCH(QString, path);
        QFETCH(QString, filterOptions);
        const auto ours = measureFile(path, AudioEngine::kRequestedFormat);
        QVERIFY(ours);
        const auto theirs = ffmpegLoudness({QStringLiteral("-i"), path}, filterOptions);
        QVERIFY2(theirs, "ffmpeg (scripts/setup.sh installs it) did not measure the file");
        qInfo("ours %.2f LUFS %.2f dBTP, ffmpeg %.1f LUFS %.1f dBTP", ours->integrated,
              ours->truePeak, theirs->integrated, theirs->truePeak);
        QCOMPARE_LE(std::abs(ours->integrated - theirs->integrated), 0.2);
        // The meters oversample differently (ffmpeg to 192 kHz); 0.4 dB is what EBU Tech 3341
        // allows a true-peak meter below the truth.
        QCOMPARE_LE(std::abs(ours->truePeak - theirs->truePeak), 0.4);
    }

    void gain_data() {
        QTest::addColumn<double>("integrated");
        QTest::addColumn<double>("truePeak");
        QTest::addColumn<double>("expected");
        QTest::newRow("down to the target") << -10.0 << -3.0 << -13.0;
        QTest::newRow("up to the target") << -30.0 << -12.0 << 7.0;
        QTest::newRow("up, until the true peak reaches -1 dBTP") << -30.0 << -4.0 << 3.0;
        QTest::newRow("at the target but peaking above -1 dBTP") << -23.0 << -0.5 << -0.5;
        QTest::newRow("up by 12 dB at most") << -50.0 << -30.0 << 12.0;
        QTest::newRow("silence keeps its level") << -HUGE_VAL << -HUGE_VAL << 0.0;
        QTest::newRow("a true peak of NaN counts as full scale") << -40.0 << double(NAN) << -1.0;
        QTest::newRow("an infinite true peak counts as full scale") << -40.0 << HUGE_VAL << -1.0;
        QTest::newRow("no true peak beside a loudness counts as full scale")
            << -40.0 << -HUGE_VAL << -1.0;
    }
    void gain() {
        QFETCH(double, integrated);
        QFETCH(double, truePeak);
        QFETCH(double, expected);
        const Loudness figures{integrated, 0.0, truePeak};
        QCOMPARE(loudnessGainDb(figures, -23.0), expected);
        QCOMPARE(voiceGain(figures, std::nullopt), 1.0f);
    }

    // A float file may hold samples that are no number: read whole or streamed, a NaN is
    // silence and an infinity full scale, every other sample as it is. The measurement counts
    // them and stays a number, so the gain still brings the sound to the target and an infinity
    // (now a full-scale sample) caps it at -1 dBTP; --measure says how many there were.
    void nonFiniteSamples_data() {
        QTest::addColumn<std::vector<Spoilt>>("spoilt");
        QTest::addColumn<bool>("allNan");
        QTest::addColumn<double>("gain");  // at -23 LUFS, within gainTolerance
        QTest::addColumn<double>("gainTolerance");
        // A -33 dBFS tone: raised by 10 dB when clean.
        QTest::newRow("one NaN") << std::vector<Spoilt>{{0.25, 1, NAN}} << false << 10.0 << 0.1;
        QTest::newRow("all NaN") << std::vector<Spoilt>{} << true << 0.0 << 0.0;
        // A lone full-scale sample reads up to 0.2 dB above 0 dBTP between the samples.
        QTest::newRow("+Inf") << std::vector<Spoilt>{{3.0, 0, HUGE_VALF}} << false << -1.1 << 0.11;
        QTest::newRow("-Inf") << std::vector<Spoilt>{{0.25, 0, -HUGE_VALF}} << false << -1.1
                              << 0.11;
        QTest::newRow("mixed") << std::vector<Spoilt>{{0.1, 0, NAN},
                                                      {2.0, 1, HUGE_VALF},
                                                      {4.0, 0, -HUGE_VALF}}
                               << false << -1.1 << 0.11;
    }
    void nonFiniteSamples() {
        QFETCH(std::vector<Spoilt>, spoilt);
        QFETCH(bool, allNan);
        QFETCH(double, gain);
        QFETCH(double, gainTolerance);
        constexpr int kChannels = 2;
        std::vector<float> frames = toneSequence({{-33.0, 5.0}}, 1000.0, kRate, kChannels);
        std::vector<float> expected = frames;
        std::size_t count = 0;
        for (const Spoilt& sample : spoilt) {
            const auto at =
                static_cast<std::size_t>(std::lround(sample.seconds * kRate)) * kChannels +
                static_cast<std::size_t>(sample.channel);
            frames[at] = sample.value;
            expected[at] = std::isnan(sample.value) ? 0.0f : std::copysign(1.0f, sample.value);
            ++count;
        }
        if (allNan) {
            std::fill(frames.begin(), frames.end(), NAN);
            std::fill(expected.begin(), expected.end(), 0.0f);
            count = frames.size();
        }
        const QString path =
            dir_.filePath(QStringLiteral("spoilt-%1.wav").arg(QTest::currentDataTag()));
        QVERIFY(writeFrames(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, kChannels, frames));
        const DeviceFormat format{kRate, kChannels};
        const auto firstDifference = [&expected](const std::vector<float>& decoded) {
            const auto [ours, theirs] =
                std::mismatch(decoded.begin(), decoded.end(), expected.begin(), expected.end());
            return ours == decoded.end() && theirs == expected.end()
                       ? QString()
                       : QStringLiteral("sample %1 of %2")
                             .arg(ours - decoded.begin())
                             .arg(decoded.size());
        };

        // Whole: the file is played at its own rate and layout, so sample for sample.
        const auto whole = decodeSound(path, format, DecodeLimits{});
        QVERIFY(whole && !whole->streamed);
        QCOMPARE(whole->nonFinite, count);
        QVERIFY2(firstDifference(whole->samples).isEmpty(),
                 qPrintable(firstDifference(whole->samples)));

        // Streamed after a head of half a second: the head and the stream together.
        auto streamed = decodeSound(path, format, DecodeLimits{1.0, 0.5});
        QVERIFY(streamed && streamed->streamed);
        std::vector<float> played = streamed->samples;
        {
            SoundStream stream(*streamed);
            stream.start();
            std::vector<float> piece(4096);
            const auto readAll = [&] {
                for (;;) {
                    const bool finished = stream.finished();
                    const std::size_t got = stream.read(piece);
                    played.insert(played.end(), piece.begin(),
                                  piece.begin() + static_cast<std::ptrdiff_t>(got));
                    if (got == 0) return finished;
                }
            };
            QTRY_VERIFY_WITH_TIMEOUT(readAll(), 20000);
        }
        QVERIFY2(firstDifference(played).isEmpty(), qPrintable(firstDifference(played)));

        // Measured from the file and from the whole sound alike.
        const auto figures = measureFile(path, format);
        QVERIFY(figures);
        QCOMPARE(figures->nonFinite, count);
        QCOMPARE(measureLoudness(*whole), figures);
        qInfo("%.2f LUFS, %.2f dBTP, %zu samples no number", figures->integrated, figures->truePeak,
              figures->nonFinite);
        QCOMPARE(std::isfinite(figures->integrated), !allNan);
        QVERIFY(!std::isnan(figures->truePeak) && figures->truePeak < HUGE_VAL);
        const double ourGain = loudnessGainDb(*figures, -23.0);
        QCOMPARE_LE(std::abs(ourGain - gain), gainTolerance);
        QCOMPARE_LE(ourGain, std::max(0.0, kMaxTruePeakDbtp - figures->truePeak));

        // --measure prints the figures as for any file and says how many samples were no number.
        const Run run = runPlayer({QStringLiteral("--measure"), path});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
        QVERIFY2(!run.out.contains(QLatin1String("nan")), qPrintable(run.out));
        QVERIFY2(run.out.startsWith(allNan ? QStringLiteral("-inf\t")
                                           : QString::number(figures->integrated, 'f', 1) +
                                                 QLatin1Char('\t')),
                 qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral(": %1 samples are no finite number").arg(count)),
                 qPrintable(run.err));
    }

    // --measure on a file it cannot measure whole: no figures, a line on standard error saying
    // what is wrong, exit status 1. A file that announces more frames than it holds (cut short on
    // disk, or cut while the program reads it) gave the figures of its start as if they were the
    // file's; a valid WAV of a rate or channel count the decoder refuses was called no sound.
    void measureRefuses_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("cutWhileReadAt");  // bytes the file is cut to once opened; 0: not
        QTest::addColumn<QString>("error");

        const auto tone = [this](const char* name, int format, int rate, int channels,
                                 double seconds) {
            ToneParameters spec;
            spec.format = format;
            spec.sampleRate = rate;
            spec.channels = channels;
            spec.seconds = seconds;
            const QString path = dir_.filePath(QString::fromLatin1(name));
            return writeTone(path, spec) ? path : QString();
        };
        const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        QTest::newRow("sample rate 500 Hz")
            << tone("rate-500.wav", wav, 500, 2, 2.0) << qint64{0}
            << QStringLiteral("sample rate 500 Hz is not supported (1000 to 768000 Hz)");
        QTest::newRow("nine channels")
            << tone("nine.wav", wav, 48000, 9, 1.0) << qint64{0}
            << QStringLiteral("9 channels are not supported (at most 8)");
        const QString whole = tone("whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 10.0);
        const QString cut = dir_.filePath(QStringLiteral("cut.flac"));
        QVERIFY(writeTruncated(whole, cut, QFileInfo(whole).size() / 2));
        QTest::newRow("FLAC cut short on disk")
            << cut << qint64{0} << QStringLiteral("cut short: ");
        // A WAV or AIFF cut before it is read: libsndfile announces only the frames left, and
        // the container's own size says what is missing.
        for (const auto& [name, kind] :
             {std::pair{"wav", wav}, std::pair{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}) {
            const QString full =
                tone(qPrintable(QStringLiteral("whole.%1").arg(name)), kind, 48000, 2, 4.0);
            const QString shortened = dir_.filePath(QStringLiteral("cut.%1").arg(name));
            const qint64 size = QFileInfo(full).size();
            QVERIFY(writeTruncated(full, shortened, size / 2));
            QTest::newRow(qPrintable(QStringLiteral("%1 cut short on disk").arg(name)))
                << shortened << qint64{0}
                << QStringLiteral("cut short: it holds %1 of the %2 bytes it announces")
                       .arg(size / 2)
                       .arg(size);
        }
        // 120 s of 16-bit stereo, cut to its first 30 seconds as soon as the program opened it:
        // long before it has read that far.
        QTest::newRow("WAV cut while it is read")
            << tone("cut-while-read.wav", wav, 48000, 2, 120.0) << qint64{44 + 30 * 48000 * 4}
            << QStringLiteral("cut short: 1440000 of the 5760000 frames it announces were read");
        const QString text = dir_.filePath(QStringLiteral("text.wav"));
        QVERIFY(writeBytes(text, "not a sound\n"));
        QTest::newRow("no sound") << text << qint64{0}
                                  << QStringLiteral("not a sound file that can be read");
        QTest::newRow("no file") << dir_.filePath(QStringLiteral("absent.wav")) << qint64{0}
                                 << QStringLiteral("no such file");
    }
    void measureRefuses() {
        QFETCH(QString, path);
        QFETCH(qint64, cutWhileReadAt);
        QFETCH(QString, error);
        QVERIFY(!path.isEmpty());
        // A settings folder of its own: a target another test left in the test's folder would be
        // named on standard error before the file's line.
        QTemporaryDir settingsFolder;
        QVERIFY(settingsFolder.isValid());
        test::PlayerProcess player(settingsFolder.path());
        player.withoutDisplay();
        QVERIFY(player.launch({QStringLiteral("--measure"), path}));
        if (cutWhileReadAt > 0) {
            // Looks at the program's open files without pause: the cut must come before it
            // read far into the file.
            const QString fds = QStringLiteral("/proc/%1/fd").arg(player.processId());
            const QString file = QFileInfo(path).canonicalFilePath();
            const auto opened = [&] {
                const QFileInfoList links =
                    QDir(fds).entryInfoList(QDir::AllEntries | QDir::System);
                return std::any_of(links.begin(), links.end(), [&](const QFileInfo& link) {
                    return link.symLinkTarget() == file;
                });
            };
            QElapsedTimer waited;
            waited.start();
            while (!opened() && player.state() == QProcess::Running && waited.elapsed() < 30000)
                QCoreApplication::processEvents();
            QVERIFY2(player.state() == QProcess::Running, "the program ended before it was seen");
            QVERIFY(QFile::resize(path, cutWhileReadAt));
        }
        QVERIFY(player.finish(60000));
        const QString out = QString::fromLocal8Bit(player.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(player.readAllStandardError());
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 1);
        QCOMPARE(out, QString());
        QVERIFY2(err.startsWith(QStringLiteral("selvioplayer: %1: %2").arg(path, error)),
                 qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }

    // --measure: one line of four figures and the file per sound, an error line for a file that
    // is no sound and exit status 1; --loudness-target stores the target the gain column uses,
    // and 'off' removes it. None of it needs a display.
    void commandLine() {
        const QString sound = dir_.filePath(QStringLiteral("cli.wav"));
        QVERIFY(writeFrames(sound, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2,
                            toneSequence({{-20.0, 5.0}}, 1000.0, kRate, 2)));
        const QString notSound = dir_.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeBytes(notSound, "not a sound\n"));
        Run run = runPlayer({QStringLiteral("--loudness-target"), QStringLiteral("-23"),
                             QStringLiteral("--measure"), sound});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("-20.0\t0.0\t-20.0\t-3.0\t%1\n").arg(sound));
        QCOMPARE(storedLoudnessTarget(), std::optional<double>(-23.0));

        run = runPlayer({QStringLiteral("--measure"), sound, notSound});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(run.err.contains(notSound));

        run = runPlayer({QStringLiteral("--loudness-target"), QStringLiteral("off"),
                         QStringLiteral("--measure"), sound});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith(QStringLiteral("-20.0\t0.0\t-20.0\t0.0\t")));
        QVERIFY(!storedLoudnessTarget());
        // Removed, not left empty.
        const settings::Reading reading;
        QVERIFY(!reading.settings().contains(QStringLiteral("Loudness/Target")));

        run = runPlayer({QStringLiteral("--loudness-target=loud")});
        QCOMPARE(run.status, 2);
        QVERIFY(!storedLoudnessTarget());

        // A hand-edited target that is no number of LUFS is no target.
        for (const char* text : {"loud", "-23 LUFS", "nan", "-500", "5"}) {
            QVERIFY(
                writeBytes(settings::filePath(), QByteArray("[Loudness]\nTarget=") + text + "\n"));
            QVERIFY2(!storedLoudnessTarget(), text);
        }
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "test_loudness.moc"
