"""The LaTeX of a long sum written term by term (`e = e + c * x[i]`) is read from its records
where the refinement would leave the chain as written, and from the tree it stands for
otherwise; either way the text must be the tree's, which a process builds with
BQ_COMPACT_SUMS=0. The script records the LaTeX of chains over every kind of term, operator,
literal and base, alone and inside other expressions, constraints and problems. In one process,
the records road must give the general road's texts and refusals (it stops on Ctrl-C: see
test_interrupts.py)."""

import textwrap

import pytest

import brevanquist as bq
import child_process
from compact_and_trees import CHAIN_MODEL, RECORDER, assert_compact_as_trees
from katex_check import katex_refusals, require_katex
from latex_roads import shown

_bq_testing = pytest.importorskip("_bq_testing")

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
        "minus one": lambda i, k: [-1, -1.0, 2, -2 ** 52, -1e300][i % 5] * x[i],
        "negative times a product": lambda i, k: (i % 3 - 1.5) * (x[i] * z[i, i + 1]),
        "negative after": lambda i, k: x[i] * (i % 3 - 1),
        "negative in three leaves": lambda i, k: (i % 3 - 1) * x[i] * z[i, 0],
        "past exact integers": lambda i, k: [-2 ** 53, -2 ** 62, 3][i % 3] * x[i],
        "negative zero": lambda i, k: [-0.0, 1.0][i % 2] * x[i],
        "constants": lambda i, k: [x[i], 1.5, 2][i % 3],
        "negative constant": lambda i, k: [x[i], -1.5][i % 2],
    }
    OPS = {"sums": lambda e, t, i: e + t, "differences": lambda e, t, i: e - t,
           "alternating": lambda e, t, i: e + t if i % 2 else e - t,
           "sums on the left": lambda e, t, i: t + e}
    BASES = {"0": 0, "0.0": 0.0, "-0.0": -0.0, "2.5": 2.5, "-3": -3, "y": y, "y - 1": y - 1,
             "x[0]": x[0], "a product": 2.5 * x[1] * y, "-y": -y, "--y": -(-y),
             "a negated product": -(2.5 * x[1]),
             "a negated styled": -((2 * y).with_latex("Y")), "x[0] / 2": x[0] / 2}

    for base_name, base in BASES.items():
        for term_name, term in TERMS.items():
            for op_name, op in OPS.items():
                if (base_name not in ("0", "-0.0", "y", "-y", "--y", "a negated product")
                        and op_name != "alternating"):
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
                # Typed: a constraint's sides and a problem's objective.
                record(f"{label} at most", lambda: p.Constraint("r", e <= 4)._repr_latex_())
                record(f"{label} equal", lambda: p.Constraint("r", y == e)._repr_latex_())
                record(f"{label} styled side",
                       lambda: p.Constraint("r", e.with_latex("W") >= 1)._repr_latex_())

    # Written sums joined (`cost + penalty`): chains added, subtracted, negated or scaled above
    # them, over a literal base and a variable.
    JOINS = {"e + f": lambda e, f: e + f, "e - f": lambda e, f: e - f,
             "-e + f": lambda e, f: -e + f, "2 e + f / 4": lambda e, f: 2 * e + f / 4,
             "f - 3 e": lambda e, f: f - 3 * e, "(e + f) - (f - e)": lambda e, f: (e + f) - (f - e)}
    for term_name, term in TERMS.items():
        for op_name, op in OPS.items():
            e, f = 0, y
            for i in range(40):
                e = op(e, term(i, 0), i)
                f = op(f, term(39 - i, 0), i)
            for join_name, join in JOINS.items():
                joined = join(e, f)
                label = f"{term_name} {op_name} joined {join_name}"
                record(f"{label} latex", lambda: joined._repr_latex_())
                record(f"{label} at most", lambda: p.Constraint("r", joined <= 4)._repr_latex_())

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

    # Written models: each a problem of its own, its sum as objective and in constraints.
    WRITTEN = {
        "coefficients": (0, lambda w, i: (i % 5 + 2) * w[i]),
        "floats and differences": (1.5, lambda w, i: w[i] * (0.5 + i % 3)),
        "a negated term": (0, lambda w, i: -(0.5 * w[i]) if i == 7 else 3 * w[i]),
        "products of two": (0, lambda w, i: w[i] * w[(i + 1) % 2000] * (i % 3 + 1)),
        "a negative coefficient": (0, lambda w, i: (-2 if i == 1000 else 2) * w[i]),
        "a constant among the terms": (0, lambda w, i: 7 if i == 1999 else w[i]),
        "a styled term": (0, lambda w, i: w[i].with_latex("v") if i == 5 else w[i]),
    }
    for name, (base, term) in WRITTEN.items():
        q = bq.Problem("written")
        m = q.Length("m")
        w = q.BinaryVar("w", shape=(m,))
        e = base
        for i in range(2000):
            t = term(w, i)
            e = e + t if isinstance(t, int) or i % 4 else e - t
        q += e
        q += q.Constraint("cap", e <= m / 4)
        q += q.Constraint("floor", 3 <= e)
        record(f"written {name} latex", lambda: e._repr_latex_())
        record(f"written {name} constraint", lambda: q.Constraint("c", e == 2)._repr_latex_())
        record(f"written {name} problem", lambda: q._repr_latex_())

    json.dump(seen, sys.stdout)
