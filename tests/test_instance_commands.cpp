// Commands to the running copy, the real thing: the player started as a process with settings
// and runtime folders of its own, and the program run again as a second process with --press,
// --stop, --fade and the settings, as a desktop shortcut runs it; what the window does is read
// from its OSC state feedback, what it took from its own standard error. Then the running copy's
// socket alone, in this process, against silent, slow, oversized, impatient and flooding clients.

#include "base/file_descriptor.h"
#include "instance/request.h"
#include "instance/server.h"
#include "remote/osc_decoding.h"
#include "support/fixtures.h"
#include "support/player_process.h"
#include "support/udp_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <map>
#include <memory>

using namespace selvio;

namespace {

constexpr int kUserButton = 14;  // the first user button, given a long sound
constexpr int kStartMs = 20000;

// A folder only its user may enter, as $XDG_RUNTIME_DIR is.
bool makePrivate(const QTemporaryDir& folder) {
    return folder.isValid() &&
           QFile::setPermissions(folder.path(),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What one run of the program did.
struct Ran {
    int status = -1;
    QString out;
    QString err;
};

// The player's OSC state feedback, as a controller subscribed to it receives it: the last state
// of each button.
class Subscriber {
public:
    Subscriber() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    // Subscribes; true once the player has answered with its states.
    bool subscribe(int port) {
        const std::vector<std::uint8_t> message = oscSubscribe();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::sendto(socket_.get(), message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
        read();
        return !states_.empty();
    }

    // Whether the button plays, as last told; false before anything was told.
    bool playing(int button) {
        read();
        const auto found = states_.find(button);
        return found != states_.end() && found->second;
    }

private:
    static std::vector<std::uint8_t> oscSubscribe() {
        // "/selvio/subscribe" padded to a multiple of four, then the empty type tag string.
        std::vector<std::uint8_t> bytes(20, 0);
        std::memcpy(bytes.data(), "/selvio/subscribe", 17);
        bytes.insert(bytes.end(), {',', 0, 0, 0});
        return bytes;
    }

    void read() {
        std::uint8_t buffer[256];
        for (ssize_t size; (size = ::recv(socket_.get(), buffer, sizeof buffer, 0)) > 0;) {
            const std::vector<std::uint8_t> datagram(buffer, buffer + size);
            for (int button = 0; button < remote::kButtons; ++button) {
                for (const bool on : {false, true}) {
                    if (datagram == remote::encodeOscState(button, on)) states_[button] = on;
                }
            }
        }
    }

    FileDescriptor socket_;
    std::map<int, bool> states_;
};

// A client of the running copy's socket written by hand, so that it can be silent, slow or
// impatient; never blocks.
class RawClient {
public:
    explicit RawClient(const QString& path)
        : socket_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        connected_ = ::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address),
                               sizeof address) == 0;
    }
    bool connected() const { return connected_; }
    void send(const QByteArray& bytes) {
        [[maybe_unused]] const ssize_t sent = ::send(
            socket_.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL);
    }
    // What has arrived so far.
    const QByteArray& received() {
        read();
        return received_;
    }
    // True once the copy has closed the connection.
    bool closed() {
        read();
        return closed_;
    }
    void close() { socket_.reset(-1); }

private:
    void read() {
        char buffer[256];
        for (;;) {
            const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
            if (got > 0) {
                received_.append(buffer, got);
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) closed_ = true;
            return;
        }
    }

    FileDescriptor socket_;
    bool connected_ = false;
    QByteArray received_;
    bool closed_ = false;
};

// The answer the copy in this process gives the client, its event loop run meanwhile without a
// pause, so that a flood is a flood; empty when none has come within the time.
QByteArray answerOf(RawClient& client, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!client.received().endsWith('\n') && !client.closed() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return client.received();
}

}  // namespace

class TestInstanceCommands : public QObject {
    Q_OBJECT

private:
    // The running player's folders, its long sound and its feedback.
    QTemporaryDir config_, runtime_, sounds_;
    int oscPort_ = 0;
    std::unique_ptr<test::PlayerProcess> player_;
    QString playerErrors_;
    Subscriber subscriber_;

