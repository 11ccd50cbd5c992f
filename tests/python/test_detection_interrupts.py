"""Ctrl-C during the compile of a model of many constraint definitions with detection: the
signal is acted on within a fifth of a second wherever it lands (compiling the constraints,
loading them into the engine, asserting their typing facts, reading the hints back) and the
call returns at once, what the run built being freed on another thread. The child times a
whole compile (the better of two), then is signalled at fractions of that time during fresh ones."""


import pytest

import child_process

from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

CHILD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

def problem():
    p = bq.Problem("p")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    for k in range(DEFINITIONS):
        p += p.Constraint(f"c{k}", x[k] + x[k + 1] <= 1)
    return p

next_problem = problem
data = {"n": DEFINITIONS + 1}
""" + child_process.TIMED_ROUNDS

# Early (loading the constraints), towards the end of loading (the typing facts, asserted from
# about 0.6 of the time on), and late (reading the hints back, and what the run leaves to free).
# Where the signal lands in a phase varies with the machine's load, so the late part is sampled
# densely: from 0.6 on, the signal was acted on 0.2-0.8 s late before the facts were asserted a
# slice at a time and the read-back polled.
FRACTIONS = [0.3, 0.6, 0.7, 0.8, 0.9, 0.95]


def test_ctrl_c_stops_a_long_detection_run_within_a_fifth_of_a_second():
    script = CHILD.replace("DEFINITIONS", "10_000").replace("ROUNDS", str(len(FRACTIONS)))
    whole, late, _ = child_process.signal_at_fractions(script, FRACTIONS)
    # Every signal is answered within a fifth of a second. Near the end of the run, what a
    # stopped run leaves (the rows read back, a read-back half done) once took 0.3 s to free
    # before the answer; before the facts were asserted a slice at a time, 0.8 s.
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


LISTED_CHILD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

L = [f"s{i:08d}" for i in range(1_000_000)]

def problem():
    p = bq.Problem("l")
    z = p.BinaryVar("z", dict_keys=L)
    if MODEL == "amo":
        p += p.Constraint("amo", bq.sum(L, lambda l: z[l]) <= 1)
    elif MODEL == "one_hot":
        p += p.Constraint("oh", bq.sum(L, lambda l: z[l]) == 1)
    elif MODEL == "family":
        p += p.Constraint("f", lambda l: 2 * z[l] <= 1, domain=L)
    else:  # the labels in another order: the general run
        p += p.Constraint("amo", bq.sum(L[::-1], lambda l: z[l]) <= 1)
    return p

next_problem = problem
data = {}
""" + child_process.TIMED_ROUNDS


# Labels written as a long Python list: taken as a category (a compile of a fifth of a second,
# reading the hints back with the list again) or, given in another order, the general way
# (seconds of converting and loading a million labels), which answered 0.9-2.2 s late: the
# interning of the labels' terms and the engine's typing of the inserted terms polled nothing,
# what a loading had spelled out (0.3-0.5 s to free) died on its thread, and the term DAG's
# storage and index stopped for a third of a second at each doubling. Taken as a category, the
# last half answered 0.17-0.2 s late at one signal in three: a hint that its scope then dropped
# had the million labels written back into it, and freed them without a poll.
@pytest.mark.parametrize("model", ["amo", "one_hot", "family", "other_order"])
def test_ctrl_c_stops_detection_over_listed_labels_within_a_fifth_of_a_second(model):
    def late_at(fractions):
        script = LISTED_CHILD.replace("MODEL", repr(model)).replace("ROUNDS", str(len(fractions)))
        whole, late, _ = child_process.signal_at_fractions(script, fractions)
        return whole, late

    whole, late = late_at([0.1, 0.3, 0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 0.95])
    # The general run over a million labels lasts seconds, and a signal that lands while another
    # process holds the CPU is now and then answered late once: a late fraction is signalled
    # again, and must be answered in time then (a slow stretch of the run is late every time).
    again = [fraction for fraction, seconds in late if seconds >= child_process.SIGNAL_SECONDS]
    if again:
        whole, late = late_at(again)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


# The head and tail of a child script that compiles the problems its `problem()` builds, signalled
# at fractions of a compile (child_process.signal_at_fractions; ROUNDS is the number of fractions).
CHILD_HEAD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
"""
CHILD_TAIL = """
problems = [problem() for _ in range(ROUNDS + 2)]  # built before: only compiles are timed
next_problem = problems.pop
data = {}
""" + child_process.TIMED_ROUNDS


WRITTEN_CHILD = CHILD_HEAD + """
def problem():
    p = bq.Problem("w")
    x = p.BinaryVar("x", shape=(TERMS,))
    e = 0
    for i in range(TERMS):
        e = e + TERM
    p += p.Constraint("cap", e RHS)
    return p
