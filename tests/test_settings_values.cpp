// The settings file's values as each group reads them: a value that is taken is used as it is, in
// silence; one that is not is named in one line on standard error, with what is used in its place.
// Every row is a real settings file in a temporary folder, read by the group's own reading (the
// user buttons' by a window's load), with standard error captured around it.

#include "app/command_line.h"
#include "app/loudness_choice.h"
#include "app/main_window.h"
#include "app/output_choice.h"
#include "app/playback_settings.h"
#include "remote/remote_settings.h"
#include "settings/settings_file.h"
#include "settings/values.h"
#include "support/player_process.h"
#include "support/studio.h"
#include "userbuttons/user_button_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>
#include <cstdio>
#include <memory>
#include <optional>

using namespace selvio;

namespace {

// Where the settings' lines start; other lines on standard error (the sound system's, say) are
// not the settings'.
const QString kLinePrefix = QStringLiteral("selvioplayer: [");

// The settings' lines of a text written to standard error.
QStringList settingsLines(const QString& text) {
    QStringList lines;
    // Splits on a newline only, so a line ending in a carriage return keeps it, and a settings
    // line that follows other text on the same line is not counted.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only lines that begin with the prefix are kept, so output from other parts of the
        // program written during a read cannot fail a comparison.
        if (line.startsWith(kLinePrefix)) lines << line;
    }
    return lines;
}

// Standard error into a file of its own while it lives, as a terminal would have seen it.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        // If the temporary file cannot be opened, saved_ stays -1, so capturing() is false,
        // restore() does nothing and the test stops on its QVERIFY.
        if (!file_.open()) return;
        // Flushing first sends text already buffered by the C stream to the real standard error
        // instead of into the capture file.
        std::fflush(stderr);
        // A second descriptor for the current standard error is kept so that restore() can put it
        // back afterwards.
        saved_ = ::dup(STDERR_FILENO);
        // dup2 makes descriptor 2 write into the temporary file; if that fails, the saved copy is
        // closed and saved_ goes back to -1, so the object reports that it is not capturing and
        // has nothing to undo.
        if (saved_ >= 0 && ::dup2(file_.handle(), STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
    }
    // Restores standard error even when lines() was never called, as when a QVERIFY returns from
    // the test function early.
    ~StandardErrorCapture() { restore(); }
    // Copies are refused, since two objects would each restore and close the one saved descriptor.
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // True only between a successful redirection and restore(); after lines() it is false.
    bool capturing() const { return saved_ >= 0; }

    // Ends the capture: the settings' lines written meanwhile.
    QStringList lines() {
        // Restoring first flushes the last text into the file and stops later output from going
        // there; a second call to lines() restores nothing and reads the same file again.
        restore();
        // A fresh QFile opened by name reads from the start. The descriptor behind file_ shares
        // its offset with the redirected standard error, and the writes have moved that offset to
        // the end.
        QFile written(file_.fileName());
        // The one-item list can never equal an expected line, so an unreadable capture fails the
        // comparison and shows why.
        if (!written.open(QIODevice::ReadOnly)) return {QStringLiteral("(capture unreadable)")};
        return settingsLines(QString::fromUtf8(written.readAll()));
    }

private:
    void restore() {
        if (saved_ < 0) return;
        // The flush before switching back makes text still buffered for standard error land in the
        // capture and not on the terminal.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        // Resetting to -1 makes restore() idempotent, so the destructor after lines() does
        // nothing.
        saved_ = -1;
    }

    // QTemporaryFile removes its file by default when the capture is destroyed.
    QTemporaryFile file_;
    // -1 means that no redirection is in place.
    int saved_ = -1;
};

QString listText(const QStringList& items) { return items.join(QLatin1Char('|')); }

}  // namespace

// Each data row writes one settings file, captures standard error around one read of one key, and
// then compares the value used and the settings lines written.
class TestSettingsValues : public QObject {
    Q_OBJECT

private:
    // Replaced by init() and dropped by cleanup(); usedFor needs its program path and
    // namedOnceAtStart needs its config path.
    std::unique_ptr<test::FreshFolders> folders_;

