// Press-to-sound through a real sound server, measured from outside the player as an operator
// would meet it: presses go through the X server (XTest), OSC (oscsend) and the command line
// (selvioplayer --press, from the start of its process), and the player's sound is recorded at
// the monitor of the server's sink. Both are stamped on CLOCK_MONOTONIC.
//
// "Heard" is the moment the server hands the monitor recorder the block that holds the first
// sounding frame; the recorder asks for small blocks, so the sink renders them just in time, as a
// card with a short period would. A dropout is a run of silent frames inside a sound; frames lost
// are those of the sound never heard at all (a start cut off, or an end). A STOP is heard done
// with the block that holds the last frame above -60 dBFS; a restart with the block that holds
// the jingle's quiet opening again; a sound that replaces another in a full set of slots with the
// first loud frame over the quiet sounds that fill the other slots.
//
// The server is kept as busy as a studio's: a second recorder on the sink's monitor at 1 ms
// blocks (a stream encoder), a client that connects, lists the streams and leaves every 300 ms
// (a volume panel), and two processes keeping both cores busy.
//
// press_to_sound.sh starts the X server and the sound server and runs this program once per
// server; this program starts the CPU load, the player and an empty Qt window of the same size.
#include "resources/design.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kPressToneSeconds = 0.15;
constexpr double kJingleSeconds = 4.0;
constexpr double kLoud = 0.4;  // about -8 dBFS
// The jingle opens with 100 ms at -30 dBFS, so that a restart shows where it begins again.
constexpr double kOpeningSeconds = 0.1;
constexpr double kOpening = 0.0316;
// The sounds that fill the other slots when a sound replaces one: -40 dBFS each.
constexpr double kFillSeconds = 1.5;
constexpr double kFill = 0.01;
// Levels are kept per frame as whole dB below full scale, 255 for anything quieter.
constexpr int kSoundingDb = 80;  // -80 dBFS: the sound is there
constexpr int kAudibleDb = 60;   // -60 dBFS: a STOP is done once nothing is louder
constexpr int kOpeningLowDb = 24, kOpeningHighDb = 38;
constexpr int kLoudDb = 20;
// The window's client area and the points pressed, from the design the player lays itself out by.
namespace design = selvio::design;
constexpr int kClientWidth = design::toPixels(design::kClientWidth);
constexpr int kClientHeight = design::toPixels(design::kClientHeight);

struct Point {
    int x, y;
};

constexpr Point centreOf(int button) {
    const design::TwipsRect r = design::button(button);
    return {design::toPixels(r.left + r.width / 2), design::toPixels(r.top + r.height / 2)};
}

constexpr Point kPressButton = centreOf(3);   // its sound is the short press tone
constexpr Point kJingleButton = centreOf(4);  // its sound is the jingle
constexpr int kPressButtonX = kPressButton.x, kPressButtonY = kPressButton.y;
constexpr int kJingleButtonX = kJingleButton.x, kJingleButtonY = kJingleButton.y;
// A slot's STOP overlay lies on the top-left corner of the button it plays: pressed 20 px right
// and 7 px down from the corner of the jingle's button.
constexpr int kStopX = design::toPixels(design::button(4).left) + 20;
constexpr int kStopY = design::toPixels(design::button(4).top) + 7;
// Stock buttons 0, 1, 2 and 5: the quiet sounds that fill the four slots.
constexpr int kFillButtons[4][2] = {{centreOf(0).x, centreOf(0).y},
                                    {centreOf(1).x, centreOf(1).y},
                                    {centreOf(2).x, centreOf(2).y},
                                    {centreOf(5).x, centreOf(5).y}};
// Where start-up looks for a window's first picture: the first stock button's middle, coloured in
// the player's picture (the plain windows' ground, there).
constexpr int kPaintProbeX = centreOf(0).x, kPaintProbeY = centreOf(0).y;
constexpr const char* kOscSend = "/usr/bin/oscsend";

