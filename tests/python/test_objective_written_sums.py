"""An objective added as a long written sum (`p += e`, `p += sum(...)`) is typed from its records
per distinct term: it must give what the trees it stands for give (BQ_COMPACT_SUMS=0): the
same objective, texts, errors with their places, and instances, whatever the coefficients,
the kinds of the variables and where a term of a wrong type or an unknown name lies."""

import textwrap

import pytest

from brevanquist import _brevanquist as ext
from compact_and_trees import RECORDER, assert_compact_as_trees

needs_compiler = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

SCENARIOS = RECORDER + textwrap.dedent('''
    N = 60

    def problem():
        p = bq.Problem("p")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n,))
        z = p.IntegerVar("z", shape=(n, n), lower_bound=-3, upper_bound=3)
        w = p.ContinuousVar("w", shape=(n,), lower_bound=-1, upper_bound=1)
        c = p.Float("c", shape=(n,))
        return p, x, z, w, c

    data = {"n": N, "c": [0.5 * i - 3 for i in range(N)]}

    def objective(label, build):
        p, x, z, w, c = problem()
        def add():
            p.__iadd__(build(p, x, z, w, c))
            return repr(p.objective)
        record(label, add)
        record(label + " written", lambda: p.to_protobuf())
        record(label + " instance",
               lambda: p.eval(data, constraint_detection=False).to_bytes())

    def loop(term, count=N):
        def build(p, x, z, w, c):
            e = 0
            for i in range(count):
                e = e + term(p, x, z, w, c, i)
            return e
        return build

    # Coefficients of both kinds in one chain, of each sign, with -0.0, 0 and 1 among them (an
    # integer literal's type depends on its value).
    COEFFICIENTS = [3, -2, 0, 1, 2.5, -0.0, 0.0, -1.5, 1, 7]
    CASES = {
        "mixed coefficients":
            lambda p, x, z, w, c, i: COEFFICIENTS[i % len(COEFFICIENTS)] * x[i],
        "coefficient after": lambda p, x, z, w, c, i: w[i] * COEFFICIENTS[i % len(COEFFICIENTS)],
        "placeholder coefficients": lambda p, x, z, w, c, i: c[i] * x[i],
        "placeholder after": lambda p, x, z, w, c, i: w[i] * c[N - 1 - i],
        "integers at positions 0, 1 and more": lambda p, x, z, w, c, i: 2 * z[i % 3, i],
        "variables of each kind":
            lambda p, x, z, w, c, i: [1.5 * x[i], -2 * z[i, i], w[i] * 0.5][i % 3],
        "products of variables": lambda p, x, z, w, c, i: 0.5 * x[i] * w[N - 1 - i],
        "integer constants": lambda p, x, z, w, c, i: 2 * x[i] + i,
    }
    for label, term in CASES.items():
        objective(label, loop(term))
    objective("the builtin sum",
              lambda p, x, z, w, c: sum(2.0 * z[i, j] for i in range(8) for j in range(8)))
    # A list and a tree of pairs (typed after all their terms), of terms of each kind.
    def term_of_kind(x, z, w, i):
        return [COEFFICIENTS[i % len(COEFFICIENTS)] * x[i], -2 * z[i % 3, i], w[i] * 0.5][i % 3]
    objective("a list", lambda p, x, z, w, c: bq.sum([term_of_kind(x, z, w, i) for i in range(N)]))
    def pairs(p, x, z, w, c):
        level = [term_of_kind(x, z, w, i) for i in range(32)]
        while len(level) > 1:
            level = [level[k] + level[k + 1] for k in range(0, len(level), 2)]
        return level[0]
    objective("a tree of pairs", pairs)
    objective("two terms a step", lambda p, x, z, w, c: loop(
        lambda p, x, z, w, c, i: 1.5 * x[i] + 2 * w[i])(p, x, z, w, c))

    # A term that cannot be typed, or names what the problem does not know, at the end of a long
    # chain, in its middle or first: the error and its place.
    def failing_at(at, failing):
        return loop(lambda p, x, z, w, c, i: failing(p, x, i) if i == at else 2.0 * x[i])
    FAILURES = {
        "too many positions": lambda p, x, i: 2.0 * x[i, 0],
        "a variable subscripted twice": lambda p, x, i: 2.0 * x[i][0],
        "another problem's variable":
            lambda p, x, i: 2.0 * bq.Problem("q").BinaryVar("u", shape=(3,))[1],
    }
    for label, failing in FAILURES.items():
        for at in (N - 1, N // 2, 0):
            objective(f"{label} at {at}", failing_at(at, failing))

    # A chain whose records share their buffer with a longer chain that names another problem's
    # variable: the shorter one does not name it.
    p, x, z, w, c = problem()
    e = loop(lambda p, x, z, w, c, i: 2.0 * x[i])(p, x, z, w, c)
    longer = e + 3.0 * bq.Problem("q").BinaryVar("u", shape=(3,))[1]
    record("the shorter of two chains", lambda: (p.__iadd__(e), repr(p.objective))[1])
    record("the longer of two chains", lambda: (p.__iadd__(longer), repr(p.objective))[1])

    # Variables keyed by strings, read by a lambda, after a long chain and before one.
    p = bq.Problem("p")
    keys = [f"k{i:02d}" for i in range(30)]
    s = p.BinaryVar("s", dict_keys=keys)
    v = p.ContinuousVar("v", shape=(p.Length("m"),), lower_bound=0, upper_bound=2)
    e = 0
    for i, key in enumerate(keys):
        e = e + (i % 4 - 1.5) * v[i]
    keyed = bq.sum(keys, lambda k: 2.0 * s[k])
    for label, total in [("string keys after", e + keyed), ("string keys before", keyed + e)]:
        record(label, lambda: (p.__iadd__(total), repr(p.objective))[1])
    record("string keys instance",
           lambda: p.eval({"m": 30}, constraint_detection=False).to_bytes())

    json.dump(seen, sys.stdout)
''')


@needs_compiler
def test_objectives_of_written_sums_are_those_of_their_trees(tmp_path):
    outcomes = dict(assert_compact_as_trees(tmp_path, SCENARIOS))
    # The scenarios run into each failure, and the others type.
    for label, seen in outcomes.items():
        failing = any(label.startswith(kind) for kind in (
            "too many positions", "a variable subscripted twice", "another problem's variable",
            "the longer of two chains"))
        if failing and not label.endswith(("written", "instance")):
            assert seen[0] == "raised", label
        elif not failing:
            assert not (isinstance(seen, list) and seen[0] == "raised"), (label, seen)