    // Writes the bytes exactly as given to whatever settings::filePath() names at the time,
    // creating the folder first; it is false if the folder, the open or a short write fails.
    bool writeSettings(const QByteArray& bytes) {
        const QString path = settings::filePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
        QFile file(path);
        // Truncate removes any longer content left by an earlier write.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }

    // What the program uses for key ("Group/Name"), read as the group reads it at start.
    QString usedFor(const QString& key) {
        // The group is the text before the first slash and the name is the rest, so
        // "Remote/OscPort" gives "Remote" and "OscPort".
        const QString group = key.section(QLatin1Char('/'), 0, 0);
        const QString name = key.section(QLatin1Char('/'), 1);
        // The whole remote group is read once and the field for the name is picked out. Names are
        // matched through the program's own constants, so a key whose name differs from theirs
        // falls through to "(no such key)".
        if (group == QLatin1String(remote::kRemoteGroup)) {
            const remote::RemoteSettings read = remote::readRemoteSettings();
            if (name == remote::kOscPort.name()) return QString::number(read.oscPort);
            if (name == remote::kOscListen.name()) return read.oscListen;
            if (name == remote::kOscAllow.name()) return listText(read.oscAllow);
            if (name == remote::kMidiFirstNote.name()) return QString::number(read.midi.firstNote);
            if (name == remote::kMidiStopNote.name()) return QString::number(read.midi.stopNote);
            if (name == remote::kMidiFadeNote.name()) return QString::number(read.midi.fadeNote);
            if (name == remote::kFadeSeconds.name()) return QString::number(read.midi.fadeSeconds);
            if (name == remote::kMidiChannel.name()) return QString::number(read.midi.channel);
            if (name == remote::kMidiConnect.name()) return listText(read.midiConnect);
        }
        // These four keys are matched in full through full() and not by group.
        if (key == kOutputDevice.full()) return storedOutputDevice();
        if (key == kOutputApi.full()) return storedOutputChoice();
        if (key == kLimiter.full()) {
            // The reading is made here and its settings are handed to storedLimiter; true prints
            // as "on" and false as "off", the words the rows expect.
            const settings::Reading reading;
            return storedLimiter(reading.settings()) ? QStringLiteral("on") : QStringLiteral("off");
        }
        if (key == kLoudnessTarget.full()) {
            const std::optional<double> target = storedLoudnessTarget();
            // With no target the text is "none". QString::number prints -23.5 as "-23.5" and -18.0
            // as "-18", as the rows expect.
            return target ? QString::number(*target) : QStringLiteral("none");
        }
        if (group == QLatin1String(presets::kGroup)) {
            // The window is built from scratch for each key, so every read of this group also goes
            // through the window's own load.
            const frmStudio window(folders_->program.path());  // its load reads the group
            // The index is the name's last character, so "ButtonColor2" gives 2; a non-digit gives
            // 0, and the comparisons below still need the whole name to match the key for that
            // index.
            const int n = name.right(1).toInt();
            // The colour is printed as a plain decimal number, for example 16777215.
            if (name == presets::colorKey(n)) return QString::number(window.shUser(n)->fillColor());
            if (name == presets::textKey(n)) return window.lblYourAudio(n)->caption();
            if (name == presets::filenameKey(n)) return window.userSoundPath(n);
        }
        // No row expects this text, so an unknown key fails the comparison.
        return QStringLiteral("(no such key)");
    }

private slots:
    void init() {
        // Never the user's own settings, nor another test function's.
        folders_ = std::make_unique<test::FreshFolders>();
        QVERIFY(folders_->valid());
    }
    // Dropping the folders after each run keeps one run's files from the next.
    void cleanup() { folders_.reset(); }

    void notTakenIsNamed_data() {
        // file is written verbatim, used is the text usedFor must return, and line is the one
        // settings line expected on standard error.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("line");  // empty: none

        // %1 takes the rejected text, quoted as it was read; 9420 is the port used in its place.
        const QString port =
            QStringLiteral("selvioplayer: [Remote] OscPort %1 is not a port (0–65535); using 9420");
        QTest::newRow("port") << QByteArray("[Remote]\nOscPort=9555\n")
                              << QStringLiteral("Remote/OscPort") << QStringLiteral("9555")
                              << QString();
        // 0 is inside 0–65535, so it is taken silently even though the row name says it means no
        // OSC.
        QTest::newRow("port 0, no OSC")
            << QByteArray("[Remote]\nOscPort=0\n") << QStringLiteral("Remote/OscPort")
            << QStringLiteral("0") << QString();
        QTest::newRow("port -1") << QByteArray("[Remote]\nOscPort=-1\n")
                                 << QStringLiteral("Remote/OscPort") << QStringLiteral("9420")
                                 << port.arg(QStringLiteral("\"-1\""));
        QTest::newRow("port 70000")
            << QByteArray("[Remote]\nOscPort=70000\n") << QStringLiteral("Remote/OscPort")
            << QStringLiteral("9420") << port.arg(QStringLiteral("\"70000\""));
        QTest::newRow("port abc") << QByteArray("[Remote]\nOscPort=abc\n")
                                  << QStringLiteral("Remote/OscPort") << QStringLiteral("9420")
                                  << port.arg(QStringLiteral("\"abc\""));
        QTest::newRow("port empty")
            << QByteArray("[Remote]\nOscPort=\n") << QStringLiteral("Remote/OscPort")
            << QStringLiteral("9420") << port.arg(QStringLiteral("\"\""));
        // 100 nines are cut in the message to the first 60, with an ellipsis inside the closing
        // quote.
        QTest::newRow("port, a long text cut short")
            << QByteArray("[Remote]\nOscPort=") + QByteArray(100, '9') + "\n"
            << QStringLiteral("Remote/OscPort") << QStringLiteral("9420")
            << port.arg(QLatin1Char('"') + QString(60, QLatin1Char('9')) + QStringLiteral("…\""));
        QTest::newRow("port, a quote and a backslash")
            << QByteArray("[Remote]\nOscPort=\"94\\\\20\\\"\"\n")
            << QStringLiteral("Remote/OscPort") << QStringLiteral("9420")
            << port.arg(QStringLiteral("\"94\\\\20\\\"\""));
        // The channel range is 0–16, so 16 is taken and 17 is replaced by 0.
        QTest::newRow("channel 16")
            << QByteArray("[Remote]\nMidiChannel=16\n") << QStringLiteral("Remote/MidiChannel")
            << QStringLiteral("16") << QString();
        QTest::newRow("channel 17")
            << QByteArray("[Remote]\nMidiChannel=17\n") << QStringLiteral("Remote/MidiChannel")
            << QStringLiteral("0")
            << QStringLiteral(
                   "selvioplayer: [Remote] MidiChannel \"17\" is not a MIDI channel "
                   "(0–16); using 0 (every channel)");
        QTest::newRow("stop note 200")
            << QByteArray("[Remote]\nMidiStopNote=200\n") << QStringLiteral("Remote/MidiStopNote")
            << QStringLiteral("60")
            << QStringLiteral(
                   "selvioplayer: [Remote] MidiStopNote \"200\" is not a MIDI note "
                   "(0–127); using 60");
        // The quotes keep the blanks in the value; the reading trims them and takes 24 silently.
        QTest::newRow("first note 24, blanks around")
            << QByteArray("[Remote]\nMidiFirstNote=\" 24 \"\n")
            << QStringLiteral("Remote/MidiFirstNote") << QStringLiteral("24") << QString();
        // Here the value is kept (64 is used) and a line is still written; unlike the range lines,
        // it names the number without quotes.
        QTest::newRow("fade note on stop all")
            << QByteArray("[Remote]\nMidiFadeNote=64\n") << QStringLiteral("Remote/MidiFadeNote")
            << QStringLiteral("64")
            << QStringLiteral(
                   "selvioplayer: [Remote] MidiFadeNote 64 also stops (MidiStopNote 60); it "
                   "stops, and no note fades");
        QTest::newRow("fade seconds 31")
            << QByteArray("[Remote]\nFadeSeconds=31\n") << QStringLiteral("Remote/FadeSeconds")
            << QStringLiteral("2")
            << QStringLiteral(
                   "selvioplayer: [Remote] FadeSeconds \"31\" is not a fade in seconds (0.1–30); "
                   "using 2");
        QTest::newRow("listen address")
            << QByteArray("[Remote]\nOscListen=192.168.10.5\n")
            << QStringLiteral("Remote/OscListen") << QStringLiteral("192.168.10.5") << QString();
        // An empty address is refused, while a value that is not text at all gets the different
        // "is not a text" wording below.
        QTest::newRow("listen empty")
            << QByteArray("[Remote]\nOscListen=\n") << QStringLiteral("Remote/OscListen")
            << QStringLiteral("127.0.0.1")
            << QStringLiteral(
                   "selvioplayer: [Remote] OscListen \"\" is not an address; using 127.0.0.1");
        QTest::newRow("listen no text")
            << QByteArray("[Remote]\nOscListen=@Point(1 2)\n") << QStringLiteral("Remote/OscListen")
            << QStringLiteral("127.0.0.1")
            << QStringLiteral(
                   "selvioplayer: [Remote] OscListen is not a text; using \"127.0.0.1\"");
        // The expected text has no blank after the comma, so each item arrives without the blank
        // written in the file.
        QTest::newRow("allow list") << QByteArray("[Remote]\nOscAllow=192.168.10.0/24, 10.0.0.7\n")
                                    << QStringLiteral("Remote/OscAllow")
                                    << QStringLiteral("192.168.10.0/24|10.0.0.7") << QString();
        // No items means an empty list, which listText turns into the empty text the row expects.
        QTest::newRow("connect no text")
            << QByteArray("[Remote]\nMidiConnect=@Rect(1 2 3 4)\n")
            << QStringLiteral("Remote/MidiConnect") << QString()
            << QStringLiteral("selvioplayer: [Remote] MidiConnect is not a text; using no items");

        QTest::newRow("output device")
            << QByteArray("[Output]\nDevice=κάρτα ήχου\n") << QStringLiteral("Output/Device")
            << QStringLiteral("κάρτα ήχου") << QString();
        // A value that is not text falls back to an empty device name, which the line calls the
        // default output.
        QTest::newRow("output device no text")
            << QByteArray("[Output]\nDevice=@Size(1 2)\n") << QStringLiteral("Output/Device")
            << QString()
            << QStringLiteral(
                   "selvioplayer: [Output] Device is not a text; using \"\" (the default output)");
        // " SDL " is trimmed and lowercased to "sdl".
        QTest::newRow("output SDL")
            << QByteArray("[Output]\nApi= SDL \n") << QStringLiteral("Output/Api")
            << QStringLiteral("sdl") << QString();
        // An empty Api is silent and gives an empty text, unlike the empty port and target rows.
        QTest::newRow("output empty") << QByteArray("[Output]\nApi=\n")
                                      << QStringLiteral("Output/Api") << QString() << QString();
        // A name outside the three listed is not used: the text is empty and the line says the
        // first output that opens is used.
        QTest::newRow("output alsa")
            << QByteArray("[Output]\nApi=alsa\n") << QStringLiteral("Output/Api") << QString()
            << QStringLiteral(
                   "selvioplayer: [Output] Api \"alsa\" is not one of pipewire, "
                   "pulseaudio, sdl; using the first output that opens");

        QTest::newRow("limiter off")
            << QByteArray("[Playback]\nLimiter=off\n") << QStringLiteral("Playback/Limiter")
            << QStringLiteral("off") << QString();
        // Case and surrounding blanks are ignored, so " Off " reads as off.
        QTest::newRow("limiter Off, blanks around")
            << QByteArray("[Playback]\nLimiter=\" Off \"\n") << QStringLiteral("Playback/Limiter")
            << QStringLiteral("off") << QString();
        QTest::newRow("limiter on")
            << QByteArray("[Playback]\nLimiter=on\n") << QStringLiteral("Playback/Limiter")
            << QStringLiteral("on") << QString();
        // "0" is not one of the two words, so the limiter stays on and the refusal is named.
        QTest::newRow("limiter 0")
            << QByteArray("[Playback]\nLimiter=0\n") << QStringLiteral("Playback/Limiter")
            << QStringLiteral("on")
            << QStringLiteral(
                   "selvioplayer: [Playback] Limiter \"0\" is not one of on, off; using the "
                   "limiter on");

        const QString target = QStringLiteral(
            "selvioplayer: [Loudness] Target %1 is not a loudness in LUFS (-70 to 0); using no "
            "target");
        QTest::newRow("target -23")
            << QByteArray("[Loudness]\nTarget=-23\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("-23") << QString();
        QTest::newRow("target -23.5")
            << QByteArray("[Loudness]\nTarget=-23.5\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("-23.5") << QString();
        // In a settings file an unquoted comma can split a value, and the rows expect one comma to
        // count as a decimal comma: -23,5 gives -23.5.
        QTest::newRow("target -23,5, a Greek decimal comma")
            << QByteArray("[Loudness]\nTarget=-23,5\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("-23.5") << QString();
        QTest::newRow("target quoted -18,0")
            << QByteArray("[Loudness]\nTarget=\" -18,0 \"\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("-18") << QString();
        QTest::newRow("target with a unit")
            << QByteArray("[Loudness]\nTarget=-23 LUFS\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("none") << target.arg(QStringLiteral("\"-23 LUFS\""));
        QTest::newRow("target above 0")
            << QByteArray("[Loudness]\nTarget=5\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("none") << target.arg(QStringLiteral("\"5\""));
        // With two commas, or a comma beside a dot, nothing is used and the line quotes the text
        // as it was written.
        QTest::newRow("target two commas")
            << QByteArray("[Loudness]\nTarget=-23,5,0\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("none") << target.arg(QStringLiteral("\"-23,5,0\""));
        QTest::newRow("target comma and dot")
            << QByteArray("[Loudness]\nTarget=-1,023.5\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("none") << target.arg(QStringLiteral("\"-1,023.5\""));
        QTest::newRow("target nan")
            << QByteArray("[Loudness]\nTarget=nan\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("none") << target.arg(QStringLiteral("\"nan\""));
        // An empty target is named with "" and no target is used.
        QTest::newRow("target empty")
            << QByteArray("[Loudness]\nTarget=\n") << QStringLiteral("Loudness/Target")
            << QStringLiteral("none") << target.arg(QStringLiteral("\"\""));

        // The blank before 255 is ignored and the value is taken.
        QTest::newRow("colour 255")
            << QByteArray("[UserPresets]\nButtonColor2=\" 255\"\n")
            << QStringLiteral("UserPresets/ButtonColor2") << QStringLiteral("255") << QString();
        // A colour that is not a number, or one outside 0–16777215, is replaced by 16777215, the
        // swatch's colour.
        QTest::newRow("colour abc")
            << QByteArray("[UserPresets]\nButtonColor0=abc\n")
            << QStringLiteral("UserPresets/ButtonColor0") << QStringLiteral("16777215")
            << QStringLiteral(
                   "selvioplayer: [UserPresets] ButtonColor0 \"abc\" is not a colour "
                   "(0–16777215); using 16777215 (the swatch's colour)");
        QTest::newRow("colour -1")
            << QByteArray("[UserPresets]\nButtonColor1=-1\n")
            << QStringLiteral("UserPresets/ButtonColor1") << QStringLiteral("16777215")
            << QStringLiteral(
                   "selvioplayer: [UserPresets] ButtonColor1 \"-1\" is not a colour "
                   "(0–16777215); using 16777215 (the swatch's colour)");
        QTest::newRow("caption") << QByteArray("[UserPresets]\nButtonText3=ΤΡΙΑ\n")
                                 << QStringLiteral("UserPresets/ButtonText3")
                                 << QStringLiteral("ΤΡΙΑ") << QString();
        // The fallback caption is the window's own caption for that button, named in the line.
        QTest::newRow("caption no text")
            << QByteArray("[UserPresets]\nButtonText2=@Point(1 2)\n")
            << QStringLiteral("UserPresets/ButtonText2") << QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 1")
            << QStringLiteral(
                   "selvioplayer: [UserPresets] ButtonText2 is not a text; using "
                   "\"Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 1\" (the button's caption)");
        QTest::newRow("sound file no text")
            << QByteArray("[UserPresets]\nButtonFilename3=@Size(1 2)\n")
            << QStringLiteral("UserPresets/ButtonFilename3") << QString()
            << QStringLiteral(
                   "selvioplayer: [UserPresets] ButtonFilename3 is not a text; using "
                   "\"\" (the button's sound file)");
    }
    // The order matters. The file is written before the capture starts, and the capture ends
    // before any comparison, so a failed QCOMPARE leaves standard error restored. Exactly one
    // line, or none, must appear, so a value named twice fails.
    void notTakenIsNamed() {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, used);
        QFETCH(QString, line);
        QVERIFY(writeSettings(file));
        StandardErrorCapture capture;
        QVERIFY(capture.capturing());
        const QString read = usedFor(key);
        const QStringList lines = capture.lines();
        QCOMPARE(read, used);
        // An empty line column means no settings line at all.
        QCOMPARE(lines, line.isEmpty() ? QStringList() : QStringList{line});
    }

    // The command line takes the decimal comma too, and the target is kept with a dot.
    // What is kept reads back as the very number given, however many digits it takes.
    void commaOnTheCommandLine_data() {
        // text follows --loudness-target, lufs is the number it must parse to, and kept is the
        // text the settings must hold afterwards.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<QString>("kept");
        QTest::newRow("comma") << QStringLiteral("-23,5") << -23.5 << QStringLiteral("-23.5");
        QTest::newRow("dot") << QStringLiteral("-23.5") << -23.5 << QStringLiteral("-23.5");
        QTest::newRow("whole") << QStringLiteral("-16") << -16.0 << QStringLiteral("-16");
        // A six-digit format would keep -23.4568; the row expects every digit of -23.4567891 to be
        // stored.
        QTest::newRow("more than six digits")
            << QStringLiteral("-23.4567891") << -23.4567891 << QStringLiteral("-23.4567891");
        // -1e-320 is below the smallest normal double and must still be stored as "-1e-320".
        QTest::newRow("below the normal doubles")
            << QStringLiteral("-1e-320") << -1e-320 << QStringLiteral("-1e-320");
    }
    void commaOnTheCommandLine() {
        QFETCH(QString, text);
        QFETCH(double, lufs);
        QFETCH(QString, kept);
        // The first item is the program's name, as in a real argument list.
        const CommandLine commandLine = parseCommandLine(
            {QStringLiteral("selvioplayer"), QStringLiteral("--loudness-target"), text});
        QVERIFY(commandLine.opensWindow);
        QVERIFY(commandLine.setsLoudnessTarget);
        QCOMPARE(commandLine.loudnessTarget, std::optional<double>(lufs));
        // The value is stored, then read through a new Reading, so the comparison sees what is
        // stored and not a copy held in memory.
        QVERIFY(storeLoudnessTarget(commandLine.loudnessTarget));
        const settings::Reading reading;
        // The raw value must be the text with a dot, so "-23,5" on the command line is stored as
        // "-23.5".
        QCOMPARE(reading.settings().value(kLoudnessTarget.full()), QVariant(kept));
        QCOMPARE(storedLoudnessTarget(reading.settings()), std::optional<double>(lufs));
    }

    // The program as the operator starts it: a value that is not taken is named once, before
    // anything else is done with it.
    void namedOnceAtStart() {
        // The rejected Api and the accepted decimal comma make exactly one line expected: the
        // rejection named once, and the comma taken silently.
        QVERIFY(writeSettings("[Output]\nApi=alsa\n[Loudness]\nTarget=-23,5\n"));
        test::PlayerProcess program(folders_->config.path());
        // --list-outputs must still end with exit status NormalExit and exit code 0, and
        // finish(20000) must report that the program ended.
        QVERIFY(program.launch({QStringLiteral("--list-outputs")}));
        QVERIFY(program.finish(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The whole run's standard error is filtered to settings lines, so the program's other
        // output there does not count.
        QCOMPARE(settingsLines(QString::fromUtf8(program.readAllStandardError())),
                 QStringList{QStringLiteral(
                     "selvioplayer: [Output] Api \"alsa\" is not one of pipewire, pulseaudio, "
                     "sdl; using the first output that opens")});
    }
};

// QTEST_MAIN supplies main for this class; the moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(TestSettingsValues)
#include "test_settings_values.moc"
