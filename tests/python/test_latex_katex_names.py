"""Display math of models whose names are hostile to LaTeX: backslashes, braces, the
characters %&$#_^~, names that are LaTeX commands without their backslash, Greek and other
non-ASCII letters, very long names, names equal to the letters of generated indices and of a
round-tripped binder (x). Every text of every model (the problem, its items, constraints and
expressions, also after a protobuf round trip) parses in KaTeX with `strict: "error"`; a name
reaches the text escaped, never as LaTeX of its own."""

import random

import pytest

from brevanquist import _brevanquist as bq
from katex_check import katex_refusals, require_katex

HOSTILE_NAMES = [
    "a\\b", "\\", "\\\\", "\\alpha", "\\end{array}", "\\text{", "{x}", "}{", "{", "}", "$x$", "%",
    "&", "#", "_", "^", "~", "%&$#_^~", "a_b^c~d", "alpha", "Delta", "sum", "text", "α", "Δt",
    "ϑ_1", "café", "日本", "Ж", "a b", "x" * 120, "long_" * 40, "i", "j", "k", "l", "m", "n", "x",
    "i_0", "i_1", "N",
]
SEEDS = range(12)


def hostile_model(seed):
    """A problem over randomly drawn hostile names, and the texts of all its displays."""
    rng = random.Random(seed)
    names = iter(rng.sample(HOSTILE_NAMES, 11))
    p = bq.Problem(next(names))
    N = p.Natural(next(names))
    M = p.Natural(next(names), latex=rng.choice([None, r"\mathcal{M}"]))
    L = p.CategoryLabel(next(names))
    w = p.Float(next(names), shape=(N,))
    d = p.Float(next(names), dict_keys=rng.choice([L, N]))
    x = p.ContinuousVar(next(names), shape=(N,), lower_bound=0,
                        upper_bound=rng.choice([lambda i: w[i] + 1, w, 1e300]))
    y = p.BinaryVar(next(names), shape=(N, M))
    z = p.IntegerVar(next(names), lower_bound=-5, upper_bound=N)
    u = p.ContinuousVar(next(names), dict_keys=L, lower_bound=0, upper_bound=1)
    e = p.NamedExpr(next(names), bq.sum(N, lambda i: w[i] * x[i]))
    constraint_names = rng.sample(HOSTILE_NAMES, 5)  # constraints are named apart from items
    constraints = [
        p.Constraint(constraint_names[0], e <= N),
        p.Constraint(constraint_names[1], lambda i: bq.sum(M, lambda j: y[i, j]) == 1,
                     domain=bq.range(N)),
        p.Constraint(constraint_names[2], lambda l: u[l] >= 0, domain=L),
        p.Constraint(constraint_names[3], lambda i, j: y[i, j] <= x[i], domain=y.indices()),
        p.Constraint(constraint_names[4], y.sum(axis=0) == 1),
    ]
    for constraint in constraints:
        p += constraint
    p += bq.sum(N, lambda i: w[i] * x[i]) - 2 * z
    expressions = [bq.sum(N, lambda i: x[i] * z), y.sum(axis=0), 1e300 * z, z * -2,
                   float("inf") * z, x.sum(), bq.sum(L, lambda l: u[l])]
    items = [N, M, w, d, x, y, z, u, e]
    texts = [p._repr_latex_(), bq.from_protobuf(bq.to_protobuf(p))._repr_latex_()]
    texts += [item._repr_latex_() for item in items]
    texts += [c._repr_latex_() for c in constraints]
    texts += [expr._repr_latex_() for expr in expressions]
    return texts


@pytest.mark.parametrize("seed", SEEDS)
def test_katex_parses_every_text_of_a_hostile_model(seed):
    require_katex()
    assert katex_refusals(hostile_model(seed)) == []


@pytest.mark.parametrize("name, shown", [
    ("a\\b", r"a\backslash{}b"),
    ("x^2~y", r"x\text{\^{}}2\text{\~{}}y"),
    ("%&$#_{}", r"\%\&\$\#\_{}\{\}"),
    ("\\alpha", r"\backslash{}alpha"),
    ("café", r"caf\text{é}"),
    ("α", "α"),
])
def test_a_name_is_escaped_for_math_mode(name, shown):
    p = bq.Problem("p")
    p.Float(name)
    assert p.placeholders[name]._repr_latex_() == rf"$${shown}\in \mathbb{{R}}$$"


def test_a_problem_and_constraint_name_are_escaped_for_text_mode():
    p = bq.Problem("a\\b α^")
    x = p.BinaryVar("x")
    c = p.Constraint("c\\d Δ", x <= 1)
    p += c
    assert r"\text{Problem}\colon &\text{a\textbackslash{}b $α$\^{}}" in p._repr_latex_()
    assert c._repr_latex_() == r"$$\text{c\textbackslash{}d $Δ$}\colon \quad x\leq 1$$"
