"""Sums accumulated on the right (`e = t + e`, `e = t - e`) print from their records; the texts
must be those of the trees they stand for, which a process builds with BQ_COMPACT_SUMS=0: over
bases that print bare, enclosed or signed, with terms that print with parentheses or a sign of
their own, in contexts that bind tighter or looser than the chain's root, and cut short inside
an error message."""

import textwrap

from compact_and_trees import CHAIN_MODEL, RECORDER, assert_compact_as_trees

SCENARIOS = RECORDER + CHAIN_MODEL + textwrap.dedent('''
    # Sums and differences in turn, with products, constants, negative and -0.0 literals and
    # placeholder factors among the terms.
    def step(e, i):
        t = (i % 7 - 3) * x[i % 40]
        return [lambda: t + e, lambda: t - e, lambda: x[3] * x[4] + e, lambda: -1.5 - e,
                lambda: c[i % 40] * x[i % 40] + e, lambda: -0.0 * x[1] - e, lambda: 2 ** 62 + e,
                lambda: x[i % 40] * 0.25 + e][i % 8]()

    for b, base in enumerate([0, y, -y, 2 * y, y * y, -(y + 1), y - 1, 2.5]):
        for count, only in [(33, None), (40, 0), (47, 1), (300, None)]:
            e = base
            for i in range(b, b + count):
                e = step(e, i) if only is None else step(e, 8 * i + only)
            label = f"base {b}, {count} steps"
            record_texts(label, e, [("added to", lambda: repr(e + x[0]))])

    # In a problem, shown and compiled: a failure deep in the chain cuts its texts short.
    q = bq.Problem("q")
    m = q.Length("m")
    z = q.BinaryVar("z", shape=(m,))
    e = 0
    for i in range(5000):
        e = 1.5 * z[i if i != 4171 else 9000] + e if i % 3 else z[i] - e
    q += e
    q += q.Constraint("row", e <= 4)
    record("problem", lambda: repr(q))
    record("deep failure", lambda: q.eval({"m": 5000}))

    json.dump(seen, sys.stdout)
''')


def test_right_chains_print_as_their_trees(tmp_path):
    outcomes = dict(assert_compact_as_trees(tmp_path, SCENARIOS))
    assert outcomes["deep failure"][0] == "raised"
