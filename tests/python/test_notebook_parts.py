# SPDX-License-Identifier: MIT
"""What a notebook shows and reads, against the lab's own outputs: PNG and GIF bytes of
flyswarm-lab record, the rows of stats, trace and sweep as pandas reads their CSV (and as a NumPy
structured array without pandas), repr, __version__, errors, docstrings and the type stub."""
import ast
import base64
import io
import os
import subprocess
import sys
import tempfile

import numpy as np
import pandas
import pandas.testing
import pytest

import flyswarm

STUB = os.path.join(os.path.dirname(__file__), "..", "..", "python", "flyswarm.pyi")


def options(chosen):
    return [x for k, v in chosen.items()
            for x in (f"--{k}", f"{v[0]},{v[1]}" if isinstance(v, tuple) else str(v))]


def lab_bytes(lab, args, suffix):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out" + suffix)
        subprocess.run([lab, *args, path], check=True)
        with open(path, "rb") as f:
            return f.read()


def lab_csv(lab, args):
    return subprocess.run([lab, *args, "--csv", "-"], capture_output=True, text=True,
                          check=True).stdout


@pytest.mark.parametrize("seed,chosen,frames,scale", [
    (12, {}, 0, 1), (12, {}, 3000, 2), (99, {"flies": 40, "dung": (30, 30)}, 777, 1)])
def test_png_and_repr_png_are_the_bytes_of_record(lab, seed, chosen, frames, scale):
    expected = lab_bytes(lab, ["record", "--seed", str(seed), "--frames", str(frames),
                               "--scale", str(scale), *options(chosen), "--png"], ".png")
    run = flyswarm.Run(seed, **chosen)
    run.step(frames)
    assert run.png(scale=scale) == expected
    if scale == 1:
        assert run._repr_png_() == expected


@pytest.mark.parametrize("seed,chosen,until,every,delay,scale", [
    (3, {}, 20, 5, 30, 1), (8, {"hunger": 0.1}, 101, 25, 40, 2), (4, {}, 0, 1, 20, 1)])
def test_gif_and_movie_are_the_bytes_of_record(lab, seed, chosen, until, every, delay, scale):
    expected = lab_bytes(lab, ["record", "--seed", str(seed), "--frames", str(until), "--every",
                               str(every), "--delay", str(delay), "--scale", str(scale),
                               *options(chosen), "--gif"], ".gif")
    run = flyswarm.Run(seed, **chosen)
    assert run.gif(until=until, every=every, delay=delay, scale=scale) == expected
    assert run.frame == until
    movie = flyswarm.Run(seed, **chosen).movie(until, every=every, delay=delay, scale=scale)
    assert movie.gif == expected
    assert base64.b64encode(expected).decode() in movie._repr_html_()
    with pytest.raises(ValueError, match="multiple of 10 ms"):
        run.gif(until=until + 5, delay=25)


def test_repr_reads_like_the_call():
    run = flyswarm.Run(7, hunger=0.9, start=(3, 4))
    run.step(12)
    assert repr(run) == "<flyswarm.Run(7, hunger=0.9, start=(3, 4)) at frame 12>"
    call = repr(run)[1:].split(" at frame")[0]
    assert eval(call, {"flyswarm": flyswarm}).scenario == run.scenario


def frame_equal(got, expected):
    pandas.testing.assert_frame_equal(got, expected, check_exact=True)


@pytest.mark.parametrize("seed,chosen,until,every", [
    (21, {}, 500, 70), (7, {"fear": 0.9, "flies": 9}, 120, 1), (5, {"eater": (40, 40)}, 0, 3)])
def test_stats_and_trace_rows_are_the_commands_csv(lab, seed, chosen, until, every):
    for command, method in (("stats", "stats_rows"), ("trace", "trace_rows")):
        text = lab_csv(lab, [command, "--seed", str(seed), "--frames", str(until), "--every",
                             str(every), *options(chosen)])
        expected = pandas.read_csv(io.StringIO(text), float_precision="round_trip")
        got = getattr(flyswarm.Run(seed, **chosen), method)(until, every)
        frame_equal(got, expected)


SWEEPS = [
    (dict(seeds=range(30, 36), frames=400, hunger=[0.2, 0.8], jobs=2),
     ["--seeds", "30..35", "--frames", "400", "--hunger", "0.2,0.8", "--jobs", "2"]),
    (dict(seeds=9, frames=1500, fear=0.3, flies=[5, 60], start=(200, 200),
          dung=[(100, 100), (210, 190)]),
     ["--seeds", "9..9", "--frames", "1500", "--fear", "0.3", "--flies", "5,60", "--start",
      "200,200", "--dung", "100,100", "--dung", "210,190"]),
]


