"""The memory a dropped model gives back: a model of 10^5 rows built in Python (or 10^5 terms and
rows kept in Python lists beside it), then dropped, leaves the process's resident size (the heap
trimmed) within a small part of what the model held, whether it dies on the thread that built it
or on another thread, which then ends. Each case runs in a fresh child process: a small model
built and dropped first, so that caches and pools the process keeps are there before it is
measured."""

import json
import textwrap

import pytest

from child_process import RESIDENT_ONCE_RELEASED, SLOW_BUILD, expect_clean_exit

# A sanitizer build keeps freed memory in quarantine: its resident size says nothing of this.
pytestmark = pytest.mark.skipif(SLOW_BUILD, reason="resident sizes are measured on the optimised build")

N = 100_000

BUILT = {
    "rows kept": textwrap.dedent("""\
        for i in range(n):
            p += p.Constraint(f"conf_{i}_{i % 7}", x[i % m, i % 5] + x[(i * 7 + 1) % m, i % 5] <= 1)"""),
    "rows of sums": textwrap.dedent("""\
        for i in range(n // 10):
            p += p.Constraint(f"one_{i}", sum(x[(i + j) % m, j % 5] for j in range(10)) == 1)"""),
    # Every term's and row's cells held by the Python objects in the lists.
    "terms and rows in lists": textwrap.dedent("""\
        terms = [(i % 5 + 2) * x[i % m, i % 5] for i in range(n)]
        made.append(terms)
        made.append([terms[i] + terms[(i + 1) % n] <= 1 for i in range(n)])"""),
}

CHILD = RESIDENT_ONCE_RELEASED + """
import ctypes, gc, json, threading, time
import brevanquist as bq

def build(n):
    p = bq.Problem("dropped")
    made = [p]
    m = n // 5 + 1
    x = p.BinaryVar("x", shape=(m, 5))
{built}
    return made

def drop(made):
    if {on_a_thread}:
        worker = threading.Thread(target=made.clear)
        worker.start()
        worker.join()
    made.clear()

drop(build(1000))
before = resident_once_released()
made = build({n})
held = resident() - before
drop(made)
kept = resident_once_released() - before
print(json.dumps([held, kept]))
"""


@pytest.mark.parametrize("on_a_thread", [False, True], ids=["dropped here", "dropped on a thread"])
@pytest.mark.parametrize("built", list(BUILT))
def test_a_dropped_model_gives_its_memory_back(built, on_a_thread):
    body = textwrap.indent(BUILT[built], "    ")
    out = expect_clean_exit(CHILD.format(built=body, n=N, on_a_thread=on_a_thread), timeout=300)
    held, kept = json.loads(out.splitlines()[-1])
    assert held > 16 << 20, f"{built}: the model held only {held >> 10} KiB"
    assert kept <= held // 10, f"{built}: {kept >> 10} KiB kept of the {held >> 10} KiB the model held"
