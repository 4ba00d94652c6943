// One copy of the player per settings file: the real executable started twice on one settings file,
// and the meeting place of the copies on its own (a socket left by a copy that died, a request).

#include "app/single_instance.h"
#include "support/player_process.h"

#include <QDir>
#include <QElapsedTimer>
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
    // Where the players this test starts meet.
    QString meetingPlace() const {
        return QString::fromStdString(
            copySocketPathIn(runtime_->path().toStdString(), config_->path().toStdString()));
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
        QVERIFY(copySocketPathIn("/run/user/1000", "/a") !=
                copySocketPathIn("/run/user/1000", "/b"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
        QCOMPARE(SingleInstance::socketPathHere(), meetingPlace());
    }

    // Two spellings of one settings folder meet at one place, two folders at two: the folder is
    // found as the settings store finds it ($XDG_CONFIG_HOME, a relative one from the working
    // folder, else ~/.config).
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
        const QString place = SingleInstance::socketPathHere();
        qputenv("HOME", savedHome);
        QVERIFY(QDir::setCurrent(savedWork));
        sameAs.replace("WORK", QFile::encodeName(QDir(config_->path()).canonicalPath()));
        const QString expected = QString::fromStdString(
            copySocketPathIn(runtime_->path().toStdString(), sameAs.toStdString()));
        QCOMPARE(place == expected, same);
    }

    // Without $XDG_RUNTIME_DIR the copies meet in a folder of the user's own in $TMPDIR, made
    // private; one that others may enter, or a link, is not used.
    void withoutRuntimeFolder_data() {
        QTest::addColumn<QString>("before");  // what lies there: "", "open" or "link"
        QTest::addColumn<bool>("met");
        QTest::newRow("made") << QString() << true;
        QTest::newRow("open to others") << QStringLiteral("open") << false;
        QTest::newRow("a link to a private folder") << QStringLiteral("link") << false;
    }
    void withoutRuntimeFolder() {
        QFETCH(QString, before);
        QFETCH(bool, met);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString own = temporary.filePath(QStringLiteral("selvioplayer-%1").arg(::geteuid()));
        const auto privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (before == QStringLiteral("open")) {
            QVERIFY(QDir().mkdir(own));
            QVERIFY(QFile::setPermissions(own, privateMode | QFile::ReadOther | QFile::ExeOther));
        } else if (before == QStringLiteral("link")) {
            QVERIFY(QFile::link(runtime_->path(), own));
        }
        const QByteArray savedTemporary = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const QString path = SingleInstance::socketPathHere();
        qputenv("TMPDIR", savedTemporary);
        if (!met) {
            QVERIFY2(path.isEmpty(), qPrintable(path));
            return;
        }
        QVERIFY2(path.startsWith(own + QLatin1Char('/')), qPrintable(path));
        QCOMPARE(QFile::permissions(own) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 privateMode);
    }

    // Within one process: the first copy hears the second's request.
    void requestReachesFirst() {
        const QString socketPath = runtime_->path() + QStringLiteral("/meeting");
        SingleInstance first(socketPath);
        QVERIFY(first.isFirst());
        QSignalSpy requests(&first, &SingleInstance::activationRequested);
        {
            const SingleInstance second(socketPath);
            QVERIFY(!second.isFirst());
        }
        QVERIFY(requests.count() == 1 || requests.wait(5000));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