    // The program run as a second process on the given folders, to its end.
    static Ran run(const QStringList& arguments, const QString& config, const QString& runtime,
                   bool display = true) {
        test::PlayerProcess program(config);
        program.setVariable(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (!display) program.withoutDisplay();
        Ran ran;
        if (!program.launch(arguments) || !program.finish(10000)) return ran;
        ran.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        ran.out = QString::fromUtf8(program.readAllStandardOutput());
        ran.err = QString::fromUtf8(program.readAllStandardError());
        return ran;
    }
    Ran runOnPlayer(const QStringList& arguments) {
        return run(arguments, config_.path(), runtime_.path());
    }
    const QString& playerErrors() {
        playerErrors_ += QString::fromUtf8(player_->readAllStandardError());
        return playerErrors_;
    }
    QString settingsFile() const {
        return config_.path() + QStringLiteral("/SelvioPlayer1/SelvioPlayer1.conf");
    }

private slots:
    void initTestCase() {
        QVERIFY(config_.isValid() && sounds_.isValid() && makePrivate(runtime_));
        // This process finds the meeting place where the player finds it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        const QString longSound = sounds_.filePath(QStringLiteral("long.wav"));
        QVERIFY(test::writeWav(longSound, 20.0));
        oscPort_ = test::freeUdpPort();
        QVERIFY(oscPort_ != 0);
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
        {
            QSettings file(settingsFile(), QSettings::IniFormat);
            file.setValue(QStringLiteral("Remote/OscPort"), oscPort_);
            file.setValue(QStringLiteral("UserPresets/ButtonFilename0"), longSound);
        }
        player_ = std::make_unique<test::PlayerProcess>(config_.path());
        player_->setVariable(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        QVERIFY(player_->launch());
        QTRY_VERIFY_WITH_TIMEOUT(subscriber_.subscribe(oscPort_), kStartMs);
    }
    void cleanupTestCase() {
        if (!player_) return;
        player_->terminate();
        QVERIFY(player_->waitForFinished(kStartMs));
        QCOMPARE(player_->exitCode(), 0);
    }
    // Every test function starts with nothing playing.
    void init() {
        QVERIFY(subscriber_.subscribe(oscPort_));  // renewed: a subscription lasts a minute
        QCOMPARE(runOnPlayer({QStringLiteral("--stop-all")}).status, 0);
        for (int button = 0; button < remote::kButtons; ++button)
            QTRY_VERIFY_WITH_TIMEOUT(!subscriber_.playing(button), 5000);
    }

    // The socket file and its folder are the user's alone.
    void socketIsPrivate() {
        struct stat socketFile {};
        struct stat folder {};
        const std::string meeting = instance::socketPathIn(
            runtime_.path().toStdString(), QFileInfo(settingsFile()).path().toStdString());
        const QByteArray path = QByteArray::fromStdString(meeting);
        QVERIFY(::lstat(path.constData(), &socketFile) == 0);
        QVERIFY(S_ISSOCK(socketFile.st_mode));
        QCOMPARE(socketFile.st_mode & 0777u, 0600u);
        QVERIFY(::stat(QFile::encodeName(runtime_.path()).constData(), &folder) == 0);
        QCOMPARE(folder.st_mode & 0077u, 0u);
    }

    // A press handed over plays the button, and each of the commands that end a sound ends it,
    // long before the sound's own end.
    void commandsReachTheWindow_data() {
        QTest::addColumn<QStringList>("ending");
        QTest::newRow("stop its slot")
            << QStringList{QStringLiteral("--stop"), QStringLiteral("0")};
        QTest::newRow("stop all") << QStringList{QStringLiteral("--stop-all")};
        QTest::newRow("fade its slot")
            << QStringList{QStringLiteral("--fade"), QStringLiteral("0"), QStringLiteral("2")};
        QTest::newRow("fade all") << QStringList{QStringLiteral("--fade-all"),
                                                 QStringLiteral("1,5")};
    }
    void commandsReachTheWindow() {
        QFETCH(QStringList, ending);
        const Ran press = runOnPlayer({QStringLiteral("--press"), QString::number(kUserButton)});
        QCOMPARE(press.status, 0);
        QCOMPARE(press.err, QString());
        QTRY_VERIFY_WITH_TIMEOUT(subscriber_.playing(kUserButton), 5000);
        const Ran end = runOnPlayer(ending);
        QCOMPARE(end.status, 0);
        QCOMPARE(end.err, QString());
        QTRY_VERIFY_WITH_TIMEOUT(!subscriber_.playing(kUserButton), 5000);
    }

    // The exit status a shortcut sees: 0 taken, 1 no copy runs (and none is started), 2 a bad
    // argument, each with one line on standard error.
    void exitStatus_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("copyRuns");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");  // standard error starts with it
        const auto args = [](const char* text) {
            return QString::fromLatin1(text).split(QLatin1Char(' '));
        };
        const QString notRunning =
            QStringLiteral("selvioplayer: %1 not sent: the player is not running for this user\n");
        QTest::newRow("taken") << args("--press 3") << true << 0 << QString();
        QTest::newRow("no copy: press")
            << args("--press 3") << false << 1 << notRunning.arg(QStringLiteral("--press 3"));
        QTest::newRow("no copy: stop all")
            << args("--stop-all") << false << 1 << notRunning.arg(QStringLiteral("--stop-all"));
        QTest::newRow("no copy: fade")
            << args("--fade 3 2,5") << false << 1 << notRunning.arg(QStringLiteral("--fade 3 2.5"));
        QTest::newRow("bad button") << args("--press 19") << true << 2
                                    << QStringLiteral("selvioplayer: The button '19' is not");
        QTest::newRow("bad slot, no copy") << args("--stop 7") << false << 2
                                           << QStringLiteral("selvioplayer: The slot '7' is not");
        QTest::newRow("fade without its seconds")
            << args("--fade 1") << true << 2 << QStringLiteral("selvioplayer: --fade needs");
        QTest::newRow("fade too long") << args("--fade-all 45") << true << 2
                                       << QStringLiteral("selvioplayer: The fade '45' is not");
        QTest::newRow("two commands") << args("--stop-all --press 1") << true << 2
                                      << QStringLiteral("selvioplayer: One command at a time");
    }
    void exitStatus() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, copyRuns);
        QFETCH(int, status);
        QFETCH(QString, error);
        QTemporaryDir otherConfig, otherRuntime;
        QVERIFY(otherConfig.isValid() && makePrivate(otherRuntime));
        // Where no copy runs the program gets no display either: it must not need one.
        const Ran ran =
            copyRuns ? runOnPlayer(arguments)
                     : run(arguments, otherConfig.path(), otherRuntime.path(), /*display=*/false);
        QCOMPARE(ran.status, status);
        QCOMPARE(ran.out, QString());
        QVERIFY2(error.isEmpty() ? ran.err.isEmpty() : ran.err.startsWith(error),
                 qPrintable(ran.err));
        QCOMPARE(static_cast<int>(ran.err.count(QLatin1Char('\n'))), error.isEmpty() ? 0 : 1);
        // No copy was started: nothing listens, nothing was locked or written.
        QVERIFY(
            QDir(otherRuntime.path())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(QDir(otherConfig.path())
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // --output and --loudness-target while a copy runs: kept in the settings file, taken by the
    // running copy (which says so), and the sending run says from when.
    void settingsReachTheRunningCopy() {
        QCOMPARE(runOnPlayer({QStringLiteral("--press"), QString::number(kUserButton)}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(subscriber_.playing(kUserButton), 5000);
        const QString device = QStringLiteral("Ηχεία στούντιο");
        Ran ran = runOnPlayer({QStringLiteral("--output"), device});
        QCOMPARE(ran.status, 0);
        QCOMPARE(ran.out, QStringLiteral("selvioplayer: the running copy plays through the output "
                                         "device \"%1\" from its first press after the sounds "
                                         "playing now have ended\n")
                              .arg(device));
        QTRY_VERIFY_WITH_TIMEOUT(
            playerErrors().contains(QStringLiteral("the output device is now \"%1\"").arg(device)),
            5000);
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat)
                     .value(QStringLiteral("Output/Device"))
                     .toString(),
                 device);
        // The sound that played is not cut by the change; ended, the next press plays through the
        // device opened anew (here SDL's default: no device has that name).
        QVERIFY(subscriber_.playing(kUserButton));
        QCOMPARE(runOnPlayer({QStringLiteral("--stop-all")}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!subscriber_.playing(kUserButton), 5000);
        QCOMPARE(runOnPlayer({QStringLiteral("--press"), QString::number(kUserButton)}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(subscriber_.playing(kUserButton), 5000);
        QCOMPARE(runOnPlayer({QStringLiteral("--stop-all")}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!subscriber_.playing(kUserButton), 5000);

        ran = runOnPlayer({QStringLiteral("--output=")});
        QCOMPARE(ran.status, 0);
        QCOMPARE(ran.out, QStringLiteral("selvioplayer: the running copy plays through the default "
                                         "output from its next press\n"));

        ran = runOnPlayer({QStringLiteral("--loudness-target"), QStringLiteral("-20,5")});
        QCOMPARE(ran.status, 0);
        QCOMPARE(ran.out,
                 QStringLiteral("selvioplayer: the running copy plays every sound at -20.5 "
                                "LUFS from its next press\n"));
        QTRY_VERIFY_WITH_TIMEOUT(
            playerErrors().contains(QStringLiteral("the loudness target is now -20.5 LUFS")), 5000);
        QCOMPARE(runOnPlayer({QStringLiteral("--loudness-target"), QStringLiteral("off")}).out,
                 QStringLiteral("selvioplayer: the running copy plays every sound as it is from "
                                "its next press\n"));
        QCOMPARE(runOnPlayer({QStringLiteral("--press"), QString::number(kUserButton)}).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(subscriber_.playing(kUserButton), 5000);
    }

    // The socket alone: a copy's listener in this process, with a handler that keeps what it
    // runs.
    void clientsCannotHoldItUp() {
        QTemporaryDir folder;
        QVERIFY(makePrivate(folder));
        const QString path = folder.filePath(QStringLiteral("meeting"));
        instance::Server copy(path);
        QVERIFY(copy.isFirst());
        QList<instance::Request> ran;
        copy.setRequestHandler([&ran](const instance::Request& request) {
            ran.append(request);
            return instance::kAnswerTaken;
        });
        const QByteArray press("selvio/1 press 3\n");

        // Silent clients take connections, but the one with a request is answered meanwhile.
        QElapsedTimer sinceSilent;
        sinceSilent.start();
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < instance::Server::kMostConnections - 1; ++i) {
            silent.push_back(std::make_unique<RawClient>(path));
            QVERIFY(silent.back()->connected());
        }
        RawClient first(path);
        first.send(press);
        QCOMPARE(answerOf(first), QByteArray("ok\n"));
        QCOMPARE(ran.size(), 1);
        // With every connection taken, one more is refused at once (unless this machine was so
        // slow that the silent ones have had their second).
        silent.push_back(std::make_unique<RawClient>(path));
        RawClient refused(path);
        refused.send(press);
        const QByteArray refusal = answerOf(refused);
        if (sinceSilent.elapsed() < instance::Server::kAnswerWaitMs)
            QCOMPARE(refusal, QByteArray("refused busy\n"));
        QCOMPARE(ran.size(), refusal == "ok\n" ? 2 : 1);
        // A second on, the silent connections are closed unanswered, and requests are taken
        // again.
        for (const auto& client : silent) {
            QTRY_VERIFY_WITH_TIMEOUT(client->closed(), 5000);
            QVERIFY(client->received().isEmpty());
        }
        RawClient after(path);
        after.send(press);
        QCOMPARE(answerOf(after), QByteArray("ok\n"));
        const auto runs = ran.size();

        // A request cut short is never run; one that does not end is refused at its limit.
        RawClient slow(path);
        slow.send("selvio/1 pre");
        QTRY_VERIFY_WITH_TIMEOUT(slow.closed(), 5000);
        QVERIFY(slow.received().isEmpty());
        RawClient endless(path);
        endless.send(QByteArray(static_cast<qsizetype>(instance::kMaxRequest) + 10, 'x'));
        QCOMPARE(answerOf(endless), QByteArray("refused too-long\n"));
        RawClient malformed(path);
        malformed.send("selvio/1 press 3 4\n");
        QCOMPARE(answerOf(malformed), QByteArray("refused malformed\n"));
        // A client that gave up before the copy read its request: the command is dropped, not
        // run late. The window is brought to the front as always, meanwhile.
        RawClient impatient(path);
        impatient.send(press);
        impatient.close();
        RawClient raise(path);
        raise.send("raise\n");
        QCOMPARE(answerOf(raise), QByteArray("raised\n"));
        QCOMPARE(ran.size(), runs);
    }

    // A flood of requests: beyond kMostRequestsPerSecond in a second they are refused.
    void floodIsRefused() {
        QTemporaryDir folder;
        QVERIFY(makePrivate(folder));
        const QString path = folder.filePath(QStringLiteral("meeting"));
        instance::Server copy(path);
        int ran = 0;
        copy.setRequestHandler([&ran](const instance::Request&) {
            ++ran;
            return instance::kAnswerTaken;
        });
        QElapsedTimer clock;
        clock.start();
        int refused = 0;
        for (int i = 0; i < 2 * instance::Server::kMostRequestsPerSecond; ++i) {
            RawClient client(path);
            client.send("selvio/1 stopall\n");
            const QByteArray answer = answerOf(client);
            QVERIFY(answer == "ok\n" || answer == "refused busy\n");
            refused += answer == "refused busy\n";
        }
        const auto seconds = static_cast<int>(clock.elapsed() / 1000);
        QVERIFY2(ran <= (seconds + 1) * instance::Server::kMostRequestsPerSecond,
                 qPrintable(QString::number(ran)));
        if (seconds == 0) QCOMPARE(refused, instance::Server::kMostRequestsPerSecond);
    }

    // A flood of connections: beyond kMostConnectionsPerSecond in a second none is even taken
    // (they wait in the kernel's short queue, or are refused there), so the window does no work
    // for them; the next second takes connections again.
    void connectionFloodWaits() {
        QTemporaryDir folder;
        QVERIFY(makePrivate(folder));
        const QString path = folder.filePath(QStringLiteral("meeting"));
        instance::Server server(path);
        server.setRequestHandler([](const instance::Request&) { return instance::kAnswerTaken; });
        sockaddr_un address;
        QVERIFY(instance::socketAddressOf(QFile::encodeName(path).toStdString(), address));
        const QByteArray request("selvio/1 stopall\n");
        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<FileDescriptor>> clients;
        int answered = 0;
        // Clients that connect, send and wait, each kept open: the socket's work in this first
        // stretch of a second is only what it took.
        while (clock.elapsed() < 600) {
            auto fd = std::make_unique<FileDescriptor>(
                ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0) [[maybe_unused]]
                const ssize_t sent = ::send(fd->get(), request.constData(),
                                            static_cast<std::size_t>(request.size()), MSG_NOSIGNAL);
            clients.push_back(std::move(fd));
            QCoreApplication::processEvents();
            if (clients.size() >= 4 * instance::Server::kMostConnectionsPerSecond) break;
        }
        QTest::qWait(100);
        for (const auto& client : clients) {
            char answer[32];
            answered += ::recv(client->get(), answer, sizeof answer, MSG_DONTWAIT) > 0;
        }
        if (clock.elapsed() < 1000) {
            QVERIFY2(answered <= instance::Server::kMostConnectionsPerSecond,
                     qPrintable(QString::number(answered)));
        }
        QVERIFY(answered > 0);
        clients.clear();
        // A second on, a request is answered again.
        QTest::qWait(1000);
        RawClient after(path);
        after.send(request);
        QCOMPARE(answerOf(after), QByteArray("ok\n"));
    }
};

QTEST_GUILESS_MAIN(TestInstanceCommands)
#include "test_instance_commands.moc"
