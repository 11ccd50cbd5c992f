"""Long written rows held more than once under their name, and names holding many definitions:
each compiles to the bytes of the problem that holds every constraint once, and finding a long
row's repeat costs about as much as compiling the row (hashing a written sum writes out the tree
it stands for, some fifty times a compile of it)."""

import time

import pytest

import brevanquist as bq
from instance_bytes import REAL_FROM_BYTES, instance_bytes


def written_rows(terms, times, fresh=False):
    """`times` rows under one name, each the same sum written term by term: one expression, or
    (`fresh`) one written by a loop of its own for each row."""
    p = bq.Problem("rows")
    N = p.Length("N")
    x = p.BinaryVar("x", shape=(N,))

    def written():
        e = 0
        for i in range(terms):
            e = e + (1 + i % 7) * x[i]
        return e

    e = written()
    for _ in range(times):
        p += p.Constraint("row", (written() if fresh else e) <= terms)
    return p, {"N": terms}


def fresh_rows(terms, times):
    return written_rows(terms, times, fresh=True)


def single_rows(definitions, distinct):
    """`definitions` one-row families under one name over `distinct` rows in turn, so that
    each row after the first `distinct` repeats an earlier definition."""
    p = bq.Problem("rows")
    x = p.BinaryVar("x", shape=(distinct + 1,))
    for k in range(definitions):
        i = k % distinct
        p += p.Constraint("pair", lambda j: x[j] + x[j + 1] <= 1, domain=[i])
    return p, {}


@pytest.mark.parametrize("detection", [True, False], ids=["detection", "no-detection"])
@pytest.mark.parametrize(
    "build, twice, once",
    [
        # A written row long enough to be held compact, added two and three times.
        (written_rows, (3000, 2), (3000, 1)),
        (written_rows, (3000, 3), (3000, 1)),
        # More than are compared pair by pair: hashed from their records.
        (written_rows, (3000, 9), (3000, 1)),
        (written_rows, (3000, 20), (3000, 1)),
        (fresh_rows, (3000, 9), (3000, 1)),
        # Few definitions under a name and more than are compared pair by pair.
        (single_rows, (6, 3), (3, 3)),
        (single_rows, (8, 5), (5, 5)),
        (single_rows, (9, 4), (4, 4)),
        (single_rows, (40, 13), (13, 13)),
    ],
    ids=["long-twice", "long-thrice", "long-nine-times", "long-twenty-times",
         "long-nine-loops", "six-of-three", "eight-of-five", "nine-of-four",
         "forty-of-thirteen"],
)
def test_repeated_definitions_compile_as_held_once(build, twice, once, detection):
    p, data = build(*twice)
    q, _ = build(*once)
    assert instance_bytes(p, data, detection) == instance_bytes(q, data, detection)


def best_compile_seconds(p, data, rounds=3):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        instance_bytes(p, data)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def test_a_long_row_added_twice_compiles_in_proportion_to_the_row():
    once, data = written_rows(100_000, 1)
    twice, _ = written_rows(100_000, 2)
    ratio = best_compile_seconds(twice, data) / best_compile_seconds(once, data)
    # About 1 since the repeat shares the first's typed sides; 2 when it was found by comparing
    # the two rows; 50 when it was hashed.
    assert ratio < 10, ratio


@pytest.mark.parametrize("build, bound", [(written_rows, 10), (fresh_rows, 160)],
                         ids=["one-sum", "a-loop-each"])
def test_a_long_row_added_twenty_times_compiles_in_proportion_to_the_row(build, bound):
    once, data = build(100_000, 1)
    many, _ = build(100_000, 20)
    ratio = best_compile_seconds(many, data) / best_compile_seconds(once, data)
    # One sum: each definition past the first shares the first's typed sides and is told its
    # repeat by them, nothing hashed: about 1 (80 when compared and hashed as a loop's rows).
    # A loop each: each definition past the first compared with the first from its records, the
    # first hashed from them: about 80 (1,400 when each was hashed as its tree written out, 280
    # when each was hashed from its records).
    assert ratio < bound, ratio


def sum_written(x, first, end):
    e = 0
    for i in range(first, end):
        e = e + x[i]
    return e


def row_of(e, sense):
    return (lambda j: e == 1) if sense == "==" else (lambda j: e <= 1)


def one_hot_rows(terms, rows, times):
    """Long written one-hot rows under one name, `rows` (each a sum of its own `terms` binaries,
    a family of one instance, so that different rows may share the name) each added `times`
    times in turn, and SOS1 rows the same way under another name."""
    p = bq.Problem("rows")
    x = p.BinaryVar("x", shape=(2 * rows * terms,))
    sums = [sum_written(x, k * terms, (k + 1) * terms) for k in range(2 * rows)]
    for _ in range(times):
        for k in range(rows):
            if rows == 1:
                p += p.Constraint("one", sums[k] == 1)
                p += p.Constraint("sos", sums[rows + k] <= 1)
            else:
                p += p.Constraint("one", row_of(sums[k], "=="), domain=[k])
                p += p.Constraint("sos", row_of(sums[rows + k], "<="), domain=[k])
    return p, {}


def many_repeated_names(names, times):
    """Short one-hot rows each under a name of its own, each added `times` times."""
    p = bq.Problem("rows")
    x = p.BinaryVar("x", shape=(names + 2,))
    for i in range(names):
        for _ in range(times):
            p += p.Constraint(f"one{i}", x[i] + x[i + 1] + x[i + 2] == 1)
    return p, {}


def compiled_hints(raw):
    hints = REAL_FROM_BYTES(raw).raw.constraint_hints
    return len(hints.one_hot_constraints), len(hints.sos1_constraints)


@pytest.mark.parametrize(
    "build, twice, once, hints",
    [
        # One long row of a kind under its name, added twice; two different long rows of a kind
        # under their name, the pair added twice; rows of names of their own, each added twice.
        (one_hot_rows, (3000, 1, 2), (3000, 1, 1), (1, 1)),
        (one_hot_rows, (1500, 2, 2), (1500, 2, 1), (2, 2)),
        (many_repeated_names, (300, 2), (300, 1), (300, 0)),
        # Past the definitions compared pair by pair, hashed.
        (one_hot_rows, (3000, 1, 9), (3000, 1, 1), (1, 1)),
        (one_hot_rows, (1500, 2, 6), (1500, 2, 1), (2, 2)),
        (many_repeated_names, (300, 9), (300, 1), (300, 0)),
    ],
    ids=["long-twice", "two-long-twice", "many-names-twice", "long-nine-times",
         "two-long-six-times", "many-names-nine-times"],
)
def test_repeated_rows_give_the_hints_of_rows_held_once(build, twice, once, hints):
    p, data = build(*twice)
    repeated = instance_bytes(p, data, detection=True)
    assert compiled_hints(repeated) == hints
    q, _ = build(*once)
    assert repeated == instance_bytes(q, data, detection=True)
    # The compile and detection ask on their own on the general road.
    _bq_testing = pytest.importorskip("_bq_testing")
    _bq_testing.set_general_road_only(True)
    try:
        general = instance_bytes(p, data, detection=True)
    finally:
        _bq_testing.set_general_road_only(False)
    assert repeated == general
