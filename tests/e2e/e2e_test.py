#!/usr/bin/env python3
"""End-to-end test of the built player, driven from outside as an operator would use it.

It starts an X server of its own (Xvfb), the openbox window manager (so the window gets a real
title bar and close box) and the player with a settings folder of its own and SDL's disk audio
driver, which writes everything the player mixes to a file at the pace of a sound card. It then
presses the mouse at screen points (xdotool), reads screenshots back as pixels (ImageMagick's
import, PPM) and reads the recording, and at last closes the window with its close box.

A second part feeds the user buttons with files that the test makes itself, good and broken:
good ones must play for their length, broken ones must show nothing and leave the player working.

Only the Python standard library is used. Every process started here runs in a process group of
its own and is ended in a finally block; every wait has a deadline.
"""

import argparse
import array
import json
import math
import os
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

# ----------------------------------------------------------------------------------------------
# The window as the player lays it out (client pixels).

CLIENT_W, CLIENT_H = 830, 453
TITLE = "ΣέλβιοPlayer"
SCREEN_W, SCREEN_H = 1280, 1024

STOCK_COLUMNS = (36, 194, 352, 510, 668)
STOCK_ROWS = (66, 176, 290)
STOCK_GRID = ((0, 1, 2, 3, 12), (4, 5, 6, 7, 13), (8, 9, 10, 11))
STOCK_W, STOCK_H = 129, 87
USER_LEFTS = (34, 190, 348, 506, 664)
USER_WIDTHS = (133, 137, 137, 137, 137)
USER_TOP, USER_H = 394, 39
STOP_W, STOP_H = 41, 15


def button_rect(index):
    """Hot-spot rectangle (x, y, w, h) of button index 0..18."""
    if index >= 14:
        n = index - 14
        return USER_LEFTS[n], USER_TOP, USER_WIDTHS[n], USER_H
    for row, members in enumerate(STOCK_GRID):
        if index in members:
            return STOCK_COLUMNS[members.index(index)], STOCK_ROWS[row], STOCK_W, STOCK_H
    raise ValueError(index)


def button_centre(index):
    x, y, w, h = button_rect(index)
    return x + w // 2, y + h // 2


def frame_edge_points(index):
    """Points in the middle of the 7-pixel outline of a stock button's play frame: top, left and
    right side (the level meter of a playing slot covers the bottom side)."""
    x, y, w, h = button_rect(index)
    fx, fy, fw, fh = x - 4, y - 4, w + 8, h + 8
    return [(fx + fw // 2, fy), (fx, fy + fh // 2), (fx + fw - 1, fy + fh // 2)]


def overlay_rect(index):
    x, y, _, _ = button_rect(index)
    return x, y, STOP_W, STOP_H


def marks_rect(index):
    """Everything that a playing slot lays over a button: the overlay and the level meter."""
    x, y, w, h = button_rect(index)
    return x, y, w, h + 13


# ----------------------------------------------------------------------------------------------
# Failures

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
            proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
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
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "SDL_", "XDG_", "WAYLAND_", "DISPLAY", "XAUTHORITY"))}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_RUNTIME_DIR=self.runtime_dir(), DISPLAY=self.display or "", LC_ALL="C.UTF-8")
        env.update(extra)
        return env

    def runtime_dir(self):
        path = os.path.join(self.home, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def start(self):
        read_fd, write_fd = os.pipe()
        try:
            self.procs.start("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                      f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp", "-noreset"],
                             self.env(), pass_fds=(write_fd,))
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
        data = self.x(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], text=False).stdout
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
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise Fatal(f"unexpected screenshot format {fields[0]!r} maxval {fields[3]!r}")
        width, height = int(fields[1]), int(fields[2])
        rgb = data[pos:pos + width * height * 3]
        if len(rgb) != width * height * 3:
            raise Fatal("screenshot shorter than its header says")
        return Image(width, height, rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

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
        values.frombytes(raw[:len(raw) - len(raw) % 4])
        if sys.byteorder != "little":
            values.byteswap()
        return values[0::self.channels]

    def block_peaks(self, start, count, block):
        mono = self.samples(start, count)
        return [max(max(mono[i:i + block]), -min(mono[i:i + block]))
                for i in range(0, len(mono) - block + 1, block)]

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
        self.recording = Recording(os.path.join(self.dir, "recording.f32"), args.rate, args.channels)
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
        env = self.desktop.env(XDG_CONFIG_HOME=self.config_home, QT_QPA_PLATFORM="xcb",
                               SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.recording.path)
        self.proc = self.procs.start(f"player-{self.name}", [self.args.player], env,
                                     cwd=self.dir)
        self.window = wait_until(self.find_window, 20, 0.1)
        if not self.window:
            raise Fatal(f"{self.name}: no window of the player became visible within 20 s "
                        f"(exit code {self.proc.poll()}, see player-{self.name}.log)")
        if not wait_until(self.read_geometry, 10, 0.1):
            raise Fatal(f"{self.name}: the window manager did not frame the player's window within 10 s")
        # Let the window settle (a late move by the program) before looking at it.
        time.sleep(0.5)
        self.read_geometry()
        # The device may be opened lazily; do not insist on the recording here.
        self.recording.wait_for(1, 3)

    def find_window(self):
        if self.proc.poll() is not None:
            raise Fatal(f"{self.name}: the player ended at start with code {self.proc.returncode}")
        out = self.desktop.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                             check=False).stdout.split()
        for wid in out:
            if "_NET_FRAME_EXTENTS" in self.xprop(wid, "_NET_FRAME_EXTENTS") and \
                    self.size_of(wid) == (CLIENT_W, CLIENT_H):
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
        rows = [image.rgb[((y0 + y) * image.width + x0) * 3:((y0 + y) * image.width + x0 + CLIENT_W) * 3]
                for y in range(CLIENT_H)]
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


