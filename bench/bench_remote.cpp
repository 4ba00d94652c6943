// The remote under a flood: 10 s of 10,000 OSC packets a second from another thread, nine in ten
// of them garbage (cut, unknown, wrong types, out of range, future bundles, random bytes) and one
// in ten a valid press. Prints how late the window's event loop ran (a 10 ms timer on the GUI
// thread: the window answers within that lateness), the memory before, during and after, how
// many presses were played, and whether the last press won. Then the same through MIDI, played by
// pw-midiplay into the player's port in a private PipeWire (skipped without PipeWire). Between
// the two, a subscription flood: 10,000 /selvio/subscribe a second from 16 ports with a marker
// press every 1,000th packet, while a subscriber that came before it counts the state changes it
// is sent against those the window made.
//
// Run with SDL_AUDIODRIVER=dummy and QT_QPA_PLATFORM=offscreen (set here when unset).
#include "app/main_window.h"
#include "app/studio_cart_wall.h"
#include "bench/process_figures.h"
#include "remote/osc_decoding.h"
#include "remote/osc_server.h"
#include "remote/remote.h"
#include "support/private_pipewire.h"
#include "support/studio.h"
#include "support/udp_port.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace selvio;

namespace {

constexpr int kSeconds = 10;
constexpr int kPacketsPerSecond = 10000;

// CPU time the calling thread has used, in milliseconds.
double threadCpuMs() {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

std::vector<char> message(const char* address, const char* types, int value) {
    lo_message m = lo_message_new();
    for (const char* t = types; *t != '\0'; ++t) {
        if (*t == 'i') lo_message_add_int32(m, value);
        if (*t == 'f') lo_message_add_float(m, static_cast<float>(value) + 0.5f);
        if (*t == 's') lo_message_add_string(m, "x");
    }
    std::size_t size = 0;
    void* data = lo_message_serialise(m, address, nullptr, &size);
    std::vector<char> bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    std::free(data);
    lo_message_free(m);
    return bytes;
}

std::vector<char> futureBundle(const std::vector<char>& inner) {
    const remote::OscTime now = remote::oscTimeNow();
    std::vector<char> bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
    auto put32 = [&](std::uint32_t v) {
        const std::uint32_t n = htonl(v);
        const auto* p = reinterpret_cast<const char*>(&n);
        bytes.insert(bytes.end(), p, p + 4);
    };
    put32(now.seconds + 3600);
    put32(0);
    put32(static_cast<std::uint32_t>(inner.size()));
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    return bytes;
}

struct Flood {
    int valid = 0;
    int lastButton = -1;
    long sent = 0;
};

// Sends the flood at an even pace; returns what it sent.
Flood sendFlood(int port, std::atomic<bool>& stop) {
    Flood flood;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    std::mt19937 random(2026);
    const std::vector<std::vector<char>> garbage{
        message("/selvio/press", "i", 99), message("/selvio/press", "f", 3),
        message("/selvio/press", "s", 0),  message("/selvio/nothing", "i", 1),
        message("/selvio/stop", "i", -5),  futureBundle(message("/selvio/stopall", "", 0)),
        message("/selvio/press", "ii", 1)};
    std::vector<char> cut = message("/selvio/press", "i", 4);
    cut.resize(cut.size() - 3);
    const auto start = std::chrono::steady_clock::now();
    const long total = static_cast<long>(kSeconds) * kPacketsPerSecond;
    std::vector<char> randomBytes(64);
    for (long n = 0; n < total && !stop; ++n) {
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(n * 1'000'000 / kPacketsPerSecond));
        std::vector<char> packet;
        const int kind = static_cast<int>(n % 10);
        if (kind == 0) {
            // Stock buttons only: they all have sounds in the fixture.
            flood.lastButton = static_cast<int>(random() % 14);
            packet = message("/selvio/press", "i", flood.lastButton);
            ++flood.valid;
        } else if (kind == 1) {
            packet = cut;
        } else if (kind == 2) {
            for (char& c : randomBytes) c = static_cast<char>(random());
            packet = randomBytes;
        } else {
            packet = garbage[static_cast<std::size_t>(n) % garbage.size()];
        }
        if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) > 0)
            ++flood.sent;
    }
    ::close(fd);
    return flood;
}

