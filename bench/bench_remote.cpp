// The remote under a flood: 10 s of 10,000 OSC packets a second from another thread, nine in ten
// of them garbage (cut, unknown, wrong types, out of range, future bundles, random bytes) and one
// in ten a valid press. Prints how late the window's event loop ran (a 10 ms timer on the GUI
// thread: the window answers within that lateness), the memory before, during and after, how
// many presses were played, and whether the last press won.
//
// Run with SDL_AUDIODRIVER=dummy and QT_QPA_PLATFORM=offscreen (set here when unset).
#include "app/main_window.h"
#include "remote/osc_decoding.h"
#include "remote/osc_server.h"
#include "remote/remote.h"
#include "support/studio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

using namespace selvio;

namespace {

constexpr int kSeconds = 10;
constexpr int kPacketsPerSecond = 10000;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return -1;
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

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::useTestSettingsFolder();
    test::StudioFixture studio(4.0);
    frmStudio& window = studio.openWindow();
    window.show();
    remote::RemoteSettings settings;
    settings.oscPort = freePort();
    // What the remote costs the GUI thread when it starts, after the window's first paint:
    // reading its settings and opening its socket (the MIDI port is asked for on a worker).
    QElapsedTimer opening;
    opening.start();
    auto* remote = new remote::Remote(window, remote::readRemoteSettings());
    const double openingMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
    delete remote;
    remote = new remote::Remote(window, settings);
    if (remote->osc() == nullptr) return 1;

    // Count the presses that started a sound.
    int started = 0;
    for (int slot = 0; slot < frmStudio::kSlots; ++slot)
        QObject::connect(window.MMA(slot), &AudioPlayer::playbackStarted, [&] { ++started; });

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

    // Memory after the first second (the nineteen sounds read, the loop warm) and at the end.
    long warm = 0, midway = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> sent{false};
    Flood flood;
    std::thread sender;
    // The flood begins once the window has settled (painted, its sounds read ahead), as it would
    // come during a broadcast; the event loop's lateness is counted from then on.
    QTimer::singleShot(1500, [&] {
        worstGap = 0;
        lastTick = clock.elapsed();
        sender = std::thread([&] {
            flood = sendFlood(settings.oscPort, stop);
            sent = true;
        });
    });
    QTimer::singleShot(2500, [&] { warm = residentKiB(); });
    QTimer::singleShot(1500 + kSeconds * 500, [&] { midway = residentKiB(); });
    // Once everything sent has been read, the window's state is the flood's result: the last
    // press is loaded in a slot. (Quitting runs the close sequence, which empties the slots.)
    bool lastWon = false;
    long after = 0;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!sent) return;
        done.stop();
        QTimer::singleShot(100, [&] {
            after = residentKiB();
            const QString last = studio.stockPath(flood.lastButton);
            for (int slot = 0; slot < frmStudio::kSlots; ++slot)
                lastWon = lastWon || window.MMA(slot)->FileName() == last;
            QApplication::quit();
        });
    });
    done.start(50);
    QApplication::exec();
    stop = true;
    if (sender.joinable()) sender.join();

    std::printf(
        "remote start after the first paint: settings read and OSC socket opened in %.2f ms\n",
        openingMs);
    std::printf(
        "OSC flood: %ld packets in %d s (%d valid presses), window's worst event-loop "
        "gap %lld ms (10 ms timer)\n",
        flood.sent, kSeconds, flood.valid, static_cast<long long>(worstGap));
    std::printf(
        "OSC flood: presses that started or restarted a sound %d; last press (button "
        "%d) loaded: %s\n",
        started, flood.lastButton, lastWon ? "yes" : "no");
    std::printf(
        "OSC flood: resident memory 1 s into it %ld KiB, 5 s %ld KiB, at the end %ld "
        "KiB\n",
        warm, midway, after);
    return 0;
}
