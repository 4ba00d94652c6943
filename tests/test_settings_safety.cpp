// The settings file under attack: a disk that fills up during the save, hand-edited and
// damaged files, locks left in the way, kills during the save and after the editor's OK. The
// attacks that need a process of their own (a file-size limit, a kill) run the real main window in
// tests/tools/settings_tool.cpp.

#include "app/main_window.h"
#include "settings/settings_file.h"
#include "userbuttons/user_button_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

#include <memory>

using namespace selvio;

namespace {

constexpr auto kSettingsTool = SELVIO_SETTINGS_TOOL;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// A QSettings reading of a copy under a new name, so that nothing QSettings remembers of the file
// in this process stands in for what is on disk.
QVariant readFresh(const QString& path, const QString& key) {
    QTemporaryDir dir;
    const QString copy = dir.path() + QStringLiteral("/copy.conf");
    if (!writeFileBytes(copy, fileBytes(path))) return {};
    return QSettings(copy, QSettings::IniFormat).value(key);
}

// The settings tool run to its end, with a file-size limit when limit >= 0.
struct ToolRun {
    int exitCode = -1;
    QByteArray standardError;
};

}  // namespace

class TestSettingsSafety : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<QTemporaryDir> program_;
    // The tool's temporary folder: a save killed halfway leaves its scratch files there, not in
    // the machine's.
    std::unique_ptr<QTemporaryDir> toolTemp_;
    QString mountPoint_;

    QString settingsFolder() const { return config_->path() + QStringLiteral("/SelvioPlayer1"); }
    QString settingsFile() const {
        return settingsFolder() + QStringLiteral("/SelvioPlayer1.conf");
    }
    static QString group(const QString& key) { return QStringLiteral("UserPresets/") + key; }

    void writeSettings(const QByteArray& bytes) {
        QVERIFY(QDir().mkpath(settingsFolder()));
        QVERIFY(writeFileBytes(settingsFile(), bytes));
    }
    // Everything beside the settings file in its folder.
    QStringList leftovers() const {
        QStringList names =
            QDir(settingsFolder())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("SelvioPlayer1.conf"));
        return names;
    }
    std::unique_ptr<frmStudio> start() {
        auto window = std::make_unique<frmStudio>(program_->path());
        window->show();
        return window;
    }

    QProcess* tool(const QStringList& args) {
        auto* process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_->path());
        env.insert(QStringLiteral("TMPDIR"), toolTemp_->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SELVIO_OUTPUT"), QStringLiteral("sdl"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        process->setProcessEnvironment(env);
        process->setProgram(QString::fromUtf8(kSettingsTool));
        process->setArguments(args);
        return process;
    }
    ToolRun runTool(const QStringList& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
        QProcess* process = tool(args);
        process->setChildProcessModifier([fileSizeLimit] {
            // Writes past the limit then fail with EFBIG, as on a full disk, instead of killing.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process->start();
        ToolRun run;
        if (!process->waitForFinished(60000)) process->kill();
        process->waitForFinished(5000);
        run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        run.standardError = process->readAllStandardError();
        delete process;
        return run;
    }
    // A small filesystem of its own for the settings file's folder, where the test may mount one.
    bool mountSmallFilesystem(int kilobytes) {
        mountPoint_ = config_->path();
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", QFile::encodeName(mountPoint_).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            mountPoint_.clear();
            return false;
        }
        return true;
    }

private slots:
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        program_ = std::make_unique<QTemporaryDir>();
        toolTemp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(config_->isValid() && program_->isValid() && toolTemp_->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_->path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
    }
    void cleanup() {
        if (!mountPoint_.isEmpty())
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        mountPoint_.clear();
        program_.reset();
        toolTemp_.reset();
        config_.reset();
    }

    // A 100 kB settings file, then a save that runs out of room: the old file stays byte for byte,
    // the close still ends normally, and one line on standard error says why.
    void fullDiskKeepsOldFile_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("room");  // bytes a file may grow to, or free on the filesystem
        QTest::newRow("size limit, nothing") << QStringLiteral("limit") << 0;
        QTest::newRow("size limit, 4 kB") << QStringLiteral("limit") << 4096;
        QTest::newRow("size limit, 56 kB") << QStringLiteral("limit") << 56 * 1024;
        QTest::newRow("full tmpfs, 4 kB free") << QStringLiteral("tmpfs") << 4096;
        QTest::newRow("full tmpfs, 56 kB free") << QStringLiteral("tmpfs") << 56 * 1024;
    }
    void fullDiskKeepsOldFile() {
        QFETCH(QString, how);
        QFETCH(int, room);
        const bool tmpfs = how == QLatin1String("tmpfs");
        if (tmpfs && !mountSmallFilesystem(512))
            QSKIP("this test may not mount a tmpfs (needs root); the size-limit rows cover it");
        {
            QSettings seed(settingsFile(), QSettings::IniFormat);
            for (int n = 0; n < 5; ++n) {
                seed.setValue(group(presets::textKey(n)), QString(20 * 1024, QChar(u'0' + n)));
                seed.setValue(group(presets::filenameKey(n)),
                              QStringLiteral("/sounds/%1.wav").arg(n));
            }
        }
        const QByteArray old = fileBytes(settingsFile());
        QVERIFY(old.size() > 100 * 1000);
        rlim_t limit = RLIM_INFINITY;
        if (tmpfs) {
            // Fill the filesystem, then give back just `room` bytes.
            const QString filler = config_->path() + QStringLiteral("/filler");
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (file.write(block) == block.size() && file.flush()) {
            }
            file.close();
            QVERIFY(QFile::resize(filler, QFileInfo(filler).size() - room));
        } else {
            limit = static_cast<rlim_t>(room);
        }
        const ToolRun run = runTool({QStringLiteral("close"), QString::number(110 * 1000)}, limit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fileBytes(settingsFile()), old);
        const QList<QByteArray> lines = run.standardError.trimmed().split('\n');
        QCOMPARE(std::count_if(lines.cbegin(), lines.cend(),
                               [](const QByteArray& line) { return line.contains("not saved"); }),
                 1);
        QCOMPARE(leftovers(), QStringList());
    }

    // Hand-edited and damaged settings files: what can be read is read, the first save keeps the
    // file as it was as a backup, and the values come back at the next start.
    void damagedFileKeptAndRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("caption0");
        QTest::addColumn<QString>("file1");
        QTest::addColumn<int>("colour2");
        const QByteArray rest = "ButtonFilename1=/x/a.wav\nButtonColor2= 255\n";
        QTest::newRow("stray quote")
            << "[UserPresets]\nButtonText0=Jingle \"best\n" + rest << true
            << QStringLiteral("Jingle \"best") << QStringLiteral("/x/a.wav") << 255;
        QByteArray garbage(4096, '\0');
        QRandomGenerator generator(4096);
        for (char& c : garbage) c = static_cast<char>(generator.bounded(1, 256));
        garbage += "\n\"\n\\";
        QTest::newRow("garbage above the group")
            << garbage + "\n[UserPresets]\nButtonText0=ΕΝΑ\n" + rest << true
            << QStringLiteral("ΕΝΑ") << QStringLiteral("/x/a.wav") << 255;
        QTest::newRow("legacy 8-bit file name")
            << QByteArray(
                   "[UserPresets]\nButtonText0=\xc5\xe9\xe4\xde\xf3\xe5\xe9\xf2\nButtonFilename1=/"
                   "x/\xc1,\xd2\xff.wav\n"
                   "ButtonColor2= 255\n")
            << true << QStringLiteral("Ειδήσεις") << QStringLiteral("/x/Α,\u00d2\u00ff.wav") << 255;
        QTest::newRow("colour that is no colour")
            << "[UserPresets]\nButtonColor3=abc\nButtonText0=x\n" + rest << true
            << QStringLiteral("x") << QStringLiteral("/x/a.wav") << 255;
        QTest::newRow("unquoted comma")
            << QByteArray(
                   "[UserPresets]\nButtonText0=a , b,c\nButtonFilename1=/x/a,b.mp3\nButtonColor2= "
                   "255\n")
            << false << QStringLiteral("a , b,c") << QStringLiteral("/x/a,b.mp3") << 255;
        QTest::newRow("as written")
            << "[UserPresets]\nButtonText0=\"  x, \\\"y\\\"  \"\n" + rest << false
            << QStringLiteral("  x, \"y\"  ") << QStringLiteral("/x/a.wav") << 255;
    }
    void damagedFileKeptAndRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, backup);
        QFETCH(QString, caption0);
        QFETCH(QString, file1);
        QFETCH(int, colour2);
        writeSettings(bytes);
        const QString backupFile = settings::backupPath(settingsFile());
        for (int run = 0; run < 2; ++run) {
            auto window = start();
            QCOMPARE(window->lblYourAudio(0)->caption(), caption0);
            QCOMPARE(window->lblYourAudio(1)->tag(), file1);
            QCOMPARE(window->shUser(2)->fillColor(), colour2);
            QCOMPARE(window->lblYourAudio(4)->caption(), presets::defaultCaption(4));
            QVERIFY(window->close());
            // One backup, made by the first save only: the settings file it wrote reads whole.
            QCOMPARE(QFile::exists(backupFile), backup);
            if (backup) QCOMPARE(fileBytes(backupFile), bytes);
            QCOMPARE(readFresh(settingsFile(), group(presets::filenameKey(1))), QVariant(file1));
            QCOMPARE(readFresh(settingsFile(), group(presets::textKey(0))), QVariant(caption0));
        }
        QCOMPARE(leftovers(),
                 backup ? QStringList{QStringLiteral("SelvioPlayer1.conf.bak")} : QStringList());
    }

    // Whatever lies at the lock's place, the close ends within 2 s, and saves.
    void lockInTheWay_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("cleaned");
        QTest::newRow("empty lock file") << QStringLiteral("empty") << true;
        QTest::newRow("lock of another host") << QStringLiteral("other host") << true;
        QTest::newRow("lock of a live process") << QStringLiteral("live") << true;
        QTest::newRow("directory") << QStringLiteral("directory") << false;
    }
    void lockInTheWay() {
        QFETCH(QString, kind);
        QFETCH(bool, cleaned);
        QVERIFY(QDir().mkpath(settingsFolder()));
        const QString lock = settingsFile() + QStringLiteral(".lock");
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));
        } else {
            QByteArray content;
            if (kind == QLatin1String("other host"))
                content = "4242\nselvioplayer\nsome-other-host\n";
            if (kind == QLatin1String("live"))
                content = "1\ninit\n" + QSysInfo::machineHostName().toUtf8() + "\n";
            QVERIFY(writeFileBytes(lock, content));
        }
        auto window = start();
        window->lblYourAudio(0)->setCaption(QStringLiteral("σώθηκε"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(window->close());
        QVERIFY2(clock.elapsed() < 2000,
                 qPrintable(QStringLiteral("the close took %1 ms").arg(clock.elapsed())));
        QCOMPARE(readFresh(settingsFile(), group(presets::textKey(0))),
                 QVariant(QStringLiteral("σώθηκε")));
        QCOMPARE(leftovers().isEmpty(), cleaned);
    }

    // Kills at random moments of 10 MB saves: the settings file is never empty or cut, and the next
    // save cleans up what the killed ones left.
    void killsDuringSave() {
        constexpr int kChars = 10 * 1000 * 1000;
        constexpr int kKills = 30;
        // On a memory filesystem where the test may mount one: flushing 10 MB to a real disk
        // thirty times would make this the slowest test without making it any stronger.
        mountSmallFilesystem(128 * 1024);
        QCOMPARE(runTool({QStringLiteral("close"), QString::number(kChars)}).exitCode, 0);
        QRandomGenerator random(20261213);
        int leftBehind = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess* process = tool({QStringLiteral("save-loop"), QString::number(kChars)});
            process->start();
            QVERIFY(process->waitForReadyRead(20000));
            QTest::qWait(static_cast<int>(random.bounded(1000)));
            process->kill();
            QVERIFY(process->waitForFinished(10000));
            delete process;

            const QByteArray bytes = fileBytes(settingsFile());
            QVERIFY2(bytes.endsWith('\n'), "the settings file was cut");
            const QString file =
                readFresh(settingsFile(), group(presets::filenameKey(0))).toString();
            QCOMPARE(file.size(), kChars);
            QCOMPARE(file.count(file.front()), kChars);
            if (!leftovers().isEmpty()) ++leftBehind;
        }
        qInfo("%d of %d kills left files beside the settings file", leftBehind, kKills);
        QCOMPARE(runTool({QStringLiteral("close"), QStringLiteral("1")}).exitCode, 0);
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(readFresh(settingsFile(), group(presets::filenameKey(0))),
                 QVariant(QStringLiteral("a")));
    }

    // The editor's OK stores the edit at once: a kill right after it loses nothing.
    void okThenKill() {
        QProcess* process = tool({QStringLiteral("edit-ok"), QStringLiteral("ΕΠΙΒΕΒΑΙΩΜΕΝΟ")});
        process->start();
        QVERIFY(process->waitForStarted(10000));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += process->readAllStandardOutput()).contains("confirmed") ||
                process->state() == QProcess::NotRunning,
            20000);
        QCOMPARE(process->state(), QProcess::Running);
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        QVERIFY(process->waitForFinished(10000));
        delete process;
        QCOMPARE(readFresh(settingsFile(), group(presets::textKey(0))),
                 QVariant(QStringLiteral("ΕΠΙΒΕΒΑΙΩΜΕΝΟ")));
    }
};

QTEST_MAIN(TestSettingsSafety)
#include "test_settings_safety.moc"
