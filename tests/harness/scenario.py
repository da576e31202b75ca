# SPDX-License-Identifier: MIT
"""The pictures render_picture draws headless through the program's own graphics layer; the
scenario read back from a picture's legend, and everything a picture of a scenario must show."""
import os
import re
import subprocess

from .children import Failure, check
from .picture import (BORDER, BROWN, DARK_GREY, GREEN, HEIGHT, LEGEND, LEGEND_LEFT_EDGE, LEGEND_STEP,
                      LEGEND_TOP, LEGEND_X, LIGHT_GREY, BLACK, SCENARIO_ORDER, SCENARIO_RANGES,
                      VALUE_CHARACTERS, WIDTH, in_interior, ring)
from .screen import parse_netpbm


class Renderer:
    def __init__(self, path):
        self.path = path
        self._glyphs = None

    def _picture(self, args):
        try:
            done = subprocess.run([self.path] + args, capture_output=True, timeout=20)
        except OSError as error:
            raise Failure(f"cannot run {self.path}: {error}") from error
        check(done.returncode == 0, f"render_picture {args[0]} failed: "
              + done.stderr.decode(errors="replace"))
        width, height, maxval, pixels = parse_netpbm(done.stdout, b"P5")
        check((width, height, maxval) == (WIDTH, HEIGHT, 15) and len(pixels) == WIDTH * HEIGHT,
              f"render_picture wrote a {width}x{height} picture, maxval {maxval}")
        return pixels

    def setup(self, scenario):
        return self._picture(["setup"] + [str(scenario[name]) for name in SCENARIO_ORDER])

    def text(self, lines):
        """lines: (colour, x, y, bytes) each."""
        args = [os.fsencode("text")]
        for colour, x, y, text in lines:
            args += [b"%d" % colour, b"%d" % x, b"%d" % y, text]
        return self._picture(args)

    def glyphs(self):
        """The 8 x 8 cell of each character a legend value is made of, as its lit pixels."""
        if self._glyphs is None:
            picture = self.text([(15, 0, 0, VALUE_CHARACTERS.encode())])
            self._glyphs = {}
            for i, character in enumerate(VALUE_CHARACTERS):
                cell = lit_cell(picture, 8 * i, 0)
                check(cell not in self._glyphs and any(cell),
                      f"the glyph of {character!r} is blank or the same as another's")
                self._glyphs[cell] = character
        return self._glyphs


def lit_cell(picture, x, y):
    return tuple(tuple(picture[(y + row) * WIDTH + x + column] != 0 for column in range(8))
                 for row in range(8))


def read_scenario(picture, renderer):
    """The ten scenario values, read from the legend's value cells."""
    glyphs = renderer.glyphs()
    scenario = {}
    for line, (label, _colour, pattern, names) in enumerate(LEGEND):
        y = LEGEND_TOP + line * LEGEND_STEP
        x = LEGEND_X + 8 * len(label.encode("cp866"))
        text = ""
        while x + 8 <= WIDTH:
            cell = lit_cell(picture, x, y)
            if not any(any(row) for row in cell):
                break
            character = glyphs.get(cell)
            if character is None:
                art = "\n".join("    " + "".join("#" if lit else "." for lit in row)
                                for row in cell)
                raise Failure(f"legend line {line + 1}: the cell at ({x}, {y}) after "
                              f"{text!r} is no digit, comma or point:\n{art}")
            text += character
            x += 8
        match = re.fullmatch(pattern, text)
        check(match, f"legend line {line + 1} shows the value {text!r}")
        for name, value in zip(names, match.groups()):
            scenario[name] = value if name in ("HUNGRY", "FEAR") else int(value)
    for name, (low, high) in SCENARIO_RANGES.items():
        check(low <= scenario[name] <= high,
              f"the legend shows {name} = {scenario[name]}, outside {low} ... {high}")
    return scenario


def legend_lines(scenario):
    """The legend as this test expects it: (colour, x, y, bytes) for each line."""
    lines = []
    for line, (label, colour, _pattern, names) in enumerate(LEGEND):
        value = ",".join(str(scenario[name]) for name in names)
        lines.append((colour, LEGEND_X, LEGEND_TOP + line * LEGEND_STEP,
                      label.encode("cp866") + value.encode()))
    return lines


class Expectation:
    """Everything a screenshot of the running program must show for one scenario."""

    def __init__(self, scenario, renderer):
        self.scenario = scenario
        self.dung = ring(scenario["SHITX"], scenario["SHITY"])
        self.eater = ring(scenario["ENEMYX"], scenario["ENEMYY"])
        # The still picture, with the dung circle drawn again over it as after every frame.
        still = bytearray(renderer.setup(scenario))
        for x, y in self.dung:
            still[y * WIDTH + x] = BROWN
        self.still = bytes(still)
        self.legend = renderer.text(legend_lines(scenario))

    def problems(self, picture):
        """What is wrong with a picture, at most a few of each kind; and its fly pixels."""
        problems, flies = [], 0

        def report(kind, text):
            same = [p for p in problems if p.startswith(kind)]
            if len(same) < 5:
                problems.append(f"{kind}: {text}")

        for x, y in sorted(self.dung):
            if picture[y * WIDTH + x] != BROWN:
                report("dung circle", f"({x}, {y}) has colour {picture[y * WIDTH + x]}")
        for x, y in sorted(BORDER - self.dung - self.eater):
            if picture[y * WIDTH + x] != DARK_GREY:
                report("arena border", f"({x}, {y}) has colour {picture[y * WIDTH + x]}")
        for y in range(HEIGHT):
            for x in range(WIDTH):
                got = picture[y * WIDTH + x]
                if x >= LEGEND_LEFT_EDGE and got != self.legend[y * WIDTH + x]:
                    report("legend", f"({x}, {y}) has colour {got}, "
                                     f"expected {self.legend[y * WIDTH + x]}")
                if not in_interior(x, y):
                    if got != self.still[y * WIDTH + x]:
                        report("outside the arena", f"({x}, {y}) has colour {got}, expected "
                                                    f"{self.still[y * WIDTH + x]}")
                    continue
                if (x, y) in self.dung:
                    continue
                # Flies fly over the fly-eater circle, and leave black where they were.
                if got not in (BLACK, LIGHT_GREY) and not (got == GREEN and (x, y) in self.eater):
                    report("inside the arena", f"({x}, {y}) has colour {got}")
                if got == LIGHT_GREY:
                    flies += 1
        return problems, flies
