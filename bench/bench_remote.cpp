// The remote under a flood: 10 s of 10,000 OSC packets a second from another thread, nine in ten
// of them garbage (cut, unknown, wrong types, out of range, future bundles, random bytes) and one
// in ten a valid press. Prints how late the window's event loop ran (a 10 ms timer on the GUI
// thread: the window answers within that lateness), the memory before, during and after, how
// many presses were played, and whether the last press won. Then the same through MIDI, played by
// pw-midiplay into the player's port in a private PipeWire (skipped without PipeWire). Between
// the two, a subscription flood: 10,000 /selvio/subscribe a second from 16 ports with a marker
// press every 1,000th packet, while a subscriber that came before it counts the state changes it
// is sent against those the window made. Then the countdown: /selvio/time for 4 playing slots ten
// times a second to 8 subscribers, and what it costs the GUI thread; and the schedule: what
// holding 64 bundles for later costs, and how late the timer hands a scheduled press to the wall.
// Before those, the running instance's command socket under a same-user flood: 4 threads that
// connect as fast as the socket takes them for 10 s, each connection a press (one in ten), a
// line of garbage, an endless line or nothing at all; the window's lateness and memory as above.
// "bench_remote socket" runs that flood alone.
//
// Run with SDL_AUDIODRIVER=dummy and QT_QPA_PLATFORM=offscreen (set here when unset).
#include "app/main_window.h"
#include "app/studio_cart_wall.h"
#include "base/steady_clock.h"
#include "bench/process_figures.h"
#include "instance/client.h"
#include "instance/commands.h"
#include "instance/request.h"
#include "instance/server.h"
#include "remote/cart_wall.h"
#include "remote/osc_decoding.h"
#include "remote/osc_schedule.h"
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
#include <fcntl.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace selvio;

namespace {

constexpr int kSeconds = 10;
constexpr int kPacketsPerSecond = 10000;

// CPU time the calling thread has used, in nanoseconds, to the clock's own resolution.
std::int64_t threadCpuNs() {
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return std::int64_t{used.tv_sec} * 1'000'000'000 + used.tv_nsec;
}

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

// A subscriber on the loopback that counts the /selvio/state and /selvio/time messages sent to
// it, on a thread of its own so that the GUI thread's load does not decide what it reads.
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
                if (got >= 12 && std::memcmp(buffer, "/selvio/time", 12) == 0) ++times_;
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
    long times() const { return times_; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long> states_{0};
    std::atomic<long> times_{0};
    std::thread reader_;
};

// The command socket's flood: kSocketFlooders threads, each connecting again as soon as the last
// connection is done with, for kSeconds.
constexpr int kSocketFlooders = 4;
std::atomic<int> socketPressesTaken{0};

Flood sendSocketFlood(const std::string& path, std::atomic<bool>& stop) {
    std::mutex merged;
    Flood flood;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
    std::vector<std::thread> flooders;
    for (int t = 0; t < kSocketFlooders; ++t) {
        flooders.emplace_back([&, t] {
            std::mt19937 random(2028 + static_cast<unsigned>(t));
            sockaddr_un address;
            if (!instance::socketAddressOf(path, address)) return;
            long sent = 0;
            int valid = 0, taken = 0, lastButton = -1;
            const std::string endless(4000, 'x');
            for (long n = 0; !stop && std::chrono::steady_clock::now() < until; ++n) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0) break;
                timeval wait{0, 200'000};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                    0) {
                    std::string line;
                    const int kind = static_cast<int>(n % 10);
                    if (kind == 0) {
                        lastButton = static_cast<int>(random() % 14);
                        line = std::string(instance::kProtocol) + " press " +
                               std::to_string(lastButton) + "\n";
                        ++valid;
                    } else if (kind < 5) {
                        line = "selvio/1 press 99 zz\n";
                    } else if (kind < 8) {
                        line = endless;
                    }  // else: a silent connection, dropped at once
                    if (!line.empty()) [[maybe_unused]]
                        const ssize_t written =
                            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    // A press waits for its answer, as the command client does; it counts when
                    // it was taken.
                    char answer[64];
                    timeval answerWait{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answerWait, sizeof answerWait);
                    if (kind == 0 && ::recv(fd, answer, sizeof answer, 0) >= 3 &&
                        std::memcmp(answer, "ok\n", 3) == 0)
                        ++taken;
                    ++sent;
                }
                ::close(fd);
            }
            const std::lock_guard lock(merged);
            flood.sent += sent;
            flood.valid += valid;
            socketPressesTaken += taken;
            if (lastButton >= 0) flood.lastButton = lastButton;
        });
    }
    for (std::thread& flooder : flooders) flooder.join();
    return flood;
}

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

