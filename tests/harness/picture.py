# SPDX-License-Identifier: MIT
"""What the program shows: the picture's size, palette, border, circles and legend, and the
window it opens."""
WIDTH, HEIGHT = 640, 480
PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
COLOUR_OF_RGB = {rgb: index for index, rgb in enumerate(PALETTE)}
BLACK, GREEN, BROWN, LIGHT_GREY, DARK_GREY = 0, 2, 6, 7, 8

# The arena border is the outline (0, 0)-(500, 465); flies live strictly inside it.
ARENA_RIGHT, ARENA_BOTTOM = 500, 465


def in_interior(x, y):
    return 0 < x < ARENA_RIGHT and 0 < y < ARENA_BOTTOM


BORDER = ({(x, y) for x in range(ARENA_RIGHT + 1) for y in (0, ARENA_BOTTOM)}
          | {(x, y) for x in (0, ARENA_RIGHT) for y in range(ARENA_BOTTOM + 1)})

# A circle of radius 2 as the program draws it: twelve pixels, the centre left alone.
RING_OFFSETS = [(0, 2), (0, -2), (2, 0), (-2, 0), (1, 2), (-1, 2), (1, -2), (-1, -2),
                (2, 1), (2, -1), (-2, 1), (-2, -1)]


def ring(cx, cy):
    return {(cx + dx, cy + dy) for dx, dy in RING_OFFSETS
            if 0 <= cx + dx < WIDTH and 0 <= cy + dy < HEIGHT}


# The legend: seven lines at x = 505, 16 pixels apart from y = 8, each a fixed label and the
# value; the label bytes are code page 866, one 8 x 8 cell each.
LEGEND_X, LEGEND_TOP, LEGEND_STEP = 505, 8, 16
LEGEND_LEFT_EDGE = 502  # nothing of the arena or its circles reaches this column
PAIR, WHOLE, TENTHS = r"(0|[1-9][0-9]*),(0|[1-9][0-9]*)", r"(0|[1-9][0-9]*)", r"(0\.[1-9])"
LEGEND = [  # label, colour, value, the scenario values it shows
    ("Мухи: ", LIGHT_GREY, PAIR, ("BEGINX", "BEGINY")),
    ("Говно: ", BROWN, PAIR, ("SHITX", "SHITY")),
    ("Мухоед: ", GREEN, PAIR, ("ENEMYX", "ENEMYY")),
    ("Кол-во мух: ", LIGHT_GREY, WHOLE, ("PIXNUMBER",)),
    ("Запах говна:", LIGHT_GREY, WHOLE, ("SENS",)),
    ("Голод мух: ", LIGHT_GREY, TENTHS, ("HUNGRY",)),
    ("Страх мух: ", LIGHT_GREY, TENTHS, ("FEAR",)),
]
SCENARIO_ORDER = ["BEGINX", "BEGINY", "SHITX", "SHITY", "ENEMYX", "ENEMYY", "PIXNUMBER", "SENS",
                  "HUNGRY", "FEAR"]
# What a random scenario can hold.
SCENARIO_RANGES = {"BEGINX": (1, 498), "BEGINY": (1, 463), "SHITX": (1, 498), "SHITY": (1, 463),
                   "ENEMYX": (1, 498), "ENEMYY": (1, 463), "PIXNUMBER": (1, 499),
                   "SENS": (1, 999)}
VALUE_CHARACTERS = "0123456789,."

# The screen the tests run on, and the window the program must open on it.
SCREEN_SIZE = (1920, 1080)
WINDOW_SIZE = (1280, 960)
