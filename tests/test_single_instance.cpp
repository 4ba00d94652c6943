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

    // Without $XDG_RUNTIME_DIR the copies meet in a folder of the user's own under /tmp, made
    // private; one that others may enter is not used.
    void withoutRuntimeFolder() {
        qunsetenv("XDG_RUNTIME_DIR");
        const QString own = QStringLiteral("/tmp/selvioplayer-%1").arg(::geteuid());
        const QString path = SingleInstance::socketPathHere();
        QVERIFY2(path.startsWith(own + QLatin1Char('/')), qPrintable(path));
        QFile folder(own);
        QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(folder.setPermissions(folder.permissions() | QFile::ReadOther | QFile::ExeOther));
        const QString opened = SingleInstance::socketPathHere();
        QVERIFY(folder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(opened.isEmpty());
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