// The countdown: the wall tells 4 playing slots' time ten times a second, each sent to 8
// subscribers (320 datagrams a second). Measured on the GUI thread: the time spent in the sends
// and the thread's CPU time over the run.
void countdownFlood(remote::CartWall& wall) {
    constexpr int kSubscribers = static_cast<int>(remote::OscServer::kMaxSubscribers);
    constexpr int kTicks = 50;  // 5 s
    // The floods left sounds playing, whose own time the window's wall tells as well: stopped,
    // and their last word let pass, the count is of this run's alone.
    wall.stopAll();
    QTest::qWait(500);
    remote::RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const std::unique_ptr<remote::Remote> owner(new remote::Remote(wall, settings));
    if (owner->osc() == nullptr) return;
    std::vector<std::unique_ptr<CountingSubscriber>> subscribers;
    for (int i = 0; i < kSubscribers; ++i)
        subscribers.push_back(std::make_unique<CountingSubscriber>(settings.oscPort));
    QElapsedTimer waited;
    waited.start();
    auto allSubscribed = [&] {
        return std::all_of(subscribers.begin(), subscribers.end(),
                           [](const auto& s) { return s->states() >= remote::kButtons; });
    };
    while (!allSubscribed() && waited.elapsed() < 5000) QTest::qWait(10);

    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    int ticks = 0;
    std::int64_t inSendsNs = 0, worstTickNs = 0;
    QElapsedTimer clock;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const std::int64_t start = clock.nsecsElapsed();
        const double heard = ticks / 10.0;
        for (int slot = 0; slot < remote::kSlots; ++slot)
            emit wall.slotTime(slot, slot * 4, heard, 30.0 - heard);
        const std::int64_t took = clock.nsecsElapsed() - start;
        inSendsNs += took;
        worstTickNs = std::max(worstTickNs, took);
        if (++ticks < kTicks) return;
        tick.stop();
        loop.quit();
    });
    clock.start();
    const std::int64_t cpuBefore = threadCpuNs();
    tick.start(100);
    loop.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double cpuMsPerSecond = static_cast<double>(threadCpuNs() - cpuBefore) / 1e6 / seconds;
    // Time for the subscribers' threads to read the last ones.
    QTest::qWait(300);
    long received = 0;
    for (const auto& subscriber : subscribers) received += subscriber->times();
    const long sent = static_cast<long>(kTicks) * remote::kSlots * kSubscribers;
    std::printf(
        "countdown: /selvio/time for %d slots 10 times a second to %d subscribers (%d datagrams "
        "a second) for %.1f s: the GUI thread spent %.3f ms a second in the sends (%.1f us for "
        "one slot's time to all %d, worst tick of %d slots %.0f us), %.2f ms a second of CPU "
        "in all; the subscribers read %ld of %ld\n",
        remote::kSlots, kSubscribers, remote::kSlots * 10 * kSubscribers, seconds,
        static_cast<double>(inSendsNs) / 1e6 / seconds,
        static_cast<double>(inSendsNs) / 1e3 / (kTicks * remote::kSlots), kSubscribers,
        remote::kSlots, static_cast<double>(worstTickNs) / 1e3, cpuMsPerSecond, received, sent);

    // The message itself, written by hand into a buffer of its own as the server does, and as
    // liblo would write it.
    constexpr int kEncodings = 200'000;
    volatile std::uint32_t sink = 0;  // read, so that neither loop is left out
    QElapsedTimer encoding;
    encoding.start();
    for (int i = 0; i < kEncodings; ++i)
        sink = sink + remote::encodeOscTime(i & 3, i % 19, static_cast<float>(i), 1.0f)[39];
    const double byHandNs = static_cast<double>(encoding.nsecsElapsed()) / kEncodings;
    encoding.restart();
    for (int i = 0; i < kEncodings; ++i) {
        lo_message m = lo_message_new();
        lo_message_add_int32(m, i & 3);
        lo_message_add_int32(m, i % 19);
        lo_message_add_float(m, static_cast<float>(i));
        lo_message_add_float(m, 1.0f);
        std::vector<std::uint8_t> bytes(lo_message_length(m, "/selvio/time"));
        std::size_t written = 0;
        lo_message_serialise(m, "/selvio/time", bytes.data(), &written);
        sink = sink + bytes.back();
        lo_message_free(m);
    }
    const double libloNs = static_cast<double>(encoding.nsecsElapsed()) / kEncodings;
    std::printf("countdown: one /selvio/time written in %.0f ns by hand, %.0f ns through liblo\n",
                byHandNs, libloNs);
}

