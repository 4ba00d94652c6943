"""The end-to-end scenarios: the main window with its stock buttons, four sounds at once, stop
and the close box; then the user buttons fed with made files, good and broken."""

import time

from harness import Player, log
from predicates import (
    CLIENT_H,
    CLIENT_W,
    SCREEN_H,
    SCREEN_W,
    TITLE,
    frame_color,
    near,
    shows_overlay,
    unchanged,
)


TOLERANCE = 0.05  # seconds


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
    files = {
        i: maker.make(f"tone-{int(f)}.wav", "wav-s16", 48000, 2, 3.0, f) for i, f in tones.items()
    }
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
        checks.check(
            player.size == (CLIENT_W, CLIENT_H),
            f"client area is {CLIENT_W}x{CLIENT_H} (got {player.size[0]}x{player.size[1]})",
        )
        left, right, top, bottom = player.extents
        frame_w, frame_h = CLIENT_W + left + right, CLIENT_H + top + bottom
        fx, fy = player.client[0] - left, player.client[1] - top
        dx = (fx + frame_w / 2) - SCREEN_W / 2
        dy = (fy + frame_h / 2) - SCREEN_H / 2
        checks.check(
            abs(dx) <= 2 and abs(dy) <= 2,
            f"window with its frame is centred on the screen (frame {frame_w}x{frame_h} at "
            f"{fx},{fy}; centre off by {dx:+.1f},{dy:+.1f} px)",
        )
        hints = player.xprop(player.window, "WM_NORMAL_HINTS")
        checks.check(
            f"minimum size: {CLIENT_W} by {CLIENT_H}" in hints
            and f"maximum size: {CLIENT_W} by {CLIENT_H}" in hints,
            "window cannot be resized (minimum size = maximum size = client size)",
        )

        idle = player.shot()
        checks.check(
            all(frame_color(idle, i) == "black" for i in range(14)),
            "all fourteen play frames are black at start",
        )
        checks.check(not any(shows_overlay(idle, i) for i in range(19)), "no STOP overlay at start")
        checks.check(
            near(idle.pixel(40, 397), (0, 255, 0), 10),
            f"user button 1's swatch shows its stored colour, green (got {idle.pixel(40, 397)})",
        )
        rec_ok = checks.check(
            rec.size() > 0, "the player opened its audio device (recording started)"
        )

        # One stock button: sound, red frame, overlay.
        start = player.press_button(3)
        shot = poll_shot(player, lambda s: frame_color(s, 3) == "red" and shows_overlay(s, 3))
        frame = frame_color(shot, 3)
        checks.check(
            frame == "red",
            f"stock button 4 (index 3) pressed: its play frame turns red (got {frame})",
        )
        checks.check(
            shows_overlay(shot, 3), "stock button index 3 pressed: STOP overlay at its top-left"
        )
        checks.check(
            not unchanged(idle, shot, 3)
            and shot.region(510, 66 + 81, 129, 18) != idle.region(510, 66 + 81, 129, 18),
            "stock button index 3 pressed: a level meter lies along its bottom",
        )
        checks.check(
            all(frame_color(shot, i) == "black" for i in range(14) if i != 3),
            "the other thirteen frames stay black",
        )
        if rec_ok:
            first = run_after(rec, start, 0.4)
            checks.check(
                first is not None and (first[0] - start) / rec.rate < 0.3,
                "stock button index 3 pressed: sound in the recording within 300 ms",
            )

        # Its overlay stops it.
        stop_at = player.press_overlay(3)
        shot = poll_shot(player, lambda s: frame_color(s, 3) == "black" and not shows_overlay(s, 3))
        checks.check(
            not shows_overlay(shot, 3) and frame_color(shot, 3) == "black",
            "overlay pressed: overlay gone and frame black again",
        )
        if rec_ok:
            quiet_from = stop_at + rec.frames(0.15)
            rec.wait_for(quiet_from + rec.frames(0.8), 5)
            checks.check(
                rec.peak(quiet_from, rec.frames(0.8)) < 0.02,
                f"overlay pressed: recording silent from 150 ms after the press "
                f"(peak {rec.peak(quiet_from, rec.frames(0.8)):.3f})",
            )

        # Four sounds together, from the user buttons with tones of known pitch.
        marks = [player.press_button(i) for i in (14, 15, 16, 17)]
        shot = poll_shot(player, lambda s: all(shows_overlay(s, i) for i in (14, 15, 16, 17)))
        checks.check(
            all(shows_overlay(shot, i) for i in (14, 15, 16, 17)),
            "four user buttons pressed: four STOP overlays, one on each",
        )
        if rec_ok:
            window = marks[-1] + rec.frames(0.3)
            rec.wait_for(window + rec.frames(0.25), 5)
            amps = {f: rec.tone_amplitude(window, rec.frames(0.25), f) for f in tones.values()}
            checks.check(
                all(a > 0.2 for a in amps.values()),
                "four sounds together: all four tones in the recording at once (amplitudes "
                + ", ".join(f"{int(f)} Hz {a:.2f}" for f, a in amps.items())
                + ")",
            )
            single = 0.5
            checks.check(
                rec.peak(window, rec.frames(0.25)) > 1.5 * single * 0.9,
                "four sounds together are louder than one",
            )
        # Stop one of the four by its overlay: its tone leaves the mix, the others go on.
        stop_at = player.press_overlay(17)
        shot = poll_shot(player, lambda s: not shows_overlay(s, 17))
        checks.check(
            not shows_overlay(shot, 17) and all(shows_overlay(shot, i) for i in (14, 15, 16)),
            "overlay of the fourth pressed: only its overlay goes",
        )
        if rec_ok:
            window = stop_at + rec.frames(0.2)
            rec.wait_for(window + rec.frames(0.25), 5)
            amps = {f: rec.tone_amplitude(window, rec.frames(0.25), f) for f in tones.values()}
            checks.check(
                amps[1130.0] < 0.01 and all(amps[f] > 0.2 for f in (350.0, 520.0, 780.0)),
                "the stopped tone is silent, the other three play on (amplitudes "
                + ", ".join(f"{int(f)} Hz {a:.2f}" for f, a in amps.items())
                + ")",
            )
            # The tones are 3 s long: they end by themselves and their marks go.
            end = marks[0] + rec.frames(3.0)
            rec.wait_for(end + rec.frames(0.4), 8)
            tail = rec.runs(marks[0], end + rec.frames(0.4) - marks[0])
            last_end = tail[-1][1] if tail else marks[0]
            after = (last_end - marks[2]) / rec.rate
            checks.check(
                3.0 - TOLERANCE <= after <= 3.3,
                f"the tones end by themselves, the last 3 s after its press ({after:.3f} s)",
            )
        shot = poll_shot(player, lambda s: not any(shows_overlay(s, i) for i in (14, 15, 16)), 5)
        checks.check(
            not any(shows_overlay(shot, i) for i in (14, 15, 16)),
            "sounds that end by themselves take their overlays with them",
        )

        # Four stock buttons together: four red frames and overlays.
        four = (0, 1, 2, 12)
        marks = [player.press_button(i) for i in four]
        shot = poll_shot(
            player, lambda s: all(frame_color(s, i) == "red" and shows_overlay(s, i) for i in four)
        )
        checks.check(
            all(frame_color(shot, i) == "red" for i in four),
            "four stock buttons pressed: four red frames",
        )
        checks.check(
            all(shows_overlay(shot, i) for i in four), "four stock buttons pressed: four overlays"
        )
        if rec_ok:
            rec.wait_for(marks[-1] + rec.frames(0.4), 5)
            checks.check(
                rec.peak(marks[-1] + rec.frames(0.1), rec.frames(0.3)) > 0.05,
                "four stock buttons pressed: the recording is not silent",
            )

        # The close box ends the program, with the settings written.
        player.close_box()
        code = player.wait_exit(10)
        checks.check(code == 0, f"close box: the program ends with exit code 0 (got {code})")
        stored = player.read_settings() or {}
        keys = sorted(k for k in stored if k.startswith("UserPresets/"))
        expected = sorted(
            f"UserPresets/Button{kind}{n}"
            for kind in ("Color", "Text", "Filename")
            for n in range(5)
        )
        checks.check(
            keys == expected, f"settings written at close: the fifteen keys ({len(keys)} found)"
        )
        checks.check(
            stored.get("UserPresets/ButtonColor0") == " 65280",
            f"colour written back as the program writes it, ' 65280' "
            f"(got {stored.get('UserPresets/ButtonColor0')!r})",
        )
        checks.check(
            all(stored.get(f"UserPresets/ButtonFilename{i - 14}") == files[i] for i in files)
            and all(
                stored.get(f"UserPresets/ButtonText{i - 14}") == f"Τόνος {int(tones[i])} Hz"
                for i in files
            ),
            "captions and files of the user buttons kept exactly",
        )
    finally:
        player.stop()


