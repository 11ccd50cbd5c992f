"""Sums nested on the right under negations, written in a loop (`e = -(t + e)`, and `e = t - e`
with `e = -(e + t)` in turn), are compact trees with negations on the right of their operators.
The refinement cancels a negation under a subtraction (`a - -(b + c)` is `a + b + c`) and runs
out of its limits on a long spine of negated sums, which it then leaves as written; the records
road writes either from the records where the outcome is sure and gives up otherwise. Either
way the text is the general road's, and the tree's that a process builds with
BQ_COMPACT_SUMS=0 (it stops on Ctrl-C: see test_chain_latex_from_records.py)."""

import textwrap

import pytest

import brevanquist as bq
from compact_and_trees import RECORDER, assert_compact_as_trees
from katex_check import katex_refusals, require_katex
from latex_roads import shown



SPELLINGS = {
    "-(t + e)": lambda e, t, i: -(t + e),
    "t - e, -(e + t)": lambda e, t, i: t - e if i % 2 else -(e + t),
    "-(e + t), t - e": lambda e, t, i: -(e + t) if i % 2 else t - e,
    # A subtraction's right operand that is a difference, which the refinement moves out; a
    # negation on the left of an addition, where no rule reaches it.
    "t - e, -(t + e)": lambda e, t, i: t - e if i % 2 else -(t + e),
    "-(t + e), e + t": lambda e, t, i: -(t + e) if i % 2 else e + t,
    "t - e, -(e - t)": lambda e, t, i: t - e if i % 2 else -(e - t),
    # Products by a literal around the sums between the negations: nodes no rule of the
    # negations reaches from outside. Picked, the spellings not kept die after the next level
    # is built, and the levels written last stay nodes above the tree.
    "picked t - e, (e + t) * 1.0001, -(e + t)":
        lambda e, t, i: (t - e, (e + t) * 1.0001, -(e + t))[i % 3],
    "t - e, 2 * (e + t), -(e + t)":
        lambda e, t, i: t - e if i % 3 == 0 else 2 * (e + t) if i % 3 == 1 else -(e + t),
    # A product as a subtraction's right operand (unsure), and one around a negation, which
    # no subtraction's sign reaches.
    "t - e, t - (e + t) * 1.5, -(e + t)":
        lambda e, t, i: t - e if i % 3 == 0 else t - (e + t) * 1.5 if i % 3 == 1 else -(e + t),
    "t - e, -(e + t) * 1.5": lambda e, t, i: t - e if i % 2 else -(e + t) * 1.5,
}

# Terms that print as written, and terms whose literals the refinement rewrites or combines.
TERMS = {
    "float": lambda x, y, i: (1.5 + i % 7) * x[i],
    "unit": lambda x, y, i: 1 * x[i],
    "integer": lambda x, y, i: (i % 5 + 2) * x[i],
    "element": lambda x, y, i: x[i],
    "product": lambda x, y, i: 2 * x[i] * y[i % 3],
    "negative": lambda x, y, i: (-2.5 if i % 9 == 4 else 2.0) * x[i],
    "minus zero": lambda x, y, i: (-0.0 if i == 7 else 3.0) * x[i],
    "constants": lambda x, y, i: 5 if i % 6 == 3 else x[i],
    "integer constants": lambda x, y, i: 2 if i % 2 else x[i],
}
PLAIN_TERMS = ("float", "unit", "integer", "element", "product")

# Whether the records road takes each spelling of plain terms at each length (a spine of
# negated sums from 64 levels on).
TAKEN = {
    "-(t + e)": {16: False, 63: False, 64: True, 200: True},
    "t - e, -(e + t)": {16: True, 17: True, 63: True, 300: True},
    "-(e + t), t - e": {16: True, 17: True, 300: True},
    "t - e, -(t + e)": {16: False, 100: False},
    "-(t + e), e + t": {16: True, 300: True},
    "t - e, -(e - t)": {16: False, 100: False},
    "picked t - e, (e + t) * 1.0001, -(e + t)": {16: True, 17: True, 18: True, 301: True},
    "t - e, 2 * (e + t), -(e + t)": {16: True, 17: True, 18: True, 301: True},
    "t - e, t - (e + t) * 1.5, -(e + t)": {16: False, 100: False},
    "t - e, -(e + t) * 1.5": {16: True, 100: True},
}


