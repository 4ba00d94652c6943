// The loudness figures kept between starts, in the user's cache folder (a temporary one here): a
// file that does not hold in every part is never believed (each damaged form below is ignored,
// its sound measured anew and the file written again whole); a later start knows the figures at
// once and measures nothing; a file changed since is measured again; a sound read ahead plays at
// the target from its first press, a long one too; and a press that comes before any measuring
// plays at once, at its own level, and says so on standard error.
#include "component/audio_engine.h"
#include "component/loudness.h"
#include "component/measure_cache.h"
#include "component/sound.h"
#include "component/sound_loader.h"
#include "support/fake_output.h"
#include "support/fixtures.h"
#include "support/loudness_fixtures.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace selvio;
using namespace selvio::test;

Q_DECLARE_METATYPE(selvio::DecodeLimits)

namespace {

constexpr double kTarget = -23.0;
constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
// A short whole-sound limit makes a few seconds stream, as a long file does.
constexpr DecodeLimits kLongIsShort{1.0, 0.5};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines given (the header among them) with the end line they would need: a hand edit made to
// look whole, so that only the fields themselves can give it away.
QByteArray sealed(const QByteArray& lines, qsizetype count) {
    return lines + "end\t" + QByteArray::number(count) + '\t' +
           QCryptographicHash::hash(lines, QCryptographicHash::Sha256).toHex() + '\n';
}

// The key of the file as it is on disk now, played at the fake device's format.
MeasureKey keyOf(const QString& path) {
    const auto stamp = stampOf(path);
    if (!stamp) return {};
    return {path, stamp->size, stamp->modifiedNs, stamp->changedNs, DeviceFormat{}};
}

// What this process writes to standard error while it lives, kept in a file.
class ErrorCapture {
public:
    ErrorCapture() {
        std::fflush(stderr);
        if (!file_.open()) return;
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~ErrorCapture() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    QString text() {
        std::fflush(stderr);
        return QString::fromLocal8Bit(readAll(file_.fileName()));
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// The first sample that is not silence.
std::vector<float>::const_iterator firstSound(const std::vector<float>& samples) {
    return std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; });
}

}  // namespace

class TestMeasureCache : public QObject {
    Q_OBJECT

private:
    QTemporaryDir cacheHome_;
    QTemporaryDir dir_;
    QString tone_;
    std::unique_ptr<FakeDevice> device_;
    AudioEngine* engine_ = nullptr;

    // An engine that keeps its figures where the program's does, in the user's cache folder.
    void start(const DecodeLimits& limits = {}) {
        device_ = std::make_unique<FakeDevice>();
        AudioEngine::configure({.loudnessTarget = kTarget,
                                .measureCacheFile = measure_file::defaultPath(),
                                .opener = device_->opener()});
        engine_ = AudioEngine::acquire();
        engine_->supply().setDecodeLimits(limits);
    }
    void stop() {
        if (engine_ != nullptr) AudioEngine::release();
        engine_ = nullptr;
        AudioEngine::configure({});
        device_.reset();
    }

    // Reads the sounds ahead, as at start-up, until each is measured and the figures are kept.
    bool readAhead(const QStringList& paths) {
        engine_->supply().preload(paths);
        return QTest::qWaitFor(
            [&] {
                return std::all_of(paths.begin(), paths.end(),
                                   [this](const QString& path) {
                                       return engine_->supply().measured(path);
                                   }) &&
                       engine_->stats().supply.idle && engine_->stats().supply.measureCacheSettled;
            },
            20000);
    }
    std::optional<Loudness> figuresOf(const QString& path) const {
        const auto sound = engine_->supply().cache().peek(path);
        return sound ? sound->loudness : std::nullopt;
    }
    std::optional<std::vector<MeasureRecord>> stored() const {
        return measure_file::parse(readAll(measure_file::defaultPath()));
    }

