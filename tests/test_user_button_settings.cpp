// The user buttons in the settings file: real QSettings files in a temporary folder of each test,
// read and written through the real main window's load and close sequences.

#include "app/main_window.h"
#include "settings/settings_file.h"
#include "support/fixtures.h"
#include "support/studio.h"
#include "userbuttons/user_button_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace selvio;

namespace {

constexpr std::int32_t kRed = 0x000000FF;

// Makes a folder unwritable even for root: plain permissions for a user, the immutable flag for
// root (who ignores permissions). Undone on destruction so the temporary folder can be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(path) {
        if (geteuid() != 0) {
            ok_ = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        ok_ = setImmutable(true);
    }
    ~ReadOnlyFolder() {
        if (!ok_) return;
        if (geteuid() == 0)
            setImmutable(false);
        else
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok() const { return ok_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString path_;
    bool ok_ = false;
};

// What this process writes to standard error while the capture lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        std::fflush(stderr);
        if (!file_.open()) return;
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ >= 0) ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    QByteArray text() const {
        std::fflush(stderr);
        QFile copy(file_.fileName());
        return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace

class TestUserButtonSettings : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::FreshFolders> folders_;

    QString settingsFolder() const {
        return folders_->config.path() + QStringLiteral("/SelvioPlayer1");
    }
    QString settingsFile() const {
        return settingsFolder() + QStringLiteral("/SelvioPlayer1.conf");
    }

    // A window as the program starts it: created, loaded, shown.
    std::unique_ptr<frmStudio> start() {
        auto window = std::make_unique<frmStudio>(folders_->program.path());
        window->show();
        return window;
    }
    static void closeWindow(frmStudio& window) {
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }
    // Writes the settings file byte for byte, as a damaged or hand-edited file would be.
    void writeSettingsFile(const QByteArray& bytes) {
        QVERIFY(QDir().mkpath(settingsFolder()));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QByteArray settingsBytes() const {
        QFile file(settingsFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }
    // What an independent reader of the file finds under a key of the group.
    QVariant stored(const QString& key) const {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        return settings.value(QStringLiteral("UserPresets/") + key);
    }
    // The user buttons' group of the settings file, opened as any QSettings user would open it.
    static std::unique_ptr<QSettings> openGroup() {
        auto group = std::make_unique<QSettings>(settings::filePath(), QSettings::IniFormat);
        group->beginGroup(QString::fromLatin1(presets::kGroup));
        return group;
    }
    void writeValue(const QString& key, const QString& text) {
        auto group = openGroup();
        group->setValue(key, text);
        group->sync();
        QCOMPARE(group->status(), QSettings::NoError);
    }

private slots:
    void init() {
        // Never the user's own settings, nor another test function's.
        folders_ = std::make_unique<test::FreshFolders>();
        QVERIFY(folders_->valid());
    }
    void cleanup() { folders_.reset(); }

    void colorText_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("white") << 0x00FFFFFF << QStringLiteral(" 16777215");
        QTest::newRow("red") << kRed << QStringLiteral(" 255");
        QTest::newRow("black") << 0 << QStringLiteral(" 0");
        QTest::newRow("negative") << -1 << QStringLiteral("-1");
        QTest::newRow("lowest") << std::numeric_limits<std::int32_t>::min()
                                << QStringLiteral("-2147483648");
    }
    void colorText() {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(presets::colorText(value), text);
        QCOMPARE(presets::colorFromText(text), std::optional<std::int32_t>(value));
    }

    void firstRunWithEmptySettings() {
        auto window = start();
        for (int n = 0; n < frmStudio::kUserButtons; ++n) {
            QCOMPARE(window->shUser(n)->fillColor(), presets::kWhite);
            QCOMPARE(window->lblYourAudio(n)->caption(),
                     QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ %1").arg(n + 1));
            QCOMPARE(window->lblYourAudio(n)->tag(), QString());
        }
        QVERIFY(!QFile::exists(settingsFile()));  // the load only reads
        closeWindow(*window);

        // The close wrote all fifteen keys.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("UserPresets"));
        QCOMPARE(settings.allKeys().size(), 15);
        for (int n = 0; n < frmStudio::kUserButtons; ++n) {
            QCOMPARE(settings.value(presets::colorKey(n)), QVariant(QStringLiteral(" 16777215")));
            QCOMPARE(settings.value(presets::textKey(n)), QVariant(presets::defaultCaption(n)));
            QCOMPARE(settings.value(presets::filenameKey(n)), QVariant(QString()));
        }
        QVERIFY(
            settingsBytes().contains("ButtonText0=Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 1\n"));  // readable as written

        // The defaults written by the first close come back at the second start.
        auto again = start();
        for (int n = 0; n < frmStudio::kUserButtons; ++n)
            QCOMPARE(again->lblYourAudio(n)->caption(), presets::defaultCaption(n));
    }

    void awkwardTextsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("greek") << QStringLiteral("Καλημέρα ΕΛΛΑΔΑ ΆΈΉΊΌΎΏ ϊΰ");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks at ends") << QStringLiteral("  two blanks each side  ");
        QTest::newRow("one blank") << QStringLiteral(" ");
        QTest::newRow("tab") << QStringLiteral("\tindented");
        QTest::newRow("equals") << QStringLiteral("a=b==c");
        QTest::newRow("semicolon") << QStringLiteral("ερώτηση;");
        QTest::newRow("hash") << QStringLiteral("#not a comment");
        QTest::newRow("comma") << QStringLiteral("a,b, c ,");
        QTest::newRow("lone comma") << QStringLiteral(",");
        QTest::newRow("quotes") << QStringLiteral("\"quoted\" and 'single'");
        QTest::newRow("lone quote") << QStringLiteral("\"");
        QTest::newRow("backslashes") << QStringLiteral("C:\\Sounds\\jingle.mp3\\");
        QTest::newRow("at") << QStringLiteral("@");
        QTest::newRow("at variant") << QStringLiteral("@Variant(\\0\\0\\0\\x7f)");
        QTest::newRow("at bytearray") << QStringLiteral("@ByteArray(x)");
        QTest::newRow("double at") << QStringLiteral("@@x");
        QTest::newRow("line break") << QStringLiteral("first\nsecond\r\nthird\r");
        QTest::newRow("section") << QStringLiteral("[UserPresets]");
        QTest::newRow("key line") << QStringLiteral("x\nButtonText0=bad");
        QTest::newRow("number") << QStringLiteral(" 255");
        QTest::newRow("long path") << QStringLiteral("/μουσική/") +
                                          QStringLiteral("φάκελος με κενά/").repeated(60) +
                                          QStringLiteral("τελικό.mp3");
        QTest::newRow("nul and control") << QString(QChar(0)) + QStringLiteral("\x01\x7f");
    }
    // Each text through the real close and load sequences, as caption and as file of every button.
    void awkwardTextsRoundTrip() {
        QFETCH(QString, text);
        {
            auto window = start();
            for (int n = 0; n < frmStudio::kUserButtons; ++n) {
                window->lblYourAudio(n)->setCaption(text + QString::number(n));
                window->lblYourAudio(n)->setTag(QString::number(n) + text);
            }
            closeWindow(*window);
        }
        auto window = start();
        for (int n = 0; n < frmStudio::kUserButtons; ++n) {
            QCOMPARE(window->lblYourAudio(n)->caption(), text + QString::number(n));
            QCOMPARE(window->lblYourAudio(n)->tag(), QString::number(n) + text);
        }
        // Alone in its key, too (no digit to hide an edge).
        window->lblYourAudio(2)->setCaption(text);
        closeWindow(*window);
        auto third = start();
        QCOMPARE(third->lblYourAudio(2)->caption(), text);
    }

    // A caption that the settings file cannot hold as it is (a leading U+FEFF comes back without
    // it) no longer stops the save at the close: every other edit is kept, that caption as it
    // comes back, and one line on standard error names its key.
    void captionTheFileChangesStillSaves() {
        {
            auto window = start();
            window->lblYourAudio(0)->setCaption(QStringLiteral("\uFEFFΕΙΔΗΣΕΙΣ"));
            window->lblYourAudio(1)->setCaption(QStringLiteral("ΚΑΙΡΟΣ"));
            window->lblYourAudio(1)->setTag(QStringLiteral("/x/καιρός.wav"));
            const StandardErrorCapture capture;
            closeWindow(*window);
            const QList<QByteArray> lines = capture.text().split('\n');
            QCOMPARE(std::count_if(lines.cbegin(), lines.cend(),
                                   [](const QByteArray& line) {
                                       return line.contains("UserPresets/ButtonText0");
                                   }),
                     1);
            QVERIFY(!capture.text().contains("not saved"));
        }
        QCOMPARE(stored(presets::textKey(0)), QVariant(QStringLiteral("ΕΙΔΗΣΕΙΣ")));
        QCOMPARE(stored(presets::textKey(1)), QVariant(QStringLiteral("ΚΑΙΡΟΣ")));
        QCOMPARE(stored(presets::filenameKey(1)), QVariant(QStringLiteral("/x/καιρός.wav")));
        auto window = start();
        QCOMPARE(window->lblYourAudio(0)->caption(), QStringLiteral("ΕΙΔΗΣΕΙΣ"));
        QCOMPARE(window->lblYourAudio(1)->tag(), QStringLiteral("/x/καιρός.wav"));
    }

    void storedColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");  // -1: the swatch keeps its colour
        QTest::newRow("blank 255") << QStringLiteral(" 255") << kRed;
        QTest::newRow("255") << QStringLiteral("255") << kRed;
        QTest::newRow("blanks around") << QStringLiteral("  255  ") << kRed;
        QTest::newRow("plus") << QStringLiteral("+255") << kRed;
        QTest::newRow("black") << QStringLiteral(" 0") << 0;
        QTest::newRow("white") << QStringLiteral(" 16777215") << 0x00FFFFFF;
        QTest::newRow("minus one") << QStringLiteral("-1") << -1;
        QTest::newRow("word") << QStringLiteral("abc") << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("blanks only") << QStringLiteral("   ") << -1;
        QTest::newRow("sign only") << QStringLiteral("-") << -1;
        QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999") << -1;
        QTest::newRow("just beyond") << QStringLiteral("2147483648") << -1;
        QTest::newRow("no colour") << QStringLiteral("16777216") << -1;
        QTest::newRow("fraction") << QStringLiteral("255.0") << -1;
        QTest::newRow("hex") << QStringLiteral("&HFF") << -1;
        QTest::newRow("inner blank") << QStringLiteral("2 55") << -1;
    }
    void storedColor() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        constexpr std::int32_t kBefore = 0x00123456;
        auto window = start();
        window->shUser(3)->setFillColor(kBefore);
        writeValue(presets::colorKey(3), text);
        window->RefreshPresets();
        const std::int32_t colour = expected == -1 ? kBefore : expected;
        QCOMPARE(window->shUser(3)->fillColor(), colour);
        // The close writes the colour that the swatch has, replacing a bad text.
        closeWindow(*window);
        QCOMPARE(stored(presets::colorKey(3)), QVariant(presets::colorText(colour)));
    }

