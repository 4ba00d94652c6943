"""The harness of the end-to-end test: its own X server and window manager, processes that are
always ended, the recording of SDL's disk audio driver, and the player driven with xdotool."""

import array
import json
import math
import os
import select
import signal
import subprocess
import sys
import time

from predicates import CLIENT_H, CLIENT_W, SCREEN_H, SCREEN_W, button_centre, overlay_rect, painted


class Fatal(Exception):
    """A failure after which the run cannot go on."""


class Checks:
    def __init__(self):
        self.failures = []
        self.passed = 0

    def check(self, condition, message):
        if condition:
            self.passed += 1
            print(f"  ok    {message}", flush=True)
        else:
            self.failures.append(message)
            print(f"  FAIL  {message}", flush=True)
        return condition

    def skip(self, message):
        print(f"  skip  {message}", flush=True)


def log(message):
    print(message, flush=True)


def wait_until(predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return value
        time.sleep(interval)


# ----------------------------------------------------------------------------------------------
# Processes


class Processes:
    """Starts processes in groups of their own and ends every one of them."""

    def __init__(self, logdir):
        self.logdir = logdir
        self.started = []

    def start(self, name, argv, env, **kwargs):
        out = open(os.path.join(self.logdir, f"{name}.log"), "ab")
        try:
            proc = subprocess.Popen(
                argv,
                env=env,
                stdout=out,
                stderr=subprocess.STDOUT,
                stdin=subprocess.DEVNULL,
                start_new_session=True,
                **kwargs,
            )
        except OSError as error:
            raise Fatal(f"cannot start {name}: {error}")
        finally:
            out.close()
        self.started.append((name, proc))
        return proc

    @staticmethod
    def end(proc, grace=3.0):
        if proc.poll() is not None:
            return
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                return
            try:
                proc.wait(timeout=wait)
                return
            except subprocess.TimeoutExpired:
                continue

    def end_all(self):
        for _, proc in reversed(self.started):
            self.end(proc)
        self.started.clear()


def run_tool(argv, env=None, timeout=20, check=True, text=True):
    try:
        result = subprocess.run(argv, env=env, capture_output=True, timeout=timeout, text=text)
    except subprocess.TimeoutExpired:
        raise Fatal(f"{os.path.basename(argv[0])} did not finish within {timeout} s: {argv}")
    if check and result.returncode != 0:
        err = result.stderr if text else result.stderr.decode(errors="replace")
        raise Fatal(f"{argv[0]} failed ({result.returncode}): {err.strip()}")
    return result


class Desktop:
    """Xvfb plus openbox, with a settings home of their own."""

    def __init__(self, procs, workdir):
        self.procs = procs
        self.home = os.path.join(workdir, "home")
        os.makedirs(os.path.join(self.home, "config"), exist_ok=True)
        self.display = None

    def env(self, **extra):
        env = {
            k: v
            for k, v in os.environ.items()
            if not k.startswith(("QT_", "SDL_", "XDG_", "WAYLAND_", "DISPLAY", "XAUTHORITY"))
        }
        env.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_RUNTIME_DIR=self.runtime_dir(),
            DISPLAY=self.display or "",
            LC_ALL="C.UTF-8",
        )
        env.update(extra)
        return env

    def runtime_dir(self):
        path = os.path.join(self.home, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def start(self):
        read_fd, write_fd = os.pipe()
        try:
            self.procs.start(
                "xvfb",
                [
                    "Xvfb",
                    "-displayfd",
                    str(write_fd),
                    "-screen",
                    "0",
                    f"{SCREEN_W}x{SCREEN_H}x24",
                    "-nolisten",
                    "tcp",
                    "-noreset",
                ],
                self.env(),
                pass_fds=(write_fd,),
            )
            os.close(write_fd)
            write_fd = None
            number = b""
            deadline = time.monotonic() + 15
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_fd], [], [], max(left, 0))
                if not ready:
                    raise Fatal("Xvfb did not report its display within 15 s (see xvfb.log)")
                chunk = os.read(read_fd, 64)
                if not chunk:
                    raise Fatal("Xvfb ended before reporting its display (see xvfb.log)")
                number += chunk
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display = ":" + number.decode().strip()
        log(f"X server on display {self.display}")

        self.procs.start("openbox", ["openbox", "--sm-disable"], self.env())
        if not wait_until(self.wm_running, 15):
            raise Fatal("openbox did not take over the screen within 15 s (see openbox.log)")

    def wm_running(self):
        out = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
        return "window id" in out

    def x(self, argv, check=True, timeout=20, text=True):
        return run_tool(argv, env=self.env(), check=check, timeout=timeout, text=text)

    # Input -------------------------------------------------------------------------------------
    def press(self, sx, sy):
        """A left press and release at a screen point; the pointer then leaves the window so no
        tool-tip pops up over what the next screenshot looks at."""
        self.x(["xdotool", "mousemove", "--sync", str(sx), str(sy), "click", "1"])
        self.x(["xdotool", "mousemove", "--sync", "2", "2"])

    # Output ------------------------------------------------------------------------------------
    def screenshot(self):
        data = self.x(
            ["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], text=False
        ).stdout
        return Image.from_ppm(data)


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        # P6 header: magic, width, height, maxval, each followed by whitespace; comments are not
        # written by ImageMagick.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos : pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end : end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise Fatal(f"unexpected screenshot format {fields[0]!r} maxval {fields[3]!r}")
        width, height = int(fields[1]), int(fields[2])
        rgb = data[pos : pos + width * height * 3]
        if len(rgb) != width * height * 3:
            raise Fatal("screenshot shorter than its header says")
        return Image(width, height, rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i : i + 3])

    def region(self, x, y, w, h):
        return [self.pixel(x + dx, y + dy) for dy in range(h) for dx in range(w)]


