#!/usr/bin/env python3
"""The README's picture: the built player under the end-to-end harness (Xvfb, openbox, SDL's
disk driver), one stock button playing, saved as a small PNG of the window with its title bar.

    tests/e2e/readme_screenshot.py [--build build] [--output packaging/main_window.png]

The picture is taken only once the screen shows what it is meant to show: the button's frame red,
its STOP overlay and its level meter over it. It is then cut down to a palette of colours until
it is smaller than the README allows.
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Desktop, Fatal, Image, Player, Processes  # noqa: E402
from made_files import SoundMaker  # noqa: E402
from predicates import CLIENT_H, CLIENT_W, frame_color, shows_overlay, unchanged  # noqa: E402

PLAYING = 3  # the stock button shown playing
LIMIT = 150 * 1024
USER_BUTTONS = [
    ("Ειδήσεις", 0x0000C0FF),
    ("Καιρός", 0x00FFC080),
    ("Διαφημίσεις", 0x0080FF80),
    ("Αθλητικά", 0x00C080FF),
    ("Καληνύχτα", 0x00FFFFFF),
]


def playing(idle):
    return lambda shot: (
        frame_color(shot, PLAYING) == "red"
        and shows_overlay(shot, PLAYING)
        and not unchanged(idle, shot, PLAYING)
    )


def client_area(player, screen):
    """The window's client area cut from a whole-screen image."""
    x0, y0 = player.client
    rows = [
        screen.rgb[
            ((y0 + y) * screen.width + x0) * 3 : ((y0 + y) * screen.width + x0 + CLIENT_W) * 3
        ]
        for y in range(CLIENT_H)
    ]
    return Image(CLIENT_W, CLIENT_H, b"".join(rows))


def save_png(desktop, player, image, output):
    """Writes the window, title bar included, from a whole-screen image as a palette PNG."""
    left, right, top, bottom = player.extents
    x, y = player.client[0] - left, player.client[1] - top
    w, h = CLIENT_W + left + right, CLIENT_H + top + bottom
    ppm = b"P6\n%d %d\n255\n" % (image.width, image.height) + image.rgb
    for colours in (256, 128, 64, 32):
        subprocess.run(
            [
                "convert",
                "ppm:-",
                "-crop",
                f"{w}x{h}+{x}+{y}",
                "+repage",
                "-colors",
                str(colours),
                "-strip",
                f"PNG8:{output}",
            ],
            input=ppm,
            check=True,
            timeout=60,
            env=desktop.env(),
        )
        size = os.path.getsize(output)
        if size < LIMIT:
            return colours, size
    raise Fatal(f"{output} is still {size} bytes at 32 colours")


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(root, "build"), help="the build folder")
    parser.add_argument("--output", default=os.path.join(root, "packaging", "main_window.png"))
    args = parser.parse_args()
    args.player = os.path.join(args.build, "selvioplayer")
    args.make_sound = os.path.join(args.build, "tests", "make_test_sound")
    args.settings_tool = os.path.join(args.build, "tests", "e2e_settings")
    args.rate, args.channels = 48000, 2

    workdir = tempfile.mkdtemp(prefix="selvio-screenshot-")
    procs = Processes(workdir)
    try:
        desktop = Desktop(procs, workdir)
        desktop.start()
        maker = SoundMaker(args.make_sound, os.path.join(workdir, "sounds"))
        player = Player(args, desktop, procs, "readme", workdir)
        settings = {}
        for n, (caption, colour) in enumerate(USER_BUTTONS):
            settings[f"ButtonText{n}"] = caption
            settings[f"ButtonColor{n}"] = str(colour)
            settings[f"ButtonFilename{n}"] = maker.make(f"user-{n}.wav", "wav-s16", 48000, 2, 1.0)
        player.write_settings(settings)
        player.start()
        idle = player.shot()
        player.press_button(PLAYING)
        # The picture saved is the very screen on which the playing button was seen.
        for _ in range(40):
            screen = desktop.screenshot()
            if playing(idle)(client_area(player, screen)):
                break
        else:
            raise Fatal("the pressed button never showed its red frame, overlay and meter")
        colours, size = save_png(desktop, player, screen, args.output)
        print(f"{args.output}: {size} bytes, {colours} colours")
        return 0
    except Fatal as error:
        print(f"FAIL: {error}", file=sys.stderr)
        return 1
    finally:
        procs.end_all()


if __name__ == "__main__":
    sys.exit(main())