    // Presses the sound as the window does: read off the GUI thread, then loaded and played at
    // once. The slot it plays on, or -1.
    int press(const QString& path) {
        const int slot = engine_->claimSlot([] {});
        auto started = std::make_shared<bool>(false);
        engine_->supply().prepare(path, this, [this, slot, path, started](bool ready) {
            if (!ready || !engine_->open(slot, path)) return;
            engine_->play(slot);
            *started = engine_->playing(slot);
        });
        return QTest::qWaitFor([&] { return *started; }, 20000) ? slot : -1;
    }
    // Whether the slot's sound is heard at this gain: its first frames, rendered by the device,
    // against the sound as decoded.
    bool heardAtGain(const QString& path, const DecodeLimits& limits, float gain) {
        const auto decoded = decodeSound(path, DeviceFormat{}, limits);
        const std::vector<float> heard = device_->render(4096);
        if (!decoded) return false;
        const auto made = firstSound(decoded->samples);
        const auto rendered = firstSound(heard);
        const auto count = std::min<std::ptrdiff_t>(4000, heard.end() - rendered);
        if (made == decoded->samples.end() || count < 1000) return false;
        for (std::ptrdiff_t n = 0; n < count; ++n) {
            if (std::abs(rendered[n] - made[n] * gain) > 1e-6f) {
                qWarning("sample %td: heard %g, the sound %g at gain %g", n,
                         static_cast<double>(rendered[n]), static_cast<double>(made[n]),
                         static_cast<double>(gain));
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(cacheHome_.isValid() && dir_.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome_.path()));
        QCOMPARE(measure_file::defaultPath(),
                 cacheHome_.path() + QStringLiteral("/selvioplayer/loudness-figures"));
        tone_ = dir_.filePath(QStringLiteral("tone.wav"));
        QVERIFY(writeProgramme(tone_, kWav, 44100, 2, 2.0, -6.0));
    }

    void init() {
        QFile::remove(measure_file::defaultPath());
        QVERIFY(QDir().mkpath(QFileInfo(measure_file::defaultPath()).path()));
    }

    void cleanup() { stop(); }

    // What is written reads back as it was: paths of any characters, silence's -inf.
    void roundTrip_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("integrated");
        QTest::addColumn<double>("truePeak");
        QTest::newRow("plain") << QStringLiteral("/sounds/jingle.wav") << -14.2 << -0.9;
        QTest::newRow("spaces and a percent sign")
            << QStringLiteral("/my sounds/100% news.wav") << -23.0 << -3.0;
        QTest::newRow("Greek") << QStringLiteral("/ήχοι/Σήμα σταθμού.flac") << -16.5 << -1.2;
        QTest::newRow("tab and newline in the name")
            << QStringLiteral("/odd/a\tb\nc.wav") << -30.25 << -12.0;
        QTest::newRow("silence") << QStringLiteral("/silence.wav") << -HUGE_VAL << -HUGE_VAL;
        QTest::newRow("a float file far above full scale")
            << QStringLiteral("/loud.wav") << 150.0 << 160.5;
    }
    void roundTrip() {
        QFETCH(QString, path);
        QFETCH(double, integrated);
        QFETCH(double, truePeak);
        const std::vector<MeasureRecord> records{
            {{path, 123456, -5, 1'700'000'000'123'456'789, {44100, 1}},
             {integrated, 7.5, truePeak, 3}},
            {{QStringLiteral("/other.wav"), 0, 1, 2, {48000, 2}}, {-20.0, 0.0, -1.0, 0}}};
        const QByteArray text = measure_file::toText(records);
        QVERIFY(text.startsWith(QByteArray(measure_file::kHeader) + '\n'));
        QCOMPARE(measure_file::parse(text), std::optional(records));
    }

