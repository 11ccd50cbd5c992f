"""Constraint detection names the variables it works with (the components of subscripts of
decision variables of two and more axes, the variables of rule patterns, the variables of hints
found over families); those names reach the process-wide interner, which keeps a text for good.
A run must not add new texts each time, or a session that compiles models over and over grows
without end. Run in a child process, whose resident memory is measured."""

import pytest

from brevanquist import _brevanquist as ext
from child_process import RSS_GROWTH, expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Problem"), reason="Problem is not in this build")

SCRIPT = RSS_GROWTH + """
import brevanquist as bq
import ommx.v1
from_bytes = ommx.v1.Instance.from_bytes
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)  # the compile alone is measured

def compile_once():
    p = bq.Problem("q")
    m, k = p.Length("m"), p.Length("k")
    big = p.Float("M")
    grids = [p.BinaryVar(f"y{v}", shape=(m, k)) for v in range(10)]
    z = p.BinaryVar("z", shape=(m,))
    w = p.ContinuousVar("w", shape=(m,), lower_bound=0, upper_bound=big)
    p += bq.sum(m, lambda i: bq.sum(k, lambda j: grids[0][i, j]))
    p += p.Constraint("row", lambda i: bq.sum(k, lambda j: grids[1][i, j]) == 1, domain=bq.range(m))
    p += p.Constraint("pick", bq.sum(m, lambda i: z[i]) <= 1)
    p += p.Constraint("big_m", lambda i: w[i] <= big * z[i], domain=bq.range(m))
    return p.eval({"m": 2, "k": 2, "M": 5.0})

hints = from_bytes(compile_once()).raw.constraint_hints
found = len(hints.one_hot_constraints), len(hints.sos1_constraints)
# The lesser growth of two stretches of runs: names kept by every run grow both, where a
# one-off rise (a page the heap claims once, on a loaded machine at a moment that varies)
# shows in one of them only.
growth = min(rss_growth(compile_once, 100, ROUNDS), rss_growth(compile_once, 0, ROUNDS))
print(growth, *found)
"""


def test_detection_runs_do_not_grow_the_process(monkeypatch):
    # Names minted anew in every run added about 3.5 KB a run to this model: two texts per
    # variable of two axes, the rest for the patterns and the hints read back.
    # Detection runs on a helper thread, whose own allocator arena settles at a few megabytes
    # at a moment that varies from run to run: with one arena for every thread only what the
    # runs keep is counted.
    monkeypatch.setenv("MALLOC_ARENA_MAX", "1")
    rounds = 400
    out = expect_clean_exit(SCRIPT.replace("ROUNDS", str(rounds)), timeout=600)
    growth, one_hot, sos1 = (int(field) for field in out.split())
    assert one_hot > 0 and sos1 > 0  # hints over families were read back
    assert growth < 400_000, f"{growth / rounds:.0f} bytes per run"