def written(spelling, term, n):
    p = bq.Problem("neg")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    y = p.ContinuousVar("y", shape=(3,), lower_bound=-1, upper_bound=1)
    e = 0
    for i in range(n):
        e = SPELLINGS[spelling](e, TERMS[term](x, y, i), i)
    p += e
    return p, e, y


def contexts(p, e, y):
    return [lambda: e._repr_latex_(), lambda: (-e)._repr_latex_(),
            lambda: (y[0] - e)._repr_latex_(), lambda: (2 * e)._repr_latex_(),
            lambda: p.Constraint("row", e <= 4)._repr_latex_(), lambda: p._repr_latex_()]


@pytest.mark.parametrize("spelling", list(SPELLINGS))
def test_negations_on_the_right_take_the_records_road_only_as_the_general_road_writes(spelling):
    for term in TERMS:
        for n, takes in TAKEN[spelling].items():
            p, e, y = written(spelling, term, n)
            fast, taken = shown(contexts(p, e, y)[:1], general=False)
            general, _ = shown(contexts(p, e, y)[:1], general=True)
            assert fast == general, (term, n)
            if term in PLAIN_TERMS:
                assert taken == takes, (term, n)
            # In other contexts, or over terms it rewrites, a road may give up.
            fast, _ = shown(contexts(p, e, y)[1:], general=False)
            general, _ = shown(contexts(p, e, y)[1:], general=True)
            assert fast == general, (term, n)


@pytest.mark.parametrize("spelling", ["-(t + e)", "t - e, -(e + t)"])
def test_long_sums_with_negations_on_the_right_are_the_general_roads(spelling):
    # The general road's run on the spine reaches its limits whatever its length.
    p, e, y = written(spelling, "float", 1500)
    texts = contexts(p, e, y)
    fast, taken = shown(texts, general=False)
    general, _ = shown(texts, general=True)
    assert fast == general and taken


def test_negations_on_the_right_are_the_trees_texts(tmp_path):
    script = RECORDER + textwrap.dedent('''
        for spelling, steps, lengths in [("rneg", "-(t + e)", (64, 90)),
                                         ("rwrap", "t - e, -(e + t)", (17, 40, 401)),
                                         ("rscaled", "t - e, (e + t) * 1.0001, -(e + t)",
                                          (49, 50, 51))]:
            steps = [eval("lambda e, t: " + step) for step in steps.split(", ")]
            for length in lengths:
                p = bq.Problem("neg")
                x = p.BinaryVar("x", shape=(p.Length("n"),))
                e = 0
                for i in range(length):
                    e = steps[i % len(steps)](e, (1.5 + i % 4) * x[i] if i % 5 else x[i])
                p += e
                label = f"{spelling} {length}"
                record(f"{label} latex", lambda: e._repr_latex_())
                record(f"{label} negated", lambda: (-e)._repr_latex_())
                record(f"{label} problem", lambda: p._repr_latex_())
        json.dump(seen, sys.stdout)
        ''')
    assert_compact_as_trees(tmp_path, script)


def test_negations_on_the_right_are_texts_katex_accepts():
    require_katex()
    cases = [("-(t + e)", 64), ("t - e, -(e + t)", 40), ("t - e, -(e + t)", 41),
             ("picked t - e, (e + t) * 1.0001, -(e + t)", 49),
             ("picked t - e, (e + t) * 1.0001, -(e + t)", 50),
             ("picked t - e, (e + t) * 1.0001, -(e + t)", 51)]
    texts = [written(spelling, "float", n)[1]._repr_latex_() for spelling, n in cases]
    assert katex_refusals(texts) == []
