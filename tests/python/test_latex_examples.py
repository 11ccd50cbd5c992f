"""Exact LaTeX of the reference cases of the notebook display, one row each: expressions after
refinement (constants combined, signs moved, ranges read off folds), operator precedence, folds,
types, declared items with their domains, bounds and binders, constraint families and the
layout of whole problems. A row states the whole text ("$$" ... "$$") or a piece the text must
contain, and KaTeX must accept every text of the table."""

import pytest

from brevanquist import _brevanquist as bq
from katex_check import katex_refusals, require_katex


@pytest.fixture(scope="module")
def m():
    p = bq.Problem("p")
    items = {"p": p, "N": p.Natural("N"), "n": p.Natural("n"), "C": p.CategoryLabel("C")}
    for name in ("x", "y", "z"):
        items[name] = p.ContinuousVar(name, lower_bound=0, upper_bound=1)
    for name in ("a", "b", "c"):
        items[name] = p.Float(name)
    items["bx"] = p.BinaryVar("bx")
    items["by"] = p.BinaryVar("by")
    items["v"] = p.Float("v", shape=(items["N"],))
    items["A"] = p.Float("A", shape=(items["N"], items["n"]))
    items["d"] = p.Float("d", dict_keys=items["N"], partial_dict=True)
    items["J"] = p.Float("J", ndim=2, jagged=True)
    items["L"] = p.Float("L", dict_keys=["a_b", "c"])
    items["T"] = p.Float("T", dict_keys=items["C"])
    return items


def fresh(declare):
    """An item declared by `declare(q, N)` on a fresh problem "q" with a natural N."""
    def build(_m):
        q = bq.Problem("q")
        return declare(q, q.Natural("N"))
    return build


def whole(text):
    return ("whole", text)


def part(text):
    return ("part", text)


def problem_with(build, **options):
    """The LaTeX of a fresh problem "p" after `build(p)` declared its items."""
    def render(_m):
        p = bq.Problem("p", **options)
        build(p)
        return p._repr_latex_()
    return render


def declare_semi_continuous(p):
    p.SemiContinuousVar("s", lower_bound=0, upper_bound=2)


def declare_dictionaries(p):
    N, M = p.Natural("N"), p.Natural("M")
    p.Float("d", dict_keys=N, partial_dict=True)
    p.Float("t", dict_keys=(N, M))
    p.Float("k", dict_keys=p.CategoryLabel("K"))
    p.Float("s", dict_keys=["a", "b"])


def declare_array_bound(p):
    N = p.Natural("N")
    p.ContinuousVar("x", shape=(N,), lower_bound=0, upper_bound=p.Float("U", shape=(N,)))


def declare_constraints_by_name(p):
    x = p.BinaryVar("x")
    p += p.Constraint("a", x <= 1)
    p += p.Constraint("B", x >= 0, description="at least $0$")


def declare_fruits(p):
    for name in ("cherry", "x", "Banana", "X", "apple"):
        p.BinaryVar(name)


def objective_x(p):
    p += p.BinaryVar("x")