std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepMs(double ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

struct Options {
    std::string player;  // a copy of selvioplayer in a folder whose db/ this program fills
    std::string client;  // the command client, whose --press is measured beside the player's
    std::string plain;   // the plain-window program, empty or with --text a line of text
    std::string sink = "bench";
    std::string label = "server";
    int presses = 200;
    int jingles = 100;
    int starts = 15;
    int stops = 40;           // STOPs, restarts and replacements in full slots, each
    int fragmentFrames = 96;  // 2 ms: what the recorder asks of the server per block
    std::vector<std::string> playerArgs;
    std::vector<std::string> playerEnv;  // NAME=VALUE set for the player only
};

// ---- the sounds the player plays ----------------------------------------------------------------

// A tone whose two channels are a quarter period apart, so no frame of it is silent; its first
// openingSeconds at the opening amplitude.
bool writeTone(const std::string& path, double seconds, double amplitude,
               double openingSeconds = 0.0, double opening = 0.0) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> samples(frames * kChannels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate;
        const double a = static_cast<double>(i) < openingSeconds * kRate ? opening : amplitude;
        samples[2 * i] = static_cast<float>(a * std::cos(phase));
        samples[2 * i + 1] = static_cast<float>(a * std::sin(phase));
    }
    const sf_count_t written =
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    return sf_close(file) == 0 && written == static_cast<sf_count_t>(frames);
}

// ---- the monitor recorder -----------------------------------------------------------------------

class Recorder {
public:
    bool start(const Options& options, std::string& error) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, kChannels};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize =
            static_cast<std::uint32_t>(options.fragmentFrames * kChannels * sizeof(float));
        const std::string monitor = options.sink + ".monitor";
        int code = 0;
        stream_ = pa_simple_new(nullptr, "press_to_sound", PA_STREAM_RECORD, monitor.c_str(),
                                "monitor", &spec, nullptr, &attr, &code);
        if (stream_ == nullptr) {
            error = std::string("recording ") + monitor + ": " + pa_strerror(code);
            return false;
        }
        fragment_ = static_cast<std::size_t>(options.fragmentFrames);
        // Room for a whole run, so the real-time recorder never stops to grow its records.
        constexpr std::size_t kMostSeconds = 1200;
        level.reserve(kMostSeconds * kRate);
        blocks.reserve(kMostSeconds * kRate / fragment_);
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (stream_ != nullptr) pa_simple_free(stream_);
        stream_ = nullptr;
    }

    bool realtime() const { return realtime_; }

    // Frames seen so far: their level (dB below full scale), and the arrival time of the block
    // that held each of them.
    struct Block {
        std::size_t endFrame;
        std::int64_t arrivedNs;
    };
    std::vector<std::uint8_t> level;
    bool sounding(std::size_t frame) const { return level[frame] < kSoundingDb; }
    std::vector<Block> blocks;
    std::mutex mutex;

private:
    void run() {
        // The recorder must not be the one that is late: it runs ahead of the player if it may.
        sched_param param{};
        param.sched_priority = 70;
        realtime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        std::vector<float> buffer(fragment_ * kChannels);
        while (running_) {
            int code = 0;
            if (pa_simple_read(stream_, buffer.data(), buffer.size() * sizeof(float), &code) < 0) {
                std::fprintf(stderr, "recording failed: %s\n", pa_strerror(code));
                return;
            }
            const std::int64_t at = nowNs();
            const std::lock_guard lock(mutex);
            for (std::size_t f = 0; f < fragment_; ++f) {
                const float peak = std::max(std::fabs(buffer[2 * f]), std::fabs(buffer[2 * f + 1]));
                const double db = peak > 0.0f ? -20.0 * std::log10(peak) : 255.0;
                level.push_back(static_cast<std::uint8_t>(std::clamp(db, 0.0, 255.0)));
            }
            blocks.push_back({level.size(), at});
        }
    }

    pa_simple* stream_ = nullptr;
    std::size_t fragment_ = 0;
    std::atomic<bool> running_{true};
    bool realtime_ = false;
    std::thread thread_;
};

// ---- processes ----------------------------------------------------------------------------------

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        sleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Two processes that keep both cores busy at ordinary priority.
class CpuLoad {
public:
    CpuLoad() {
        for (int i = 0; i < 2; ++i) {
            pids_.push_back(spawn({"/bin/sh", "-c", "while :; do :; done"}));
        }
    }
    ~CpuLoad() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> pids_;
};

