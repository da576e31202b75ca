# SPDX-License-Identifier: MIT
"""import flyswarm against the lab: the flies' positions and the stats rows of the model driven
from C++, of flyswarm-lab trace and of flyswarm-lab stats, the picture of flyswarm-lab record, the scenario of a
sweep's row, errors in the lab's words."""
import csv
import io
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import pytest
from PIL import Image

import flyswarm

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")

# Seeds and chosen values, with the lab's names.
CASES = [
    (21, {}),
    (7, {"hunger": 0.9, "fear": 0.1}),
    (18446744073709551615, {"flies": 1}),
    (3, {"start": (1, 1), "dung": (498, 463), "eater": (250, 200)}),
    (5, {"flies": 499, "start": (40, 40), "dung": (40, 40)}),
    (64, {"hunger": 0.1, "fear": 0.9, "flies": 250, "eater": (200, 300)}),
]


def trace(model_trace, seed, frames, every, chosen):
    args = [f"{k}={v[0]},{v[1]}" if isinstance(v, tuple) else f"{k}={v}"
            for k, v in chosen.items()]
    out = subprocess.run([model_trace, str(seed), str(frames), str(every), *args],
                         capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        frame, stats, flies = line.split(";")
        points = np.array([[int(c) for c in p.split(",")] for p in flies.split()],
                          dtype=np.int16)
        rows.append((int(frame), stats, points))
    return rows


WALK = ["frame", "near_dung", "mean_dung", "median_dung", "mean_eater", "reached"]


def as_csv(row, names):
    """The values as the lab writes them: distances with three decimals, tenths with one."""
    def text(name, value):
        if name in ("hunger", "fear"):
            return f"{value:.1f}"
        return f"{value:.3f}" if isinstance(value, float) else str(value)
    return ",".join(text(name, row[name]) for name in names)


@pytest.mark.parametrize("seed,chosen", CASES)
def test_positions_and_stats_equal_the_model_driven_from_cpp(model_trace, seed, chosen):
    expected = trace(model_trace, seed, 600, 50, chosen)
    run = flyswarm.Run(seed, **chosen)
    for i, (frame, stats, points) in enumerate(expected):
        if i > 0:
            # Steps of several sizes give the same run as steps of one.
            if i % 2:
                run.step(frame - run.frame)
            else:
                for _ in range(frame - run.frame):
                    run.step()
        assert run.frame == frame
        assert run.positions.shape == points.shape
        assert np.array_equal(run.positions, points), f"seed {seed} frame {frame}"
        assert as_csv(run.stats(), WALK) == stats, f"seed {seed} frame {frame}"


def lab_options(chosen):
    return [x for k, v in chosen.items()
            for x in (f"--{k}", f"{v[0]},{v[1]}" if isinstance(v, tuple) else str(v))]


@pytest.mark.parametrize("seed,chosen", CASES[:4])
def test_positions_equal_flyswarm_lab_trace(lab, seed, chosen):
    out = subprocess.run([lab, "trace", "--seed", str(seed), "--frames", "400", "--every",
                          "100", *lab_options(chosen), "--csv", "-"], capture_output=True,
                         text=True, check=True).stdout
    by_frame = {}
    for row in csv.DictReader(io.StringIO(out, newline="")):
        by_frame.setdefault(int(row["frame"]), []).append((int(row["x"]), int(row["y"])))
    run = flyswarm.Run(seed, **chosen)
    assert sorted(by_frame) == [0, 100, 200, 300, 400]
    for frame, points in sorted(by_frame.items()):
        run.step(frame - run.frame)
        assert run.positions.tolist() == [list(p) for p in points], f"frame {frame}"


@pytest.mark.parametrize("seed,chosen", [(21, {}), (4, {"hunger": 0.3, "dung": (100, 90)}),
                                         (1766404800123456789, {"flies": 7, "fear": 0.9})])
def test_stats_are_the_rows_of_flyswarm_lab_stats(lab, seed, chosen):
    out = subprocess.run([lab, "stats", "--seed", str(seed), "--frames", "2000", "--every",
                          "150", *lab_options(chosen), "--csv", "-"], capture_output=True,
                         text=True, check=True)
    table = list(csv.DictReader(io.StringIO(out.stdout, newline="")))
    run = flyswarm.Run(seed, **chosen)
    names = list(table[0].keys())
    assert list(run.stats().keys()) == names
    for line in table:
        run.step(int(line["frame"]) - run.frame)
        row = run.stats()
        # The lab's frames is the N of its run; a Run's is the frames run so far.
        assert row["frames"] == row["frame"] == run.frame
        others = [n for n in names if n != "frames"]
        assert as_csv(row, others) == ",".join(line[n] for n in others)
    assert run.frame == 2000


def test_the_scenario_is_the_one_of_a_sweeps_row(lab):
    out = subprocess.run([lab, "sweep", "--seeds", "30..34", "--frames", "0", "--fear", "0.4",
                          "--csv", "-"], capture_output=True, text=True, check=True).stdout
    for row in csv.DictReader(io.StringIO(out, newline="")):
        scenario = flyswarm.Run(int(row["seed"]), fear=0.4).scenario
        assert scenario == {
            "start": (int(row["start_x"]), int(row["start_y"])),
            "dung": (int(row["dung_x"]), int(row["dung_y"])),
            "eater": (int(row["eater_x"]), int(row["eater_y"])),
            "flies": int(row["flies"]), "smell": int(row["smell"]),
            "hunger": float(row["hunger"]), "fear": 0.4}
    # A seed may also be given as the text of the window's title.
    assert flyswarm.Run("30").scenario["start"] == flyswarm.Run(30).scenario["start"]


@pytest.mark.parametrize("seed,frames", [(12, 0), (12, 3000), (99, 777)])
def test_the_picture_is_the_one_of_flyswarm_lab_record(lab, seed, frames):
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "frame.png")
        subprocess.run([lab, "record", "--seed", str(seed), "--frames", str(frames), "--png",
                        png], check=True)
        with Image.open(png) as image:
            recorded = np.asarray(image.convert("RGB"))
    run = flyswarm.Run(seed)
    run.step(frames)
    picture = run.picture()
    assert picture.shape == (480, 640) and picture.dtype == np.uint8
    assert np.array_equal(flyswarm.PALETTE[picture], recorded)
    # A copy: the next frames do not change it.
    before = picture.copy()
    run.step(50)
    assert np.array_equal(picture, before)


