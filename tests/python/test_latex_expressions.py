"""LaTeX of expressions and types as notebooks show them: exact texts, custom LaTeX, deep sums,
the same text from two fresh processes, and every text parsed by KaTeX."""

import subprocess

import pytest

import protobuf_schema as schema
from brevanquist import _brevanquist as bq
from child_process import expect_clean_exit
from katex_check import katex_refusals, require_katex


@pytest.fixture(scope="module")
def model():
    p = bq.Problem("p")
    items = {
        "p": p,
        "x": p.BinaryVar("x"),
        "N": p.Natural("N"),
        "M": p.Natural("M"),
        "f": p.Float("f"),
        "a": p.Float("a"),
        "b": p.Float("b"),
        "c": p.Float("c"),
        "y": p.Float("y", shape=(10,)),
        "z": p.Float("z", shape=(p.Natural("K"),)),
    }
    items["A"] = p.Float("A", shape=(items["N"], items["M"]))
    items["labels"] = p.CategoryLabel("C")
    return items


EXPRESSIONS = [
    (lambda m: 2 * m["x"], r"2x"),
    (lambda m: m["x"] * 2, r"x\cdot 2"),
    (lambda m: (m["a"] + m["b"]) * m["c"], r"\left(a+b\right)\cdot c"),
    (lambda m: -(m["a"] + m["b"]), r"-\left(a+b\right)"),
    (lambda m: bq.log10(m["x"]), r"\log_{10} \left(x\right)"),
    (lambda m: (m["x"] - 2) - 3, r"x-5"),
    (lambda m: m["x"] + (-3), r"x-3"),
    (lambda m: bq.sum(10, lambda i: m["y"][i]), r"\sum _{i=0}^{9}{{y}_{i}}"),
    (lambda m: bq.sum(bq.range(2, 10), lambda i: m["y"][i]), r"\sum _{i=2}^{9}{{y}_{i}}"),
    (lambda m: bq.sum(m["x"]), r"\sum _{\vec{\imath }}{{{\left(x\right)}}_{\vec{\imath }}}"),
    (lambda m: bq.sum((m["N"], m["M"]), lambda i, j: m["A"][i, j]),
     r"\sum _{i=0}^{N-1}{\sum _{j=0}^{M-1}{{A}_{i,j}}}"),
]


@pytest.mark.parametrize("build, expected", EXPRESSIONS)
def test_expression_texts(model, build, expected):
    assert build(model)._repr_latex_() == f"$${expected}$$"


def test_type_texts(model):
    p = model["p"]
    assert p.type_of("f")._repr_latex_() == r"$$\mathbb{R}$$"
    assert p.type_of("A")._repr_latex_() == r"$$\mathop{\mathrm{Array}}\left[N\times M;\mathbb{R}\right]$$"
    assert str(p.type_of("A")) == "Array[N, M; float]"
    assert bq.Type._repr_latex_.__text_signature__ == "($self)"


def test_custom_latex_is_used_unchanged(model):
    x = model["x"]
    named = (x + 1).with_latex(r"\alpha_{i}")
    assert named._repr_latex_() == r"$$\alpha_{i}$$"
    assert named.custom_latex == r"\alpha_{i}"
    assert (named * 2)._repr_latex_() == r"$$\alpha_{i}\cdot 2$$"


def test_a_sum_written_term_by_term_renders(model):
    p = bq.Problem("deep")
    x = p.ContinuousVar("x", shape=(10000,), lower_bound=0, upper_bound=1)
    e = x[0]
    for i in range(1, 10000):
        e = e + x[i]
    text = e._repr_latex_()
    assert text.startswith("$${x}_{0}+{x}_{1}+") and text.endswith("+{x}_{9999}$$")
    assert text.count("+") == 9999


SAME_TEXT_SCRIPT = r"""
from brevanquist import _brevanquist as bq
p = bq.Problem("p")
n = p.Natural("N")
x = p.Float("x", shape=(n, n))
d = p.Float("d", shape=(n,))
e = bq.sum((n, n), lambda i, j: x[i, j] * d[i]) + bq.sum(x) + bq.max(x, axis=0)[0]
print(e._repr_latex_() + bq.gendict(lambda i: d[i], bq.range(n))._repr_latex_())
"""