// The subscription flood: /selvio/subscribe from 16 ports in turn (twice the subscriber table),
// a marker press of a stock button every 1,000th packet.
Flood sendSubscribeFlood(int port, std::atomic<bool>& stop) {
    constexpr int kPorts = 16;
    Flood flood;
    std::vector<int> sockets;
    for (int i = 0; i < kPorts; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd >= 0) sockets.push_back(fd);
    }
    if (sockets.empty()) return flood;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    std::mt19937 random(2027);
    const std::vector<char> subscribe = message("/selvio/subscribe", "", 0);
    const auto start = std::chrono::steady_clock::now();
    const long total = static_cast<long>(kSeconds) * kPacketsPerSecond;
    for (long n = 0; n < total && !stop; ++n) {
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(n * 1'000'000 / kPacketsPerSecond));
        std::vector<char> packet = subscribe;
        if (n % 1000 == 500) {
            flood.lastButton = static_cast<int>(random() % 14);
            packet = message("/selvio/press", "i", flood.lastButton);
            ++flood.valid;
        }
        // The flood's own ports are never read: what the player sends back to them is dropped.
        const int fd = sockets[static_cast<std::size_t>(n) % sockets.size()];
        if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) > 0)
            ++flood.sent;
    }
    for (const int fd : sockets) ::close(fd);
    return flood;
}

// A subscriber on the loopback that counts the /selvio/state messages sent to it, on a thread of
// its own so that the GUI thread's load does not decide what it reads.
class CountingSubscriber {
public:
    explicit CountingSubscriber(int playerPort) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        timeval wait{0, 100'000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(playerPort));
        const std::vector<char> subscribe = message("/selvio/subscribe", "", 0);
        reader_ = std::thread([this] {
            char buffer[256];
            while (!stop_) {
                const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
                if (got >= 13 && std::memcmp(buffer, "/selvio/state", 13) == 0) ++states_;
            }
        });
        ::sendto(fd_, subscribe.data(), subscribe.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    ~CountingSubscriber() {
        stop_ = true;
        reader_.join();
        ::close(fd_);
    }
    long states() const { return states_; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long> states_{0};
    std::thread reader_;
};

}  // namespace

// Runs a flood from a sender thread once the window has settled (painted, its sounds read ahead),
// as it would come during a broadcast, and prints what it did to the window.
void runFlood(const char* label, frmStudio& window, test::StudioFixture& studio,
              const std::function<Flood(std::atomic<bool>& stop)>& send) {
    int started = 0;  // presses that started or restarted a sound
    std::vector<QMetaObject::Connection> counting;
    for (int slot = 0; slot < frmStudio::kSlots; ++slot)
        counting.push_back(
            QObject::connect(window.MMA(slot), &AudioPlayer::playbackStarted, [&] { ++started; }));

    // The window's responsiveness: the lateness of a 10 ms timer on the GUI thread.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed(), worstGap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstGap = std::max(worstGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    tick.start(10);

    QEventLoop loop;
    const long before = bench::residentKiB(), threadsBefore = bench::threadCount();
    long warm = 0, midway = 0, after = 0, threadsAfter = 0;
    double cpuAtStart = 0, cpuAtEnd = 0;
    qint64 startedAt = 0, endedAt = 0;
    std::atomic<bool> stop{false}, sent{false};
    Flood flood;
    std::thread sender;
    QTimer::singleShot(1500, [&] {
        worstGap = 0;
        lastTick = clock.elapsed();
        cpuAtStart = threadCpuMs();
        startedAt = clock.elapsed();
        sender = std::thread([&] {
            flood = send(stop);
            sent = true;
        });
    });
    QTimer::singleShot(2500, [&] { warm = bench::residentKiB(); });
    QTimer::singleShot(1500 + kSeconds * 500, [&] { midway = bench::residentKiB(); });
    // Once everything sent has been handled, the window's state is the flood's result: the last
    // press is loaded in a slot.
    bool lastWon = false;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!sent) return;
        done.stop();
        cpuAtEnd = threadCpuMs();
        endedAt = clock.elapsed();
        // A second to drain what is still queued on a busy machine.
        QTimer::singleShot(1000, [&] {
            after = bench::residentKiB();
            threadsAfter = bench::threadCount();
            const QString last = studio.stockPath(flood.lastButton);
            for (int slot = 0; slot < frmStudio::kSlots; ++slot)
                lastWon = lastWon || window.MMA(slot)->FileName() == last;
            loop.quit();
        });
    });
    done.start(50);
    loop.exec();
    stop = true;
    if (sender.joinable()) sender.join();
    for (const auto& connection : counting) QObject::disconnect(connection);

    std::printf(
        "%s: %ld messages in %d s (%d valid presses), window's worst event-loop gap "
        "%lld ms (10 ms timer)\n",
        label, flood.sent, kSeconds, flood.valid, static_cast<long long>(worstGap));
    std::printf("%s: the GUI thread was busy %.0f %% of the flood's time\n", label,
                100.0 * (cpuAtEnd - cpuAtStart) /
                    static_cast<double>(std::max<qint64>(1, endedAt - startedAt)));
    std::printf(
        "%s: presses that started or restarted a sound %d; last press (button %d) "
        "loaded: %s\n",
        label, started, flood.lastButton, lastWon ? "yes" : "no");
    std::printf(
        "%s: resident memory before %ld KiB, 1 s into it %ld KiB, 5 s %ld KiB, at the end %ld "
        "KiB; threads before %ld, at the end %ld\n",
        label, before, warm, midway, after, threadsBefore, threadsAfter);
}

