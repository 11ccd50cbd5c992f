"""`_repr_latex_` of declared items, constraints and problems: the exact texts notebooks show,
the order of the "where" clause, and that every text is accepted by KaTeX."""

import re

import pytest

from brevanquist import _brevanquist as bq
from katex_check import katex_refusals, require_katex


@pytest.fixture
def p():
    return bq.Problem("p")


def test_single_items_exact_texts():
    cases = []
    p = bq.Problem("p")
    cases.append((p.BinaryVar("x"), r"$$x\in \left\{0,1\right\},\quad \text{a binary decision variable}$$"))
    q = bq.Problem("q")
    x = q.ContinuousVar("x", lower_bound=0, upper_bound=1)
    cases.append((x, r"$$x\in \mathbb{R},0\leq x\leq 1,\quad \text{a continuous decision variable}$$"))
    cases.append((q.Constraint("c", x <= 1), r"$$\text{c}\colon \quad x\leq 1$$"))
    cases.append((q.Constraint("a_b", x == 1), r"$$\text{a\_{}b}\colon \quad x=1$$"))
    cases.append((q.Natural("N"), r"$$N\in \mathbb{N}$$"))
    for item, expected in cases:
        assert item._repr_latex_() == expected


def test_empty_problem_exact_text():
    assert bq.Problem("p")._repr_latex_() == (
        "$$\\begin{array}{rl}\n\\text{Problem}\\colon &\\text{p}\\\\"
        "\\displaystyle \\min &\\displaystyle 0\\end{array}\n$$")
    assert r"\text{Problem}\colon &\text{a\_{}b}" in bq.Problem("a_b")._repr_latex_()
    described = bq.Problem("p", description="$x$")._repr_latex_()
    assert r"\text{p}\\&\text{$x$}\\" in described


def test_item_descriptions_and_custom_latex(p):
    N = p.Natural("N")
    y = p.IntegerVar("y", lower_bound=1, upper_bound=5, latex=r"\hat{y}", description="$y$ in 50%")
    assert y._repr_latex_() == (
        r"$$\hat{y}\in \mathbb{Z},1\leq \hat{y}\leq 5,\quad \text{a integer decision variable},"
        r"\text{$y$ in 50%}$$")
    s = p.SemiContinuousVar("s", lower_bound=0, upper_bound=2)
    assert r"{\mathbb{R}}_{\geq 0}" in s._repr_latex_()
    d = p.Float("d", shape=(N,))
    assert d._repr_latex_() == (
        r"$$d,\text{a }1\text{-dim array of placeholders with elements in }\mathbb{R}$$")
    assert p.Float("w", dict_keys=N)._repr_latex_().startswith(
        r"$$w,\text{a dictionary of placeholders in }")


def test_binders_in_the_where_clause(p):
    N = p.Natural("N")
    M = p.Natural("M")
    p.BinaryVar("x", shape=(N, M))
    p.Float("d", dict_keys=(N, N), partial_dict=True)
    p.Float("J", ndim=2, jagged=True)
    text = p._repr_latex_()
    assert r"\forall i\in \left\{0,\ldots ,N-1\right\},\;\forall j\in \left\{0,\ldots ,M-1\right\}" in text
    assert r"\forall \left(i,j\right)\in \mathop{\mathtt{keys}}\left(d\right)" in text
    assert r"\forall \left(i,j\right)\in \mathop{\mathtt{indices}}\left(J\right)" in text


def test_index_names_avoid_item_names(p):
    i = p.Natural("i")
    x = p.ContinuousVar("x", shape=(i,), lower_bound=0, upper_bound=1)
    text = p._repr_latex_()
    assert r"{x}_{{i}_{0}}" in text
    assert r"\forall {i}_{0}\in \left\{0,\ldots ,i-1\right\}" in text
    assert x._repr_latex_().count("{i}_{0}") == 0  # an item alone has no names in use


