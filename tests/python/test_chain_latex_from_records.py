"""The LaTeX of a long sum written term by term (`e = e + c * x[i]`) is read from its records
where the refinement would leave the chain as written, and from the tree it stands for
otherwise; either way the text must be the tree's, which a process builds with
BQ_COMPACT_SUMS=0. The script records the LaTeX of chains over every kind of term, operator,
literal and base, alone and inside other expressions, constraints and a problem."""

import textwrap

from compact_and_trees import CHAIN_MODEL, RECORDER, assert_compact_as_trees
from katex_check import katex_refusals, require_katex

SCENARIOS = RECORDER + CHAIN_MODEL + textwrap.dedent('''
    z = p.IntegerVar("z", shape=(n, n), lower_bound=0, upper_bound=5)

    # Each term form, with literals that print plainly, with parentheses or signs of their own,
    # or that the refinement combines or moves (negative ones, -0.0, constants alone).
    TERMS = {
        "element": lambda i, k: x[i],
        "float coefficient": lambda i, k: (1.5 + i % 7) * x[i],
        "integer coefficient": lambda i, k: (i % 4) * x[i],
        "coefficient after": lambda i, k: x[i] * (i % 3 + 0.25),
        "product": lambda i, k: x[i] * z[i, i + 1],
        "three leaves": lambda i, k: [2 * x[i] * z[i, 0], x[i] * 3.5 * z[0, i],
                                      x[i] * z[i, 1] * 4, 2.5 * (x[i] * z[1, i])][i % 4],
        "large and small": lambda i, k: [1e20, 2 ** 62, 1e-7, 0.0][i % 4] * x[i],
        "negative": lambda i, k: (i % 5 - 2) * x[i],
        "negative zero": lambda i, k: [-0.0, 1.0][i % 2] * x[i],
        "constants": lambda i, k: [x[i], 1.5, 2][i % 3],
        "negative constant": lambda i, k: [x[i], -1.5][i % 2],
    }
    OPS = {"sums": lambda e, t, i: e + t, "differences": lambda e, t, i: e - t,
           "alternating": lambda e, t, i: e + t if i % 2 else e - t}
    BASES = {"0": 0, "0.0": 0.0, "-0.0": -0.0, "2.5": 2.5, "-3": -3, "y": y, "y - 1": y - 1}

    for base_name, base in BASES.items():
        for term_name, term in TERMS.items():
            for op_name, op in OPS.items():
                if base_name not in ("0", "-0.0", "y") and op_name != "alternating":
                    continue
                e = base
                for i in range(40):
                    e = op(e, term(i, 0), i)
                label = f"{term_name} {op_name} over {base_name}"
                record(f"{label} latex", lambda: e._repr_latex_())
                record(f"{label} negated", lambda: (-e)._repr_latex_())
                record(f"{label} subtracted", lambda: (y - e)._repr_latex_())
                record(f"{label} times", lambda: (2 * e)._repr_latex_())
                record(f"{label} styled", lambda: (e.with_latex("W") + x[1])._repr_latex_())

    # Long chains (what the records walk is for), in a constraint and a problem.
    q = bq.Problem("q")
    m = q.Length("m")
    w = q.BinaryVar("w", shape=(m,))
    e = 0
    for i in range(3000):
        e = e + (1.5 + i % 7) * w[i] if i % 3 else e - 2 * w[i]
    record("long latex", lambda: e._repr_latex_())
    q += e
    row = q.Constraint("row", e <= 4)
    record("long constraint", lambda: row._repr_latex_())
    q += row
    record("long problem", lambda: q._repr_latex_())

    json.dump(seen, sys.stdout)
''')


def test_chain_latex_is_the_trees(tmp_path):
    outcomes = assert_compact_as_trees(tmp_path, SCENARIOS)
    texts = [value for label, value in outcomes if isinstance(value, str)]
    assert len(texts) == len(outcomes)
    require_katex()
    assert katex_refusals([t for t in texts if len(t) < 20000][::7]) == []