""" + CHILD_TAIL


# A sum written term by term with coefficients: a capacity, left out of detection whole (the
# compile of its terms is what is stopped), and a sum of terms `1.0 * x[i]` `== 1`, which may
# be a one-hot side and is loaded into the engine term by term.
@pytest.mark.parametrize("terms, term, rhs", [(100_000, "(i % 5 + 2) * x[i]", "<= 25_000"),
                                              (30_000, "1.0 * x[i]", "== 1")],
                         ids=["left out", "loaded"])
def test_ctrl_c_stops_detection_over_a_written_sum_within_a_fifth_of_a_second(terms, term, rhs):
    fractions = [0.1, 0.3, 0.5, 0.7, 0.9]
    script = (WRITTEN_CHILD.replace("TERMS", str(terms)).replace("TERM", term).replace("RHS", rhs)
              .replace("ROUNDS", str(len(fractions))))
    whole, late, _ = child_process.signal_at_fractions(script, fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


ROWS_CHILD = CHILD_HEAD + """
def problem():
    p = bq.Problem("rows")
    x = p.BinaryVar("x", shape=(ROWS + 1,))
    for i in range(ROWS):
        p += p.Constraint(f"pair{i}", TERM + x[i + 1] <= 1)
    return p
""" + CHILD_TAIL


# Many constraints written one by one under their own names: pairs with whole coefficients, all
# but every fiftieth left out of detection on its own (a multiplicity of two or more), and unit
# pairs, every one an at-most-one side loaded into the engine.
@pytest.mark.parametrize("rows, term", [(50_000, "(i % 50 + 1) * x[i]"), (20_000, "x[i]")],
                         ids=["mostly left out", "loaded"])
def test_ctrl_c_stops_detection_over_named_rows_within_a_fifth_of_a_second(rows, term):
    fractions = [0.1, 0.3, 0.5, 0.7, 0.9]
    script = (ROWS_CHILD.replace("ROWS", str(rows)).replace("TERM", term)
              .replace("ROUNDS", str(len(fractions))))
    whole, late, _ = child_process.signal_at_fractions(script, fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


COLOURING_CHILD = CHILD_HEAD + """
def problem():
    p = bq.Problem("colouring")
    x = p.BinaryVar("x", shape=(NODES, 5))
    w = p.BinaryVar("w", shape=(5,))
    p += w.sum()
    edges = sorted({(min(u, v), max(u, v)) for u in range(NODES)
                    for v in ((u + 1) % NODES, (7 * u + 3) % NODES) if u != v})
    for v in range(NODES):
        p += p.Constraint(f"one_{v}", sum(x[v, c] for c in range(5)) == 1)
    for u, v in edges:
        for c in range(5):
            p += p.Constraint(f"conf_{u}_{v}_{c}", x[u, c] + x[v, c] <= 1)
    for v in range(NODES):
        for c in range(5):
            p += p.Constraint(f"used_{v}_{c}", x[v, c] <= w[c])
    return p
""" + CHILD_TAIL


# A graph colouring written as its rows, every conflict under its own name: the rows go into the
# engine as families (the conflicts over the product of the edges and the colours), grouped,
# typed and loaded as such, the links left out.
def test_ctrl_c_stops_detection_over_a_written_colouring_within_a_fifth_of_a_second():
    fractions = [0.1, 0.3, 0.5, 0.7, 0.9]
    script = (COLOURING_CHILD.replace("NODES", "4_000")
              .replace("ROUNDS", str(len(fractions))))
    whole, late, _ = child_process.signal_at_fractions(script, fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


TURNS_CHILD = CHILD_HEAD + """
def problem():
    p = bq.Problem("turns")
    x = p.BinaryVar("x", shape=(TERMS,))
    e = 0
    for i in range(TERMS):
        t = 2.5 * x[i]
        e = [lambda: e + t, lambda: t + e, lambda: e - t, lambda: -(e + x[i % 10]),
             lambda: e + t + 1.5, lambda: 1.0 * (e + t), lambda: t - e][i % 7]()
    p += p.Constraint("c", e <= 5)
    return p

next_problem = problem
data = {}
""" + child_process.TIMED_ROUNDS


# A row written in seven steps in turn, nested through a right operand at three of them: the
# reading of its difference of sides recurses a level for each, on the large stack. Stopped
# there, the stack's pages (hundreds of MiB) were given back before the answer; read to the end,
# the reader's tables (a level's room for each level) were freed where nothing polls; the
# evaluation beside it freed a stopped spine's operands in place: each answered 0.1-0.3 s late.
def test_ctrl_c_stops_detection_over_a_row_nested_at_every_turn_within_a_fifth_of_a_second():
    def late_at(fractions):
        script = (TURNS_CHILD.replace("TERMS", "600_000")
                  .replace("ROUNDS", str(len(fractions))))
        return child_process.signal_at_fractions(script, fractions)[:2]

    whole, late = late_at([0.3, 0.5, 0.7, 0.8, 0.9, 0.95])
    # A signal that lands while another process holds the CPU is now and then answered late once:
    # a late fraction is signalled again, and must be answered in time then.
    again = [fraction for fraction, seconds in late if seconds >= child_process.SIGNAL_SECONDS]
    if again:
        whole, late = late_at(again)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)
