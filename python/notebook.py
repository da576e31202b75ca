# SPDX-License-Identifier: MIT
# The parts of the module flyswarm that speak to pandas, Jupyter and the lab's sweep. Run inside
# the module as it is imported (python/module.cpp), so Run, __version__ and the rest are here.
# Tables come from the lab's own CSV text, so that their columns and values are the lab's.
import base64 as _base64
import csv as _csv
import io as _io
import os as _os
import shutil as _shutil
import signal as _signal
import subprocess as _subprocess
import sys as _sys
import time as _time


def _table(text):
    """The lab's CSV as a pandas.DataFrame, or a NumPy structured array without pandas."""
    try:
        import pandas
    except ImportError:
        return _structured(text)
    return pandas.read_csv(_io.StringIO(text))


def _structured(text):
    import numpy
    rows = list(_csv.reader(_io.StringIO(text, newline="")))
    names, rows = rows[0], rows[1:]
    columns = list(zip(*rows)) if rows else [()] * len(names)
    kinds = []
    for name, values in zip(names, columns):
        def number(kind):
            try:
                for v in values:
                    if v != "":
                        kind(v)
                return True
            except ValueError:
                return False
        if name != "overridden" and "" not in values and number(int):
            kinds.append((name, "i8"))
        elif name != "overridden" and number(float):
            kinds.append((name, "f8"))
        else:
            kinds.append((name, "U%d" % max([1] + [len(v) for v in values])))
    def value(kind, text):
        if kind == "f8":
            return float(text) if text != "" else float("nan")
        return int(text) if kind == "i8" else text
    return numpy.array([tuple(value(k, v) for (_, k), v in zip(kinds, row)) for row in rows],
                       dtype=kinds)


def _stats_rows(self, until, every=1):
    """Steps the run to frame `until` and returns the rows of flyswarm-lab stats for its frames
    (the frame it stands on, every multiple of `every`, and `until`): a pandas.DataFrame with
    the command's columns and values, or a NumPy structured array without pandas."""
    return _table(self._stats_csv(until, every))


def _trace_rows(self, until, every=1):
    """Steps the run to frame `until` and returns the rows of flyswarm-lab trace (one per fly)
    for the same frames as stats_rows, as stats_rows does."""
    return _table(self._trace_csv(until, every))


class Movie:
    """An animated GIF of a run, shown inline by Jupyter; `gif` holds its bytes."""

    def __init__(self, gif, frames):
        self.gif = gif
        self.frames = frames

    def _repr_html_(self):
        data = _base64.b64encode(self.gif).decode("ascii")
        return '<img src="data:image/gif;base64,%s" alt="flyswarm, frames %d to %d">' % (
            data, self.frames[0], self.frames[1])

    def save(self, path):
        """Writes the GIF to `path`."""
        with open(path, "wb") as f:
            f.write(self.gif)

    def __repr__(self):
        return "<flyswarm.Movie of frames %d to %d, %d bytes>" % (
            self.frames[0], self.frames[1], len(self.gif))


def _movie(self, until, every=1, delay=40, scale=1):
    """Steps the run to frame `until` and returns the Movie of run.gif(until, every, delay)."""
    first = self.frame
    return Movie(self.gif(until=until, every=every, delay=delay, scale=scale), (first, until))


Run.stats_rows = _stats_rows
Run.trace_rows = _trace_rows
Run.movie = _movie


def _lab():
    """flyswarm-lab: beside the module's folder in a build tree, else on PATH."""
    here = _os.path.dirname(_os.path.dirname(_os.path.abspath(__file__)))
    built = _os.path.join(here, "flyswarm-lab")
    if _os.access(built, _os.X_OK):
        return built
    found = _shutil.which("flyswarm-lab")
    if found is None:
        raise RuntimeError("flyswarm.sweep needs flyswarm-lab, which is not on PATH")
    return found


def _kind_error(what, wanted, value):
    raise TypeError("%s must be %s, not %s" % (what, wanted, type(value).__name__))


def _whole(value, what):
    if isinstance(value, (bool, float, str, bytes)):
        _kind_error(what, "an int", value)
    try:
        import operator
        return str(operator.index(value))
    except TypeError:
        _kind_error(what, "an int", value)


def _list(value):
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        return [value]
    return list(value)


def _is_point(value):
    return not isinstance(value, (str, bytes)) and hasattr(value, "__len__") and \
        len(value) == 2 and not any(hasattr(v, "__len__") for v in value)