def test_positions_are_a_read_only_view_of_the_flies():
    run = flyswarm.Run(8, flies=300)
    view = run.positions
    assert view.dtype == np.int16 and view.shape == (300, 2)
    assert not view.flags.writeable and not view.flags.owndata
    start = view.copy()
    run.step(20)
    assert not np.array_equal(view, start)
    assert np.array_equal(view, run.positions)
    assert np.shares_memory(view, run.positions)
    with pytest.raises(ValueError):
        view[0, 0] = 1
    assert not flyswarm.PALETTE.flags.writeable
    assert flyswarm.PALETTE.shape == (16, 3) and list(flyswarm.PALETTE[6]) == [0xAA, 0x55, 0]


def lab_message(lab, args):
    done = subprocess.run([lab, *args], capture_output=True, text=True)
    assert done.returncode == 2
    match = re.fullmatch(r"flyswarm-lab: \w+: --\w+: (.*); see: flyswarm-lab \w+ --help\n",
                         done.stderr)
    assert match, done.stderr
    return match.group(1)


SWEEP = ["sweep", "--seeds", "1..1", "--frames", "1", "--csv", "-"]
BAD = [
    ({"seed": -1}, ["stats", "--seed=-1", "--frames", "1", "--csv", "-"]),
    ({"seed": 2**64}, ["stats", "--seed", str(2**64), "--frames", "1", "--csv", "-"]),
    ({"seed": "12a"}, ["stats", "--seed", "12a", "--frames", "1", "--csv", "-"]),
    ({"seed": 1, "hunger": 0.25}, SWEEP + ["--hunger", "0.25"]),
    ({"seed": 1, "hunger": 1.0}, SWEEP + ["--hunger", "1.0"]),
    ({"seed": 1, "fear": 0}, SWEEP + ["--fear", "0"]),
    ({"seed": 1, "flies": 0}, SWEEP + ["--flies", "0"]),
    ({"seed": 1, "flies": 500}, SWEEP + ["--flies", "500"]),
    ({"seed": 1, "start": (0, 5)}, SWEEP + ["--start", "0,5"]),
    ({"seed": 1, "dung": (499, 5)}, SWEEP + ["--dung", "499,5"]),
    ({"seed": 1, "eater": (5, 464)}, SWEEP + ["--eater", "5,464"]),
]