    // The figures of real sounds at the edge of what can be measured are kept: a tone of
    // 10 kHz at full scale in both channels measures louder than its true peak, by what its
    // K-weighting and its two channels add.
    void extremeSoundsAreKept_data() {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("square");
        QTest::newRow("10 kHz, stereo") << 10000.0 << 2 << false;
        QTest::newRow("15 kHz, stereo") << 15000.0 << 2 << false;
        QTest::newRow("10 kHz square, stereo") << 10000.0 << 2 << true;
        QTest::newRow("10 kHz, mono") << 10000.0 << 1 << false;
        QTest::newRow("1 kHz square, stereo") << 1000.0 << 2 << true;
    }
    void extremeSoundsAreKept() {
        QFETCH(double, frequency);
        QFETCH(int, channels);
        QFETCH(bool, square);
        constexpr int kRate = 48000;
        std::vector<float> samples;
        for (int n = 0; n < kRate * 3; ++n) {
            const double wave = std::sin(2.0 * M_PI * frequency * n / kRate);
            const auto sample = static_cast<float>(square ? (wave >= 0.0 ? 1.0 : -1.0) : wave);
            for (int c = 0; c < channels; ++c) samples.push_back(sample);
        }
        const auto figures = measureSamples(samples, channels, kRate);
        QVERIFY(figures);
        const MeasureRecord record{{QStringLiteral("/tone.wav"), 1, 2, 3, {kRate, channels}},
                                   *figures};
        QVERIFY2(measure_file::writable(record), qPrintable(QStringLiteral("%1 LUFS, %2 dBTP")
                                                                .arg(figures->integrated)
                                                                .arg(figures->truePeak)));
        QCOMPARE(measure_file::parse(measure_file::toText({record})),
                 std::optional(std::vector{record}));
    }

    // Beyond the bound, the oldest records are left out; the newest are kept in their order.
    void oldestLeftOutBeyondTheBound() {
        std::vector<MeasureRecord> records;
        for (std::size_t n = 0; n < measure_file::kMaxRecords + 5; ++n)
            records.push_back({{QStringLiteral("/s/%1.wav").arg(n), 1, 2, 3, {}}, {-20, 1, -2, 0}});
        const auto read = measure_file::parse(measure_file::toText(records));
        QVERIFY(read);
        QCOMPARE(read->size(), measure_file::kMaxRecords);
        QCOMPARE(read->front(), records[5]);
        QCOMPARE(read->back(), records.back());
    }

    // A whole file is believed: its figures are taken as they are, and nothing is measured.
    void aWholeFileIsBelieved() {
        const Loudness kept{-14.25, 5.5, -0.75, 0};
        QVERIFY(
            writeBytes(measure_file::defaultPath(), measure_file::toText({{keyOf(tone_), kept}})));
        start();
        const int before = soundsMeasured();
        QVERIFY(readAhead({tone_}));
        QCOMPARE(soundsMeasured(), before);
        QCOMPARE(figuresOf(tone_), std::optional(kept));
    }

