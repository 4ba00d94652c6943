"""The window as seen from outside: where its buttons lie on the screen (the test's own view of
the layout, in client pixels) and what a screenshot says about a button."""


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
# What a screenshot shows


def near(c, target, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c, target))


def frame_color(shot, index):
    """'red', 'black' or a description of what the play frame's outline shows."""
    colors = [shot.pixel(x, y) for x, y in frame_edge_points(index)]
    if all(near(c, (255, 0, 0), 30) for c in colors):
        return "red"
    if all(near(c, (0, 0, 0), 30) for c in colors):
        return "black"
    return f"mixed {colors}"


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


def painted(shot):
    """The window shows its background picture: the plain strip under the grid is pale, not the
    black of a window not drawn yet."""
    return near(shot.pixel(400, 445), (238, 242, 248), 24)
