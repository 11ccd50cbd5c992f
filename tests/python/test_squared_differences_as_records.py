"""Squared differences written in a loop (`e = e + c * d * d` or `d * d`, d = x[i] - y[j] one
node met twice) are kept as compact-sum records, each added from its three pairs. Nothing tells
them from the trees they stand for: the same texts, LaTeX, protobuf bytes, read-back models,
instances, hints and errors as a process that builds the squares as trees
(BQ_SQUARED_DIFFERENCE_TERMS=0) and one without compact sums (BQ_COMPACT_SUMS=0); and the same
instances on the fast road as on the general road."""

import math
import textwrap

import pytest

import brevanquist as bq
from compact_and_tree_digests import DIGEST, observed
from detection_models import pairs_sum
from instance_bytes import compiled_or_error, squared_differences_kept_as

_bq_testing = pytest.importorskip("_bq_testing")

N = 40
COEFFICIENTS = [2.5, -1.0, 3.0, 0.5, -0.0, 1e-300, 7.0]


def chain(term, op="add", start=0):
    # `term(x, y, m, i, d)` with d = x[i] - x[i + 1], added to `start` by `op` at every step.
    def build(x, y, m):
        e = start
        for i in range(N):
            d = x[i] - x[i + 1]
            t = term(x, y, m, i, d)
            if op == "add":
                e = e + t
            elif op == "sub":
                e = e - t
            elif op == "right":
                e = t + e
            else:  # a negation around each level
                e = -(e + t)
        return e
    return build


def squares(c, ds):
    return [c(i) * d * d for i, d in enumerate(ds)]


# name: a sum over x (integers), y (binaries) and m (an integer matrix), and whether its squares
# are kept as records and added from them (the fast road `squared_difference_records`).
SPELLINGS = {
    "float": (chain(lambda x, y, m, i, d: COEFFICIENTS[i % 4] * d * d), True),
    "unit": (chain(lambda x, y, m, i, d: d * d), True),
    "int": (chain(lambda x, y, m, i, d: (i % 5 - 2) * d * d), False),  # an integer 0 among them
    "positive int": (chain(lambda x, y, m, i, d: (i % 5 + 1) * d * d), True),
    "float start": (chain(lambda x, y, m, i, d: 1.5 * d * d, start=2.5), True),
    "two arrays": (chain(lambda x, y, m, i, d: 1.5 * (z := x[i] - y[i]) * z), True),
    "far apart, both ways": (chain(lambda x, y, m, i, d: 0.5 * (z := x[i] - x[(i + 17) % (N + 1)]) * z),
                             True),
    "a matrix every other term": (chain(
        lambda x, y, m, i, d: 1.5 * (z := (m[i % 3, 1] if i % 2 else x[i]) - x[i + 1]) * z), True),
    "with linear terms": (chain(lambda x, y, m, i, d: 1.5 * d * d if i % 3 else 2.0 * x[i]), True),
    # Refused by the records: the tree's own roads decide.
    "-0.0, tiny and huge": (chain(lambda x, y, m, i, d: COEFFICIENTS[i % 7] * d * d), False),
    "infinite": (chain(lambda x, y, m, i, d: (math.inf if i == 20 else 1.5) * d * d), False),
    "overflowing when summed": (chain(lambda x, y, m, i, d: 1e307 * (z := x[0] - x[1]) * z),
                                True),
    "a zero difference": (chain(lambda x, y, m, i, d: 1.5 * (z := x[i] - x[i]) * z), False),
    "past the end": (chain(lambda x, y, m, i, d: 1.5 * (z := x[i] - x[i + 2]) * z), False),
    "subtracted": (chain(lambda x, y, m, i, d: 1.5 * d * d, op="sub"), False),
    "on the right": (chain(lambda x, y, m, i, d: 1.5 * d * d, op="right"), False),
    "negated levels": (chain(lambda x, y, m, i, d: 1.5 * d * d, op="neg"), False),
    "Python's sum": (lambda x, y, m: sum([COEFFICIENTS[i % 4] * (z := x[i] - x[i + 1]) * z
                                          for i in range(N)]), True),
    "pairs of pairs": (lambda x, y, m: pairs_sum(squares(lambda i: 0.5 + i % 3,
                                                     [x[i] - x[i + 1] for i in range(N)])), False),
    # Not the form: the tree as it is.
    "two cells alike": (chain(lambda x, y, m, i, d: 1.5 * (x[i] - x[i + 1]) * (x[i] - x[i + 1])),
                        False),
    "coefficient last": (chain(lambda x, y, m, i, d: d * d * 1.5), False),
    "coefficient in the middle": (chain(lambda x, y, m, i, d: d * 1.5 * d), False),
    "a sum squared": (chain(lambda x, y, m, i, d: 1.5 * (z := x[i] + x[i + 1]) * z), False),
}


def problem(name):
    p = bq.Problem("squares")
    n = p.Length("n")
    x = p.IntegerVar("x", shape=(n + 1,), lower_bound=-3, upper_bound=3)
    y = p.BinaryVar("y", shape=(n + 1,))
    m = p.IntegerVar("m", shape=(3, 2), lower_bound=0, upper_bound=2)
    e = SPELLINGS[name][0](x, y, m)
    p += e
    p += p.Constraint("at most", e <= 40)
    return p, {"n": N}