    // A bad colour at start-up leaves the swatch its design colour, white.
    void badColorAtStart() {
        writeValue(presets::colorKey(0), QStringLiteral("abc"));
        writeValue(presets::colorKey(1), QStringLiteral(" 255"));
        auto window = start();
        QCOMPARE(window->shUser(0)->fillColor(), presets::kWhite);
        QCOMPARE(window->shUser(1)->fillColor(), kRed);
    }

    void emptyValueIsNotDefault() {
        writeSettingsFile("[UserPresets]\nButtonText0=\nButtonText1=\"\"\nButtonFilename2=\n");
        auto window = start();
        QCOMPARE(window->lblYourAudio(0)->caption(), QString());
        QCOMPARE(window->lblYourAudio(1)->caption(), QString());
        QCOMPARE(window->lblYourAudio(2)->caption(), presets::defaultCaption(2));
        QCOMPARE(window->lblYourAudio(2)->tag(), QString());
    }

    void damagedFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray random(4096, '\0');
        QRandomGenerator generator(20240611);
        for (char& c : random) c = static_cast<char>(generator.bounded(256));
        QTest::newRow("random bytes") << random;
        QTest::newRow("random after group") << QByteArray("[UserPresets]\n") + random;
        QTest::newRow("truncated line") << QByteArray("[UserPresets]\nButtonText0=\"half a quoted");
        QTest::newRow("truncated escape") << QByteArray("[UserPresets]\nButtonText0=abc\\");
        QTest::newRow("key without value")
            << QByteArray("[UserPresets]\nButtonText0\nButtonColor0\n");
        QTest::newRow("bad utf-8") << QByteArray("[UserPresets]\nButtonText1=\xff\xfe\xc3\n");
        QTest::newRow("unclosed group") << QByteArray("[UserPresets\nButtonText0=x\n");
        QTest::newRow("variant") << QByteArray(
            "[UserPresets]\nButtonText0=@Point(1 2)\nButtonColor0=@Rect(1 2 3 4)\n");
        QTest::newRow("bad variant")
            << QByteArray("[UserPresets]\nButtonText0=@Variant(\\xff\\xff\\xff)\n");
        QTest::newRow("nul bytes") << QByteArray("[UserPresets]\nButtonText0=a\0b\n", 30);
        QTest::newRow("empty file") << QByteArray();
    }
    // Whatever the file holds: no crash, each button gets a text or its default/design value, and
    // the close writes all fifteen keys readably again.
    void damagedFile() {
        QFETCH(QByteArray, bytes);
        writeSettingsFile(bytes);
        auto window = start();
        for (int n = 0; n < frmStudio::kUserButtons; ++n)
            QVERIFY(presets::isSwatchColor(window->shUser(n)->fillColor()));
        QCOMPARE(window->lblYourAudio(4)->caption(), presets::defaultCaption(4));
        QCOMPARE(window->lblYourAudio(4)->tag(), QString());
        window->lblYourAudio(0)->setCaption(QStringLiteral("μετά"));
        closeWindow(*window);
        QCOMPARE(stored(presets::textKey(0)), QVariant(QStringLiteral("μετά")));
        QCOMPARE(stored(presets::colorKey(4)), QVariant(QStringLiteral(" 16777215")));
    }

    // A key whose value is not a text (a hand-edited variant) is a failed read: the element keeps
    // its design value, which for every caption is the first default caption.
    void unreadableKeyKeepsDesignValue() {
        writeSettingsFile("[UserPresets]\nButtonText2=@Point(1 2)\nButtonFilename3=@Size(1 2)\n");
        auto window = start();
        QCOMPARE(window->lblYourAudio(2)->caption(), QStringLiteral("Ο ΔΙΚΟΣ ΣΟΥ ΗΧΟΣ 1"));
        QCOMPARE(window->lblYourAudio(3)->tag(), QString());
        QCOMPARE(window->lblYourAudio(1)->caption(), presets::defaultCaption(1));
    }

    // Missing keys take their defaults while the present ones apply, key by key.
    void missingKeysTakeDefaults() {
        writeSettingsFile("[UserPresets]\nButtonText3=ΤΡΙΑ\n[Other]\nButtonText0=not ours\n");
        auto window = start();
        QCOMPARE(window->lblYourAudio(0)->caption(), presets::defaultCaption(0));
        QCOMPARE(window->lblYourAudio(3)->caption(), QStringLiteral("ΤΡΙΑ"));
        closeWindow(*window);
        QVERIFY(settingsBytes().contains("[Other]\nButtonText0=not ours\n"));  // left alone
    }

    // The save goes to a new file that replaces the old one by rename: never a half-written file.
    void saveReplacesFileAtomically() {
        {
            auto window = start();
            closeWindow(*window);
        }
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(settingsFile()).constData(), &before), 0);
        auto window = start();
        window->lblYourAudio(1)->setCaption(QStringLiteral("νέο"));
        closeWindow(*window);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(settingsFile()).constData(), &after), 0);
        QVERIFY(before.st_ino != after.st_ino);
        QCOMPARE(stored(presets::textKey(1)), QVariant(QStringLiteral("νέο")));
        const QStringList leftovers = QDir(settingsFolder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{QStringLiteral("SelvioPlayer1.conf")});
    }

    void readOnlyFolderKeepsOldFile() {
        {
            auto window = start();
            window->lblYourAudio(0)->setCaption(QStringLiteral("παλιό"));
            closeWindow(*window);
        }
        const QByteArray old = settingsBytes();
        QVERIFY(old.contains("παλιό"));

        auto window = start();
        QCOMPARE(window->lblYourAudio(0)->caption(), QStringLiteral("παλιό"));
        window->lblYourAudio(0)->setCaption(QStringLiteral("καινούργιο"));
        {
            ReadOnlyFolder readOnly(settingsFolder());
            if (!readOnly.ok()) QSKIP("cannot make a folder read-only here");
            closeWindow(*window);  // the close still goes ahead
            QCOMPARE(settingsBytes(), old);
        }
        QCOMPARE(QDir(settingsFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("SelvioPlayer1.conf")});
    }

    // A settings folder that cannot even be created (its parent is a file): the close goes ahead.
    void unwritableLocation() {
        QFile blocker(folders_->config.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName()));
        auto window = start();
        QCOMPARE(window->lblYourAudio(0)->caption(), presets::defaultCaption(0));
        closeWindow(*window);
        auto group = openGroup();
        group->setValue(presets::textKey(0), QStringLiteral("x"));
        group->sync();
        QVERIFY(group->status() != QSettings::NoError);
    }

    // The done-when path: values in the settings file before start show on the window, the file
    // plays on a left press, all is written back at close and shows again at the next start.
    void saveThenRestart() {
        const QString wav = folders_->program.path() + QStringLiteral("/ήχος χρήστη.wav");
        QVERIFY(test::writeWav(wav, 0.3));
        writeValue(presets::colorKey(1), QStringLiteral(" 255"));
        writeValue(presets::textKey(1), QStringLiteral("ΕΙΔΗΣΕΙΣ"));
        writeValue(presets::filenameKey(1), wav);
        {
            auto window = start();
            QCOMPARE(window->shUser(1)->fillColor(), kRed);
            QCOMPARE(window->lblYourAudio(1)->caption(), QStringLiteral("ΕΙΔΗΣΕΙΣ"));
            QCOMPARE(window->lblYourAudio(1)->tag(), wav);

            QTest::mousePress(window->imgButton(15), Qt::LeftButton, {}, QPoint(10, 10));
            QTRY_COMPARE(window->MMA(0)->FileName(), wav);

            window->shUser(4)->setFillColor(0x00C0E0FF);
            window->lblYourAudio(4)->setCaption(QString());
            window->lblYourAudio(4)->setTag(QStringLiteral("/x/y.mp3"));
            closeWindow(*window);
            QCOMPARE(window->MMA(0)->FileName(), QString());
        }
        QCOMPARE(stored(presets::colorKey(1)), QVariant(QStringLiteral(" 255")));
        QCOMPARE(stored(presets::colorKey(4)), QVariant(QStringLiteral(" 12640511")));
        QCOMPARE(stored(presets::textKey(4)), QVariant(QString()));
        auto window = start();
        QCOMPARE(window->shUser(1)->fillColor(), kRed);
        QCOMPARE(window->lblYourAudio(1)->caption(), QStringLiteral("ΕΙΔΗΣΕΙΣ"));
        QCOMPARE(window->lblYourAudio(1)->tag(), wav);
        QCOMPARE(window->shUser(4)->fillColor(), 0x00C0E0FF);
        QCOMPARE(window->lblYourAudio(4)->caption(), QString());
        QCOMPARE(window->lblYourAudio(4)->tag(), QStringLiteral("/x/y.mp3"));
        QCOMPARE(window->lblYourAudio(0)->caption(), presets::defaultCaption(0));
    }

    // The settings file lies where the README says, under $XDG_CONFIG_HOME.
    void settingsFileLiesInUserConfigFolder() {
        QCOMPARE(QFileInfo(settings::filePath()).absoluteFilePath(),
                 QFileInfo(settingsFile()).absoluteFilePath());
    }
};

QTEST_MAIN(TestUserButtonSettings)
#include "test_user_button_settings.moc"