def scenario_bad_input(args, desktop, procs, checks, workdir, maker, cases, run_number):
    label = f"files-{run_number}"
    log(
        f"== user buttons with made files, run {run_number}: "
        + "; ".join(c["label"] for c in cases)
    )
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
                    checks.check(
                        abs(length - expected) <= TOLERANCE,
                        f"{case['label']}: plays for its length, {expected:.2f} s ± 50 ms "
                        f"(got {length:.3f} s)",
                    )
                shot = poll_shot(player, lambda s: not shows_overlay(s, index), 2.0)
                checks.check(
                    not shows_overlay(shot, index), f"{case['label']}: overlay gone at the end"
                )
            else:
                # The recording reaching 0.8 s past the press is the wait: anything the press
                # started would be visible by then.
                run = run_after(rec, start, 0.8)
                shot = player.shot()
                if case["kind"] == "broken":
                    checks.check(
                        unchanged(before, shot, index),
                        f"{case['label']}: nothing visible happens (no overlay, no meter)",
                    )
                    checks.check(run is None, f"{case['label']}: no sound")
                else:
                    # A file cut inside its data holds a playable head: either it plays that head
                    # (and no more), or nothing happens.
                    length = (run[1] - run[0]) / rec.rate if run else 0.0
                    checks.check(
                        length <= case["seconds"] + TOLERANCE,
                        f"{case['label']}: plays at most what is there, {case['seconds']:.2f} s "
                        f"(got {length:.3f} s)",
                    )
                    shot = poll_shot(player, lambda s: not shows_overlay(s, index), 2.0)
                    checks.check(
                        unchanged(before, shot, index), f"{case['label']}: no overlay left behind"
                    )

        # The player goes on: a stock button still plays.
        start = player.press_button(5)
        shot = poll_shot(player, lambda s: shows_overlay(s, 5) and frame_color(s, 5) == "red")
        checks.check(
            shows_overlay(shot, 5) and frame_color(shot, 5) == "red",
            f"{label}: a stock button still plays afterwards (overlay, red frame)",
        )
        run = run_after(rec, start, 0.5)
        checks.check(run is not None, f"{label}: a stock button still sounds afterwards")

        player.close_box()
        code = player.wait_exit(10)
        checks.check(
            code == 0, f"{label}: close box ends the program with exit code 0 (got {code})"
        )
        stored = player.read_settings() or {}
        checks.check(
            all(
                stored.get(f"UserPresets/ButtonFilename{n}") == c["path"]
                for n, c in enumerate(cases)
            ),
            f"{label}: every file name kept exactly in the settings",
        )
    finally:
        player.stop()