''')


def assert_texts_are_the_trees(tmp_path, script, every):
    """The script's texts are the trees' and each is a text; KaTeX accepts every `every`-th of
    those under 20,000 characters."""
    outcomes = assert_compact_as_trees(tmp_path, script)
    texts = [value for label, value in outcomes if isinstance(value, str)]
    assert len(texts) == len(outcomes)
    require_katex()
    assert katex_refusals([t for t in texts if len(t) < 20000][::every]) == []


def test_chain_latex_is_the_trees(tmp_path):
    assert_texts_are_the_trees(tmp_path, SCENARIOS, 7)



ADD = lambda e, t, i: e + t  # noqa: E731


# (base, term, operator, whether the records road takes it) of a sum written in a loop. What
# gives up: a sign the refinement would move other than a leading coefficient's on the right of
# a left chain, a constant it would merge, a base other than a product of literals and elements,
# LaTeX of a node's own. A difference as base is a variable with a constant subtracted first.
WRITTEN = {
    "coefficients": (lambda x, y: 0, lambda x, y, i: (i % 5 + 2) * x[i], ADD, True),
    "differences of floats": (lambda x, y: 2.5, lambda x, y, i: x[i] * 0.5,
                              lambda e, t, i: e - t if i % 3 else e + t, True),
    "products": (lambda x, y: 0, lambda x, y, i: 3 * x[i] * x[(i + 1) % 1500], ADD, True),
    "two templates": (lambda x, y: 0.0, lambda x, y, i: [x[i], x[0] * 1.5 * x[i]][i % 2], ADD,
                      True),
    "negative coefficients": (lambda x, y: 0, lambda x, y, i: (i % 7 - 3) * x[i],
                              lambda e, t, i: e - t if i % 2 else e + t, True),
    "a coefficient of -1.0": (lambda x, y: 1.0, lambda x, y, i: -1.0 * (x[i] * x[i // 2]), ADD,
                              True),
    "a negative coefficient after": (lambda x, y: 0, lambda x, y, i: x[i] * (i % 7 - 3), ADD,
                                     False),
    "a coefficient of -0.0": (lambda x, y: 0.0, lambda x, y, i: [-0.0, 2.0][i % 2] * x[i], ADD,
                              False),
    "a constant": (lambda x, y: 0, lambda x, y, i: [x[i], 2.0][i % 2], ADD, True),
    "a negative base": (lambda x, y: -1, lambda x, y, i: x[i], ADD, False),
    "a variable as base": (lambda x, y: y, lambda x, y, i: 2 * x[i], ADD, True),
    "an element as base": (lambda x, y: x[0] * y, lambda x, y, i: (i % 3 - 1) * x[i], ADD, True),
    "a difference as base": (lambda x, y: y - 1, lambda x, y, i: 2 * x[i], ADD, True),
    "a styled base": (lambda x, y: x[0].with_latex("u"), lambda x, y, i: x[i], ADD, False),
    "right-nested": (lambda x, y: y, lambda x, y, i: 2 * x[i] * x[i // 2], lambda e, t, i: t + e,
                     True),
    "right-nested differences": (lambda x, y: 0, lambda x, y, i: 2 * x[i],
                                 lambda e, t, i: t - e if i == 700 else t + e, True),
    "right-nested negative": (lambda x, y: 0, lambda x, y, i: (i % 3 - 1) * x[i],
                              lambda e, t, i: t + e, False),
    # On either side in turn: a compact tree, whose subtractions' right operands take parentheses.
    "subtracted on the right and added on the left in turn": (
        lambda x, y: y, lambda x, y, i: 2 * x[i] * x[i // 2],
        lambda e, t, i: e - t if i % 2 else t + e, True),
    "subtracted on the left and added on the right in turn": (
        lambda x, y: 0, lambda x, y, i: (i % 5 + 1) * x[i],
        lambda e, t, i: e + t if i % 2 else t - e, True),
    "the four steps in turn": (lambda x, y: y, lambda x, y, i: x[i],
                               lambda e, t, i: (e + t, t - e, e - t, t + e)[i % 4], True),
    "constants in differences in turn": (lambda x, y: y, lambda x, y, i: [x[i], 2.0][i % 3 == 0],
                                         lambda e, t, i: e - t if i % 2 else t + e, False),
    "a styled term": (lambda x, y: 0, lambda x, y, i: x[i].with_latex("u") if i == 3 else x[i],
                      ADD, False),
}
# Names that print differently in text and math mode, or as an item's own LaTeX.
NAMED = {"a Greek name": {"name": "α"}, "an escaped name": {"name": "x_big"},
         "an item's own LaTeX": {"name": "x", "latex": "\\chi"}}
for label, declared in NAMED.items():
    WRITTEN[label] = (lambda x, y: 0.5, lambda x, y, i: x[i] * (i % 4 + 0.5), ADD, True, declared)


def written_problem(name, n):
    base, term, op, _, *declared = WRITTEN[name]
    p = bq.Problem("w")
    x = p.BinaryVar(**(declared or [{"name": "x"}])[0], shape=(n,))
    y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
    e = base(x, y)
    for i in range(n):
        e = op(e, term(x, y, i), i)
    p += e
    p += p.Constraint("cap", e <= n / 4)
    return p, e


@pytest.mark.parametrize("name", list(WRITTEN))
def test_constraints_and_problems_take_the_records_road_only_as_the_general_road_writes(name):
    p, e = written_problem(name, 1500)
    texts = [lambda: p.Constraint("row", 4 >= e)._repr_latex_(), lambda: p._repr_latex_()]
    fast, taken = shown(texts, general=False)
    general, taken_generally = shown(texts, general=True)
    assert taken == WRITTEN[name][3] and not taken_generally
    assert fast == general


def test_the_records_road_refuses_what_the_text_budget_refuses():
    # 174,762 terms of six nodes over a literal are 1,048,573 nodes, within the 2^20 a LaTeX
    # text may write out; one more term passes it, and two uses of the sum (the objective and a
    # constraint) pass it too. The general road refuses them before converting anything.
    p, e = written_problem("coefficients", 174_763)
    shorter = 0
    x = p.BinaryVar("z", shape=(174_762,))
    for i in range(174_762):
        shorter = shorter + (i % 5 + 2) * x[i]
    refusals = [lambda: e._repr_latex_(), lambda: p.Constraint("c", e <= 4)._repr_latex_(),
                lambda: p._repr_latex_()]
    fast, taken = shown(refusals, general=False)
    general, _ = shown(refusals, general=True)
    assert fast == general
    assert [text.split(" would")[0] for text in fast] == [
        "the LaTeX of this Expression", "the LaTeX of this Constraint", "the LaTeX of this Problem"]
    assert not taken
    texts, taken = shown([lambda: shorter._repr_latex_(),
                          lambda: p.Constraint("c", shorter <= 4)._repr_latex_(),
                          lambda: p.Constraint("c", shorter <= x[0] + x[1])._repr_latex_()],
                         general=False)
    assert taken
    assert texts[0].startswith("$$0+2{z}_{0}+3{z}_{1}+4{z}_{2}")
    assert texts[1].startswith("$$\\text{c}\\colon \\quad 0+2{z}_{0}") and texts[1].endswith("\\leq 4$$")
    assert texts[2].startswith("the LaTeX of this Constraint would write out more than 1048576")



# Other forms of a sum written in a loop: (name, base, step of `e` at term i, whether the
# records road takes it), the steps over `x` (binaries), `y` (a continuous variable) and `i`; a
# base "tree" adds the terms (a step is the term at i) in pairs, the pairs in pairs, and so on,
# and "list" sums them as a list.
# What gives up: a wrap around the base, a negative literal in a wrap, a negative coefficient in
# a right chain.
FORMS = {
    "negated": ("0", "-(e + 2 * x[i])", True),
    "negated differences": ("y", "-(e - x[i] * 1.5)", True),
    "negated with negative coefficients": ("0", "-(e + (i % 3 - 1) * x[i])", True),
    "negated on the left": ("0", "-e + 2 * x[i]", True),
    "a wrap around a wrap": ("0", "-(e + x[i]) if i % 2 else -e + x[i]", True),
    "a negation of a factor": ("0", "1.5 * (e + x[i]) if i % 2 else -e + 2 * x[i]", True),
    "a negation of a factor after": ("y", "-e + x[i] if i % 2 else (e - x[i]) * 2", True),
    "a negation of a quotient": ("0", "(e + x[i]) / 4 if i % 2 else -e - 2 * x[i]", True),
    "a factor of a negation": ("0", "-(e + x[i]) if i % 2 else 2 * e + x[i]", True),
    "factors in a row": ("0", "2 * (e + x[i]) if i % 2 else 3 * e + x[i]", True),
    "wraps in threes": ("0", "[-e, 3 * e, (e + x[i]) / 2, -e + x[i], e * 2 + x[i], e / 4][i % 6]",
                        True),
    "a negative factor around a wrap": ("0", "-(e + x[i]) if i % 2 else -2 * e + x[i]", False),
    "the left nestings in turn": ("0", "[e + x[i], e - 2 * x[i], -(e + x[i % 10]), "
                                  "e + x[i] + 1.5, 1.0001 * (e + x[i]), -e + x[i]][i % 6]", True),
    "a wrapped base": ("y", "-e + 2 * x[i]", False),
    "times a float": ("0", "(e + 2 * x[i]) * 1.0", True),
    "times an integer": ("0", "(e - 2 * x[i]) * 3", True),
    "times a negative": ("0", "(e + 2 * x[i]) * -3", False),
    "a float times": ("0.5", "1.0 * (e + x[i] * 2)", True),
    "zero times": ("0", "0 * (e + x[i])", True),
    "over a float": ("0", "(e + 2 * x[i]) / 1.0", True),
    "over a large float": ("y", "(e - 2 * x[i]) / 1e30", True),
    "over a negative": ("0", "(e + x[i]) / -2", False),
    "every wrap in turn": ("2.5 * x[0] * y", "[-(e + x[i]), (e - 2 * x[i]) * 1.5, e + x[i], "
                           "2 * (e + x[i] * x[i // 2]), (e + x[i]) / 4][i % 5]", True),
    "a styled wrap": ("0", "-(e + x[i]) if i != 5 else -(e + x[i]).with_latex('W')", False),
    "right differences": ("0", "x[i] - e", True),
    "right differences of products": ("y", "2 * x[i] * x[i // 2] - e", True),
    "right differences over a product": ("2.5 * x[0] * y", "x[i] - e", True),
    "right sums and differences": ("0", "x[i] - e if i % 3 else x[i] + e", True),
    "right first difference": ("y", "x[i] - e if i == 0 else 2 * x[i] + e", True),
    "right negative differences": ("0", "(i % 3 - 1) * x[i] - e", False),
    # Constants alone among the terms of a left chain.
    "constants between terms": ("0", "e + 2.5 * x[i] + 1.5", True),
    "integer constants": ("y", "e + x[i] + i % 4", True),
    "subtracted constants": ("x[0] * y", "e - x[i] - 1.5", True),
    "a constant first over a variable": ("y", "e + [1.5, x[i]][i % 2]", True),
    "a constant first over a number": ("0", "e + [1.5, x[i]][i % 2]", True),  # Python adds them
    "two constants in a row": ("y", "e + [x[i], 1.5, 2][i % 3]", False),
    "negative constants": ("y", "e + x[i] + -1.5", False),
    "large integer constants": ("y", "e + x[i] + 2 ** 60", False),
    "constants in a wrapped chain": ("y", "-(e + x[i]) + 1.5", True),
    "constants under a wrap": ("0", "(e + x[i] + 1.5) * 2 if i % 2 else -(e - x[i] - 2)", True),
    "a constant after a negated factor": ("y", "-e + 1.5 if i % 2 else 2 * (e + x[i])", True),
    "two constants in a wrapped chain": ("y", "-(e + x[i]) + 1.5 + 2", False),
    "constants on either side of a wrap": ("y", "-(e + x[i] + 1.5) + 2", False),
    "constants on the right": ("y", "1.5 + (x[i] + e)", False),
    # Terms added in pairs, the pairs in pairs (`tree` adds a level's neighbours with `op`).
    "a tree of pairs": ("tree", "(i % 3 + 2) * x[i]", True),
    "a tree of products": ("tree", "x[i] * x[i // 2] * 1.5", True),
    "a tree with negative coefficients": ("tree", "(i % 3 - 1) * x[i]", False),
    "a tree of differences": ("tree -", "2 * x[i]", True),
    "a tree with constants": ("tree", "x[i] if i % 2 else 1.5", True),
    # Two constants in a row meet across the pairs' grouping, `(x + 1.5) + (2 + x)`.
    "a tree with constants in a row": ("tree", "[x[i], 1.5, 2, x[i]][i % 4]", False),
    # Sums over a list of the terms, `bq.sum([...])`.
    "a list": ("list", "(i % 3 + 2) * x[i]", True),
    "a list of products": ("list", "x[i] * 1.5 * x[i // 2]", True),
    "a list of zeros and ones": ("list", "(i % 3) * x[i]", True),
    "a list of one term": ("list", "x[0]", True),
    "a long list": ("list", "2 * x[i] * x[i // 3]", True, 10_000),
    "a list with negative coefficients": ("list", "(i % 3 - 1) * x[i]", False),
    "a list with constants": ("list", "x[i] if i % 2 else 1.5", False),
    # A factor that drifts from level to level: a template per record, past the term texts
    # kept, and wraps whose texts repeat.
    "a drifting factor": ("y", "(e + (i % 3 + 2) * x[i]) * (1 + i * 1e-7)", True, 5000),
    "a factor drifting in turn": ("y", "(e + (i % 3 + 2) * x[i]) * (1 + i % 7 * 1e-7)", True,
                                  5000),
    # Past 4,096 terms a tree stops growing in place: additions of trees.
    "additions of trees": ("tree", "(i % 3 + 2) * x[i] * x[i // 2]", True, 10_000),
    "additions of trees with a negative coefficient": ("tree", "(-2 if i == 9000 else 2) * x[i]",
                                                       False, 10_000),
}
FORM_LENGTH = 400
# The problem of a form: the sum as its objective and in a constraint.
FORM_PROBLEM = textwrap.dedent('''
    def form_problem(base, step, length):
        p = bq.Problem("w")
        m = p.Length("m")
        x = p.BinaryVar("x", shape=(m,))
        y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
        names = {"x": x, "y": y}
        if base == "list":
            term_at = eval("lambda i: " + step, names)
            e = bq.sum([term_at(i) for i in range(length)])
        elif base.startswith("tree"):
            term_at = eval("lambda i: " + step, names)
            level = [term_at(i) for i in range(length)]
            op = (lambda a, b: a - b) if base.endswith("-") else (lambda a, b: a + b)
            while len(level) > 1:
                level = [op(*level[k:k + 2]) if k + 1 < len(level) else level[k]
                         for k in range(0, len(level), 2)]
            e = level[0]
        else:
            e = eval(base, names)
            step_at = eval("lambda e, i: " + step, names)
            for i in range(length):
                e = step_at(e, i)
        p += e
        p += p.Constraint("cap", e <= 4)
        return p, e, y
