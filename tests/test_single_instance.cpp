// One copy of the player per settings file: the real executable started twice on one settings file,
// and the meeting place of the copies on its own (a socket left by a copy that died, a request).

#include "instance/server.h"
#include "settings/settings_file.h"
#include "support/player_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace selvio;

namespace {

// A socket file that nobody listens on, as a copy that was killed leaves it.
bool leaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<QTemporaryDir> runtime_;

    QString settingsFile() const {
        return config_->path() + QStringLiteral("/SelvioPlayer1/SelvioPlayer1.conf");
    }
    // Where the players this test starts meet: named after their settings folder.
    QString meetingPlace() const {
        return QString::fromStdString(instance::socketPathIn(
            runtime_->path().toStdString(), QFileInfo(settingsFile()).path().toStdString()));
    }

    std::unique_ptr<test::PlayerProcess> startPlayer() {
        auto player = std::make_unique<test::PlayerProcess>(config_->path());
        player->setVariable(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
        player->setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        player->setVariable(QStringLiteral("SELVIO_OUTPUT"), QStringLiteral("sdl"));
        player->setVariable(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        player->launch();
        return player;
    }
    // Whether a copy listens at the settings file's meeting place.
    static bool listening(const QString& socketPath) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        return probe.waitForConnected(200);
    }

private slots:
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        runtime_ = std::make_unique<QTemporaryDir>();
        QVERIFY(config_->isValid() && runtime_->isValid());
        QVERIFY(QFile::setPermissions(runtime_->path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // This process finds the meeting place where the players it starts find it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    }
    void cleanup() {
        runtime_.reset();
        config_.reset();
    }

    // The second start ends at once, leaves the first running, and tells why; the first still
    // closes and saves as always.
    void secondStartEnds_data() {
        QTest::addColumn<bool>("deadSocket");
        QTest::newRow("first start") << false;
        QTest::newRow("after a copy that died") << true;
    }
    void secondStartEnds() {
        QFETCH(bool, deadSocket);
        const QString socketPath = meetingPlace();
        if (deadSocket) QVERIFY(leaveDeadSocket(socketPath));

        auto first = startPlayer();
        QVERIFY(first->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(listening(socketPath), 20000);

        auto second = startPlayer();
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(second->readAllStandardError().contains("brought its window to the front"),
                 "the second start did not reach the first");
        QCOMPARE(first->state(), QProcess::Running);

        first->terminate();  // SIGTERM: the close sequence
        QVERIFY(first->waitForFinished(20000));
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(QFile::exists(settingsFile()));
        QVERIFY(!QFile::exists(socketPath));
    }

    // Other settings folders have meeting places of their own; this process finds the one of its
    // own settings folder in its runtime folder.
    void settingsFilesApart() {
        QVERIFY(instance::socketPathIn("/run/user/1000", "/a") !=
                instance::socketPathIn("/run/user/1000", "/b"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
        QCOMPARE(instance::Server::socketPathHere(), meetingPlace());
    }

    // Two spellings of one settings folder meet at one place, two folders at two: the folder is
    // found by the settings file's own rule (settings/folder.h: $XDG_CONFIG_HOME, a relative one
    // from the working folder, else ~/.config; SelvioPlayer1 in it).
    void oneFolderOnePlace_data() {
        QTest::addColumn<QByteArray>("config");  // $XDG_CONFIG_HOME; "-": unset
        QTest::addColumn<QByteArray>("home");    // $HOME; "-": unset
        QTest::addColumn<QByteArray>("sameAs");  // the plain folder it must meet at, or
        QTest::addColumn<bool>("same");          // a folder it must not meet at
        QTest::newRow("a slash at the end")
            << QByteArray("/x/cfg/") << QByteArray("/h") << QByteArray("/x/cfg") << true;
        QTest::newRow("dots") << QByteArray("/x/./y/../cfg") << QByteArray("/h")
                              << QByteArray("/x/cfg") << true;
        QTest::newRow("relative") << QByteArray("cfg") << QByteArray("/h") << QByteArray("WORK/cfg")
                                  << true;
        QTest::newRow("unset: home")
            << QByteArray("-") << QByteArray("/h/") << QByteArray("/h/.config") << true;
        QTest::newRow("empty: home")
            << QByteArray("") << QByteArray("/h") << QByteArray("/h/.config") << true;
        QTest::newRow("no home") << QByteArray("-") << QByteArray("-") << QByteArray("/.config")
                                 << true;
        QTest::newRow("another folder")
            << QByteArray("/x/cfg") << QByteArray("/h") << QByteArray("/x/cfg2") << false;
    }
    void oneFolderOnePlace() {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, sameAs);
        QFETCH(bool, same);
        const QByteArray savedHome = qgetenv("HOME");
        const QString savedWork = QDir::currentPath();
        QVERIFY(QDir::setCurrent(config_->path()));
        const auto set = [](const char* name, const QByteArray& value) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("XDG_CONFIG_HOME", config);
        set("HOME", home);
        const QString place = instance::Server::socketPathHere();
        qputenv("HOME", savedHome);
        QVERIFY(QDir::setCurrent(savedWork));
        sameAs.replace("WORK", QFile::encodeName(QDir(config_->path()).canonicalPath()));
        // The settings folder in it.
        sameAs += QByteArray("/") + settings::kApplication;
        const QString expected = QString::fromStdString(
            instance::socketPathIn(runtime_->path().toStdString(), sameAs.toStdString()));
        QCOMPARE(place == expected, same);
    }

    // The settings file lies in the folder the socket is named after: one rule finds both.
    void settingsFileInTheSocketsFolder_data() {
        QTest::addColumn<QByteArray>("config");  // $XDG_CONFIG_HOME; "-": unset
        QTest::newRow("set") << QByteArray("CONFIG");
        QTest::newRow("with a slash and dots") << QByteArray("CONFIG/./x/../");
        QTest::newRow("relative") << QByteArray("relative");
        QTest::newRow("unset") << QByteArray("-");
    }
    void settingsFileInTheSocketsFolder() {
        QFETCH(QByteArray, config);
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        const QString savedWork = QDir::currentPath();
        QVERIFY(QDir::setCurrent(config_->path()));
        qputenv("HOME", QFile::encodeName(config_->path()));
        if (config == "-")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME",
                    config.replace("CONFIG", QFile::encodeName(config_->path())));
        const QString file = settings::filePath();
        const QString place = instance::Server::socketPathHere();
        const std::string named = settings::folderPath();
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        QVERIFY(QDir::setCurrent(savedWork));
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("SelvioPlayer1.conf"));
        QCOMPARE(QFileInfo(file).path(), QString::fromStdString(named));
        QCOMPARE(place, QString::fromStdString(instance::socketPathIn(
                            runtime_->path().toStdString(), QFileInfo(file).path().toStdString())));
        QVERIFY2(QFileInfo(file).path().startsWith(QDir(config_->path()).canonicalPath()) ||
                     QFileInfo(file).path().startsWith(config_->path()),
                 qPrintable(file));
    }

    // Without $XDG_RUNTIME_DIR the instances meet in selvioplayer/runtime of the user's cache
    // folder, made private; one that is a link, others may enter or another user owns is not
    // used, and why is said. A folder another user made first at the old place in $TMPDIR
    // (selvioplayer-UID) is no longer in the way.
    void withoutRuntimeFolder_data() {
        QTest::addColumn<QString>("before");   // what lies there: "", "open", "link", "theirs"
        QTest::addColumn<QString>("problem");  // empty: met
        QTest::newRow("made") << QString() << QString();
        QTest::newRow("another user's at the old place in TMPDIR")
            << QStringLiteral("old") << QString();
        QTest::newRow("open to others")
            << QStringLiteral("open") << QStringLiteral("may be entered by other users");
        QTest::newRow("a link to a private folder")
            << QStringLiteral("link") << QStringLiteral("is a link, not a folder");
        QTest::newRow("another user's")
            << QStringLiteral("theirs") << QStringLiteral("belongs to another user");
    }
    void withoutRuntimeFolder() {
        QFETCH(QString, before);
        QFETCH(QString, problem);
        QTemporaryDir cache, temporary;
        QVERIFY(cache.isValid() && temporary.isValid());
        const QString own = cache.filePath(QStringLiteral("selvioplayer/runtime"));
        const QString old = temporary.filePath(QStringLiteral("selvioplayer-%1").arg(::geteuid()));
        const auto privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        constexpr uid_t kAnotherUser = 65534;  // nobody
        if (before == QStringLiteral("open")) {
            QVERIFY(QDir().mkpath(own));
            QVERIFY(QFile::setPermissions(own, privateMode | QFile::ReadOther | QFile::ExeOther));
        } else if (before == QStringLiteral("link")) {
            QVERIFY(QDir().mkpath(cache.filePath(QStringLiteral("selvioplayer"))));
            QVERIFY(QFile::link(runtime_->path(), own));
        } else if (before == QStringLiteral("theirs") || before == QStringLiteral("old")) {
            const QString taken = before == QStringLiteral("old") ? old : own;
            QVERIFY(QDir().mkpath(taken));
            QVERIFY(QFile::setPermissions(taken, privateMode));
            // As root, a folder of another user made by the test; else the ownership check is
            // asked about another user's id, below.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(taken).constData(), kAnotherUser, kAnotherUser) ==
                        0);
            else if (before == QStringLiteral("theirs"))
                QSKIP("another user's folder needs root; the check's seam is tested below");
        }
        const QByteArray savedTemporary = qgetenv("TMPDIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        const instance::SocketPlace place = instance::socketPlace(true);
        qputenv("TMPDIR", savedTemporary);
        qputenv("XDG_CACHE_HOME", savedCache);
        if (!problem.isEmpty()) {
            QVERIFY(!place.path);
            QVERIFY2(
                QString::fromStdString(place.problem).contains(own + QLatin1Char(' ') + problem),
                place.problem.c_str());
            return;
        }
        QVERIFY2(place.path, place.problem.c_str());
        QVERIFY2(QString::fromStdString(*place.path).startsWith(own + QLatin1Char('/')),
                 place.path->c_str());
        QCOMPARE(QFile::permissions(own) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 privateMode);
    }

    // The ownership check on its own, for the user it is asked about.
    void privateFolderCheck() {
        const std::string folder = runtime_->path().toStdString();
        QCOMPARE(instance::privateFolderProblem(folder, ::geteuid()), nullptr);
        QCOMPARE(QString::fromLatin1(instance::privateFolderProblem(folder, ::geteuid() + 1)),
                 QStringLiteral("belongs to another user"));
        QCOMPARE(QString::fromLatin1(instance::privateFolderProblem(folder + "/none", ::geteuid())),
                 QStringLiteral("cannot be made"));
    }

    // A second start that cannot reach the running instance at its socket (here: another runtime
    // folder) still does not open the settings file a second time: the lock beside it says
    // which process holds it, and the start ends with status 1.
    void settingsFileLockedWithoutSocket() {
        auto first = startPlayer();
        QVERIFY(first->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(listening(meetingPlace()), 20000);
        QTemporaryDir otherRuntime;
        QVERIFY(otherRuntime.isValid());
        QVERIFY(QFile::setPermissions(otherRuntime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        test::PlayerProcess second(config_->path());
        second.setVariable(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
        second.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setVariable(QStringLiteral("SELVIO_OUTPUT"), QStringLiteral("sdl"));
        second.setVariable(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        QVERIFY(second.launch());
        QVERIFY(second.finish(20000));
        QCOMPARE(second.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("already running for this settings file (process %1")
                                   .arg(first->processId())),
                 qPrintable(said));
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(20000));
        QCOMPARE(first->exitCode(), 0);
    }

    // Within one process: the first copy hears the second's request.
    void requestReachesFirst() {
        const QString socketPath = runtime_->path() + QStringLiteral("/meeting");
        instance::Server first(socketPath);
        QVERIFY(first.isFirst());
        QSignalSpy requests(&first, &instance::Server::activationRequested);
        {
            const instance::Server second(socketPath);
            QVERIFY(!second.isFirst());
        }
        QVERIFY(requests.count() == 1 || requests.wait(5000));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