@pytest.mark.parametrize("name", list(SPELLINGS))
def test_squares_kept_as_records_compile_as_the_general_road_and_the_trees(name):
    results = {}
    for records in (True, False):
        with squared_differences_kept_as(records):
            fast, roads = compiled_or_error(*problem(name), general=False)
            general, _ = compiled_or_error(*problem(name), general=True)
        assert fast == general
        results[records] = fast
        if records:
            assert (roads["squared_difference_records"] > 0) == SPELLINGS[name][1]
        else:
            assert roads["squared_difference_records"] == 0
    assert results[True] == results[False]


def test_an_error_at_a_term_is_the_trees():
    with squared_differences_kept_as(True):
        records, _ = compiled_or_error(*problem("past the end"), general=False)
    with squared_differences_kept_as(False):
        trees, _ = compiled_or_error(*problem("past the end"), general=False)
    assert not isinstance(records, bytes)
    assert records == trees


SCRIPT = DIGEST + textwrap.dedent('''
    import math
    import brevanquist as bq

    N = 40

    def loop(term, n=N):
        def build(x, y, p):
            e = 0
            for i in range(n):
                d = x[i] - x[i + 1]
                e = e + term(x, y, p, i, d)
            return e
        return build

    held = []

    def held_too(x, y, p, i, d):
        # The difference named elsewhere too: a row of it at every tenth term.
        if i % 10 == 0:
            held.append(d)
        return 1.5 * d * d

    SPELLINGS = {
        "float": loop(lambda x, y, p, i, d: [2.5, -1.0, 3.0, 0.5][i % 4] * d * d),
        "unit": loop(lambda x, y, p, i, d: d * d),
        "int": loop(lambda x, y, p, i, d: (i % 5 - 2) * d * d),
        "specials": loop(lambda x, y, p, i, d: [-0.0, 1e-300, 1e307, 2.0][i % 4] * d * d),
        "infinite": loop(lambda x, y, p, i, d: (math.inf if i == 20 else 2.0) * d * d),
        "zero difference": loop(lambda x, y, p, i, d: 1.5 * (z := x[i] - x[i]) * z),
        "two arrays": loop(lambda x, y, p, i, d: 1.5 * (z := y[i] - x[i + 1]) * z),
        "a matrix every other term": loop(
            lambda x, y, p, i, d: 1.5 * (z := (p["m"][i % 3, 1] if i % 2 else x[i]) - x[i]) * z),
        "a placeholder's element": loop(lambda x, y, p, i, d: 1.5 * (z := x[i] - p["w"][i]) * z),
        "held too": loop(held_too),
        "two cells alike": loop(lambda x, y, p, i, d: 1.5 * (x[i] - x[i + 1]) * (x[i] - x[i + 1])),
        "past the end": loop(lambda x, y, p, i, d: 1.5 * (z := x[i] - x[i + 3]) * z),
        "a list": lambda x, y, p: sum([0.5 * (z := x[i] - x[i + 1]) * z for i in range(N)]),
    }

    seen = {}
    for name, build in SPELLINGS.items():
        held.clear()
        p = bq.Problem("squares")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n + 1,))
        y = p.IntegerVar("y", shape=(n + 1,), lower_bound=-3, upper_bound=3)
        v = {"m": p.IntegerVar("m", shape=(3, 2), lower_bound=0, upper_bound=2),
             "w": p.Placeholder("w", ndim=1, dtype=float)}
        data = {"n": N, "w": [0.25 * k for k in range(N + 1)]}
        e = build(x, y, v)
        p += e
        p += p.Constraint("at most", e <= 1)
        for k, d in enumerate(held):
            p += p.Constraint(f"held {k}", d <= 0)
        seen[name] = {
            "repr": digest(lambda: repr(e)),
            "latex": digest(lambda: e._repr_latex_()),
            "problem's latex": digest(lambda: p._repr_latex_()),
            "written": digest(lambda: p.to_protobuf()),
            "read back": digest(lambda: repr(bq.from_protobuf(p.to_protobuf()))),
            "read back compiled": digest(lambda: bq.from_protobuf(p.to_protobuf()).eval(
                data, constraint_detection=False).to_bytes()),
            "instance": digest(lambda: p.eval(data, constraint_detection=False).to_bytes()),
            "with detection": digest(lambda: p.eval(data).to_bytes()),
        }
    json.dump(seen, sys.stdout)
''')


def test_squares_kept_as_records_read_as_the_trees(tmp_path):
    records = observed(tmp_path, SCRIPT, compact=True)
    as_trees = observed(tmp_path, SCRIPT, compact=True, settings=("BQ_SQUARED_DIFFERENCE_TERMS",))
    plain = observed(tmp_path, SCRIPT, compact=False)
    assert records == as_trees
    assert records == plain
    # The error of a subscript past its variable is found, the same way; the rest compile.
    assert records["past the end"]["instance"][0] == "raised"
    assert all(isinstance(seen["instance"], str) for name, seen in records.items()
               if name not in ("past the end", "infinite"))