// A wall that keeps when each scheduled press reached it.
class RecordingWall : public remote::CartWall {
public:
    void press(int, remote::Origin) override {}
    void pressAt(int, std::int64_t heardNs) override {
        handOvers.push_back({heardNs, steadyNowNs()});
    }
    void stop(int) override {}
    void stopAll() override {}
    void fade(int, double) override {}
    void fadeAll(double) override {}
    bool playing(int) const override { return false; }

    struct HandOver {
        std::int64_t heardNs, calledNs;
    };
    std::vector<HandOver> handOvers;
};

// A bundle of a press of button, tagged tag.
std::vector<std::uint8_t> timedPress(int button, remote::OscTime tag) {
    std::vector<std::uint8_t> bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
    auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    put32(tag.seconds);
    put32(tag.fraction);
    const std::vector<char> press = message("/selvio/press", "i", button);
    put32(static_cast<std::uint32_t>(press.size()));
    bytes.insert(bytes.end(), press.begin(), press.end());
    return bytes;
}

// What holding bundles for later costs the GUI thread: a bundle decoded and added while fewer
// than 64 are held, and while 64 are (the one added first goes); then 64 run at once.
void schedulingCost() {
    RecordingWall wall;
    remote::OscSchedule schedule(wall);
    std::int64_t now = 1'000'000'000'000;
    schedule.setClock([&now] { return now; });
    const remote::OscTime tagNow{4'000'000'000u, 0};
    std::vector<std::vector<std::uint8_t>> bundles;
    for (int n = 0; n < 64; ++n)
        bundles.push_back(timedPress(n % remote::kButtons, {tagNow.seconds + 30, 0}));
    auto take = [&](const std::vector<std::uint8_t>& bundle) {
        const remote::OscDecoded decoded = remote::decodeOscPacket(bundle, tagNow);
        for (const auto& later : decoded.scheduled)
            schedule.add(later.command, now + later.afterNs);
    };
    QElapsedTimer clock;
    clock.start();
    for (const auto& bundle : bundles) take(bundle);
    const double fillingUs = static_cast<double>(clock.nsecsElapsed()) / 1e3 / 64;
    constexpr int kChurn = 20'000;
    // The reports of the commands pushed out go to standard error once a second; they are not
    // what is measured, so they go elsewhere meanwhile.
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(devNull, STDERR_FILENO);
    clock.restart();
    for (int i = 0; i < kChurn; ++i) take(bundles[static_cast<std::size_t>(i) % bundles.size()]);
    const double fullUs = static_cast<double>(clock.nsecsElapsed()) / 1e3 / kChurn;
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(devNull);
    const std::size_t held = schedule.held();
    now += 31'000'000'000;
    clock.restart();
    schedule.runDue();
    const double runUs = static_cast<double>(clock.nsecsElapsed()) / 1e3;
    std::printf(
        "schedule: a timed bundle decoded and held in %.2f us (fewer than 64 held), %.2f us with "
        "64 held (the first added pushed out); %zu held run at once in %.1f us\n",
        fillingUs, fullUs, held, runUs);
}

// Presses of button 3 in bundles tagged 400 ms ahead, sent through the OSC socket of a remote on
// wall ten times a second for 3 s; returns the steady-clock times they were tagged for, once the
// last has had its time. The hook for the error heard at the sink, which is the engine's: given
// the window's wall (StudioCartWall), the output's report of when each first sample was heard,
// compared with these times, measures a scheduled start end to end.
std::vector<std::int64_t> sendScheduledPresses(remote::CartWall& wall) {
    remote::RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const std::unique_ptr<remote::Remote> owner(new remote::Remote(wall, settings));
    std::vector<std::int64_t> taggedNs;
    if (owner->osc() == nullptr) return taggedNs;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(settings.oscPort));
    constexpr int kBundles = 30;
    constexpr std::int64_t kAheadNs = 400'000'000;
    QEventLoop loop;
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sender, &QTimer::timeout, [&] {
        timespec wallNow{};
        ::clock_gettime(CLOCK_REALTIME, &wallNow);
        const std::int64_t steady = steadyNowNs();
        const std::int64_t unixNs = std::int64_t{wallNow.tv_sec} * 1'000'000'000 + wallNow.tv_nsec;
        taggedNs.push_back(steady + kAheadNs);
        const auto bundle = timedPress(3, remote::oscTimeOfUnixNs(unixNs + kAheadNs));
        ::sendto(fd, bundle.data(), bundle.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (static_cast<int>(taggedNs.size()) == kBundles) {
            sender.stop();
            QTimer::singleShot(600, &loop, &QEventLoop::quit);
        }
    });
    sender.start(100);
    loop.exec();
    ::close(fd);
    return taggedNs;
}