    // Each of these is a file of the tone's figures, damaged, cut short, foreign or edited by
    // hand: none of it is believed, the tone is measured anew, and the file is written again
    // whole with the tone's true figures.
    void damagedFilesAreRebuilt_data() {
        QTest::addColumn<QByteArray>("text");
        const MeasureRecord record{keyOf(tone_), {-14.25, 5.5, -0.75, 0}};
        const QByteArray whole = measure_file::toText({record});
        const QByteArray header = QByteArray(measure_file::kHeader) + '\n';
        const QByteArray line = whole.sliced(header.size(), whole.indexOf("end\t") - header.size());
        const QList<QByteArray> fields = line.chopped(1).split('\t');
        QCOMPARE(fields.size(), 10);
        // The record with one field written otherwise, sealed as if whole.
        const auto edited = [&](qsizetype field, const QByteArray& value) {
            QList<QByteArray> changed = fields;
            changed[field] = value;
            return sealed(header + changed.join('\t') + '\n', 1);
        };

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("the header alone") << header;
        QTest::newRow("cut inside the record") << whole.first(header.size() + 20);
        QTest::newRow("cut before the end line") << header + line;
        QTest::newRow("cut inside the end line") << whole.chopped(10);
        QTest::newRow("no newline at the end") << whole.chopped(1);
        QTest::newRow("a settings file") << QByteArray("[Loudness]\nTarget=-23\n");
        QByteArray binary(2048, '\0');
        for (qsizetype n = 0; n < binary.size(); ++n) binary[n] = static_cast<char>(n * 37);
        QTest::newRow("binary") << binary;
        QTest::newRow("a later version")
            << sealed(QByteArray(measure_file::kHeader).chopped(1) + "2\n" + line, 1);
        QTest::newRow("a figure edited, the checksum not")
            << QByteArray(whole).replace("-14.25", "-4.25");
        QTest::newRow("loudness NaN") << edited(5, "nan");
        QTest::newRow("true peak +inf") << edited(7, "inf");
        QTest::newRow("loudness beyond any sound") << edited(5, "1000000");
        QTest::newRow("a negative range") << edited(6, "-5.5");
        QTest::newRow("a figure written otherwise") << edited(5, "-14.250");
        QTest::newRow("a relative path") << edited(9, fields[9].sliced(1));
        QTest::newRow("a NUL in the path") << edited(9, fields[9] + "%00");
        QTest::newRow("a negative size") << edited(0, "-1");
        QTest::newRow("rate 0") << edited(3, "0");
        QTest::newRow("nine fields") << sealed(header + line.sliced(line.indexOf('\t') + 1), 1);
        QTest::newRow("a count one too many") << sealed(header + line, 2);
        QTest::newRow("the same file twice") << sealed(header + line + line, 2);
        QByteArray longLine = line;
        longLine.replace(fields[9], '/' + QByteArray(measure_file::kMaxLineBytes, 'a'));
        QTest::newRow("a line too long") << sealed(header + line + longLine, 2);
        QByteArray many = header;
        for (std::size_t n = 0; n < measure_file::kMaxRecords; ++n)
            many += QByteArray(line).replace(fields[9], "/many/" + QByteArray::number(n));
        QTest::newRow("too many records")
            << sealed(many + line, qsizetype(measure_file::kMaxRecords) + 1);
        QTest::newRow("larger than the bound")
            << whole + QByteArray(measure_file::kMaxFileBytes, '\n');
        QTest::newRow("text after the end line") << whole + "end\t0\t0\n";
        QTest::newRow("Windows line ends") << QByteArray(whole).replace("\n", "\r\n");
        // Figures that cannot be of one sound, sealed as if whole: the sound would be raised far
        // over its peaks.
        QTest::newRow("a true peak far below the loudness") << edited(7, "-100");
        QTest::newRow("a true peak 9 dB below the loudness") << edited(7, "-23.25");
        QTest::newRow("a loudness with a silent true peak") << edited(7, "-inf");
        QTest::newRow("a loudness below the gate") << edited(5, "-80");
    }
    void damagedFilesAreRebuilt() {
        QFETCH(QByteArray, text);
        QVERIFY(!measure_file::parse(text));
        QVERIFY(writeBytes(measure_file::defaultPath(), text));
        ErrorCapture errors;
        start();
        const int before = soundsMeasured();
        QVERIFY(readAhead({tone_}));
        QCOMPARE(soundsMeasured(), before + 1);
        QCOMPARE(errors.text(), QStringLiteral("selvioplayer: %1 is damaged; the figures it held "
                                               "are measured anew\n")
                                    .arg(measure_file::defaultPath()));
        const auto records = stored();
        QVERIFY(records && records->size() == 1);
        QCOMPARE(records->front().key, keyOf(tone_));
        QCOMPARE(std::optional(records->front().figures), figuresOf(tone_));
        QVERIFY(figuresOf(tone_)->integrated != -14.25);
    }