# ----------------------------------------------------------------------------------------------
# What a screenshot shows

def near(c, target, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c, target))


def frame_colour(shot, index):
    """'red', 'black' or a description of what the play frame's outline shows."""
    colours = [shot.pixel(x, y) for x, y in frame_edge_points(index)]
    if all(near(c, (255, 0, 0), 30) for c in colours):
        return "red"
    if all(near(c, (0, 0, 0), 30) for c in colours):
        return "black"
    return f"mixed {colours}"


def shows_overlay(shot, index):
    """The "STOP" overlay: a 41 x 15 black ground with white (grey-edged) letters."""
    pixels = shot.region(*overlay_rect(index))
    grey = sum(1 for r, g, b in pixels if max(r, g, b) - min(r, g, b) <= 40)
    black = sum(1 for p in pixels if near(p, (0, 0, 0), 50))
    white = sum(1 for p in pixels if near(p, (255, 255, 255), 60))
    n = len(pixels)
    return grey >= 0.95 * n and black >= 0.5 * n and white >= 0.05 * n


def unchanged(before, after, index):
    rect = marks_rect(index)
    return before.region(*rect) == after.region(*rect)


# ----------------------------------------------------------------------------------------------
# Sound files made by the test

def id3v2_with_picture():
    """An ID3v2.3 tag with a title and a front-cover picture of a few hundred bytes."""
    rng = random.Random(8)
    jpeg = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
            + bytes(rng.randrange(256) for _ in range(480)) + b"\xff\xd9")

    def frame(fid, body):
        return fid + struct.pack(">I", len(body)) + b"\x00\x00" + body

    body = (frame(b"TIT2", b"\x00Test tone")
            + frame(b"APIC", b"\x00image/jpeg\x00\x03cover\x00" + jpeg)
            + b"\x00" * 128)  # padding, as taggers leave room for edits
    size = len(body)
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x03\x00\x00" + synchsafe + body


class SoundMaker:
    def __init__(self, tool, folder):
        self.tool, self.folder = tool, folder
        os.makedirs(folder, exist_ok=True)

    def make(self, name, fmt, rate, channels, seconds, frequency=440.0, folder=None):
        path = os.path.join(folder or self.folder, name)
        run_tool([self.tool, path, fmt, str(rate), str(channels), f"{seconds:.3f}", f"{frequency:.1f}"])
        return path