// The other clients of a studio's sound server: a recorder on the sink's monitor at 1 ms blocks,
// and a client that connects, lists the streams and leaves every 300 ms. Each in a process group
// of its own, ended as a whole.
class ServerClients {
public:
    explicit ServerClients(const std::string& sink) {
        start("exec parec --latency-msec=1 --raw -d " + sink + ".monitor >/dev/null");
        start("while :; do pactl list sink-inputs >/dev/null; sleep 0.3; done");
    }
    ~ServerClients() {
        for (pid_t pid : pids_) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    void start(const std::string& command) {
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0) {
            setpgid(pid, pid);
            pids_.push_back(pid);
        }
    }
    std::vector<pid_t> pids_;
};

// The sink's latency as `pactl list sinks` gives it.
std::optional<long> sinkLatencyUs(const std::string& sink) {
    FILE* listing = popen("pactl list sinks 2>/dev/null", "r");
    if (listing == nullptr) return std::nullopt;
    std::optional<long> latency;
    bool inSink = false;
    char line[512];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        const std::string text(line);
        if (text.find("Name: ") != std::string::npos)
            inSink = text.find("Name: " + sink + "\n") != std::string::npos;
        if (const auto at = text.find("Latency: "); inSink && at != std::string::npos)
            latency = std::strtol(text.c_str() + at + 9, nullptr, 10);
    }
    pclose(listing);
    return latency;
}

// A null sink renders two seconds ahead when it is loaded, and a stream that joins it within them
// is first heard once they have run out: a studio's sound card has been running long before the
// player starts, so the measurements wait for that first block to end. False if the sink still
// renders far ahead after the time given.
bool waitForSettledSink(const std::string& sink, double seconds) {
    constexpr long kSettledUs = 50'000;
    const std::int64_t deadline = nowNs() + static_cast<std::int64_t>(seconds * 1e9);
    while (nowNs() < deadline) {
        if (const auto latency = sinkLatencyUs(sink); latency && *latency < kSettledUs) return true;
        sleepMs(100);
    }
    return false;
}

// ---- the X side ---------------------------------------------------------------------------------

class XSession {
public:
    bool open() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return false;
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) return false;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        return true;
    }
    ~XSession() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // Waits for a top-level window of the given size to be mapped; its top-left on the screen and
    // the moment the map came, or nothing after the deadline.
    struct Mapped {
        int x, y;
        std::int64_t atNs;
    };
    std::optional<Mapped> waitMapped(double seconds) {
        const std::int64_t deadline = nowNs() + static_cast<std::int64_t>(seconds * 1e9);
        const int fd = ConnectionNumber(display_);
        while (nowNs() < deadline) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != MapNotify) continue;
                const std::int64_t at = nowNs();
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display_, event.xmap.window, &attributes)) continue;
                if (attributes.width != kClientWidth || attributes.height != kClientHeight)
                    continue;
                Window child = 0;
                int x = 0, y = 0;
                XTranslateCoordinates(display_, event.xmap.window, DefaultRootWindow(display_), 0,
                                      0, &x, &y, &child);
                return Mapped{x, y, at};
            }
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval tv{0, 5000};
            select(fd + 1, &fds, nullptr, nullptr, &tv);
        }
        return std::nullopt;
    }

    // The colour on the screen at a point, as the X server holds it now.
    unsigned long pixelAt(int x, int y) {
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel;
    }

    // The moment a screen point took the colour it then kept until `seconds` after `fromNs`: when
    // a window's first picture reached the screen there.
    std::int64_t settledAt(int x, int y, std::int64_t fromNs, double seconds) {
        const std::int64_t until = fromNs + static_cast<std::int64_t>(seconds * 1e9);
        unsigned long last = pixelAt(x, y);
        std::int64_t since = nowNs();
        while (nowNs() < until) {
            sleepMs(0.5);
            if (const unsigned long now = pixelAt(x, y); now != last) {
                last = now;
                since = nowNs();
            }
        }
        return since;
    }

    // Left press at a screen point; the moment the press left for the X server.
    std::int64_t press(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
        const std::int64_t at = nowNs();
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XFlush(display_);
        return at;
    }
    void release() {
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_ = nullptr;
};

