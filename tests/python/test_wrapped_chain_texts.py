"""Chains negated or scaled by a literal at every step (`e = -(e + t)`, `e = 2.5 * (e - t)`, ...)
are printed and saved from their records; the texts and bytes must be those of the trees they
stand for, which a process builds with BQ_COMPACT_SUMS=0: every wrap form in every context that
decides a parenthesis or a sign, literals that print with parentheses of their own, the texts cut
short inside error messages, and the saved problems read back. The script below records what it
sees both ways."""

import textwrap

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext
from compact_and_trees import CHAIN_MODEL, RECORDER, assert_compact_as_trees
from expression_helpers import probe

needs_compiler = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

SCENARIOS = RECORDER + CHAIN_MODEL + textwrap.dedent('''
    # One step of each kind in turn: every wrap form, around sums and differences, two and three
    # in a row (a wrap right after a step that ends in one), literals negative, integer, float,
    # -0.0 and 2^62 (printed with parentheses or a sign of their own), products and placeholder
    # factors among the terms.
    def step(e, i):
        t = (i % 7 - 3) * x[i % 40]
        return [lambda: -(e + t), lambda: e + t, lambda: (e - t) * 1.5, lambda: e + x[3] * x[4],
                lambda: -2 * (e + x[i % 40]), lambda: e - 1.5, lambda: (e + t) / -3,
                lambda: 2.5 * (e - x[i % 40] * x[(i + 1) % 40]), lambda: -e - 0.5,
                lambda: (e + 1) * -0.0, lambda: -(2 * -e) + c[i % 40] * x[i % 40],
                lambda: -e + t, lambda: e - 2 ** 62 * x[1], lambda: (e + t) * 1,
                lambda: (-e) / 4 + t, lambda: -1.0 * (e - x[i % 40] * 0.25)][i % 16]()

    def chain(base, count, offset=0):
        e = base
        for i in range(offset, offset + count):
            e = step(e, i)
        return e

    # Over bases that print bare, enclosed or signed, ending on each kind of step, in contexts
    # that bind tighter or looser than the chain's root.
    for b, base in enumerate([0, y, -y, 2 * y, y * y, -(y + 1), y - 1, 2 ** 62]):
        for count in (33, 40, 47, 300):
            e = chain(base, count, b)
            label = f"base {b}, {count} steps"
            record_texts(label, e, [("divided", lambda: repr(1 / e)),
                                    ("latex", lambda: e._repr_latex_())])
            # Saved and read back: the bytes list the nodes in the tree's order (a literal on
            # the left of a product comes before the sum it multiplies).
            p.objective = e
            p += p.Constraint(label, 2.5 * (e - 1) <= 3)
            written = p.to_protobuf()
            record(f"{label} written", lambda: written)
            record(f"{label} read back", lambda: repr(bq.from_protobuf(written)))

    # Scaled by factors that drift, a template per level, over terms of several forms in turn:
    # the levels of a form are written alike, forms apart in a variable, a coefficient's type or
    # sign, or a factor of their own are not.
    w = p.BinaryVar("w", shape=(n,))
    forms = [lambda i: 2.5 * x[i % 40], lambda i: 2.5 * w[i % 40], lambda i: (i % 3) * x[i % 40],
             lambda i: -2 * x[i % 40], lambda i: c[i % 40] * x[i % 40], lambda i: x[i % 40] * y,
             lambda i: x[i % 40] * x[(i + 1) % 40]]
    for label, level in [
            ("drifting", lambda e, i: (e + forms[i % 7](i)) * (1 + i * 1e-7)),
            ("drifting in turn", lambda e, i: (e + forms[i % 7](i)) * (1 + (i % 3) * 1e-7)),
            ("drifting on the right", lambda e, i: (forms[i % 7](i) - e) * (1 + i * 1e-7)),
            ("drifting on the left", lambda e, i: (1 + i * 1e-7) * (e - forms[i % 7](i)))]:
        e = 0
        for i in range(300):
            e = level(e, i)
        p.objective = e
        written = p.to_protobuf()
        record(f"{label} written", lambda: written)
        record(f"{label} read back", lambda: repr(bq.from_protobuf(written)))

    # In a problem, shown and compiled: the texts of a failure deep in a chain (its typed
    # expressions, cut short) are the tree's.
    q = bq.Problem("q")
    m = q.Length("m")
    z = q.BinaryVar("z", shape=(m,))
    e = 0
    for i in range(200):
        t = 1.5 * z[i if i != 170 else 500]
        e = [lambda: -(e + t), lambda: (e - t) * 2.0, lambda: -3 * (e + t), lambda: (e + t) / 4,
             lambda: e - t][i % 5]()
    q += e
    q += q.Constraint("row", e <= 4)
    record("problem", lambda: repr(q))
    record("deep failure", lambda: q.eval({"m": 200}))

    json.dump(seen, sys.stdout)
''')


@needs_compiler
def test_wrapped_chains_print_as_their_trees(tmp_path):
    outcomes = dict(assert_compact_as_trees(tmp_path, SCENARIOS))
    assert outcomes["deep failure"][0] == "raised"


def test_a_chain_deeper_than_a_tree_may_be_reads_back():
    # Negated at every step, 800,000 terms are a tree of 1.6 million levels, past the nesting a
    # message's tree may have; written from a loop, the chain reads back as it was written.
    p = bq.Problem("deep")
    x = p.BinaryVar("x", shape=(10,))
    e = 0
    for i in range(800_000):
        e = -(e + x[i % 10]) if i % 2 else (e - x[i % 10]) * 2.0
    e = e + x[3]
    p += e
    saved = p.to_protobuf()
    read = bq.from_protobuf(saved)
    assert probe.expr_compact_terms(read.objective) == 800_001
    assert read.to_protobuf() == saved
    assert repr(read.objective) == repr(e)


def test_wraps_in_a_row_keep_a_chain_compact():
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(10,))
    e = 0
    for i in range(40):
        t = 1.5 * x[i % 10]
        e = [lambda: -(e + t), lambda: -e + t, lambda: -(2 * -e) - t, lambda: (-e) / 4 + t][i % 4]()
    assert probe.expr_compact_terms(e) == 40