def _sweep_arguments(seeds, frames, hunger, fear, flies, start, dung, eater, jobs):
    if isinstance(seeds, range):
        if seeds.step != 1 or len(seeds) == 0:
            raise ValueError("the seeds must be a range of step 1 with one seed or more, "
                             "not %r" % (seeds,))
        first, last = seeds.start, seeds.stop - 1
    else:
        first = last = seeds
    arguments = ["--seeds", "%s..%s" % (_whole(first, "the seeds"), _whole(last, "the seeds")),
                 "--frames", _whole(frames, "the frames")]
    sizes = [1]
    for name, values in (("hunger", hunger), ("fear", fear)):
        if values is not None:
            items = _list(values)
            for v in items:
                if isinstance(v, bool) or not isinstance(v, (int, float)) and \
                        not hasattr(v, "__float__"):
                    _kind_error(name, "a float or a list of them", v)
            arguments += ["--" + name, ",".join(format(float(v), ".15g") for v in items)]
            sizes.append(len(items))
    if flies is not None:
        items = _list(flies)
        arguments += ["--flies", ",".join(_whole(v, "flies") for v in items)]
        sizes.append(len(items))
    for name, values in (("start", start), ("dung", dung), ("eater", eater)):
        if values is not None:
            items = [values] if _is_point(values) else _list(values)
            for point in items:
                if isinstance(point, (str, bytes)) or not hasattr(point, "__len__"):
                    _kind_error(name, "an (x, y) pair of ints or a list of them", point)
                arguments += ["--" + name, ",".join(_whole(v, name + "'s x and y")
                                                    for v in point)]
            sizes.append(len(items))
    if jobs is not None:
        arguments += ["--jobs", _whole(jobs, "jobs")]
    runs = int(last) - int(first) + 1
    for size in sizes:
        runs *= size
    return arguments, runs


class _Progress:
    """A bar under the cell of a sweep in a notebook, redrawn at most five times a second;
    nothing elsewhere (the lab's own bar is for a terminal)."""

    def __init__(self, runs):
        self.runs, self.drawn, self.handle = runs, 0.0, None
        shell = _sys.modules.get("IPython")
        self.shown = shell is not None and getattr(shell, "get_ipython", lambda: None)() \
            is not None and "ipykernel" in _sys.modules

    def update(self, done):
        now = _time.monotonic()
        if not self.shown or now - self.drawn < 0.2 and done < self.runs:
            return
        self.drawn = now
        from IPython.display import HTML, display
        text = HTML('<progress value="%d" max="%d"></progress> %d of %d runs' % (
            done, self.runs, done, self.runs))
        if self.handle is None:
            self.handle = display(text, display_id=True)
        else:
            self.handle.update(text)


def sweep(seeds, frames, *, hunger=None, fear=None, flies=None, start=None, dung=None,
          eater=None, jobs=None):
    """flyswarm-lab sweep from Python: for every seed of `seeds` (a range or one int), every
    combination of the chosen values (each one value or a list; points as (x, y)), run `frames`
    frames on the lab's worker processes (`jobs`, by default the lab's), and return the rows in
    the sweep's run order: a pandas.DataFrame with the sweep's columns and values, or a NumPy
    structured array without pandas. A value the lab refuses raises ValueError in its words;
    Ctrl-C stops the sweep's workers and raises KeyboardInterrupt."""
    arguments, runs = _sweep_arguments(seeds, frames, hunger, fear, flies, start, dung, eater,
                                       jobs)
    bar = _Progress(runs)
    process = _subprocess.Popen([_lab(), "sweep", *arguments, "--csv", "-"],
                                stdout=_subprocess.PIPE, stderr=_subprocess.PIPE)
    lines = []
    try:
        for line in process.stdout:
            lines.append(line.decode())
            bar.update(len(lines) - 1)
        error = process.stderr.read().decode(errors="replace")
        status = process.wait()
    except BaseException:
        # The lab's sweep stops its workers at SIGINT and keeps what it finished.
        process.send_signal(_signal.SIGINT)
        try:
            process.wait(timeout=10)
        except _subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        raise
    finally:
        process.stdout.close()
        process.stderr.close()
    if status == 2 and error.startswith("flyswarm-lab: sweep: "):
        # "flyswarm-lab: sweep: --hunger: RULE, not 'V'; see: flyswarm-lab sweep --help"
        words = error.strip().split("; see: ")[0][len("flyswarm-lab: sweep: "):]
        if words.startswith("--") and ": " in words:
            words = words.split(": ", 1)[1]
        raise ValueError(words)
    if status != 0:
        raise RuntimeError(error.strip() or "flyswarm-lab sweep ended with status %d" % status)
    bar.update(runs)
    return _table("".join(lines))