def test_function_bounds_name_the_indices(p):
    N = p.Natural("N")
    x = p.ContinuousVar("x", shape=(N, N), lower_bound=0, upper_bound=lambda a, b: a + b)
    assert r"0\leq {x}_{a,b}\leq a+b" in x._repr_latex_()
    y = p.ContinuousVar("y", shape=(N, N), lower_bound=0, upper_bound=10)
    assert r"0\leq {y}_{i,j}\leq 10" in y._repr_latex_()


def test_where_clause_lists_items_case_insensitively(p):
    for name in ["b", "A", "a", "B"]:
        p.BinaryVar(name)
    text = p._repr_latex_()
    # Each declaration row starts a block or follows a line break: "<name>&\in ".
    assert re.findall(r"(?:\\\\|\{alignedat\}\{2\})([A-Za-z])&\\in ", text) == ["A", "a", "B", "b"]


def test_constraint_families(p):
    N = p.Natural("N")
    x = p.BinaryVar("x", shape=(N, N))
    over_pairs = p.Constraint("c", lambda i, j: x[i, j] <= 1, domain=bq.product(bq.range(N), bq.range(N)))
    assert r"\forall \left(i,j\right)\;\text{s.t.}\;" in over_pairs._repr_latex_()
    over_indices = p.Constraint("e", lambda i, j: x[i, j] >= 0, domain=x.indices())
    assert r"\forall \left(i,j\right)\;\text{s.t.}\;" in over_indices._repr_latex_()
    single = p.Constraint("d", lambda i: x[i, 0] >= 0, domain=bq.range(N))
    assert single._repr_latex_().startswith(
        r"$$\text{d}\colon \quad {x}_{i,0}\geq 0\quad \forall i\;\text{s.t.}\;")
    p += over_pairs
    p += single
    p += p.Constraint("d", lambda i: x[0, i] >= 0, domain=bq.range(N))
    text = p._repr_latex_()
    # Constraints by name in byte order; two definitions under one name in the order added.
    assert text.index(r"\text{c}&") < text.index(r"\text{d}&") < text.rindex(r"\text{d}&")


def reductions_and_tuples():
    """Axis sums compared with a scalar, tuples bound over a graph or a product, and a whole-array
    sum shown alone: (name, the object shown, its exact text)."""
    p = bq.Problem("p")
    N, M = p.Length("N"), p.Length("M")
    x = p.BinaryVar("x", shape=(N, M))
    E = p.Graph("E")
    return [
        # The broadcast comparison is a family over the reduced array's indices, named i; the sum
        # is an array generator over the axis it keeps, indexed by i.
        ("axis 0 summed", p.Constraint("c", x.sum(axis=0) == 1),
         r"$$\text{c}\colon \quad {{\left( \sum _{{i}_{1}=0}^{N-1}{{x}_{{i}_{1},j}}\right) }"
         r"_{j\in \left\{0,\ldots ,M-1\right\}}}_{i}=1\quad \forall i\;\text{s.t.}\;"
         r"i\in \left\{0,\ldots ,M-1\right\}$$"),
        ("axis 1 summed", p.Constraint("d", x.sum(axis=1) <= 1),
         r"$$\text{d}\colon \quad {{\left( \sum _{j=0}^{M-1}{{x}_{{i}_{1},j}}\right) }"
         r"_{{i}_{1}\in \left\{0,\ldots ,N-1\right\}}}_{i}\leq 1\quad \forall i\;\text{s.t.}\;"
         r"i\in \left\{0,\ldots ,N-1\right\}$$"),
        # A product splits into one membership per component; a graph's pairs stay one tuple.
        ("filter over a product",
         p.Constraint("f", lambda i, j: x[i, j] <= 1,
                      domain=bq.filter(lambda i, j: i < j, bq.product(N, M))),
         r"$$\text{f}\colon \quad {x}_{i,j}\leq 1\quad \forall \left(i,j\right)\;\text{s.t.}\;"
         r"i\in \left\{0,\ldots ,N-1\right\},j\in \left\{0,\ldots ,M-1\right\},i<j$$"),
        ("filter over a graph",
         p.Constraint("g", lambda i, j: x[i, j] <= 1, domain=bq.filter(lambda i, j: i != j, E)),
         r"$$\text{g}\colon \quad {x}_{i,j}\leq 1\quad \forall \left(i,j\right)\;\text{s.t.}\;"
         r"\left\langle i,j\right\rangle \in E,i\neq j$$"),
        # Alone, an expression carries no types: the sum runs over an index vector.
        ("sum of a matrix alone", x.sum(),
         r"$$\sum _{\vec{\imath }}{{{\left(x\right)}}_{\vec{\imath }}}$$"),
    ]