// ---- analysis -----------------------------------------------------------------------------------

struct Heard {
    double latencyMs = -1;  // -1: never heard
    int dropouts = 0;
    double gapMs = 0;
    std::size_t missingFrames = 0;  // of the sound's frames, never heard (a cut start or end)
};

// The first sound after the press, its latency and the silent runs inside it.
Heard analyse(Recorder& recorder, std::int64_t pressNs, double soundSeconds) {
    const std::lock_guard lock(recorder.mutex);
    Heard heard;
    auto block = std::find_if(recorder.blocks.begin(), recorder.blocks.end(),
                              [&](const auto& b) { return b.arrivedNs > pressNs; });
    if (block == recorder.blocks.end()) return heard;
    std::size_t frame = block == recorder.blocks.begin() ? 0 : std::prev(block)->endFrame;
    const std::size_t total = recorder.level.size();
    while (frame < total && !recorder.sounding(frame)) ++frame;
    if (frame == total) return heard;
    while (block->endFrame <= frame) ++block;
    heard.latencyMs = static_cast<double>(block->arrivedNs - pressNs) / 1e6;
    // Count the sound's frames; a silent run followed by more sound before the whole sound was
    // heard is a dropout. Half a second of silence ends the search.
    const auto expected = static_cast<std::size_t>(soundSeconds * kRate);
    std::size_t soundFrames = 0, silentRun = 0;
    for (; frame < total && soundFrames < expected && silentRun < kRate / 2; ++frame) {
        if (recorder.sounding(frame)) {
            if (silentRun > 0) {
                ++heard.dropouts;
                heard.gapMs += 1000.0 * static_cast<double>(silentRun) / kRate;
            }
            silentRun = 0;
            ++soundFrames;
        } else {
            ++silentRun;
        }
    }
    heard.missingFrames = expected - std::min(expected, soundFrames);
    return heard;
}

// The moment, after the press, when the monitor got the block holding the first frame for which
// found(frame) holds; -1 when none came within seconds. found may look at the frames after it.
template <typename Found>
double heardWhen(Recorder& recorder, std::int64_t pressNs, double seconds, Found found) {
    const std::lock_guard lock(recorder.mutex);
    auto block = std::find_if(recorder.blocks.begin(), recorder.blocks.end(),
                              [&](const auto& b) { return b.arrivedNs > pressNs; });
    if (block == recorder.blocks.end()) return -1;
    std::size_t frame = block == recorder.blocks.begin() ? 0 : std::prev(block)->endFrame;
    const std::size_t end =
        std::min(recorder.level.size(), frame + static_cast<std::size_t>(seconds * kRate));
    for (; frame < end; ++frame) {
        if (!found(frame, end)) continue;
        while (block->endFrame <= frame) ++block;
        return static_cast<double>(block->arrivedNs - pressNs) / 1e6;
    }
    return -1;
}

// From a STOP press to the block holding the last frame above -60 dBFS before 200 ms of quiet.
double stopHeard(Recorder& recorder, std::int64_t pressNs) {
    const auto& level = recorder.level;
    return heardWhen(recorder, pressNs, 5.0, [&level](std::size_t frame, std::size_t end) {
        if (level[frame] >= kAudibleDb) return false;
        const std::size_t quietEnd = std::min(end, frame + 1 + kRate / 5);
        for (std::size_t f = frame + 1; f < quietEnd; ++f) {
            if (level[f] < kAudibleDb) return false;
        }
        return quietEnd - frame - 1 == static_cast<std::size_t>(kRate / 5);
    });
}

// From a press on a playing jingle to the block holding the start of 2 ms of its quiet opening.
double restartHeard(Recorder& recorder, std::int64_t pressNs) {
    const auto& level = recorder.level;
    return heardWhen(recorder, pressNs, 1.0, [&level](std::size_t frame, std::size_t end) {
        constexpr std::size_t kRun = kRate / 500;
        if (frame + kRun > end) return false;
        for (std::size_t f = frame; f < frame + kRun; ++f) {
            if (level[f] < kOpeningLowDb || level[f] > kOpeningHighDb) return false;
        }
        return true;
    });
}