@pytest.mark.parametrize("arguments,lab_args", SWEEPS)
def test_sweep_is_the_labs_sweep(lab, arguments, lab_args):
    expected = pandas.read_csv(io.StringIO(lab_csv(lab, ["sweep", *lab_args])),
                               float_precision="round_trip")
    frame_equal(flyswarm.sweep(**arguments), expected)


WITHOUT_PANDAS = """
import sys
sys.modules["pandas"] = None
import json, flyswarm
table = flyswarm.Run(21).stats_rows(300, 100)
swept = flyswarm.sweep(range(1, 3), 50, hunger=[0.2, 0.5])
print(json.dumps([type(table).__name__, list(table.dtype.names), table.tolist(),
                  list(swept.dtype.names), [list(map(str, r)) for r in swept.tolist()]]))
"""


def test_without_pandas_the_tables_are_numpy_structured_arrays(lab):
    import json
    done = subprocess.run([sys.executable, "-c", WITHOUT_PANDAS], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    kind, names, rows, swept_names, swept = json.loads(done.stdout)
    assert kind == "ndarray"
    expected = pandas.read_csv(io.StringIO(lab_csv(
        lab, ["stats", "--seed", "21", "--frames", "300", "--every", "100"])),
        float_precision="round_trip", keep_default_na=False)
    assert names == list(expected.columns)
    assert rows == [list(r) for r in expected.itertuples(index=False)]
    lab_sweep = pandas.read_csv(io.StringIO(lab_csv(
        lab, ["sweep", "--seeds", "1..2", "--frames", "50", "--hunger", "0.2,0.5"])),
        float_precision="round_trip")
    assert swept_names == list(lab_sweep.columns)
    assert swept == [list(map(str, r)) for r in lab_sweep.itertuples(index=False)]


def lab_sweep_message(lab, args):
    done = subprocess.run([lab, "sweep", *args, "--csv", "-"], capture_output=True, text=True)
    assert done.returncode == 2
    return done.stderr.split("; see: ")[0].split(": ", 3)[3]


@pytest.mark.parametrize("arguments,lab_args", [
    (dict(seeds=1, frames=10, hunger=0.25), ["--seeds", "1", "--frames", "10", "--hunger",
                                             "0.25"]),
    (dict(seeds=1, frames=10, flies=[3, 500]), ["--seeds", "1", "--frames", "10", "--flies",
                                                "3,500"]),
    (dict(seeds=1, frames=10, eater=[(1, 1), (0, 2)]),
     ["--seeds", "1", "--frames", "10", "--eater", "1,1", "--eater", "0,2"]),
    (dict(seeds=1, frames=10, jobs=0), ["--seeds", "1", "--frames", "10", "--jobs", "0"]),
])
def test_sweep_refuses_values_in_the_labs_words(lab, arguments, lab_args):
    with pytest.raises(ValueError) as raised:
        flyswarm.sweep(**arguments)
    assert str(raised.value) == lab_sweep_message(lab, lab_args)


def test_values_of_the_wrong_kind_are_type_errors():
    run = flyswarm.Run(1)
    for call in [lambda: flyswarm.sweep(1.5, 10), lambda: flyswarm.sweep(1, "10"),
                 lambda: flyswarm.sweep(1, 10, hunger="0.5"),
                 lambda: flyswarm.sweep(1, 10, start=[(1.0, 2)]),
                 lambda: run.stats_rows("5"), lambda: run.gif(until=5, delay=4.0),
                 lambda: run.png(scale="2"), lambda: flyswarm.Run(1, fear=[0.5])]:
        with pytest.raises(TypeError):
            call()


def test_version_is_the_projects(lab):
    out = subprocess.run([lab, "--version"], capture_output=True, text=True, check=True).stdout
    assert out.strip() == "flyswarm-lab " + flyswarm.__version__


def test_without_numpy_the_import_says_so_in_one_line():
    done = subprocess.run([sys.executable, "-c",
                           "import sys; sys.modules['numpy'] = None; import flyswarm"],
                          capture_output=True, text=True)
    assert done.returncode == 1
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: flyswarm needs NumPy"), done.stderr
    assert "direct cause" not in done.stderr


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_every_name_has_a_docstring_and_the_stub_names_them_all():
    names = public(dir(flyswarm)) - {"Point", "Table"}
    members = public(dir(flyswarm.Run))
    assert flyswarm.__doc__
    for name in names - {"PALETTE"}:
        assert getattr(flyswarm, name).__doc__, name
    for name in members:
        assert getattr(flyswarm.Run, name).__doc__, name
    with open(STUB) as f:
        tree = ast.parse(f.read())
    stub = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))} | {
        t.target.id for n in [tree] for t in n.body if isinstance(t, ast.AnnAssign)}
    run = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Run")
    stub_run = {n.name for n in run.body if isinstance(n, ast.FunctionDef)}
    module_names = {n for n in names if not isinstance(getattr(flyswarm, n), type(ast))}
    assert module_names <= stub, module_names - stub
    assert members <= stub_run, members - stub_run