@pytest.mark.parametrize("chosen,lab_args", BAD)
def test_bad_values_raise_value_error_in_the_labs_words(lab, chosen, lab_args):
    with pytest.raises(ValueError) as raised:
        flyswarm.Run(**chosen)
    assert str(raised.value) == lab_message(lab, lab_args)


def test_bad_values_of_other_kinds():
    run = flyswarm.Run(1)
    # The wrong kind of value is a TypeError; a value of the right kind that the lab refuses, a
    # ValueError.
    for chosen in [{"hunger": "0.5"}, {"flies": 2.0}, {"flies": True}, {"dung": "1,1"},
                   {"eater": (1.0, 2)}, {"seed": 1.0}, {"start": 5}]:
        with pytest.raises(TypeError):
            flyswarm.Run(**{"seed": 2, **chosen})
    with pytest.raises(ValueError, match="not '1,2,3'"):
        flyswarm.Run(2, start=(1, 2, 3))
    for frames in [-1, 10**13]:
        with pytest.raises(ValueError, match="the frames must be a whole number from 0 to"):
            run.step(frames)
    with pytest.raises(TypeError):
        run.step(1.5)
    # NumPy's numbers and arrays stand for the same values.
    numpy = flyswarm.Run(2, hunger=np.float64(0.7), flies=np.int64(30),
                         start=np.array([10, 20]), dung=(np.int16(400), 300)).scenario
    assert (numpy["hunger"], numpy["flies"], numpy["start"], numpy["dung"]) == (
        0.7, 30, (10, 20), (400, 300))
    run = flyswarm.Run(1)
    # A refused Run leaves the others as they were.
    run.step(3)
    assert run.frame == 3


def test_a_failed_internal_check_raises_and_never_ends_the_interpreter():
    code = """
import flyswarm
run = flyswarm.Run(1)
print(run._internal_check(-32768))
try:
    run._internal_check(40000)
except RuntimeError as error:
    print(error)
try:
    run.step()
except RuntimeError as error:
    print(error)
print(flyswarm.Run(2).frame)
"""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "-32768",
        "range check failed: a test value = 40000, outside -32768 ... 32767",
        "this run ended at a failed internal check; start a new flyswarm.Run",
        "0"]


def test_the_readme_example_plots_reached_against_the_frame():
    with open(README) as f:
        text = f.read()
    section = text[re.search(r"\n#+ In Python\n", text).start():]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert len(example.strip().splitlines()) <= 12
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, MPLBACKEND="Agg")
        done = subprocess.run([sys.executable, "-c", example], cwd=folder, env=env,
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        pictures = [n for n in os.listdir(folder) if n.endswith(".png")]
        assert len(pictures) == 1
        with Image.open(os.path.join(folder, pictures[0])) as image:
            assert image.size[0] > 300 and image.size[1] > 200