def test_reductions_and_tuples_exact_texts():
    cases = reductions_and_tuples()
    for name, shown, expected in cases:
        assert shown._repr_latex_() == expected, name
    require_katex()
    assert katex_refusals([expected for _, _, expected in cases]) == []


def test_where_clause_sections_exact_texts():
    placeholders_only = bq.Problem("p")
    placeholders_only.Natural("N")
    assert placeholders_only._repr_latex_() == (
        "$$\\begin{array}{rl}\n\\text{Problem}\\colon &\\text{p}\\\\\\displaystyle \\min &\\displaystyle 0"
        "\\\\&\\\\\\text{where}&\\\\&\\\\&\\text{Placeholders:}\\\\&\\qquad \\begin{alignedat}{2}"
        "N&\\in \\mathbb{N}&\\qquad &\\text{a scalar placeholder in }\\mathbb{N}\\\\\\end{alignedat}"
        "\\end{array}\n$$")
    q = bq.Problem("q")
    x = q.BinaryVar("x")
    y = q.NamedExpr("y", x + 1, description="$y$", save_in_ommx=True)
    q.CategoryLabel("L")
    assert q._repr_latex_() == (
        "$$\\begin{array}{rl}\n\\text{Problem}\\colon &\\text{q}\\\\\\displaystyle \\min &\\displaystyle 0"
        "\\\\&\\\\\\text{where}&\\\\&\\text{Decision Variables:}\\\\&\\qquad \\begin{alignedat}{2}"
        "x&\\in \\left\\{0,1\\right\\}&\\qquad &\\text{a binary decision variable}\\\\\\end{alignedat}"
        "\\\\&\\\\&\\text{Category Labels:}\\\\&\\qquad \\begin{array}{rl}\nL&\\text{Category Label}"
        "\\end{array}\n\\\\&\\\\&\\text{Named Expressions:}\\\\&\\qquad \\begin{alignedat}{2}"
        "y&=x+1&\\quad &\\in \\mathbb{N},\\text{$y$}\\\\&&&\\text{\\texttt{save\\_{}in\\_{}ommx=True}}\\\\"
        "\\end{alignedat}\\end{array}\n$$")
    # Alone, the definition is followed by its description without a comma.
    assert y._repr_latex_() == r"$$y = x+1\text{$y$}$$"


def test_blank_rows_between_declarations(p):
    for name in ["x", "y", "z"]:
        p.BinaryVar(name)
    # Three variables without binders or descriptions: two rows of four empty cells.
    assert p._repr_latex_().count(r"\\&&&\\") == 2
    one = bq.Problem("one")
    one.BinaryVar("x")
    assert r"&&&" not in one._repr_latex_()


def test_deep_sums_written_in_a_loop_render(p):
    x = p.ContinuousVar("x", shape=(10000,), lower_bound=0, upper_bound=1)
    e = x[0]
    for i in range(1, 10000):
        e = e + x[i]
    c = p.Constraint("c", e <= 1)
    p += c
    text = c._repr_latex_()
    assert text.startswith(r"$$\text{c}\colon \quad {x}_{0}+{x}_{1}+") and text.endswith(r"{x}_{9999}\leq 1$$")
    assert r"{x}_{9999}\leq 1\end{aligned}" in p._repr_latex_()