EXAMPLES = [
    # Operators and precedence.
    ("a+b*c", lambda m: m["a"] + m["b"] * m["c"], whole(r"$$a+b\cdot c$$")),
    ("fraction", lambda m: m["a"] / (m["b"] + m["c"]), whole(r"$$\frac{a}{b+c}$$")),
    ("power of a power", lambda m: (m["x"] ** m["y"]) ** m["z"], whole(r"$${{x}^{y}}^{z}$$")),
    ("power of a sum", lambda m: (m["a"] + m["b"]) ** 2, whole(r"$${\left(a+b\right)}^{2}$$")),
    ("max of two", lambda m: bq.max(m["a"], m["b"]), whole(r"$$\max \left\{a,b\right\}$$")),
    ("not of and", lambda m: bq.bnot(bq.band(m["bx"], m["by"])),
     whole(r"$$\lnot \left(bx\land by\right)$$")),
    ("a*(b mod c)", lambda m: m["a"] * (m["b"] % m["c"]), whole(r"$$a\cdot \left(b\bmod c\right)$$")),
    ("(a*b) mod c", lambda m: (m["a"] * m["b"]) % m["c"], whole(r"$$\left(a\cdot b\right)\bmod c$$")),
    ("negative base", lambda m: (-3) ** m["x"], whole(r"$${\left(-3\right)}^{x}$$")),
    # Numbers: LaTeX forms of infinity, powers of ten, negative factors after an operator.
    ("infinity times y", lambda m: float("inf") * m["y"], whole(r"$$\infty y$$")),
    ("y times minus infinity", lambda m: m["y"] * float("-inf"), whole(r"$$y\cdot \left(-\infty \right)$$")),
    ("1e300 times a", lambda m: 1e300 * m["a"], whole(r"$${10}^{300}a$$")),
    ("1.5e-7 times y", lambda m: 1.5e-7 * m["y"], whole(r"$$1.5\cdot {10}^{-7}y$$")),
    ("a plus -2.5e20", lambda m: m["a"] - 2.5e20, whole(r"$$a-2.5\cdot {10}^{20}$$")),
    ("y times -2", lambda m: m["y"] * -2, whole(r"$$y\cdot \left(-2\right)$$")),
    ("y mod -2", lambda m: m["y"] % -2, whole(r"$$y\bmod \left(-2\right)$$")),
    ("y at most -2", lambda m: m["y"] <= -2, whole(r"$$y\leq -2$$")),
    # Primitive calls.
    ("range", lambda m: bq.range(m["n"]), whole(r"$$\mathop{\mathtt{range}}\left(n\right)$$")),
    ("keys", lambda m: bq.keys(m["d"]), whole(r"$$\mathop{\mathtt{keys}}\left(d\right)$$")),
    ("values", lambda m: bq.values(m["d"]), whole(r"$$\mathop{\mathtt{dict\_{}values}}\left(d\right)$$")),
    ("items", lambda m: bq.items(m["d"]), whole(r"$$\mathop{\mathtt{dict\_{}items}}\left(d\right)$$")),
    ("genarray", lambda m: bq.genarray(lambda i: m["v"][i], m["n"]),
     whole(r"$${\left( {v}_{i}\right) }_{i\in \left\{0,\ldots ,n-1\right\}}$$")),
    ("tensor fold without a range", lambda m: bq.sum(m["A"], axis=(0, 1)),
     whole(r"$$A.\mathop{\mathtt{sum}}\left(\mathtt{axis}=\left[0,1\right]\right)$$")),
    # Constants combined and signs moved.
    ("(x+2)+3", lambda m: (m["x"] + 2) + 3, whole(r"$$x+5$$")),
    ("(x-2)+3", lambda m: (m["x"] - 2) + 3, whole(r"$$x+1$$")),
    ("x-(-3)", lambda m: m["x"] - (-3), whole(r"$$x+3$$")),
    ("-2*x", lambda m: -2 * m["x"], whole(r"$$-2x$$")),
    ("-1*x", lambda m: -1 * m["x"], whole(r"$$-x$$")),
    ("x+neg(y)", lambda m: m["x"] + bq.neg(m["y"]), whole(r"$$x-y$$")),
    ("(x+(y-3))-2", lambda m: (m["x"] + (m["y"] - 3)) - 2, whole(r"$$x+y-5$$")),
    # Folds.
    ("sum over range(1, n)", lambda m: bq.sum(bq.range(1, m["n"]), lambda i: m["v"][i]),
     whole(r"$$\sum _{i=1}^{n-1}{{v}_{i}}$$")),
    ("product body at 8", lambda m: bq.prod(m["N"], lambda i: m["v"][i] * m["a"]),
     whole(r"$$\prod _{i=0}^{N-1}{\left({v}_{i}\cdot a\right)}$$")),
    ("sum body at 7", lambda m: bq.sum(m["N"], lambda i: m["v"][i] * m["a"]),
     whole(r"$$\sum _{i=0}^{N-1}{{v}_{i}\cdot a}$$")),
    ("sum of a sum", lambda m: bq.sum(m["N"], lambda i: m["v"][i] + m["a"]),
     whole(r"$$\sum _{i=0}^{N-1}{\left({v}_{i}+a\right)}$$")),
    ("fold times c", lambda m: bq.sum(m["N"], lambda i: m["v"][i]) * m["c"],
     whole(r"$$\left(\sum _{i=0}^{N-1}{{v}_{i}}\right)\cdot c$$")),
    ("c plus fold", lambda m: m["c"] + bq.sum(m["N"], lambda i: m["v"][i]),
     whole(r"$$c+\sum _{i=0}^{N-1}{{v}_{i}}$$")),
    ("negated fold", lambda m: -bq.sum(m["N"], lambda i: m["v"][i]),
     whole(r"$$-\left(\sum _{i=0}^{N-1}{{v}_{i}}\right)$$")),
    ("three conditions", lambda m: bq.sum(
        bq.filter(lambda i: i != 2, bq.filter(lambda i: i != 1, bq.range(m["N"]))), lambda i: m["v"][i]),
     whole(r"$$\sum _{\substack{i=0\\i\neq 1\\i\neq 2}}^{N-1}{{v}_{i}}$$")),
    ("sum over a literal", lambda m: bq.sum(5, lambda i: m["v"][i]), whole(r"$$\sum _{i=0}^{4}{{v}_{i}}$$")),
    # Types.
    ("binary type", lambda m: m["p"].type_of("bx"), whole(r"$$\left\{0, 1\right\}$$")),
    ("vector type", lambda m: m["p"].type_of("v"), whole(r"$$\mathop{\mathrm{Array}}\left[N;\mathbb{R}\right]$$")),
    ("jagged type", lambda m: m["p"].type_of("J"),
     whole(r"$$\mathop{\mathrm{JaggedArray}}\left[(-)\times (-);\mathbb{R}\right]$$")),
    ("partial dictionary type", lambda m: m["p"].type_of("d"),
     whole(r"$$\mathop{\mathrm{PartialDict}}\left[N;\mathbb{R}\right]$$")),
    ("labelled dictionary type", lambda m: m["p"].type_of("T"),
     whole(r"$$\mathop{\mathrm{TotalDict}}\left[\mathrm{C};\mathbb{R}\right]$$")),
    ("literal keys type", lambda m: m["p"].type_of("L"),
     whole(r"$$\mathop{\mathrm{TotalDict}}\left[\left\{a\_{}b,c\right\};\mathbb{R}\right]$$")),
    # Declared items.
    ("semi-continuous", lambda m: bq.Problem("q").SemiContinuousVar("s", lower_bound=0, upper_bound=2),
     whole(r"$$s\in {\mathbb{R}}_{\geq 0},0\leq s\leq 2,\quad \text{a semi-continuous decision variable}$$")),
    ("continuous vector", fresh(lambda q, N: q.ContinuousVar(
        "x", shape=(N,), lower_bound=0, upper_bound=1)),
     whole(r"$$x\in \mathbb{R},0\leq {x}_{i}\leq 1,\quad "
           r"\text{a }1\text{-dim array of }\text{continuous}\text{ decision variables}$$")),
    ("binary dictionary", fresh(lambda q, N: q.BinaryVar("x", dict_keys=N)),
     whole(r"$$x\in \left\{0,1\right\},\quad \text{a dictionary of }\text{binary}\text{ decision variables}$$")),
    ("custom LaTeX placeholder", lambda m: bq.Problem("q").Natural("K", latex=r"\mathcal{K}_{0}"),
     whole(r"$$\mathcal{K}_{0}\in \mathbb{N}$$")),
    ("partial dictionary", lambda m: m["d"], whole(r"$$d,\text{a dictionary of placeholders in }\mathbb{R}$$")),
    ("described placeholder", lambda m: bq.Problem("q").Float("w", description="$w$ in kg"),
     whole(r"$$w\in \mathbb{R},\text{$w$ in kg}$$")),
    ("named expression with custom LaTeX", fresh(
        lambda q, N: q.NamedExpr("e", N + 1, latex=r"\epsilon")),
     whole(r"$$\epsilon = N+1$$")),
    ("family over a literal", lambda m: m["p"].Constraint("c", lambda i: m["x"] * m["v"][i] <= 1, domain=5),
     whole(r"$$\text{c}\colon \quad x\cdot {v}_{i}\leq 1\quad \forall i\;\text{s.t.}\;i\in \left\{0,\ldots ,4\right\}$$")),
    # The where clause and the layout of problems.
    ("semi-continuous in the where clause", problem_with(declare_semi_continuous),
     part(r"s&\in {\mathbb{R}}_{\geq 0}\;\left(0\leq s\leq 2\right)&\qquad &\text{a semi-continuous decision variable}\\")),
    ("array bound", problem_with(declare_array_bound), part(r"0\leq {x}_{i}\leq {U}_{i}")),
    ("keys of a partial dictionary", problem_with(declare_dictionaries),
     part(r"&\forall i\in \mathop{\mathtt{keys}}\left(d\right)&&")),
    ("total dictionary over two sizes", problem_with(declare_dictionaries),
     part(r"&\forall i\in \left\{0,\ldots ,N-1\right\},\;\forall j\in \left\{0,\ldots ,M-1\right\}&&")),
    ("dictionary over a category label", problem_with(declare_dictionaries),
     part(r"&\forall i\in \mathrm{K}&&")),
    ("dictionary over literal strings", problem_with(declare_dictionaries),
     part(r"&\forall i\in \left\{a,b\right\}&&")),
    ("constraints in byte order", problem_with(declare_constraints_by_name),
     part(r"\begin{aligned}" "\n" r"\text{B}&\quad \displaystyle x\geq 0\\&\text{at least $0$}\\"
          r"\text{a}&\quad \displaystyle x\leq 1\end{aligned}" "\n")),
    ("items case-insensitively", problem_with(declare_fruits),
     part(r"\begin{alignedat}{2}apple&\in \left\{0,1\right\}&\qquad &\text{a binary decision variable}\\&&&\\"
          r"Banana&\in ")),
    ("upper case first on a tie", problem_with(declare_fruits),
     part(r"\\&&&\\X&\in \left\{0,1\right\}&\qquad &\text{a binary decision variable}\\&&&\\x&\in ")),
    ("maximization", problem_with(objective_x, sense=bq.ProblemSense.MAXIMIZE), part(r"\\\displaystyle \max &\displaystyle x\\")),
]


@pytest.mark.parametrize("build, expected", [row[1:] for row in EXAMPLES], ids=[row[0] for row in EXAMPLES])
def test_example(m, build, expected):
    made = build(m)
    text = made if isinstance(made, str) else made._repr_latex_()
    kind, wanted = expected
    if kind == "whole":
        assert text == wanted
    else:
        assert wanted in text, text


def test_katex_accepts_every_example(m):
    require_katex()
    texts = []
    for _, build, _ in EXAMPLES:
        made = build(m)
        texts.append(made if isinstance(made, str) else made._repr_latex_())
    assert katex_refusals(texts) == []