// From a press to the block holding the first loud frame over the quiet fill.
double loudHeard(Recorder& recorder, std::int64_t pressNs) {
    const auto& level = recorder.level;
    return heardWhen(recorder, pressNs, 1.0,
                     [&level](std::size_t frame, std::size_t) { return level[frame] < kLoudDb; });
}

struct Stats {
    std::size_t n = 0;
    double median = 0, p99 = 0, max = 0;
};

Stats stats(std::vector<double> values) {
    Stats s;
    std::sort(values.begin(), values.end());
    s.n = values.size();
    if (values.empty()) return s;
    s.median = values.size() % 2 ? values[values.size() / 2]
                                 : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    s.p99 = values[std::min(
        values.size() - 1,
        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(values.size()))) - 1)];
    s.max = values.back();
    return s;
}

struct Row {
    std::vector<double> latency;
    int dropouts = 0;
    int soundsWithDropouts = 0;
    int unheard = 0;
    double gapMs = 0;
    int shortSounds = 0;
    std::size_t missingFrames = 0;
    void add(const Heard& h) {
        if (h.latencyMs < 0) {
            ++unheard;
            return;
        }
        latency.push_back(h.latencyMs);
        dropouts += h.dropouts;
        soundsWithDropouts += h.dropouts > 0;
        gapMs += h.gapMs;
        shortSounds += h.missingFrames > 0;
        missingFrames += h.missingFrames;
    }
    void print(const std::string& label, const std::string& what) const {
        const Stats s = stats(latency);
        std::printf(
            "%-12s %-22s n=%3zu  median %6.2f ms  p99 %6.2f ms  max %6.2f ms  dropouts %d (in %d "
            "sounds, %.1f ms)  "
            "frames lost %zu (in %d sounds)%s\n",
            label.c_str(), what.c_str(), s.n, s.median, s.p99, s.max, dropouts, soundsWithDropouts,
            gapMs, missingFrames, shortSounds,
            unheard ? ("  unheard " + std::to_string(unheard)).c_str() : "");
    }
    void printTimes(const std::string& label, const std::string& what) const {
        const Stats s = stats(latency);
        std::printf("%-12s %-22s n=%3zu  median %6.2f ms  p99 %6.2f ms  max %6.2f ms%s\n",
                    label.c_str(), what.c_str(), s.n, s.median, s.p99, s.max,
                    unheard ? ("  not heard " + std::to_string(unheard)).c_str() : "");
    }
};

// ---- the runs -----------------------------------------------------------------------------------

class Run {
public:
    Run(Options options, Recorder& recorder, XSession& screen)
        : o_(std::move(options)), recorder_(recorder), screen_(screen) {}

    std::vector<std::string> playerArgv() const {
        std::vector<std::string> argv{o_.player};
        argv.insert(argv.end(), o_.playerArgs.begin(), o_.playerArgs.end());
        return argv;
    }