// How late the schedule's timer hands a press to the wall after its lead time, and how near the
// time it hands on is to the tag.
void scheduledHandOver() {
    RecordingWall wall;
    const std::vector<std::int64_t> taggedNs = sendScheduledPresses(wall);
    const auto& got = wall.handOvers;
    if (got.size() != taggedNs.size() || got.empty()) {
        std::printf("schedule: %zu of %zu scheduled presses reached the wall\n", got.size(),
                    taggedNs.size());
        return;
    }
    constexpr std::int64_t kLeadNs = std::int64_t{remote::kScheduleLeadMs} * 1'000'000;
    double lateSum = 0, lateWorst = 0, offWorst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double late = static_cast<double>(got[i].calledNs - (got[i].heardNs - kLeadNs));
        lateSum += late;
        lateWorst = std::max(lateWorst, late);
        offWorst = std::max(offWorst, std::abs(static_cast<double>(got[i].heardNs - taggedNs[i])));
    }
    std::printf(
        "schedule: %zu presses tagged 400 ms ahead reached the wall %.0f us after their lead "
        "time on average, %.0f us at worst (the lead is %d ms); the time handed on was within "
        "%.1f us of the tag\n",
        got.size(), lateSum / 1e3 / static_cast<double>(got.size()), lateWorst / 1e3,
        remote::kScheduleLeadMs, offWorst / 1e3);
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

    // The running instance's socket, as the program opens it, with what runs its commands.
    {
        QTemporaryDir runtime;
        const QString path = runtime.filePath(QStringLiteral("socket"));
        instance::Server server(path);
        auto* commands = new instance::Commands(
            *wall, [&window] { return window.buttonSoundPaths(); }, EngineSettings{});
        server.setRequestHandler(
            [commands](const instance::Request& request) { return commands->take(request); });
        // The sound opened first, as in a broadcast: what the flood adds is the socket's.
        wall->press(0, remote::Origin::Command);
        QTest::qWait(1500);
        wall->stopAll();
        QTest::qWait(500);
        runFlood("command socket flood", window, studio, [&](std::atomic<bool>& stop) {
            return sendSocketFlood(QFile::encodeName(path).toStdString(), stop);
        });
        std::printf("command socket flood: presses answered \"ok\" %d\n",
                    socketPressesTaken.load());
        delete commands;
    }
    if (argc > 1 && std::strcmp(argv[1], "socket") == 0) return 0;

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

    countdownFlood(*wall);
    schedulingCost();
    scheduledHandOver();
    midiFlood(window, *wall, studio);
    return 0;
}