void appendVariableLength(QByteArray& bytes, std::uint32_t value) {
    QByteArray reversed;
    reversed += static_cast<char>(value & 0x7F);
    while ((value >>= 7) != 0) reversed += static_cast<char>(0x80 | (value & 0x7F));
    for (auto i = reversed.size(); i > 0; --i) bytes += reversed[i - 1];
}

// A standard MIDI file of the flood: after a lead-in (time for the link), rate events a second
// for 10 s, one in ten a Note On of a stock button, the rest what a controller or a console also
// sends: controllers, Note Offs, velocity-0 notes, unmapped notes, pitch bend, SysEx, and clock
// and active-sensing bytes in SysEx escapes.
QByteArray midiFloodFile(Flood& flood, int rate) {
    constexpr int kTicksPerSecond = 960;  // 480 a beat at 120 beats a minute
    constexpr int kLeadInTicks = 1440;
    std::mt19937 random(2026);
    const QByteArray garbage[] = {
        QByteArray("\xB0\x07\x64", 3),     QByteArray("\x80\x24\x40", 3),
        QByteArray("\x90\x25\x00", 3),     QByteArray("\x91\x14\x64", 3),
        QByteArray("\xE0\x00\x40", 3),     QByteArray("\xF0\x03\x7D\x01\xF7", 5),
        QByteArray("\xF7\x02\xF8\xFE", 4), QByteArray("\xC0\x05", 2),
        QByteArray("\xA0\x24\x10", 3)};
    QByteArray track;
    const long total = static_cast<long>(kSeconds) * rate;
    long tick = 0;
    for (long n = 0; n < total; ++n) {
        const long due = kLeadInTicks + n * kSeconds * kTicksPerSecond / total;
        appendVariableLength(track, static_cast<std::uint32_t>(due - tick));
        tick = due;
        if (n % 10 == 0) {
            flood.lastButton = static_cast<int>(random() % 14);
            track += static_cast<char>(0x90);
            track += static_cast<char>(36 + flood.lastButton);
            track += static_cast<char>(100);
            ++flood.valid;
        } else {
            track += garbage[static_cast<std::size_t>(n) % std::size(garbage)];
        }
    }
    flood.sent = total;
    track += QByteArray("\x00\xFF\x2F\x00", 4);
    QByteArray file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14);
    const auto size = static_cast<std::uint32_t>(track.size());
    file += "MTrk";
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>((size >> shift) & 0xFF);
    return file + track;
}

