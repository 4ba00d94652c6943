"""The sound files the end-to-end test makes for the user buttons: good ones of many formats and
broken ones (empty, cut short, not audio at all, unreadable)."""

import os
import random
import struct

from harness import run_tool


def id3v2_with_picture():
    """An ID3v2.3 tag with a title and a front-cover picture of a few hundred bytes."""
    rng = random.Random(8)
    jpeg = (
        b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
        + bytes(rng.randrange(256) for _ in range(480))
        + b"\xff\xd9"
    )

    def frame(fid, body):
        return fid + struct.pack(">I", len(body)) + b"\x00\x00" + body

    body = (
        frame(b"TIT2", b"\x00Test tone")
        + frame(b"APIC", b"\x00image/jpeg\x00\x03cover\x00" + jpeg)
        + b"\x00" * 128
    )  # padding, as taggers leave room for edits
    size = len(body)
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x03\x00\x00" + synchsafe + body


class SoundMaker:
    def __init__(self, tool, folder):
        self.tool, self.folder = tool, folder
        os.makedirs(folder, exist_ok=True)

    def make(self, name, fmt, rate, channels, seconds, frequency=440.0, folder=None):
        path = os.path.join(folder or self.folder, name)
        run_tool(
            [self.tool, path, fmt, str(rate), str(channels), f"{seconds:.3f}", f"{frequency:.1f}"]
        )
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
            path = maker.make(
                "τζίνγκλ πρωινής ζώνης.wav", fmt, rate, channels, seconds, folder=folder
            )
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
        dict(
            label="truncated in the header",
            path=write("cut-header.wav", source[:30]),
            kind="broken",
        ),
        dict(
            label="truncated in the data",
            path=write("cut-data.wav", source[: 44 + 44100 * 4 // 4]),
            kind="truncated",
            seconds=0.25,
        ),
        dict(
            label="random bytes named .mp3",
            path=write("noise.mp3", bytes(rng.randrange(256) for _ in range(20000))),
            kind="broken",
        ),
        dict(
            label="random bytes named .wav",
            path=write("noise.wav", bytes(rng.randrange(256) for _ in range(20000))),
            kind="broken",
        ),
        dict(
            label="text file",
            path=write("notes.wav", "Δεν είμαι ήχος.\nNot a sound.\n".encode() * 50),
            kind="broken",
        ),
    ]
    directory = os.path.join(folder, "a folder.wav")
    os.makedirs(directory, exist_ok=True)
    cases.append(dict(label="folder", path=directory, kind="broken"))
    cases.append(
        dict(label="missing file", path=os.path.join(folder, "missing.wav"), kind="broken")
    )
    dangling = os.path.join(folder, "dangling.wav")
    if not os.path.lexists(dangling):
        os.symlink(os.path.join(folder, "nowhere.wav"), dangling)
    cases.append(dict(label="dangling symbolic link", path=dangling, kind="broken"))
    if not as_root:
        locked = write("locked.wav", source)
        os.chmod(locked, 0)
        cases.append(dict(label="no read permission", path=locked, kind="broken"))
    return cases