    // Interleaved starts of the player and of the two plain windows, without the busy processes:
    // from the start of the process to its window being mapped, and to its first picture being on
    // the screen (a point inside the first stock button, where the player's picture is coloured).
    void startups() {
        struct Program {
            const char* name;
            std::vector<std::string> argv, env;
            std::vector<double> mappedMs, paintedMs;
        };
        std::vector<Program> programs{
            {"player", playerArgv(), o_.playerEnv, {}, {}},
            {"empty Qt window", {o_.plain}, {}, {}, {}},
            {"Qt window with a line of text", {o_.plain, "--text"}, {}, {}, {}}};
        for (int n = 0; n < o_.starts; ++n) {
            for (Program& program : programs) {
                const std::int64_t t0 = nowNs();
                const pid_t pid = spawn(program.argv, program.env);
                if (const auto mapped = screen_.waitMapped(10.0)) {
                    program.mappedMs.push_back(static_cast<double>(mapped->atNs - t0) / 1e6);
                    const std::int64_t painted = screen_.settledAt(
                        mapped->x + kPaintProbeX, mapped->y + kPaintProbeY, mapped->atNs, 0.5);
                    program.paintedMs.push_back(static_cast<double>(painted - t0) / 1e6);
                }
                end(pid);
                sleepMs(100);
            }
        }
        const auto report = [&programs, this](const char* what, auto figures) {
            const double player = stats(figures(programs[0])).median;
            std::printf("%-12s start-up to %s (no busy processes, n=%zu): player %.1f ms",
                        o_.label.c_str(), what, figures(programs[0]).size(), player);
            for (std::size_t i = 1; i < programs.size(); ++i) {
                const double other = stats(figures(programs[i])).median;
                std::printf("; %s %.1f ms: %.2fx", programs[i].name, other,
                            other > 0 ? player / other : 0.0);
            }
            std::printf("\n");
        };
        report("window mapped", [](const Program& p) { return p.mappedMs; });
        report("first picture on screen", [](const Program& p) { return p.paintedMs; });
    }

    // The first press after each start, 300 ms after the window appeared (sooner than an operator
    // could reach a button).
    void coldPresses() {
        Row cold;
        for (int n = 0; n < o_.starts; ++n) {
            const pid_t pid = spawn(playerArgv(), o_.playerEnv);
            if (const auto mapped = screen_.waitMapped(10.0)) {
                sleepMs(300);
                cold.add(
                    pressAndHear(*mapped, kPressButtonX, kPressButtonY, kPressToneSeconds, 400));
            }
            end(pid);
            sleepMs(100);
        }
        cold.print(o_.label, "cold (first press)");
    }

    void warm() {
        const pid_t pid = spawn(playerArgv(), o_.playerEnv);
        const auto mapped = screen_.waitMapped(10.0);
        if (!mapped) {
            std::printf("%-12s the player's window did not appear\n", o_.label.c_str());
            end(pid);
            return;
        }
        sleepMs(1000);
        std::mt19937 random(12345);
        std::uniform_real_distribution<double> pause(300.0, 600.0);
        Row presses, jingles;
        for (int n = 0; n < o_.presses; ++n)
            presses.add(pressAndHear(*mapped, kPressButtonX, kPressButtonY, kPressToneSeconds,
                                     pause(random)));
        for (int n = 0; n < o_.jingles; ++n)
            jingles.add(pressAndHear(*mapped, kJingleButtonX, kJingleButtonY, kJingleSeconds,
                                     pause(random)));
        Row stops, restarts, replaced;
        for (int n = 0; n < o_.stops; ++n) {
            stops.add(stopAfter(*mapped, kStopX, kStopY, 300 + pause(random)));
            restarts.add(stopAfter(*mapped, kJingleButtonX, kJingleButtonY, 300 + pause(random)));
            const auto press = [&](int x, int y) {
                screen_.press(mapped->x + x, mapped->y + y);
                sleepMs(30);
                screen_.release();
            };
            press(kStopX, kStopY);  // the restarted jingle
            sleepMs(200);
            replaced.add(replaceInFullSlots(*mapped));
            sleepMs(kFillSeconds * 1000 + pause(random));
        }
        // The same press from outside: oscsend (liblo-tools) to the player's default OSC port.
        Row remote;
        const bool oscsend = access(kOscSend, X_OK) == 0;
        for (int n = 0; oscsend && n < o_.presses; ++n)
            remote.add(oscPressAndHear(3, kPressToneSeconds, pause(random)));
        // And from the command line, as a desktop shortcut or a Stream Deck key runs it: by the
        // player itself, and by the command client when one is given, in turns.
        Row commands, commandEnds, clients, clientEnds;
        int refused = 0;
        for (int n = 0; n < o_.presses; ++n) {
            commands.add(commandPressAndHear(o_.player, 3, kPressToneSeconds, pause(random),
                                             refused, commandEnds));
            if (!o_.client.empty()) {
                clients.add(commandPressAndHear(o_.client, 3, kPressToneSeconds, pause(random),
                                                refused, clientEnds));
            }
        }
        end(pid);
        presses.print(o_.label, "warm presses");
        if (oscsend) remote.print(o_.label, "OSC presses (oscsend)");
        commands.print(o_.label, "command (--press)");
        commandEnds.printTimes(o_.label, "command's own run");
        if (!o_.client.empty()) {
            clients.print(o_.label, "client (--press)");
            clientEnds.printTimes(o_.label, "client's own run");
        }
        if (refused > 0)
            std::printf("%-12s %d commands ended with a status other than 0\n", o_.label.c_str(),
                        refused);
        jingles.print(o_.label, "whole 4 s jingles");
        stops.printTimes(o_.label, "STOP to silence");
        restarts.printTimes(o_.label, "restart heard");
        replaced.printTimes(o_.label, "full slots: replaced");
    }

private:
    // Starts the jingle, and afterMs later presses at (x, y) (its STOP overlay, or the jingle's
    // button again); how long until the STOP or the restart is heard.
    Heard stopAfter(const XSession::Mapped& window, int x, int y, double afterMs) {
        screen_.press(window.x + kJingleButtonX, window.y + kJingleButtonY);
        sleepMs(30);
        screen_.release();
        sleepMs(afterMs);
        const bool stop = x == kStopX && y == kStopY;
        const std::int64_t pressed = screen_.press(window.x + x, window.y + y);
        sleepMs(30);
        screen_.release();
        sleepMs(stop ? 400 : 300);
        Heard heard;
        heard.latencyMs = stop ? stopHeard(recorder_, pressed) : restartHeard(recorder_, pressed);
        return heard;
    }