''')
exec(FORM_PROBLEM)

FORM_SCENARIOS = RECORDER + FORM_PROBLEM + textwrap.dedent(f'''
    FORMS = {FORMS!r}
    for name, (base, step, _, *length) in FORMS.items():
        p, e, y = form_problem(base, step, (length or [{FORM_LENGTH}])[0])
        record(f"{{name}} latex", lambda: e._repr_latex_())
        record(f"{{name}} constraint", lambda: p.Constraint("r", y == e)._repr_latex_())
        record(f"{{name}} problem", lambda: p._repr_latex_())
    json.dump(seen, sys.stdout)
''')


def test_each_form_is_the_trees_text(tmp_path):
    assert_texts_are_the_trees(tmp_path, FORM_SCENARIOS, 2)


@pytest.mark.parametrize("name", list(FORMS))
def test_each_form_takes_the_records_road_only_as_the_general_road_writes(name):
    base, step, takes, *length = FORMS[name]
    p, e, y = form_problem(base, step, (length or [FORM_LENGTH])[0])  # noqa: F821 (FORM_PROBLEM defines it)
    texts = [lambda: e._repr_latex_(), lambda: p.Constraint("row", 4 >= e)._repr_latex_(),
             lambda: p._repr_latex_()]
    fast, taken = shown(texts, general=False)
    general, taken_generally = shown(texts, general=True)
    assert fast == general
    assert taken == takes and not taken_generally


@pytest.mark.parametrize("base, step", [("0", "-(e + 2 * x[i])"), ("0", "2 * x[i] - e"),
                                        ("tree", "2 * x[i] * x[i // 2]"),
                                        ("list", "2 * x[i] * x[i // 2]")],
                         ids=["wrapped", "right differences", "tree", "list"])
def test_each_form_is_refused_past_the_text_budget_as_its_tree(base, step):
    # 200,000 terms of five nodes or more with their additions pass the 2^20 nodes a LaTeX text
    # may write out; the general road refuses them before converting anything.
    p, e, y = form_problem(base, step, 200_000)  # noqa: F821 (FORM_PROBLEM defines it)
    refusals = [lambda: e._repr_latex_(), lambda: p.Constraint("c", e <= 4)._repr_latex_(),
                lambda: p._repr_latex_()]
    fast, taken = shown(refusals, general=False)
    general, _ = shown(refusals, general=True)
    assert fast == general and not taken
    assert [text.split(" would")[0] for text in fast] == [
        "the LaTeX of this Expression", "the LaTeX of this Constraint", "the LaTeX of this Problem"]


# Sums nested on the left and on the right in turn: each level a node of its own or a run of
# levels on one side kept as a chain, over terms that print as written and terms the refinement
# rewrites (negative coefficients, -0.0, constants alone), over plain bases and others.
NEST_STEPS = {"e + t": lambda e, t: e + t, "t + e": lambda e, t: t + e,
              "e - t": lambda e, t: e - t, "t - e": lambda e, t: t - e}
# Levels that write a node around the sum or a constant after a term, some of which the
# refinement rewrites (factors and negations that merge, two constants, a negative factor).
NEST_WRAPS = {"-(e + t)": lambda e, t: -(e + t), "1.0 * (e + t)": lambda e, t: 1.0 * (e + t),
              "(e - t) * 2.5": lambda e, t: (e - t) * 2.5, "e + t + 1.5": lambda e, t: e + t + 1.5,
              "e - t - 2": lambda e, t: e - t - 2, "-e + t": lambda e, t: -e + t,
              "(e + t) / 2": lambda e, t: (e + t) / 2, "3 * e": lambda e, t: 3 * e,
              "-e": lambda e, t: -e, "e + 1.5 + 2": lambda e, t: e + 1.5 + 2,
              "-2 * (e + t)": lambda e, t: -2 * (e + t), "e + t + 0": lambda e, t: e + t + 0}
NEST_TERMS = {
    "coefficients": lambda x, z, i: (1.5 + i % 4) * x[i],
    "elements and products": lambda x, z, i: [x[i], x[i] * z[i % 3], 2 * x[i] * z[0]][i % 3],
    "a negative coefficient": lambda x, z, i: (-2 if i == 9 else 2) * x[i],
    "a coefficient of -0.0": lambda x, z, i: (-0.0 if i == 5 else 3.0) * x[i],
    "a constant": lambda x, z, i: 2.5 if i == 7 else x[i],
    "an item's own LaTeX": lambda x, z, i: z[1] if i == 4 else x[i],
}
NEST_BASES = {"0": lambda x, z: 0, "z[0]": lambda x, z: z[0], "-1": lambda x, z: -1,
              "a product": lambda x, z: 2 * z[2], "-z[0]": lambda x, z: -z[0]}


def nest_texts(seed, term, base, runs, steps=NEST_STEPS):
    """The expression, a constraint over it and a problem of it, of 60 levels in random runs."""
    import random

    rng = random.Random(seed)
    p = bq.Problem("nest")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    z = p.ContinuousVar("z", shape=(4,), latex="\\zeta", lower_bound=-1,
                         upper_bound=1)
    e = NEST_BASES[base](x, z)
    i = 0
    while i < 60:
        step = steps[rng.choice(list(steps))]
        for _ in range(rng.choice(runs)):
            e = step(e, NEST_TERMS[term](x, z, i))
            i += 1
    p += e
    return [lambda: e._repr_latex_(), lambda: p.Constraint("row", e <= 4)._repr_latex_(),
            lambda: p._repr_latex_()]


@pytest.mark.parametrize("base", list(NEST_BASES))
@pytest.mark.parametrize("term", list(NEST_TERMS))
def test_nested_sums_take_the_records_road_only_as_the_general_road_writes(term, base):
    for seed in range(6):
        # Runs of one level are nodes of their own; longer runs may be chains.
        texts = nest_texts(seed, term, base, [1] if seed % 2 else [1, 1, 2, 5])
        fast, taken = shown(texts, general=False)
        general, taken_generally = shown(texts, general=True)
        assert fast == general, (seed, term, base)
        assert not taken_generally
        if term in ("coefficients", "elements and products") and base in ("0", "z[0]"):
            assert taken, (seed, term, base)
    require_katex()
    assert katex_refusals([text() for text in nest_texts(0, term, base, [1])]) == []


@pytest.mark.parametrize("wrap", list(NEST_WRAPS))
def test_nested_sums_with_wraps_and_constants_are_the_general_roads(wrap):
    # The wrap among the four steps, one level in five on average; and the seven steps of a
    # written model in turn, as a run of each.
    steps = dict(NEST_STEPS, **{wrap: NEST_WRAPS[wrap]})
    for seed in range(8):
        term = list(NEST_TERMS)[seed % 3]
        chosen = dict(steps, **{f"{wrap} {k}": NEST_WRAPS[wrap] for k in range(3)})
        texts = nest_texts(seed, term, "0" if seed % 2 else "z[0]", [1, 1, 1, 2], chosen)
        fast, _ = shown(texts, general=False)
        general, _ = shown(texts, general=True)
        assert fast == general, (seed, wrap)
    require_katex()
    assert katex_refusals([text() for text in nest_texts(1, "coefficients", "0", [1], steps)]) == []


def test_the_steps_of_a_written_model_in_turn_take_the_records_road():
    seven = [NEST_STEPS["e + t"], NEST_STEPS["t + e"], NEST_STEPS["e - t"], NEST_WRAPS["-(e + t)"],
             NEST_WRAPS["e + t + 1.5"], NEST_WRAPS["1.0 * (e + t)"], NEST_STEPS["t - e"]]
    p = bq.Problem("nest")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    for length in (30, 200):
        e = 0
        for i in range(length):
            e = seven[i % 7](e, (1.5 + i % 4) * x[i])
        texts = [lambda: e._repr_latex_(), lambda: p.Constraint("row", e <= 4)._repr_latex_()]
        fast, taken = shown(texts, general=False)
        general, _ = shown(texts, general=True)
        assert fast == general and taken


# Read back from its message, a sum nested on the right under negations is plain nodes (a
# compact tree is built only in Python): a negation as a difference's right operand, in
# parentheses there, is still one the refinement moves into the operator.
@pytest.mark.parametrize("spelling", ["t - e, -(e + t)", "-(t + e)", "t - e, -(e + t) * 1.0001"])
def test_negations_nested_on_the_right_read_back_are_the_general_roads(spelling):
    steps = [eval("lambda e, t: " + step) for step in spelling.split(", ")]
    for length in (20, 60):
        p = bq.Problem("nest")
        x = p.BinaryVar("x", shape=(p.Length("n"),))
        e = 0
        for i in range(length):
            e = steps[i % len(steps)](e, (1.5 + i % 4) * x[i])
        p += e
        q = bq.from_protobuf(p.to_protobuf())
        texts = [lambda: q.objective._repr_latex_(), lambda: e._repr_latex_()]
        fast, _ = shown(texts, general=False)
        general, _ = shown(texts, general=True)
        assert fast == general and fast[0] == fast[1], (spelling, length)


def pairs_of(terms):
    while len(terms) > 1:
        terms = [terms[k] + terms[k + 1] if k + 1 < len(terms) else terms[k]
                 for k in range(0, len(terms), 2)]
    return terms[0]


def tree_of(x, n, last=None):
    return pairs_of([(1.5 + i % 3) * x[i] for i in range(n)] + ([] if last is None else [last]))


def chain_of(x, n, base):
    """A left chain of `n` terms over `base`, written in a loop."""
    e = base
    for i in range(n):
        e = e + (2 + i % 3) * x[i]
    return e


# Constants added on the right of a compact tree, and whether the records road takes them: two
# constants that meet give up.
TREE_CONSTANTS = {
    "after a tree": (lambda x: tree_of(x, 20) + 2.5, True),
    "an integer subtracted after a tree": (lambda x: tree_of(x, 20) - 3, True),
    "after a tree, then a term": (lambda x: (tree_of(x, 20) + 2.5) + x[3], True),
    "in a subtraction's right operand": (lambda x: x[5] - (tree_of(x, 20) + 2.5), True),
    "after a tree written from a constant": (lambda x: pairs_of([1.5] + [x[i] for i in range(20)])
                                             + 2, True),
    "before a tree": (lambda x: 1.5 + tree_of(x, 20), True),
    "a tree subtracted from a constant": (lambda x: 3 - tree_of(x, 20), True),
    "before a tree of differences": (lambda x: 1.5 + (tree_of(x, 20) - tree_of(x, 8)), True),
    "two after a tree": (lambda x: (tree_of(x, 20) + 2.5) + 1.5, False),
    "before a tree written from a constant": (
        lambda x: 2 + pairs_of([1.5] + [x[i] for i in range(20)]), False),
    "after a tree ending in a constant": (lambda x: tree_of(x, 19, 1.5) + 2.5, False),
    # Past the copy bound a tree is additions of trees, and a constant a node above them; so is a
    # constant beside joined chains.
    "after trees": (lambda x: tree_of(x, 5000) + 2.5, True),
    "subtracted after trees": (lambda x: tree_of(x, 5000) - 5, True),
    "before trees": (lambda x: 5 + tree_of(x, 5000), True),
    "subtracting trees": (lambda x: 0.5 - tree_of(x, 5000), True),
    "between trees": (lambda x: tree_of(x, 5000) + 3 + tree_of(x, 4500), True),
    "after scaled trees": (lambda x: 2 * tree_of(x, 5000) + 1, True),
    "after negated trees": (lambda x: -tree_of(x, 5000) + 1e20, True),
    "after joined chains": (lambda x: chain_of(x, 50, 0) + chain_of(x, 50, 7) + 5, True),
    "before a chain over a variable": (lambda x: 5 + chain_of(x, 50, x[99]), True),
    "a chain subtracted from a constant": (lambda x: 2.5 - chain_of(x, 50, x[99]), True),
    "two after joined chains": (lambda x: (chain_of(x, 50, 0) + chain_of(x, 50, 1) + 5) + 2,
                                False),
    "before a chain over a number": (lambda x: 5 + chain_of(x, 50, 2), False),
    "after joined chains ending in a constant": (
        lambda x: chain_of(x, 50, 0) + (chain_of(x, 50, 0) + 1.5) + 5, False),
    "a negative constant after trees": (lambda x: tree_of(x, 5000) + -2, False),
    "a constant past 2^53 after trees": (lambda x: tree_of(x, 5000) + 2 ** 60, False),
}


def assert_made_sum_takes_the_records_road_only_as_the_general_road_writes(make, takes):
    """The LaTeX of `make(x)` alone and in a row is the general road's, read from the records
    exactly when `takes`."""
    p = bq.Problem("after")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    e = make(x)
    texts = [lambda: e._repr_latex_(), lambda: p.Constraint("row", e <= 4)._repr_latex_()]
    fast, taken = shown(texts, general=False)
    general, _ = shown(texts, general=True)
    assert fast == general and taken == takes


@pytest.mark.parametrize("name", list(TREE_CONSTANTS))
def test_constants_after_a_tree_take_the_records_road_only_as_the_general_road_writes(name):
    assert_made_sum_takes_the_records_road_only_as_the_general_road_writes(*TREE_CONSTANTS[name])


def test_constants_beside_trees_are_texts_katex_accepts():
    require_katex()
    p = bq.Problem("after")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    texts = [make(x)._repr_latex_() for make, takes in TREE_CONSTANTS.values() if takes]
    assert katex_refusals([text for text in texts if len(text) < 20000]) == []


# Negated trees inside the right operand of an addition or a subtraction, and whether the records
# road takes them: the refinement moves the subtractions of a right operand out, down to a
# negation that then meets the operator (`a + (-b - c)` is `a - b - c`); an addition on the way
# stops it. Small trees are one tree, large ones additions of trees.
NEGATED_OPERANDS = {
    "a negation first, then an addition": (lambda x: tree_of(x, 8) + (-tree_of(x, 8) + x[20]),
                                           True),
    "a negation first, then a subtraction": (lambda x: tree_of(x, 8) + (-tree_of(x, 8) - x[20]),
                                             False),
    "subtracted": (lambda x: tree_of(x, 8) - (-tree_of(x, 8) - x[20]), False),
    "two subtractions": (lambda x: tree_of(x, 8) + ((-tree_of(x, 8) - x[20]) - x[21]), False),
    "an addition on the way": (lambda x: tree_of(x, 8) + ((-tree_of(x, 8) + x[20]) - x[21]),
                               True),
    "subtracted, an addition on the way": (
        lambda x: tree_of(x, 8) - ((-tree_of(x, 8) + x[20]) - x[21]), True),
    "trees, then an addition": (lambda x: tree_of(x, 5000) + (-tree_of(x, 5000) + tree_of(x, 50)),
                                True),
    "trees, then a subtraction": (
        lambda x: tree_of(x, 5000) + (-tree_of(x, 5000) - tree_of(x, 50)), False),
    "trees, then a subtracted term": (lambda x: tree_of(x, 5000) + (-tree_of(x, 5000) - x[3]),
                                      False),
    "trees subtracted, then an addition": (
        lambda x: tree_of(x, 5000) - (-tree_of(x, 5000) + tree_of(x, 50)), True),
}


@pytest.mark.parametrize("name", list(NEGATED_OPERANDS))
def test_negations_in_right_operands_take_the_records_road_only_as_the_general_road_writes(name):
    assert_made_sum_takes_the_records_road_only_as_the_general_road_writes(*NEGATED_OPERANDS[name])


# Steps that nest the sum on the left: wraps around wraps of every kind (negations in a row, a
# factor around a negation or a factor, a negation of a factor or a quotient), constants after
# a wrap and under one, two in a row.
LEFT_NESTINGS = {"e + t": lambda e, t: e + t, "e - t": lambda e, t: e - t,
                 "-(e + t)": lambda e, t: -(e + t), "-e + t": lambda e, t: -e + t,
                 "1.0001 * (e + t)": lambda e, t: 1.0001 * (e + t),
                 "(e - t) * 2": lambda e, t: (e - t) * 2, "(e + t) / 4": lambda e, t: (e + t) / 4,
                 "e + t + 1.5": lambda e, t: e + t + 1.5, "e + 2": lambda e, t: e + 2,
                 "-e": lambda e, t: -e, "3 * e": lambda e, t: 3 * e}


def test_left_nestings_in_random_runs_are_the_general_roads():
    import random

    p = bq.Problem("nest")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
    # Every step, and every step but the constant alone (two in a row would merge), each run
    # ending with a term so that the root is the chain's.
    road_only = [step for step in LEFT_NESTINGS if step != "e + 2"]
    for seed in range(16):
        rng = random.Random(seed)
        steps = list(LEFT_NESTINGS) if seed % 2 else road_only
        term = list(NEST_TERMS)[seed % 3]
        e = 0 if steps == road_only else y
        for i in range(300):
            e = LEFT_NESTINGS[rng.choice(steps)](e, NEST_TERMS[term](x, x, i))
        e = e + x[300]
        texts = [lambda: e._repr_latex_(), lambda: p.Constraint("row", e <= 4)._repr_latex_()]
        fast, taken = shown(texts, general=False)
        general, _ = shown(texts, general=True)
        assert fast == general, (seed, term)
        assert taken or steps != road_only, (seed, term)
    require_katex()
    assert katex_refusals(fast) == []


# How a child writes 10^5 terms over `x` into `e`.
LONG_SUMS = {
    "mixed": """
        e = 0
        for i in range(100_000):
            t = 2 * x[i]
            e = [e + t, t + e, e - t, -(e + x[i % 10]), e + t + 1.5, 1.0 * (e + t), t - e][i % 7]
        """,
    "zigzag": """
        e = 0
        for i in range(100_000):
            e = e + 2 * x[i] if i % 2 else 2 * x[i] + e
        """,
    # Negations on the right of a tree's operators (a spine of them writes 40 characters a term).
    "negated on the right": """
        e = 0
        for i in range(60_000):
            e = -(2 * x[i] + e)
        """,
    "differences of negations": """
        e = 0
        for i in range(100_000):
            e = 2 * x[i] - e if i % 2 else -(e + 2 * x[i])
        """,
    "zigzag of differences": """
        e = 0
        for i in range(100_000):
            e = e - 2 * x[i] if i % 2 else 2 * x[i] + e
        """,
    "wrapped": """
        e = 0
        for i in range(100_000):
            e = -(e + 2 * x[i]) if i % 2 else (e - x[i]) * 1.5
        """,
    "tree": """
        level = [2 * x[i] * x[i // 2] for i in range(100_000)]
        while len(level) > 1:
            level = [level[k] + level[k + 1] if k + 1 < len(level) else level[k]
                     for k in range(0, len(level), 2)]
        e = level[0]
        """,
    "list": "e = bq.sum([2 * x[i] * x[i // 2] for i in range(100_000)])",
}


@pytest.mark.parametrize("form", list(LONG_SUMS))
def test_ctrl_c_stops_the_latex_of_a_long_written_sum(form):
    # Rendered from the records in a few tenths of a second, each record letting the signal in.
    elapsed, line, _ = child_process.signalled_child(textwrap.dedent("""
        import signal, time
        signal.signal(signal.SIGINT, signal.default_int_handler)
        import brevanquist as bq
        p = bq.Problem("p")
        x = p.BinaryVar("x", shape=(p.Length("n"),))
        """) + textwrap.dedent(LONG_SUMS[form]) + textwrap.dedent("""
        p += e
        print("ready", flush=True)
        try:
            p._repr_latex_()
            print("finished", flush=True)
            for _ in range(3000): time.sleep(0.01)  # a signal after the rendering is taken here
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        """), delay=0.1)
    assert line in ("interrupted", "finished")
    assert elapsed < child_process.SIGNAL_SECONDS


# Values a term's literals take, each written into the text of its term's template when it
# prints alike at every place: numbers that print with a power of ten or past 2^53, that print
# their digits by themselves or that read like another value (a whole float, a coefficient
# equal to a subscript or to a digit of a name, twice in a row), and values whose text or sign
# depends on where they stand.
VALUES = {
    "whole numbers": [2, 2, 3, 10, 12, 0, 1, 2**53 - 1, 2**53, 2**53 + 1, 10**15 - 1, 10**15,
                      10**16, 7, 11],
    "floats": [2.5, 2.0, 0.1, 1 / 3, 1e-4, 9.99e-5, 1e-20, 1e20, 1e15, 999999999999999.9,
               123456.75, 1.0, 0.0, 3.0],
    "signed": [3, -1, 2.5, -1.0, -2.5, -3, 2**53, -(2**52), 1e-20, -1e20, 5, 12],
}
# How each term is written from its value `c` and its place `i`; its subscripts run over a
# range that meets the coefficients' values.
VALUE_TERMS = {
    "coefficient": "c * z[i % 13, i % 3]",
    "coefficient after": "z[i % 13, 12 - i % 13] * c",
    "coefficient of a product": "c * (z[i % 13, 1] * z[2, i % 5])",
    "constant": "z[i % 13, 0] if i % 2 else c",
}
VALUE_FORMS = {
    "sums": ("0", "e + t"), "differences": ("y", "e - t"), "negated": ("0", "-(e + t)"),
    "times": ("0", "(e + t) * 1.5"), "right sums": ("0", "t + e"), "right differences":
    ("y", "t - e"), "tree": ("tree", "t"), "list": ("list", "t")}


def valued_sum(values, term, form):
    p = bq.Problem("v")
    z = p.IntegerVar("z2", shape=(13, 13), lower_bound=0, upper_bound=5)
    y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
    base, step = VALUE_FORMS[form]
    term_at = eval(f"lambda c, i: {VALUE_TERMS[term]}", {"z": z})
    terms = [term_at(values[i % len(values)], i) for i in range(3 * len(values))]
    if base == "list":
        e = bq.sum(terms)
    elif base == "tree":
        while len(terms) > 1:
            terms = [sum(terms[k:k + 2][1:], terms[k]) for k in range(0, len(terms), 2)]
        e = terms[0]
    else:
        e = eval(base, {"y": y})
        step_at = eval(f"lambda e, t: {step}", {})
        for t in terms:
            e = step_at(e, t)
    p += e
    return p, e, y


@pytest.mark.parametrize("form", list(VALUE_FORMS))
@pytest.mark.parametrize("term", list(VALUE_TERMS))
@pytest.mark.parametrize("values", list(VALUES))
def test_each_value_is_written_into_its_term_as_the_general_road_writes_it(values, term, form):
    if term == "constant" and form not in ("sums", "differences", "negated", "times"):
        pytest.skip("constants alone stay as written only in a left chain, wrapped or not")
    p, e, y = valued_sum(VALUES[values], term, form)
    texts = [lambda: e._repr_latex_(), lambda: p.Constraint("row", y <= e)._repr_latex_(),
             lambda: p._repr_latex_()]
    fast, taken = shown(texts, general=False)
    general, _ = shown(texts, general=True)
    assert fast == general
    # A negative value moves its sign into the adding node, which only a left chain's leading
    # coefficient does from the records; a constant past 2^53 gives up.
    if values == "signed":
        assert taken == (term in ("coefficient", "coefficient of a product") and
                         form in ("sums", "differences", "negated", "times"))
    else:
        # Python adds the first constant into the base, which a negation makes negative.
        assert taken == (term != "constant" or (values == "floats" and form != "negated"))


# A row's side written as one term or a short sum, and whether its LaTeX is rendered without the
# refinement (road latex_plain_terms): names, elements by integers, literals and products of two
# of those print as written, and sums of them nested on the left, but literals the refinement
# rewrites or holds inexactly, constants it merges and anything deeper.
PLAIN_SIDES = {
    "an element": ("x[3]", True),
    "an element of two axes": ("z[1, 12]", True),
    "a variable": ("y", True),
    "a length": ("n", True),
    "an item's own LaTeX": ("w[2]", True),
    "a whole number": ("4", True),
    "zero": ("0", True),
    "the last exact integer": ("2 ** 53 - 1", True),
    "a whole float": ("2.0", True),
    "floats that print with a power of ten": ("1e20 * y", True),
    "a small float": ("1e-7", True),
    "a third": ("1 / 3", True),
    "a coefficient": ("2.5 * x[1]", True),
    "a coefficient after": ("x[1] * 3", True),
    "a coefficient of zero": ("0 * x[1]", True),
    "a coefficient of one": ("1.0 * y", True),
    "a product of elements": ("x[1] * z[0, 2]", True),
    "a square": ("y * y", True),
    "an integer past 2^53": ("2 ** 53", False),
    "an index past 2^53": ("z[2 ** 60, 0]", False),
    "a negative number": ("-3", True),
    "a negative float": ("-2.5", True),
    "a negative integer past 2^53": ("-(2 ** 53)", False),
    "negative zero": ("-0.0", False),
    "a negative coefficient": ("-2 * x[0]", False),
    "a coefficient of -1": ("-1 * y", False),
    "a negated element": ("-x[0]", True),
    "a negated product": ("-(2 * x[0])", False),
    "a negated styled element": ("-(x[0].with_latex('u'))", False),
    "a quotient": ("x[0] / 2", False),
    "a product of three": ("2 * x[0] * y", False),
    # Short sums nested on the left, as rows of a few terms are written.
    "a sum": ("x[0] + 1", True),
    "a constant first": ("1.5 + x[0]", True),
    "a difference of products": ("2 * x[0] - z[1, 1] * 3", True),
    "a sum of four": ("x[0] + 2.5 * y - z[0, 1] + 1", True),
    "a sum from a literal": ("sum(x[i] for i in range(10))", True),
    "two constants in a row": ("x[0] + 1 + 2", False),
    "a sum with a negative coefficient": ("x[0] + -2 * y", False),
    "a difference from a negation": ("-x[0] - x[1]", True),
    "a sum of a negation": ("x[1] + -y", False),
    "a sum on the right": ("x[0] - (y + x[1])", False),
    "a coefficient of a sum": ("2 * (x[0] + y)", False),
    "a sum of a styled element": ("x[0] + x[1].with_latex('u')", False),
    "a styled sum": ("(x[0] + x[1]).with_latex('S')", False),
    "a sum of 80 terms": ("sum(x[i] * (i + 1) for i in range(80))", False),
    "a styled element": ("x[0].with_latex('u')", False),
    "a styled product": ("(2 * x[0]).with_latex('U')", False),
}


def plain_side_texts(side):
    """The LaTeX of a row with the side on the left and another not plain, and of a problem
    with the side as objective and in rows (whose bounds are plain sides too)."""
    p = bq.Problem("rows")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    z = p.IntegerVar("z", shape=(n, n), lower_bound=0, upper_bound=5)
    w = p.ContinuousVar("w", shape=(n,), latex="\\omega", lower_bound=0, upper_bound=1)
    y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
    t = eval(side, {"x": x, "z": z, "w": w, "y": y, "n": n, "sum": sum})
    p += t
    for k in range(3):
        p += p.Constraint(f"below{k}", t <= y + k + 1)
    p += p.Constraint("above", x[2] + y == t)
    p += p.Constraint("between", t <= x[1])
    return [lambda: p.Constraint("row", t >= (y + 1) * 2)._repr_latex_(), lambda: p._repr_latex_()]


@pytest.mark.parametrize("name", list(PLAIN_SIDES))
def test_a_plain_side_is_rendered_unrefined_only_as_the_refinement_leaves_it(name):
    side, takes = PLAIN_SIDES[name]
    row, problem = plain_side_texts(side)
    for texts in ([row], [problem]):
        fast, _ = shown(texts, general=False)
        taken = _bq_testing.fast_roads_taken().get("latex_plain_terms", 0) > 0
        general, _ = shown(texts, general=True)
        assert fast == general
        assert _bq_testing.fast_roads_taken().get("latex_plain_terms", 0) == 0
        if texts == [row]:
            assert taken == takes


def test_plain_sides_are_texts_katex_accepts():
    require_katex()
    assert katex_refusals([plain_side_texts(side)[1]() for side, takes in PLAIN_SIDES.values()
                           if takes]) == []


# Problems of rows written one by one, as a loop writes them: each row's sides plain.
WRITTEN_ROWS = {
    "links": lambda x, y, c, i: x[i, i % 7] <= y[i % 7],
    "pairs": lambda x, y, c, i: y[i] + y[i + 1] <= 1,
    "pairs over data": lambda x, y, c, i: c[i] * y[i] + y[i + 1] <= 1,
    "pairs moved": lambda x, y, c, i: y[i] + y[i + 1] - 1 <= 0,
    "pairs negated": lambda x, y, c, i: -y[i] - y[i + 1] >= -1,
    "equal to a number": lambda x, y, c, i: 2 * x[i, 0] == 0.5,
    # Literals whose digits change from row to row, or whose class does (zero, one, a power of
    # ten, a sign), in rows of one shape.
    "varied coefficients": lambda x, y, c, i: (i % 5) * 0.7 * y[i] + y[i + 1] <= i % 4,
    "coefficients past a power of ten": lambda x, y, c, i: 10.0 ** (i % 25 - 6) * y[i] <= 1,
    "signed bounds": lambda x, y, c, i: y[i] - y[i + 1] >= 1 - i % 3,
    "a balance": lambda x, y, c, i: (x[i - 1, 1] if i > 0 else 0) + x[i, 1] - x[i, 2] == 0.5 * i,
    "repeated indices": lambda x, y, c, i: x[i % 3, i % 11] + x[i % 11, i % 3] <= 11,
}


@pytest.mark.parametrize("name", list(WRITTEN_ROWS))
def test_problems_of_plain_rows_are_the_general_roads(name):
    p = bq.Problem("rows")
    n = p.Length("n")
    x = p.ContinuousVar("x", shape=(n, n), lower_bound=0, upper_bound=1)
    y = p.BinaryVar("y", shape=(n + 1,))
    c = p.Float("c", shape=(n + 1,))
    for i in range(60):
        p += p.Constraint(f"row{i}_{i % 7}", WRITTEN_ROWS[name](x, y, c, i))
    fast, _ = shown([lambda: p._repr_latex_()], general=False)
    taken = _bq_testing.fast_roads_taken().get("latex_plain_terms", 0) > 0
    general, _ = shown([lambda: p._repr_latex_()], general=True)
    assert fast == general and taken