def test_the_same_expression_gives_the_same_text_in_two_processes():
    runs = [expect_clean_exit(SAME_TEXT_SCRIPT, hash_seed=seed) for seed in (1, 2)]
    assert runs[0] == runs[1] and runs[0].startswith("$$")


def python_corpus(m):
    """Expressions over the operators and functions of the Python API."""
    x, a, b, y, A, N = m["x"], m["a"], m["b"], m["y"], m["A"], m["N"]
    p_labels = m["labels"]
    functions = [bq.abs, bq.ceil, bq.floor, bq.log2, bq.log10, bq.ln, bq.cos, bq.sin, bq.tan,
                 bq.cosh, bq.sinh, bq.tanh, bq.acos, bq.asin, bq.atan, bq.acosh, bq.asinh,
                 bq.atanh, bq.exp, bq.sqrt, bq.neg]
    exprs = [f(a + 1) for f in functions]
    exprs += [a + b, a - b, a * b, a / b, a % b, a ** b, -a, (-3) ** a, a * (b % 2), (a * b) % 2,
              a == b, a != b, a < b, a <= b, a > b, a >= b, bq.min(a, b), bq.max(a, b),
              bq.band(a < b, a > 1), bq.bor(a < b, a > 1), bq.xor(a < b, bq.bor(a > 1, b > 1)),
              bq.bnot(a < b), bq.sum(y), bq.prod(y), bq.min(A, axis=1), bq.max(A, axis=(0, 1)),
              bq.sum(A, axis=0), y.len_at(0), (A * 1.0).shape(), bq.count(p_labels),
              bq.genarray(lambda i: y[i] * 2, N), bq.genarray(lambda i, j: A[i, j], (N, N)),
              bq.gendict(lambda i: y[i], bq.range(N)), bq.roll(y, 1), bq.rows(A),
              bq.sum(bq.filter(lambda i: i != 2, bq.range(N)), lambda i: y[i]),
              bq.sum(bq.map(lambda i: i + 1, bq.range(N)), lambda i: y[i]),
              bq.sum(bq.unique(bq.range(N)), lambda i: y[i]),
              bq.sum(bq.indices(y), lambda i: y[i]),
              bq.sum(bq.enumerate(y), lambda i, v: v * i),
              bq.prod(bq.product(bq.range(N), bq.range(N)), lambda i, j: A[i, j]),
              bq.min(bq.range(1, N), lambda i: y[i] + x),
              (x + 0).with_latex(r"\xi_{1}") + 1]
    return exprs


def test_katex_accepts_every_text(model, build_dir):
    require_katex()
    texts = [build(model)._repr_latex_() for build, _ in EXPRESSIONS]
    texts += [e._repr_latex_() for e in python_corpus(model)]
    p = model["p"]
    texts += [p.type_of(name)._repr_latex_() for name in ("x", "N", "f", "y", "z", "A")]
    tool = build_dir / "tests" / "tools" / "latex_corpus" / "latex_corpus"
    corpus = subprocess.run([str(tool), "300", "38"], capture_output=True, check=True).stdout
    generated = corpus.decode().split("\0")[:-1]
    assert len(generated) == 600
    refused = katex_refusals(texts + generated)
    assert refused == []


@pytest.mark.parametrize("styles, expected", [
    ([1, 1, 3], r"{x}_{0,1}\left[1\right]"),   # Sub, Sub, Bracket
    ([2, 1], r"{{x}_{1,1}}^{0}"),              # Sup, Sub, and a missing style counts as Sub
    ([4, 4, 3], r"x\left(0,1\right)\left[1\right]"),  # Parens, Parens, Bracket
    ([], r"{x}_{0,1,1}"),
])
def test_subscript_styles_read_from_protobuf(styles, expected):
    p = bq.Problem("p")
    x = p.Float("x", shape=(2, 2, 2))
    p += x[0, 1, 1]
    message = schema.parse(p.to_protobuf())
    node = next(n for n in message.problem.objective.expr_nodes if n.HasField("Subscript"))
    node.latex.subscript_styles.extend(styles)
    assert bq.from_protobuf(schema.serialize(message)).objective._repr_latex_() == f"$${expected}$$"