    // Fills the four slots with quiet sounds, then presses the press tone's button: its sound
    // takes the place of one of them.
    Heard replaceInFullSlots(const XSession::Mapped& window) {
        for (const auto& button : kFillButtons) {
            screen_.press(window.x + button[0], window.y + button[1]);
            sleepMs(30);
            screen_.release();
            sleepMs(20);
        }
        sleepMs(200);
        const std::int64_t pressed =
            screen_.press(window.x + kPressButtonX, window.y + kPressButtonY);
        sleepMs(30);
        screen_.release();
        sleepMs(300);
        Heard heard;
        heard.latencyMs = loudHeard(recorder_, pressed);
        return heard;
    }

    // Presses the button at (x, y) of the window, lets its sound of the given length play out
    // with pauseMs of silence after it, and analyses what the monitor heard.
    Heard pressAndHear(const XSession::Mapped& window, int x, int y, double soundSeconds,
                       double pauseMs) {
        const std::int64_t pressed = screen_.press(window.x + x, window.y + y);
        sleepMs(30);
        screen_.release();
        sleepMs(soundSeconds * 1000 + pauseMs);
        return analyse(recorder_, pressed, soundSeconds);
    }

    // oscsend sends to a relay here, which passes the packet on to the player's port at once:
    // the press is timed from the moment oscsend's packet arrived, not from oscsend's start.
    Heard oscPressAndHear(int button, double soundSeconds, double pauseMs) {
        const int relay = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(relay, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(relay, reinterpret_cast<sockaddr*>(&address), &length);
        const pid_t pid = spawn({kOscSend, "127.0.0.1", std::to_string(ntohs(address.sin_port)),
                                 "/selvio/press", "i", std::to_string(button)});
        char packet[256];
        pollfd ready{relay, POLLIN, 0};
        std::int64_t sent = -1;
        if (poll(&ready, 1, 5000) == 1) {
            const ssize_t size = recv(relay, packet, sizeof packet, 0);
            sent = nowNs();
            address.sin_port = htons(9420);
            if (size > 0)
                sendto(relay, packet, static_cast<std::size_t>(size), 0,
                       reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        waitpid(pid, nullptr, 0);
        close(relay);
        sleepMs(soundSeconds * 1000 + pauseMs);
        return sent < 0 ? Heard{} : analyse(recorder_, sent, soundSeconds);
    }

    // program --press N (the player, or the command client) run as a process of its own, which
    // hands the press to the running copy: timed from the moment it is started, so that its whole
    // start counts. ends gets the time the process took to end, its answer read.
    Heard commandPressAndHear(const std::string& program, int button, double soundSeconds,
                              double pauseMs, int& refused, Row& ends) {
        const std::int64_t started = nowNs();
        const pid_t pid = spawn({program, "--press", std::to_string(button)}, o_.playerEnv);
        int status = 0;
        waitpid(pid, &status, 0);
        Heard ended;
        ended.latencyMs = static_cast<double>(nowNs() - started) / 1e6;
        ends.add(ended);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++refused;
        sleepMs(soundSeconds * 1000 + pauseMs);
        return analyse(recorder_, started, soundSeconds);
    }

    Options o_;
    Recorder& recorder_;
    XSession& screen_;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--player" && hasValue)
            o.player = argv[++i];
        else if (arg == "--client" && hasValue)
            o.client = argv[++i];
        else if (arg == "--plain" && hasValue)
            o.plain = argv[++i];
        else if (arg == "--sink" && hasValue)
            o.sink = argv[++i];
        else if (arg == "--label" && hasValue)
            o.label = argv[++i];
        else if (arg == "--presses" && hasValue)
            o.presses = std::atoi(argv[++i]);
        else if (arg == "--jingles" && hasValue)
            o.jingles = std::atoi(argv[++i]);
        else if (arg == "--starts" && hasValue)
            o.starts = std::atoi(argv[++i]);
        else if (arg == "--stops" && hasValue)
            o.stops = std::atoi(argv[++i]);
        else if (arg == "--fragment" && hasValue)
            o.fragmentFrames = std::atoi(argv[++i]);
        else if (arg == "--player-env" && hasValue)
            o.playerEnv.push_back(argv[++i]);
        else if (arg == "--") {
            o.playerArgs.assign(argv + i + 1, argv + argc);
            break;
        } else
            return std::nullopt;
    }
    if (o.player.empty() || o.plain.empty()) return std::nullopt;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF,
                 0);  // each figure as soon as it is known, also into a file
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(
            stderr,
            "usage: press_to_sound --player PATH --plain PATH [--client PATH] [--sink NAME] "
            "[--label TEXT] "
            "[--presses N]\n"
            "       [--jingles N] [--starts N] [--stops N] [--fragment FRAMES] [--player-env "
            "NAME=VALUE] [-- "
            "player arguments]\n"
            "The player's folder gets db/03.kfa and db/04.kfa; DISPLAY and the sound server come\n"
            "from the environment.\n");
        return 2;
    }
    const std::string db = options->player.substr(0, options->player.rfind('/') + 1) + "db/";
    bool written = writeTone(db + "03.kfa", kPressToneSeconds, kLoud) &&
                   writeTone(db + "04.kfa", kJingleSeconds, kLoud, kOpeningSeconds, kOpening);
    for (const char* fill : {"00.kfa", "01.kfa", "02.kfa", "05.kfa"})
        written = written && writeTone(db + fill, kFillSeconds, kFill);
    if (!written) {
        std::fprintf(stderr, "cannot write the sounds into %s\n", db.c_str());
        return 1;
    }
    XSession screen;
    if (!screen.open()) {
        std::fprintf(stderr, "no X server with XTest at DISPLAY\n");
        return 1;
    }
    Recorder recorder;
    std::string error;
    if (!recorder.start(*options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Run run(*options, recorder, screen);
    const ServerClients clients(options->sink);
    if (!waitForSettledSink(options->sink, 5.0))
        std::printf("%-12s the sink still rendered far ahead after 5 s; measuring anyway\n",
                    options->label.c_str());
    if (options->starts > 0) run.startups();
    {
        CpuLoad load;
        if (options->starts > 0) run.coldPresses();
        if (options->presses > 0 || options->jingles > 0) run.warm();
    }
    std::printf(
        "%-12s (recorder %s, %d-frame blocks; a 1 ms recorder on the monitor, a client listing "
        "the streams every 300 ms, and two busy processes running)\n",
        options->label.c_str(), recorder.realtime() ? "real-time" : "not real-time",
        options->fragmentFrames);
    recorder.stop();
    return 0;
}