# Good files: (name, make_test_sound format, rate, channels, seconds). Distinct lengths, so a
# run in the recording cannot be taken for another button's.
GOOD_FILES = [
    ("u8-mono-8k.wav", "wav-u8", 8000, 1, 0.40),
    ("s16-stereo-44k.wav", "wav-s16", 44100, 2, 0.45),
    ("s24-mono-96k.wav", "wav-s24", 96000, 1, 0.50),
    ("s32-stereo-22k.wav", "wav-s32", 22050, 2, 0.55),
    ("f32-mono-48k.wav", "wav-f32", 48000, 1, 0.60),
    ("f64-stereo-11k.wav", "wav-f64", 11025, 2, 0.65),
    ("cbr-mono-44k.mp3", "mp3-cbr", 44100, 1, 0.70),
    ("vbr-mono-48k.mp3", "mp3-vbr", 48000, 1, 0.75),
    ("tagged-cbr-mono-44k.mp3", "mp3-cbr", 44100, 1, 0.80),
    ("stereo-44k.flac", "flac", 44100, 2, 0.42),
    ("stereo-48k.ogg", "ogg", 48000, 2, 0.58),
    ("greek", "wav-s16", 44100, 2, 0.68),
]


def make_cases(maker, workdir, as_root):
    """Returns a list of cases: dict(label, path, kind, seconds). kind: good, broken or
    truncated (a file cut inside its data, which may play the part that is there, or not)."""
    cases = []
    for name, fmt, rate, channels, seconds in GOOD_FILES:
        if name == "greek":
            folder = os.path.join(workdir, "Ήχοι του σταθμού")
            os.makedirs(folder, exist_ok=True)
            path = maker.make("τζίνγκλ πρωινής ζώνης.wav", fmt, rate, channels, seconds, folder=folder)
            label = "Greek letters and blanks in the path"
        else:
            path = maker.make(name, fmt, rate, channels, seconds)
            label = name
        if name.startswith("tagged"):
            with open(path, "rb") as f:
                audio = f.read()
            with open(path, "wb") as f:
                f.write(id3v2_with_picture() + audio)
            label += " (ID3v2 tag with picture)"
        cases.append(dict(label=label, path=path, kind="good", seconds=seconds))

    folder = maker.folder
    whole = maker.make("source.wav", "wav-s16", 44100, 2, 1.0)
    with open(whole, "rb") as f:
        source = f.read()

    def write(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    rng = random.Random(88)
    cases += [
        dict(label="empty file", path=write("empty.wav", b""), kind="broken"),
        dict(label="truncated in the header", path=write("cut-header.wav", source[:30]), kind="broken"),
        dict(label="truncated in the data", path=write("cut-data.wav", source[:44 + 44100 * 4 // 4]),
             kind="truncated", seconds=0.25),
        dict(label="random bytes named .mp3", path=write("noise.mp3", bytes(rng.randrange(256) for _ in range(20000))),
             kind="broken"),
        dict(label="random bytes named .wav", path=write("noise.wav", bytes(rng.randrange(256) for _ in range(20000))),
             kind="broken"),
        dict(label="text file", path=write("notes.wav", "Δεν είμαι ήχος.\nNot a sound.\n".encode() * 50),
             kind="broken"),
    ]
    directory = os.path.join(folder, "a folder.wav")
    os.makedirs(directory, exist_ok=True)
    cases.append(dict(label="folder", path=directory, kind="broken"))
    cases.append(dict(label="missing file", path=os.path.join(folder, "missing.wav"), kind="broken"))
    dangling = os.path.join(folder, "dangling.wav")
    if not os.path.lexists(dangling):
        os.symlink(os.path.join(folder, "nowhere.wav"), dangling)
    cases.append(dict(label="dangling symbolic link", path=dangling, kind="broken"))
    if not as_root:
        locked = write("locked.wav", source)
        os.chmod(locked, 0)
        cases.append(dict(label="no read permission", path=locked, kind="broken"))
    return cases


# ----------------------------------------------------------------------------------------------
# Scenarios

TOLERANCE = 0.05  # seconds


def settle(seconds):
    time.sleep(seconds)


def run_after(rec, start, look_seconds):
    """The first non-silent run after frame start, within look_seconds."""
    count = rec.frames(look_seconds)
    if not rec.wait_for(start + count, look_seconds * 3 + 5):
        return None
    runs = rec.runs(start, count)
    return runs[0] if runs else None


def poll_shot(player, predicate, timeout=2.0):
    """Screenshots until predicate(shot) holds or timeout; returns the last shot."""
    deadline = time.monotonic() + timeout
    while True:
        shot = player.shot()
        if predicate(shot) or time.monotonic() >= deadline:
            return shot
        time.sleep(0.05)


def scenario_main(args, desktop, procs, checks, workdir, maker):
    log("== main window, stock buttons, four sounds, stop, close box")
    tones = {14: 350.0, 15: 520.0, 16: 780.0, 17: 1130.0}
    files = {i: maker.make(f"tone-{int(f)}.wav", "wav-s16", 48000, 2, 3.0, f) for i, f in tones.items()}
    player = Player(args, desktop, procs, "main", workdir)
    initial = {}
    for i, path in files.items():
        n = i - 14
        initial[f"ButtonFilename{n}"] = path
        initial[f"ButtonText{n}"] = f"Τόνος {int(tones[i])} Hz"
    initial["ButtonColor0"] = "65280"  # green, written without the leading blank on purpose
    player.write_settings(initial)
    try:
        player.start()
        rec = player.recording

        # Window: title, client size, centred frame.
        checks.check(player.title() == TITLE, f"window title is {TITLE!r} (got {player.title()!r})")
        checks.check(player.size == (CLIENT_W, CLIENT_H),
                     f"client area is {CLIENT_W}x{CLIENT_H} (got {player.size[0]}x{player.size[1]})")
        left, right, top, bottom = player.extents
        frame_w, frame_h = CLIENT_W + left + right, CLIENT_H + top + bottom
        fx, fy = player.client[0] - left, player.client[1] - top
        dx = (fx + frame_w / 2) - SCREEN_W / 2
        dy = (fy + frame_h / 2) - SCREEN_H / 2
        checks.check(abs(dx) <= 2 and abs(dy) <= 2,
                     f"window with its frame is centred on the screen (frame {frame_w}x{frame_h} at "
                     f"{fx},{fy}; centre off by {dx:+.1f},{dy:+.1f} px)")
        hints = player.xprop(player.window, "WM_NORMAL_HINTS")
        checks.check(f"minimum size: {CLIENT_W} by {CLIENT_H}" in hints and
                     f"maximum size: {CLIENT_W} by {CLIENT_H}" in hints,
                     "window cannot be resized (minimum size = maximum size = client size)")

        idle = player.shot()
        checks.check(all(frame_colour(idle, i) == "black" for i in range(14)),
                     "all fourteen play frames are black at start")
        checks.check(not any(shows_overlay(idle, i) for i in range(19)), "no STOP overlay at start")
        checks.check(near(idle.pixel(40, 397), (0, 255, 0), 10),
                     f"user button 1's swatch shows its stored colour, green (got {idle.pixel(40, 397)})")
        rec_ok = checks.check(rec.size() > 0, "the player opened its audio device (recording started)")

        # One stock button: sound, red frame, overlay.
        start = player.press_button(3)
        shot = poll_shot(player, lambda s: frame_colour(s, 3) == "red" and shows_overlay(s, 3))
        checks.check(frame_colour(shot, 3) == "red",
                     f"stock button 4 (index 3) pressed: its play frame turns red (got {frame_colour(shot, 3)})")
        checks.check(shows_overlay(shot, 3), "stock button index 3 pressed: STOP overlay at its top-left")
        checks.check(not unchanged(idle, shot, 3) and shot.region(510, 66 + 81, 129, 18) != idle.region(510, 66 + 81, 129, 18),
                     "stock button index 3 pressed: a level meter lies along its bottom")
        checks.check(all(frame_colour(shot, i) == "black" for i in range(14) if i != 3),
                     "the other thirteen frames stay black")
        if rec_ok:
            first = run_after(rec, start, 0.4)
            checks.check(first is not None and (first[0] - start) / rec.rate < 0.3,
                         "stock button index 3 pressed: sound in the recording within 300 ms")

        # Its overlay stops it.
        stop_at = player.press_overlay(3)
        shot = poll_shot(player, lambda s: frame_colour(s, 3) == "black" and not shows_overlay(s, 3))
        checks.check(not shows_overlay(shot, 3) and frame_colour(shot, 3) == "black",
                     "overlay pressed: overlay gone and frame black again")
        if rec_ok:
            quiet_from = stop_at + rec.frames(0.15)
            rec.wait_for(quiet_from + rec.frames(0.8), 5)
            checks.check(rec.peak(quiet_from, rec.frames(0.8)) < 0.02,
                         f"overlay pressed: recording silent from 150 ms after the press "
                         f"(peak {rec.peak(quiet_from, rec.frames(0.8)):.3f})")

        # Four sounds together, from the user buttons with tones of known pitch.
        marks = [player.press_button(i) for i in (14, 15, 16, 17)]
        shot = poll_shot(player, lambda s: all(shows_overlay(s, i) for i in (14, 15, 16, 17)))
        checks.check(all(shows_overlay(shot, i) for i in (14, 15, 16, 17)),
                     "four user buttons pressed: four STOP overlays, one on each")
        if rec_ok:
            window = marks[-1] + rec.frames(0.3)
            rec.wait_for(window + rec.frames(0.25), 5)
            amps = {f: rec.tone_amplitude(window, rec.frames(0.25), f) for f in tones.values()}
            checks.check(all(a > 0.2 for a in amps.values()),
                         "four sounds together: all four tones in the recording at once (amplitudes "
                         + ", ".join(f"{int(f)} Hz {a:.2f}" for f, a in amps.items()) + ")")
            single = 0.5
            checks.check(rec.peak(window, rec.frames(0.25)) > 1.5 * single * 0.9,
                         "four sounds together are louder than one")
        # Stop one of the four by its overlay: its tone leaves the mix, the others go on.
        stop_at = player.press_overlay(17)
        shot = poll_shot(player, lambda s: not shows_overlay(s, 17))
        checks.check(not shows_overlay(shot, 17) and all(shows_overlay(shot, i) for i in (14, 15, 16)),
                     "overlay of the fourth pressed: only its overlay goes")
        if rec_ok:
            window = stop_at + rec.frames(0.2)
            rec.wait_for(window + rec.frames(0.25), 5)
            amps = {f: rec.tone_amplitude(window, rec.frames(0.25), f) for f in tones.values()}
            checks.check(amps[1130.0] < 0.01 and all(amps[f] > 0.2 for f in (350.0, 520.0, 780.0)),
                         "the stopped tone is silent, the other three play on (amplitudes "
                         + ", ".join(f"{int(f)} Hz {a:.2f}" for f, a in amps.items()) + ")")
            # The tones are 3 s long: they end by themselves and their marks go.
            end = marks[0] + rec.frames(3.0)
            rec.wait_for(end + rec.frames(0.4), 8)
            tail = rec.runs(marks[0], end + rec.frames(0.4) - marks[0])
            last_end = tail[-1][1] if tail else marks[0]
            after = (last_end - marks[2]) / rec.rate
            checks.check(3.0 - TOLERANCE <= after <= 3.3,
                         f"the tones end by themselves, the last 3 s after its press ({after:.3f} s)")
        shot = poll_shot(player, lambda s: not any(shows_overlay(s, i) for i in (14, 15, 16)), 5)
        checks.check(not any(shows_overlay(shot, i) for i in (14, 15, 16)),
                     "sounds that end by themselves take their overlays with them")

        # Four stock buttons together: four red frames and overlays.
        four = (0, 1, 2, 12)
        marks = [player.press_button(i) for i in four]
        shot = poll_shot(player, lambda s: all(frame_colour(s, i) == "red" and shows_overlay(s, i) for i in four))
        checks.check(all(frame_colour(shot, i) == "red" for i in four),
                     "four stock buttons pressed: four red frames")
        checks.check(all(shows_overlay(shot, i) for i in four), "four stock buttons pressed: four overlays")
        if rec_ok:
            rec.wait_for(marks[-1] + rec.frames(0.4), 5)
            checks.check(rec.peak(marks[-1] + rec.frames(0.1), rec.frames(0.3)) > 0.05,
                         "four stock buttons pressed: the recording is not silent")

        # The close box ends the program, with the settings written.
        player.close_box()
        code = player.wait_exit(10)
        checks.check(code == 0, f"close box: the program ends with exit code 0 (got {code})")
        stored = player.read_settings() or {}
        keys = sorted(k for k in stored if k.startswith("UserPresets/"))
        expected = sorted(f"UserPresets/Button{kind}{n}" for kind in ("Color", "Text", "Filename")
                          for n in range(5))
        checks.check(keys == expected, f"settings written at close: the fifteen keys ({len(keys)} found)")
        checks.check(stored.get("UserPresets/ButtonColor0") == " 65280",
                     f"colour written back as the program writes it, ' 65280' "
                     f"(got {stored.get('UserPresets/ButtonColor0')!r})")
        checks.check(all(stored.get(f"UserPresets/ButtonFilename{i - 14}") == files[i] for i in files) and
                     all(stored.get(f"UserPresets/ButtonText{i - 14}") == f"Τόνος {int(tones[i])} Hz" for i in files),
                     "captions and files of the user buttons kept exactly")
    finally:
        player.stop()


def scenario_bad_input(args, desktop, procs, checks, workdir, maker, cases, run_number):
    label = f"files-{run_number}"
    log(f"== user buttons with made files, run {run_number}: " + "; ".join(c["label"] for c in cases))
    player = Player(args, desktop, procs, label, workdir)
    values = {}
    for n, case in enumerate(cases):
        values[f"ButtonFilename{n}"] = case["path"]
        values[f"ButtonText{n}"] = f"Αρχείο {n + 1}"
        values[f"ButtonColor{n}"] = " 16777215"
    player.write_settings(values)
    try:
        player.start()
        rec = player.recording
        if not checks.check(rec.size() > 0, f"{label}: the player opened its audio device"):
            return
        for n, case in enumerate(cases):
            index = 14 + n
            before = player.shot()
            start = player.press_button(index)
            if case["kind"] == "good":
                expected = case["seconds"]
                shot = poll_shot(player, lambda s: shows_overlay(s, index), 3.0)
                checks.check(shows_overlay(shot, index), f"{case['label']}: STOP overlay shows")
                look = expected + 0.6
                run = run_after(rec, start, look)
                if checks.check(run is not None, f"{case['label']}: sound in the recording"):
                    length = (run[1] - run[0]) / rec.rate
                    checks.check(abs(length - expected) <= TOLERANCE,
                                 f"{case['label']}: plays for its length, {expected:.2f} s ± 50 ms "
                                 f"(got {length:.3f} s)")
                shot = poll_shot(player, lambda s: not shows_overlay(s, index), 2.0)
                checks.check(not shows_overlay(shot, index), f"{case['label']}: overlay gone at the end")
            else:
                settle(0.5)
                shot = player.shot()
                run = run_after(rec, start, 0.8)
                if case["kind"] == "broken":
                    checks.check(unchanged(before, shot, index),
                                 f"{case['label']}: nothing visible happens (no overlay, no meter)")
                    checks.check(run is None, f"{case['label']}: no sound")
                else:
                    # A file cut inside its data holds a playable head: either it plays that head
                    # (and no more), or nothing happens.
                    length = (run[1] - run[0]) / rec.rate if run else 0.0
                    checks.check(length <= case["seconds"] + TOLERANCE,
                                 f"{case['label']}: plays at most what is there, {case['seconds']:.2f} s "
                                 f"(got {length:.3f} s)")
                    shot = poll_shot(player, lambda s: not shows_overlay(s, index), 2.0)
                    checks.check(unchanged(before, shot, index), f"{case['label']}: no overlay left behind")
                settle(0.2)

        # The player goes on: a stock button still plays.
        start = player.press_button(5)
        shot = poll_shot(player, lambda s: shows_overlay(s, 5) and frame_colour(s, 5) == "red")
        checks.check(shows_overlay(shot, 5) and frame_colour(shot, 5) == "red",
                     f"{label}: a stock button still plays afterwards (overlay, red frame)")
        run = run_after(rec, start, 0.5)
        checks.check(run is not None, f"{label}: a stock button still sounds afterwards")

        player.close_box()
        code = player.wait_exit(10)
        checks.check(code == 0, f"{label}: close box ends the program with exit code 0 (got {code})")
        stored = player.read_settings() or {}
        checks.check(all(stored.get(f"UserPresets/ButtonFilename{n}") == c["path"] for n, c in enumerate(cases)),
                     f"{label}: every file name kept exactly in the settings")
    finally:
        player.stop()


# ----------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--player", required=True)
    parser.add_argument("--make-sound", required=True)
    parser.add_argument("--settings-tool", required=True)
    parser.add_argument("--work-dir", help="kept for inspection; a temporary folder when not given")
    parser.add_argument("--rate", type=int, default=48000, help="sample rate of the player's output device")
    parser.add_argument("--channels", type=int, default=2, help="channels of the player's output device")
    parser.add_argument("--only", choices=("main", "files"), help="run one part only")
    args = parser.parse_args()

    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed (scripts/setup.sh installs it)")
            return 1
    args.player, args.make_sound, args.settings_tool = (
        os.path.abspath(p) for p in (args.player, args.make_sound, args.settings_tool))
    for path in (args.player, args.make_sound, args.settings_tool):
        if not os.access(path, os.X_OK):
            print(f"FAIL: {path} is not an executable (build it first)")
            return 1

    if args.work_dir:
        shutil.rmtree(args.work_dir, ignore_errors=True)
        os.makedirs(args.work_dir)
        workdir = os.path.abspath(args.work_dir)
    else:
        workdir = tempfile.mkdtemp(prefix="selvio-e2e-")
    log(f"work folder (logs, recordings): {workdir}")

    checks = Checks()
    procs = Processes(workdir)
    began = time.monotonic()

    def on_signal(signum, _frame):
        raise Fatal(f"stopped by signal {signum}")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        desktop = Desktop(procs, workdir)
        desktop.start()
        maker = SoundMaker(args.make_sound, os.path.join(workdir, "sounds"))
        if args.only in (None, "main"):
            scenario_main(args, desktop, procs, checks, workdir, maker)
        if args.only in (None, "files"):
            as_root = os.geteuid() == 0
            cases = make_cases(maker, workdir, as_root)
            if as_root:
                checks.skip("a file without read permission: running as root, which reads every "
                            "file; a missing file and a dangling link stand in for it")
            # Good and broken mixed, five to a run of the program.
            good = [c for c in cases if c["kind"] == "good"]
            other = [c for c in cases if c["kind"] != "good"]
            ordered = []
            while good or other:
                if good:
                    ordered.append(good.pop(0))
                if other:
                    ordered.append(other.pop(0))
            for number, first in enumerate(range(0, len(ordered), 5), start=1):
                scenario_bad_input(args, desktop, procs, checks, workdir, maker,
                                   ordered[first:first + 5], number)
    except Fatal as error:
        checks.failures.append(str(error))
        print(f"  FAIL  {error}", flush=True)
    finally:
        # A second signal must not cut the clean-up short; every step of it has its own deadline.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        procs.end_all()

    log(f"{checks.passed} checks passed, {len(checks.failures)} failed, in {time.monotonic() - began:.0f} s")
    for failure in checks.failures:
        log(f"FAILED: {failure}")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