// The same flood through MIDI: pw-midiplay plays it into the player's port in a private PipeWire.
void midiFlood(frmStudio& window, remote::CartWall& wall, test::StudioFixture& studio) {
    if (!test::pipeWireInstalled() ||
        QStandardPaths::findExecutable(QStringLiteral("pw-midiplay")).isEmpty()) {
        std::printf("MIDI flood: skipped, PipeWire or pw-midiplay is not installed\n");
        return;
    }
    QTemporaryDir runtime;
    const QProcessEnvironment env = test::privateRuntimeEnvironment(runtime.path());
    QProcess server;
    test::startPrivatePipeWire(server, runtime.path(), false);
    const auto stopServer = qScopeGuard([&] { test::stopServers(server); });
    QElapsedTimer waited;
    waited.start();
    while (!test::pipeWireListening(runtime.path()) && waited.elapsed() < 10000) QTest::qWait(50);
    qputenv("PIPEWIRE_RUNTIME_DIR", runtime.path().toLocal8Bit());

    remote::RemoteSettings settings;
    settings.oscPort = 0;
    settings.midiConnect = {QStringLiteral("selvio-flood")};
    auto* remote = new remote::Remote(wall, settings);
    while (remote->midi() == nullptr && waited.elapsed() < 20000) QTest::qWait(50);
    if (remote->midi() == nullptr) {
        std::printf("MIDI flood: skipped, the private PipeWire did not take the port\n");
        delete remote;
        return;
    }
    // pw-midiplay passes on at most a few thousand events a second (one buffer a cycle): at
    // 10,000 it delivers nothing, which shows the window unharmed; at 1,000 every event arrives.
    for (const int rate : {kPacketsPerSecond, 1000}) {
        Flood planned;
        const QString song = runtime.filePath(QStringLiteral("flood%1.mid").arg(rate));
        QFile file(song);
        if (!file.open(QIODevice::WriteOnly) || file.write(midiFloodFile(planned, rate)) < 0)
            return;
        file.close();
        const std::string label = "MIDI flood at " + std::to_string(rate) + "/s (pw-midiplay)";
        runFlood(label.c_str(), window, studio, [&](std::atomic<bool>& stop) {
            QProcess player;
            test::startMidiPlayer(player, env, QStringLiteral("selvio-flood"), song);
            // The song lasts 11.5 s; a player that is never scheduled is given up on.
            QElapsedTimer playing;
            playing.start();
            while (!stop && !player.waitForFinished(100) && playing.elapsed() < 30000) {
                if (player.state() == QProcess::NotRunning) break;
            }
            player.kill();
            player.waitForFinished(3000);
            return planned;
        });
    }
    delete remote;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::useTestSettingsFolder();
    test::StudioFixture studio(4.0);
    frmStudio& window = studio.openWindow();
    window.show();
    // Made with the window, as the program does before its first paint; owned by the window.
    auto* wall = new StudioCartWall(window);
    remote::RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    // What the remote costs the GUI thread when it starts, after the window's first paint:
    // reading its settings and opening its socket (the MIDI port is asked for on a worker).
    QElapsedTimer opening;
    opening.start();
    auto* remote = new remote::Remote(*wall, remote::readRemoteSettings());
    const double openingMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
    delete remote;
    remote = new remote::Remote(*wall, settings);
    if (remote->osc() == nullptr) return 1;

    std::printf(
        "remote start after the first paint: settings read and OSC socket opened in %.2f ms\n",
        openingMs);
    runFlood("OSC flood", window, studio,
             [&](std::atomic<bool>& stop) { return sendFlood(settings.oscPort, stop); });
    delete remote;

    // The subscription flood, on a server of its own with one subscriber from before it.
    settings.oscPort = selvio::test::freeUdpPort();
    remote = new remote::Remote(*wall, settings);
    if (remote->osc() == nullptr) return 1;
    {
        long changes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(wall, &remote::CartWall::playStateChanged, [&] { ++changes; });
        CountingSubscriber subscriber(settings.oscPort);
        QElapsedTimer waited;
        waited.start();
        while (subscriber.states() < remote::kButtons && waited.elapsed() < 5000) QTest::qWait(10);
        const long burst = subscriber.states();
        changes = 0;
        runFlood("OSC subscription flood", window, studio, [&](std::atomic<bool>& stop) {
            return sendSubscribeFlood(settings.oscPort, stop);
        });
        std::printf(
            "OSC subscription flood: the subscriber from before it got %ld of the %ld state "
            "changes (and %ld states when it subscribed)\n",
            subscriber.states() - burst, changes, burst);
        QObject::disconnect(counting);
    }
    delete remote;
    midiFlood(window, *wall, studio);
    return 0;
}