# ----------------------------------------------------------------------------------------------
# The recording: what SDL's disk driver wrote, float32 frames at the device's rate.


class Recording:
    def __init__(self, path, rate, channels):
        self.path, self.rate, self.channels = path, rate, channels
        self.frame_bytes = 4 * channels

    def size(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0

    def offset_now(self):
        """The frame being written now: a press made now sounds from about here on."""
        return self.size() // self.frame_bytes

    def frames(self, seconds):
        return int(round(seconds * self.rate))

    def wait_for(self, frame, timeout):
        need = frame * self.frame_bytes
        return wait_until(lambda: self.size() >= need, timeout, 0.02)

    def samples(self, start, count):
        """Mono mix-down (first channel) of frames [start, start + count)."""
        with open(self.path, "rb") as f:
            f.seek(start * self.frame_bytes)
            raw = f.read(count * self.frame_bytes)
        values = array.array("f")
        values.frombytes(raw[: len(raw) - len(raw) % 4])
        if sys.byteorder != "little":
            values.byteswap()
        return values[0 :: self.channels]

    def block_peaks(self, start, count, block):
        mono = self.samples(start, count)
        return [
            max(max(mono[i : i + block]), -min(mono[i : i + block]))
            for i in range(0, len(mono) - block + 1, block)
        ]

    def runs(self, start, count, threshold=0.02, gap_seconds=0.03):
        """Non-silent runs in [start, start + count) as (first frame, end frame), in frames from
        the file's start; runs closer than gap_seconds are one run."""
        block = max(1, self.rate // 1000)
        peaks = self.block_peaks(start, count, block)
        gap_blocks = int(gap_seconds * 1000)
        runs, current, quiet = [], None, 0
        for i, peak in enumerate(peaks):
            if peak > threshold:
                if current is None:
                    current = [i, i + 1]
                else:
                    current[1] = i + 1
                quiet = 0
            elif current is not None:
                quiet += 1
                if quiet > gap_blocks:
                    runs.append(tuple(current))
                    current = None
        if current is not None:
            runs.append(tuple(current))
        return [(start + a * block, start + b * block) for a, b in runs]

    def peak(self, start, count):
        mono = self.samples(start, count)
        return max((abs(v) for v in mono), default=0.0)

    def tone_amplitude(self, start, count, frequency):
        """Amplitude of one sine component (single-bin DFT over the window)."""
        mono = self.samples(start, count)
        n = len(mono)
        if n == 0:
            return 0.0
        w = 2 * math.pi * frequency / self.rate
        re = sum(v * math.cos(w * i) for i, v in enumerate(mono))
        im = sum(v * math.sin(w * i) for i, v in enumerate(mono))
        return 2 * math.hypot(re, im) / n


# ----------------------------------------------------------------------------------------------
# The player under test


class Player:
    def __init__(self, args, desktop, procs, name, workdir):
        self.args, self.desktop, self.procs = args, desktop, procs
        self.name = name
        self.dir = os.path.join(workdir, name)
        os.makedirs(self.dir, exist_ok=True)
        self.config_home = os.path.join(self.dir, "config")
        os.makedirs(self.config_home, exist_ok=True)
        self.settings_file = os.path.join(self.config_home, "SelvioPlayer1", "SelvioPlayer1.conf")
        self.recording = Recording(
            os.path.join(self.dir, "recording.f32"), args.rate, args.channels
        )
        self.proc = None
        self.window = None
        self.client = None  # absolute (x, y) of the client area
        self.extents = None  # frame extents: left, right, top, bottom

    def write_settings(self, values):
        argv = [self.args.settings_tool, "write", self.settings_file, "UserPresets"]
        for key, value in values.items():
            argv += [key, value]
        run_tool(argv)

    def read_settings(self):
        if not os.path.exists(self.settings_file):
            return None
        out = run_tool([self.args.settings_tool, "dump", self.settings_file]).stdout
        return json.loads(out)

    def start(self):
        env = self.desktop.env(
            XDG_CONFIG_HOME=self.config_home,
            QT_QPA_PLATFORM="xcb",
            SELVIO_OUTPUT="sdl",
            SDL_AUDIODRIVER="disk",
            SDL_DISKAUDIOFILE=self.recording.path,
        )
        self.proc = self.procs.start(f"player-{self.name}", [self.args.player], env, cwd=self.dir)
        self.window = wait_until(self.find_window, 20, 0.1)
        if not self.window:
            raise Fatal(
                f"{self.name}: no window of the player became visible within 20 s "
                f"(exit code {self.proc.poll()}, see player-{self.name}.log)"
            )
        if not wait_until(self.read_geometry, 10, 0.1):
            raise Fatal(
                f"{self.name}: the window manager did not frame the player's window within 10 s"
            )
        # A late move by the program (centring again once framed) may follow: look only once two
        # reads of the geometry agree.
        wait_until(self.geometry_is_steady, 5, 0.1)
        if not wait_until(lambda: painted(self.shot()), 10, 0.1):
            raise Fatal(f"{self.name}: the player's window did not show its picture within 10 s")
        # The device may be opened lazily; do not insist on the recording here.
        self.recording.wait_for(1, 3)

    def find_window(self):
        if self.proc.poll() is not None:
            raise Fatal(f"{self.name}: the player ended at start with code {self.proc.returncode}")
        out = self.desktop.x(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)], check=False
        ).stdout.split()
        for wid in out:
            if "_NET_FRAME_EXTENTS" in self.xprop(wid, "_NET_FRAME_EXTENTS") and self.size_of(
                wid
            ) == (CLIENT_W, CLIENT_H):
                return wid
        for wid in out:
            if self.size_of(wid) == (CLIENT_W, CLIENT_H):
                return wid
        return None

    def xprop(self, wid, prop):
        return self.desktop.x(["xprop", "-id", wid, prop], check=False).stdout

    def xwininfo(self, wid):
        info = {}
        for line in self.desktop.x(["xwininfo", "-id", wid], check=False).stdout.splitlines():
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
        return info

    def size_of(self, wid):
        info = self.xwininfo(wid)
        try:
            return int(info["Width"]), int(info["Height"])
        except (KeyError, ValueError):
            return None

    def read_geometry(self):
        info = self.xwininfo(self.window)
        ext = self.xprop(self.window, "_NET_FRAME_EXTENTS")
        if "=" not in ext:
            return False
        try:
            self.extents = tuple(int(v) for v in ext.split("=", 1)[1].split(","))
            self.client = (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]))
            self.size = (int(info["Width"]), int(info["Height"]))
        except (KeyError, ValueError):
            return False
        return True

    def geometry_is_steady(self):
        before = (self.client, self.size)
        return self.read_geometry() and (self.client, self.size) == before

    def title(self):
        out = self.xprop(self.window, "_NET_WM_NAME")
        if "=" not in out:
            return None
        value = out.split("=", 1)[1].strip()
        return json.loads(value) if value.startswith('"') else value

    def screen_point(self, cx, cy):
        return self.client[0] + cx, self.client[1] + cy

    def press(self, cx, cy):
        """Left press at a client point; returns the recording frame at the moment of the press."""
        if self.proc.poll() is not None:
            raise Fatal(f"{self.name}: the player has ended (code {self.proc.returncode})")
        at = self.recording.offset_now()
        self.desktop.press(*self.screen_point(cx, cy))
        return at

    def press_button(self, index):
        return self.press(*button_centre(index))

    def press_overlay(self, index):
        x, y, w, h = overlay_rect(index)
        return self.press(x + w // 2, y + h // 2)

    def shot(self):
        """Screenshot cut to the client area."""
        image = self.desktop.screenshot()
        x0, y0 = self.client
        rows = [
            image.rgb[
                ((y0 + y) * image.width + x0) * 3 : ((y0 + y) * image.width + x0 + CLIENT_W) * 3
            ]
            for y in range(CLIENT_H)
        ]
        return Image(CLIENT_W, CLIENT_H, b"".join(rows))

    def close_box(self):
        """Presses the close box at the right end of the title bar that openbox draws."""
        left, right, top, _ = self.extents
        sx = self.client[0] + CLIENT_W + right - top // 2 - 2
        sy = self.client[1] - top // 2
        self.desktop.x(["xdotool", "mousemove", "--sync", str(sx), str(sy), "click", "1"])

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc is not None:
            Processes.end(self.proc)