    // Something other than a regular file in the place of the cache (a link another user or a
    // sync put there, a FIFO, a device): it is neither read nor written, and so is left as it
    // is, whatever it names too; the sounds are measured anyway and the reason named.
    void aCacheThatIsNoRegularFileIsLeftAsItIs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString link = QStringLiteral("a link, which is not followed");
        QTest::newRow("a link to another file") << QStringLiteral("link") << link;
        QTest::newRow("a link to a file not there") << QStringLiteral("dangling") << link;
        // (A FIFO of the test's own stands for a device: as root, the link to /dev/null that a
        // build following links would replace would be the machine's.)
        QTest::newRow("a link to a FIFO") << QStringLiteral("fifo-link") << link;
        QTest::newRow("a FIFO") << QStringLiteral("fifo")
                                << QStringLiteral("not a regular file (a FIFO)");
    }
    void aCacheThatIsNoRegularFileIsLeftAsItIs() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString cache = measure_file::defaultPath();
        const QString target = dir_.filePath(QStringLiteral("named-by-the-link-%1").arg(kind));
        const QByteArray text("the user's own file\n");
        QFile::remove(target);
        if (kind == QLatin1String("link")) QVERIFY(writeBytes(target, text));
        if (kind == QLatin1String("fifo-link"))
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(cache).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(target, cache));
        ErrorCapture errors;
        start();
        const int before = soundsMeasured();
        QVERIFY(readAhead({tone_}));
        QCOMPARE(soundsMeasured(), before + 1);
        const QString said = errors.text();
        QVERIFY2(said.startsWith(QStringLiteral("selvioplayer: %1 cannot be read (%2); its figures "
                                                "are measured anew\n")
                                     .arg(cache, reason)),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("selvioplayer: loudness figures not kept in %1: %2\n")
                                   .arg(cache, reason)),
                 qPrintable(said));
        const QFileInfo place(cache);
        QCOMPARE(place.isSymLink(), kind != QLatin1String("fifo"));
        if (kind == QLatin1String("fifo")) QVERIFY(!place.isFile() && place.exists());
        if (kind == QLatin1String("link")) QCOMPARE(readAll(target), text);
        if (kind == QLatin1String("dangling")) QVERIFY(!QFileInfo::exists(target));
        if (kind == QLatin1String("fifo-link")) {
            struct stat status {};
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &status), 0);
            QVERIFY(S_ISFIFO(status.st_mode));
        }
        stop();
        QVERIFY(QFile::remove(cache));
    }

    // Two copies of the program sharing one cache (each with a settings file of its own) measure
    // sounds at the same time: whatever either kept is in the file at the end.
    void twoWritersLoseNothing() {
        const QString cache = measure_file::defaultPath();
        constexpr int kEach = 60;
        auto first = std::make_unique<MeasureCache>(cache);
        auto second = std::make_unique<MeasureCache>(cache);
        for (int n = 0; n < kEach; ++n) {
            const Loudness figures{-20.0 - n * 0.1, 1.0, -3.0, 0};
            first->add({{QStringLiteral("/first/%1.wav").arg(n), 1, 2, 3, {}}, figures});
            second->add({{QStringLiteral("/second/%1.wav").arg(n), 1, 2, 3, {}}, figures});
            if (n % 10 == 0) QTest::qWait(1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(first->settled() && second->settled(), 20000);
        const auto records = stored();
        QVERIFY(records);
        QCOMPARE(records->size(), std::size_t{2 * kEach});
        // The lock file stays beside the cache, empty.
        QCOMPARE(QFileInfo(cache + QStringLiteral(".lock")).size(), qint64{0});
    }

    // A record forged so that it holds in every part and its figures can be of one sound, but not
    // of this one: its true peak is 34 dB below the sound's own. The sound is heard louder than
    // that while it plays: the record is dropped, from the file too, the sound measured again,
    // and the next press plays it at the target by its true figures.
    void aForgedRecordIsDroppedWhenHeard() {
        const Loudness forged{-35.0, 1.0, -40.0, 0};
        QVERIFY(writeBytes(measure_file::defaultPath(),
                           measure_file::toText({{keyOf(tone_), forged}})));
        start();
        device_->setLatency(std::chrono::milliseconds(50));
        const int before = soundsMeasured();
        QVERIFY(readAhead({tone_}));
        QCOMPARE(figuresOf(tone_), std::optional(forged));
        QCOMPARE(soundsMeasured(), before);
        ErrorCapture errors;
        const int slot = press(tone_);
        QVERIFY(slot >= 0);
        QCOMPARE(engine_->loadedLoudness(slot), std::optional(forged));
        // Half a second of it, rendered at once; heard as the time goes by.
        device_->render(24000);
        QTRY_VERIFY_WITH_TIMEOUT(errors.text().contains(QLatin1String("heard peaking at")), 5000);
        QVERIFY2(errors.text().contains(QStringLiteral("over the true peak of -40.0 dBTP")),
                 qPrintable(errors.text()));
        QTRY_VERIFY_WITH_TIMEOUT(
            engine_->supply().measured(tone_) && engine_->stats().supply.measureCacheSettled,
            20000);
        QCOMPARE(soundsMeasured(), before + 1);
        const auto measured = figuresOf(tone_);
        QVERIFY(measured && measured->truePeak > -20.0);
        const auto records = stored();
        QVERIFY(records && records->size() == 1);
        QCOMPARE(std::optional(records->front().figures), measured);
        engine_->clear(slot);
        QVERIFY(engine_->open(slot, tone_));
        QCOMPARE(engine_->loadedLoudness(slot), measured);
        // Said once, and its own figures never doubted again.
        engine_->play(slot);
        device_->render(24000);
        QTest::qWait(600);
        QCOMPARE(errors.text().count(QLatin1String("heard peaking at")), 1);
        QCOMPARE(soundsMeasured(), before + 1);
    }

    // The next start takes the figures from the file at once, for a long sound too: no sound is
    // measured, and each has its figures from the moment it is read.
    void aLaterStartKnowsTheFiguresAtOnce() {
        const QString whole = dir_.filePath(QStringLiteral("again-whole.wav"));
        const QString streamed = dir_.filePath(QStringLiteral("again-long.wav"));
        QVERIFY(writeProgramme(whole, kWav, 44100, 2, 0.8, -6.0));
        QVERIFY(writeProgramme(streamed, kWav, 44100, 2, 3.0, -4.0));
        start(kLongIsShort);
        const int before = soundsMeasured();
        QVERIFY(readAhead({whole, streamed}));
        QCOMPARE(soundsMeasured(), before + 2);
        QVERIFY(engine_->supply().cache().peek(streamed)->streamed);
        const auto wholeFigures = figuresOf(whole);
        const auto streamedFigures = figuresOf(streamed);
        stop();

        start(kLongIsShort);
        engine_->supply().preload({whole, streamed});
        QTRY_VERIFY(engine_->supply().cache().fresh(whole) &&
                    engine_->supply().cache().fresh(streamed));
        QCOMPARE(figuresOf(whole), wholeFigures);
        QCOMPARE(figuresOf(streamed), streamedFigures);
        QTRY_VERIFY(engine_->stats().supply.idle && engine_->stats().supply.measureCacheSettled);
        QCOMPARE(soundsMeasured(), before + 2);
    }

    // A file changed since its figures were kept is measured again, and its old figures give way.
    void aChangedFileIsMeasuredAgain_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("longer") << 0;
        QTest::newRow("a new modification time, the same bytes") << 1;
        QTest::newRow("rewritten with its old size and modification time") << 2;
    }
    void aChangedFileIsMeasuredAgain() {
        QFETCH(int, change);
        const QString path = dir_.filePath(QStringLiteral("changing-%1.wav").arg(change));
        QVERIFY(writeProgramme(path, kWav, 44100, 2, 1.0, -6.0));
        start();
        QVERIFY(readAhead({path}));
        const MeasureKey old = keyOf(path);
        const auto oldFigures = figuresOf(path);
        const int measured = soundsMeasured();
        stop();

        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        if (change == 0) QVERIFY(writeProgramme(path, kWav, 44100, 2, 1.5, -6.0));
        if (change == 2) QVERIFY(writeProgramme(path, kWav, 44100, 2, 1.0, -20.0));
        struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        if (change == 1) ++times[1].tv_sec;
        if (change != 0)
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        const MeasureKey now = keyOf(path);
        QVERIFY(now != old);
        QCOMPARE(now.size == old.size, change != 0);
        QCOMPARE(now.modifiedNs == old.modifiedNs, change == 2);

        start();
        QVERIFY(readAhead({path}));
        QCOMPARE(soundsMeasured(), measured + 1);
        const auto records = stored();
        QVERIFY(records && records->size() == 1);
        QCOMPARE(records->front().key, now);
        QCOMPARE(std::optional(records->front().figures), figuresOf(path));
        if (change == 2) QVERIFY(figuresOf(path)->integrated < oldFigures->integrated - 10.0);
    }

    // Read ahead, a sound plays at the target from its first press, a long one too, and nothing
    // is said of it.
    void readAheadPlaysAtTheTargetFromTheFirstPress_data() {
        QTest::addColumn<DecodeLimits>("limits");
        QTest::newRow("whole") << DecodeLimits{};
        QTest::newRow("long, streamed") << kLongIsShort;
    }
    void readAheadPlaysAtTheTargetFromTheFirstPress() {
        QFETCH(DecodeLimits, limits);
        const QString path =
            dir_.filePath(QStringLiteral("first-press-%1.wav").arg(limits.maxWholeSeconds));
        QVERIFY(writeProgramme(path, kWav, 44100, 2, 3.0, -4.0));
        start(limits);
        QVERIFY(readAhead({path}));
        const auto figures = figuresOf(path);
        QVERIFY(figures);
        QCOMPARE(engine_->supply().cache().peek(path)->streamed, limits.maxWholeSeconds < 3.0);
        ErrorCapture errors;
        const int slot = press(path);
        QVERIFY(slot >= 0);
        QCOMPARE(engine_->loadedLoudness(slot), figures);
        const float gain = voiceGain(figures, kTarget);
        QVERIFY(gain < 0.5f);
        QVERIFY(heardAtGain(path, limits, gain));
        QVERIFY2(!errors.text().contains(QLatin1String("not measured")), qPrintable(errors.text()));
    }

    // Pressed before it was ever measured, a sound plays at once, at its own level for that play,
    // and one line on standard error names it; it is measured meanwhile, and the next press plays
    // it at the target.
    void aPressBeforeAnyMeasuringPlaysAtOnce_data() {
        readAheadPlaysAtTheTargetFromTheFirstPress_data();
    }
    void aPressBeforeAnyMeasuringPlaysAtOnce() {
        QFETCH(DecodeLimits, limits);
        const QString path =
            dir_.filePath(QStringLiteral("early-%1.wav").arg(limits.maxWholeSeconds));
        QVERIFY(writeProgramme(path, kWav, 44100, 2, 3.0, -4.0));
        start(limits);
        ErrorCapture errors;
        const int slot = press(path);
        QVERIFY(slot >= 0);
        QVERIFY(!engine_->loadedLoudness(slot));
        QVERIFY(heardAtGain(path, limits, 1.0f));
        QCOMPARE(errors.text(), QStringLiteral("selvioplayer: %1: not measured yet, so played at "
                                               "its own level\n")
                                    .arg(path));

        QTRY_VERIFY_WITH_TIMEOUT(
            engine_->supply().measured(path) && engine_->stats().supply.measureCacheSettled, 20000);
        QVERIFY(!engine_->loadedLoudness(slot));
        engine_->clear(slot);
        QVERIFY(engine_->open(slot, path));
        QCOMPARE(engine_->loadedLoudness(slot), figuresOf(path));
        const auto records = stored();
        QVERIFY(records && records->size() == 1);
        QCOMPARE(records->front().key, keyOf(path));
    }
};

QTEST_MAIN(TestMeasureCache)
#include "test_measure_cache.moc"
