"""Long sums written term by term in Python (a loop `e = e + c * x[i]`, `bq.sum([...])` of a
list) are kept compact, and nothing tells them from the trees they stand for: the same texts,
the same errors at the same places, the same instances. The trees are what a process builds
with BQ_COMPACT_SUMS=0; the script below records what it sees both ways."""

import subprocess
import sys
import textwrap

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext
from compact_and_trees import RECORDER, assert_compact_as_trees
from expression_helpers import probe

needs_compiler = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

SCENARIOS = RECORDER + textwrap.dedent('''
    import numpy as np

    def problem():
        p = bq.Problem("p")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n,))
        g = p.ContinuousVar("g", shape=(n, 3), lower_bound=0, upper_bound=4)
        y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
        c = p.Float("c", shape=(n,))
        return p, n, x, g, y, c

    N = 40
    data = {"n": N, "c": np.linspace(0.5, 20.0, N)}
    OFF = {"constraint_detection": False}
    coefficients = [float(v) for v in data["c"]]

    def loop(x, terms):
        e = 0
        for i in terms:
            e = e + coefficients[i % N] * x[i]
        return e

    def compiled(p, **options):
        return p.eval(data, **OFF, **options).to_bytes()

    # A loop, a list and the builtin sum, with their texts and instances.
    p, n, x, g, y, c = problem()
    e = loop(x, range(N))
    l = bq.sum([coefficients[i] * x[i] for i in range(N)])
    s = sum(x[i] * 2 for i in range(N))
    for label, expr in [("loop", e), ("list", l), ("builtin", s)]:
        record(label + " repr", lambda: repr(expr))
        record(label + " scaled", lambda: repr(2 * expr - expr / 4))
        record(label + " compared", lambda: repr(expr <= 3))
    record("same loop again", lambda: bq.is_same(e, loop(x, range(N))))
    record("loop is not the list", lambda: bq.is_same(e, l))
    record("shorter loop", lambda: bq.is_same(e, loop(x, range(N - 1))))
    p += e
    p += l
    p += p.Constraint("cap", s <= 10)
    p += p.Constraint("fam", lambda i: bq.sum([1.0 * x[k] for k in range(20)]) + i <= 30,
                      domain=bq.range(n))
    record("objective", lambda: repr(p.objective))
    record("problem", lambda: repr(p))
    record("written", lambda: p.to_protobuf())
    record("read back", lambda: repr(bq.from_protobuf(p.to_protobuf())))
    record("instance", lambda: compiled(p))
    record("with fixed variables", lambda: compiled(p, fixed_variables={"x": {(3,): 1, (30,): 0}}))
    record("with constraint detection", lambda: p.eval(data).to_bytes())

    # Every term shape, subtractions, two places, two axes, a scalar base, integer coefficients.
    p, n, x, g, y, c = problem()
    e = y
    for i in range(N):
        if i % 3 == 0:
            e = e - (i % 4 - 1) * x[i]
        elif i % 3 == 1:
            e = e + g[i, i % 3] * 0.25
        else:
            e = e + x[N - 1 - i]
    record("mixed repr", lambda: repr(e))
    p.objective = e
    record("mixed objective", lambda: repr(p.objective))
    record("mixed instance", lambda: compiled(p))
    record("mixed written", lambda: p.to_protobuf())

    # Constants among the terms: float and integer, added and subtracted, a chain that starts
    # with them, one of constants alone; in the objective and in a constraint.
    p, n, x, g, y, c = problem()
    k = 0
    for i in range(N):
        k = k + x[i] + 1.5 if i % 2 else k - 2 + coefficients[i] * x[i] - 0.25
    only = 0
    for i in range(N):
        only = only + 0.5 - i
    record("constants repr", lambda: repr(k))
    record("constants alone repr", lambda: repr(only))
    p += k + only
    p += p.Constraint("consts", k - only <= 7)
    record("constants instance", lambda: compiled(p))
    record("constants written", lambda: p.to_protobuf())
    record("constants with constraint detection", lambda: p.eval(data).to_bytes())

    # Products of two variables: every form, squares, two axes; a loop, a list, a constraint.
    p, n, x, g, y, c = problem()
    q = y * y
    for i in range(N):
        if i % 5 == 0:
            q = q + coefficients[i] * x[i] * x[N - 1 - i]
        elif i % 5 == 1:
            q = q - x[i] * 3 * g[i, 1]
        elif i % 5 == 2:
            q = q + x[i] * x[i] * 0.5
        elif i % 5 == 3:
            q = q + 2 * (g[i, 0] * x[i])
        else:
            q = q + x[i] * x[(i + 1) % N]
    record("quadratic repr", lambda: repr(q))
    p.objective = q
    record("quadratic instance", lambda: compiled(p))
    record("quadratic written", lambda: p.to_protobuf())
    products = bq.sum([coefficients[i] * x[i] * x[(7 * i) % N] for i in range(N)])
    record("quadratic list repr", lambda: repr(products))
    p += p.Constraint("products", products <= 4)
    record("quadratic constraint instance", lambda: compiled(p))
    p, n, x, g, y, c = problem()
    p += loop(x, range(20)) + bq.sum([x[i] * x[i + 1] for i in range(N)])
    record("second element past the end", lambda: compiled(p))

    # Lists of terms with one element that is no term, in the middle or last: plain folds.
    p, n, x, g, y, c = problem()
    for where in (N // 2, N - 1):
        items = [coefficients[i] * x[i] for i in range(N)]
        items[where] = x[where] + y
        folded = bq.sum(items)
        record(f"list with a sum at {where} repr", lambda: repr(folded))
        p += p.Constraint(f"folded{where}", folded <= 5)
    record("lists with a sum instance", lambda: compiled(p))

    # A chain given LaTeX of its own, then extended.
    p, n, x, g, y, c = problem()
    styled = loop(x, range(20)).with_latex("S") + 3.0 * x[5]
    record("styled", lambda: repr(styled))
    p += styled
    record("styled instance", lambda: compiled(p))
    record("styled written", lambda: p.to_protobuf())

    # LaTeX settings on a term's product and on its subscript, in a wrapped chain given LaTeX of
    # its own and extended: those nodes are written as their records, the others straight to
    # their bytes.
    p, n, x, g, y, c = problem()
    w = 0
    for i in range(N):
        if i % 5 == 0:
            term = (coefficients[i] * x[i]).with_latex("T")
        elif i % 5 == 1:
            term = coefficients[i] * x[i].with_latex("X")
        else:
            term = coefficients[i] * x[i]
        if i % 3 == 0:
            w = -(w + term)
        elif i % 3 == 1:
            w = (w + term) * 2.0
        else:
            w = 0.5 * (w + term)
    w = w.with_latex("W") + 3.0 * x[5]
    record("settings repr", lambda: repr(w))
    p += w
    p += p.Constraint("settings", w / 4.0 <= 1)
    record("settings written", lambda: p.to_protobuf())
    record("settings read back", lambda: repr(bq.from_protobuf(p.to_protobuf())))

    # Saved, read back and shown: long chains mixing differences, constants, products, negative
    # and -0.0 coefficients and placeholder factors, and a long list; long enough that the
    # writer's node list spans several chunks. The texts and bytes are compared by digest.
    def digest(value):
        return hashlib.sha256(value if isinstance(value, bytes) else value.encode()).hexdigest()

    p, n, x, g, y, c = problem()
    w = 1.5 * y
    for i in range(20_000):
        k = i % N
        way = i % 8
        if way == 0:
            w = w - (-0.0) * x[k]
        elif way == 1:
            w = w + (-2.5) * x[k]
        elif way == 2:
            w = w + c[k] * x[k]
        elif way == 3:
            w = w - x[k] * x[(k + 1) % N]
        elif way == 4:
            w = w + 3 * g[k, 1]
        elif way == 5 and i % 1000 == 5:
            w = w + x[k] + 0.5
        elif way == 6:
            w = w - 0 * x[k] * -1.0 * g[k, 2]
        else:
            w = w + x[k] * 0.0
    listed = bq.sum([(-0.0 if i % 3 else -1.0) * x[i % N] * x[(i * 7) % N] for i in range(5_000)])
    p += w
    p += p.Constraint("saved", w - listed <= 10)
    p += p.Constraint("listed", listed >= -0.0)
    saved = p.to_protobuf()
    read = bq.from_protobuf(saved)
    record("saved repr", lambda: digest(repr(p)))
    record("saved written", lambda: digest(saved))
    record("saved read back", lambda: digest(repr(read)))
    record("saved written again", lambda: read.to_protobuf() == saved)
    record("saved read twice", lambda: bq.from_protobuf(read.to_protobuf()).to_protobuf() == saved)

    def chain_scenarios(name, spelling, styled_as):
        """A chain's texts, saved and read-back forms and instances, styled, and failures deep in
        it, `spelling(x, g, y, terms, base)` writing it."""
        p, n, x, g, y, c = problem()
        r = spelling(x, g, y, range(300), base=y)
        on_left = spelling(x, g, y, range(40), base=loop(x, range(N)))
        record(f"{name} repr", lambda: repr(r))
        record(f"{name} scaled", lambda: repr(2 * r - r / 4))
        record(f"{name} on a chain repr", lambda: repr(on_left))
        record(f"{name} same again", lambda: bq.is_same(r, spelling(x, g, y, range(300), base=y)))
        record(f"{name} is not shorter",
               lambda: bq.is_same(r, spelling(x, g, y, range(299), base=y)))
        record(f"{name} latex", lambda: r._repr_latex_())
        p += r
        p += p.Constraint(name, on_left - r <= 3)
        p += p.Constraint(f"{name} sums", spelling(x, g, y, range(0, 300, 6), base=0) >= -1)
        saved = p.to_protobuf()
        record(f"{name} problem", lambda: digest(repr(p)))
        record(f"{name} written", lambda: digest(saved))
        record(f"{name} read back", lambda: digest(repr(bq.from_protobuf(saved))))
        record(f"{name} written again", lambda: bq.from_protobuf(saved).to_protobuf() == saved)
        record(f"{name} instance", lambda: compiled(p))
        record(f"{name} with constraint detection", lambda: p.eval(data).to_bytes())
        p, n, x, g, y, c = problem()
        styled = 3.0 * x[5] + spelling(x, g, y, range(30), base=0).with_latex(styled_as)
        record(f"{name} styled", lambda: repr(styled))
        p += styled - x[1]
        record(f"{name} styled instance", lambda: compiled(p))
        p, n, x, g, y, c = problem()
        p += spelling(x, g, y, range(30), base=0) + (
            2.0 * x[N + 2] + spelling(x, g, y, range(30), base=0))
        record(f"{name} past the end", lambda: compiled(p))
        p, n, x, g, y, c = problem()
        record(f"{name} scalar subscripted",
               lambda: p.__iadd__(2.0 * y[3] + spelling(x, g, y, range(30), base=0)))
        return x, g, y

    # Chains accumulated on the right: sums, differences and both in turn, constants and
    # products among the terms, over a scalar base and over a left chain, styled; shown, saved,
    # read back and compiled with and without detection, and failures deep in them.
    def right(x, g, y, terms, base=0):
        e = base
        for i in terms:
            k = i % N
            way = i % 6
            if way == 0:
                e = coefficients[k] * x[k] + e
            elif way == 1:
                e = x[k] - e
            elif way == 2:
                e = 0.25 * g[k, i % 3] + e
            elif way == 3:
                e = 1.5 - e
            elif way == 4:
                e = x[k] * x[(k + 1) % N] - e
            else:
                e = -2 * x[k] + e
        return e

    chain_scenarios("right", right, "R")

    # Failures: where typing refuses a term, where a position lies past the data.
    p, n, x, g, y, c = problem()
    bad = loop(x, range(N)) + (-1.0) * x[-1] + loop(x, range(20))
    def add_bad():
        p.objective = bad
    record("negative position", add_bad)
    p, n, x, g, y, c = problem()
    record("scalar subscripted", lambda: p.__iadd__(loop(x, range(20)) + 2.0 * y[3] + loop(x, range(20))))
    p, n, x, g, y, c = problem()
    p += loop(x, list(range(30)) + [N + 2] + list(range(30)))
    record("past the end", lambda: compiled(p))
    p, n, x, g, y, c = problem()
    p += bq.sum([2.0 * x[i] for i in range(N + 1)])
    record("list past the end", lambda: compiled(p))
    p, n, x, g, y, c = problem()
    p += p.Constraint("cap", loop(x, list(range(25)) + [N]) >= 1)
    record("constraint past the end", lambda: compiled(p))

    # Chains negated or scaled by a literal at every step (negated around the sum or before it),
    # with sums and differences, products and constants, -0.0 and 2^62, steps written at several
    # places, over a scalar base and over a left chain, a chain broken by another shape (a
    # product), styled; shown, saved, read back and compiled with and without detection, and
    # failures deep in them.
    def wrapped(x, g, y, terms, base=0):
        e = base
        for i in terms:
            k = i % N
            way = i % 10
            if way == 0:
                e = -(e + x[k])
            elif way == 7:
                e = (e + x[k]) * 1.0
            elif way == 8:
                e = -1 * (e - 0.5 * x[k])
            elif way == 9:
                e = (e + g[k, 0]) / 2.0
            elif way == 1:
                e = -e + 0.25 * g[k, i % 3]
            elif way == 2:
                e = -(e - x[k] * x[(k + 1) % N])
            elif way == 3:
                e = -e - 1.5
            elif way == 4:
                e = e + (-2) * x[k]
            elif way == 5:
                e = -(e + (-0.0) * x[k])
            else:
                e = -(e - 2 ** 62 * x[k])
        return e

    chain_scenarios("wrapped", wrapped, "W")
    p, n, x, g, y, c = problem()
    w = wrapped(x, g, y, range(300), base=y)
    record("wrapped negated", lambda: repr(-w))
    broken = wrapped(x, g, y, range(30)) * x[2] + wrapped(x, g, y, range(30))
    p += p.Constraint("wrapped broken", broken <= 2)
    p += p.Constraint("wrapped negated", -w >= -1)
    record("wrapped broken instance", lambda: compiled(p))
    record("wrapped broken with constraint detection", lambda: p.eval(data).to_bytes())
    p, n, x, g, y, c = problem()
    p += wrapped(x, g, y, range(30), base=-(wrapped(x, g, y, range(30)) + x[N + 1]))
    record("wrapped term past the end", lambda: compiled(p))
    # Negations and products by 1.0 in turn, of one type: their annotations must not be mixed.
    p, n, x, g, y, c = problem()
    e = 0
    for i in range(60):
        e = (e + x[i if i != 51 else N + 5]) * 1.0 if i % 2 else -(e - 0.5 * x[i % N])
    p += e
    record("wrapped in turn past the end", lambda: compiled(p))

    json.dump(seen, sys.stdout)
''')


@needs_compiler
def test_compact_sums_show_and_compile_as_their_trees(tmp_path):
    trees = assert_compact_as_trees(tmp_path, SCENARIOS)
    # The failures happen where they should (and the scenarios run into each of them).
    outcomes = dict(trees)
    for label in ("negative position", "scalar subscripted", "past the end", "list past the end",
                  "constraint past the end", "second element past the end", "right past the end",
                  "right scalar subscripted", "wrapped past the end", "wrapped term past the end",
                  "wrapped in turn past the end",
                  "wrapped scalar subscripted"):
        assert outcomes[label][0] == "raised", label


def test_long_python_sums_are_compact():
    p = bq.Problem("p")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    e = 0
    counts = []
    for i in range(20):
        e = e + 2.0 * x[i]
        counts.append(probe.expr_compact_terms(e))
    # Below the threshold a chain is a tree; from there on every term is a record.
    assert counts[:15] == [None] * 15
    assert counts[15:] == [16, 17, 18, 19, 20]
    assert probe.expr_compact_terms(bq.sum([x[i] for i in range(16)])) == 16
    assert probe.expr_compact_terms(bq.sum([x[i] for i in range(15)])) is None
    # Products of two variables are terms too; one of another form keeps the chain below a tree
    # node.
    assert probe.expr_compact_terms(e + 3.0 * x[0] * x[1]) == 21
    assert probe.expr_compact_terms(e + x[0] * x[1] * x[2]) is None
    assert probe.expr_compact_terms(e + x[0] * x[1] * x[2] + x[2]) is None
    # Accumulated on the right, with differences: the same from 16 terms on.
    r = 0
    counts = []
    for i in range(20):
        r = 2.0 * x[i] + r if i % 2 else x[i] - r
        counts.append(probe.expr_compact_terms(r))
    assert counts[:15] == [None] * 15
    assert counts[15:] == [16, 17, 18, 19, 20]


# Products added to a chain of 20 terms: each product form is its next term, a difference `d`
# squared (scaled first or not, as a loop writes it) among them, and another product with a sum
# among its operands is none, wherever the sum stands, the chain kept below the addition: a
# difference written again (`d * e`, e alike but another node) among them.
PRODUCT_TERMS = {
    "c * x": (lambda x, d: 1.5 * x[0], 21),
    "x * c": (lambda x, d: x[0] * 1.5, 21),
    "x * y": (lambda x, d: x[0] * x[1], 21),
    "c * x * y": (lambda x, d: 1.5 * x[0] * x[1], 21),
    "x * c * y": (lambda x, d: x[0] * 1.5 * x[1], 21),
    "x * y * c": (lambda x, d: x[0] * x[1] * 1.5, 21),
    "c * (x * y)": (lambda x, d: 1.5 * (x[0] * x[1]), 21),
    "c * d * d": (lambda x, d: 1.5 * d * d, 21),
    "d * d": (lambda x, d: d * d, 21),
    "c * d * e": (lambda x, d: 1.5 * d * (x[3] - x[4]), None),
    "d * e": (lambda x, d: d * (x[3] - x[4]), None),
    "c * d * d of a sum": (lambda x, d: (lambda s: 1.5 * s * s)(x[3] + x[4]), None),
    "d * c": (lambda x, d: d * 1.5, None),
    "c * x * d": (lambda x, d: 1.5 * x[0] * d, None),
    "c * d * x": (lambda x, d: 1.5 * d * x[0], None),
    "x * y * d": (lambda x, d: x[0] * x[1] * d, None),
    "c * (x * d)": (lambda x, d: 1.5 * (x[0] * d), None),
    "c * (d * x)": (lambda x, d: 1.5 * (d * x[0]), None),
    "x * (y * c)": (lambda x, d: x[0] * (x[1] * 1.5), None),
    "c * (c * x)": (lambda x, d: 1.5 * (2.5 * x[0]), None),
}


@pytest.mark.parametrize("name", PRODUCT_TERMS)
def test_products_added_to_a_chain_are_its_terms_only_in_their_forms(name):
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(30,))
    e = 0
    for i in range(20):
        e = e + 2.0 * x[i]
    make, terms = PRODUCT_TERMS[name]
    grown = e + make(x, x[3] - x[4])
    assert probe.expr_compact_terms(grown) == terms
    assert probe.expr_compact_terms(e) == 20


# Each step of a loop that may grow a chain, wraps around the sum so far included: the sum is a
# tree below 16 terms and a record per term from there on, however the levels below are spelt.
CHAIN_STEPS = {
    "added on the left": lambda e, t, i: e + t,
    "subtracted on the left": lambda e, t, i: e - t,
    "negated then added": lambda e, t, i: -e + t,
    "scaled in turn": lambda e, t, i: (e * 0.5 if i % 2 else 2 * e) - t,
    "negated in turn": lambda e, t, i: (-e if i % 3 == 0 else e) + t,
    "added on the right": lambda e, t, i: t - e,
}


@pytest.mark.parametrize("step", CHAIN_STEPS.values(), ids=CHAIN_STEPS.keys())
def test_chains_start_at_their_sixteenth_term_whatever_the_spelling(step):
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(30,))
    e = x[29]
    counts = []
    for i in range(20):
        e = step(e, 1.5 * x[i], i)
        counts.append(probe.expr_compact_terms(e))
    assert counts[:15] == [None] * 15
    assert counts[15:] == [16, 17, 18, 19, 20]


def test_saved_sums_read_back_compact():
    # What a loop or a list kept compact reads back compact (a record per term, not a cell per
    # node); a chain given LaTeX of its own reads back as a tree node above its compact part.
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    chain = 0
    for i in range(40):
        chain = chain - 2.0 * x[i] if i % 2 else chain + x[i] * x[i + 1]
    for expr, terms in [(chain, 40), (bq.sum([x[i] * 3 for i in range(30)]), 30),
                        (chain.with_latex("S") + 3.0 * x[5], None)]:
        p.objective = expr
        read = bq.from_protobuf(p.to_protobuf())
        assert probe.expr_compact_terms(read.objective) == terms
        assert repr(read.objective) == repr(expr)
    # A term's nodes that other parents of the list hold too (a term met again, an element
    # squared, a coefficient written as a position elsewhere) read back as they were written.
    shared = 0
    for i in range(30):
        shared = shared + (i % 4) * x[i % 4] + x[i % 3] * x[i % 3]
    for expr in [shared + 2 * x[2] - (3 * x[3]) * (x[1] * x[1]), shared * (x[2] * x[2])]:
        p.objective = expr
        saved = p.to_protobuf()
        read = bq.from_protobuf(saved)
        assert repr(read.objective) == repr(expr)
        assert read.to_protobuf() == saved


@needs_compiler
def test_a_loop_of_a_million_terms_compiles_to_the_lambda_sums_instance():
    # In a process of its own: some seconds and a few hundred megabytes.
    script = textwrap.dedent("""
        import hashlib
        import numpy as np
        import ommx.v1
        import brevanquist as bq
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        N = 1_000_000
        c = np.random.default_rng(1).random(N)
        digests = []
        for way in ("lambda", "loop"):
            p = bq.Problem("k", sense=bq.ProblemSense.MAXIMIZE)
            n = p.Length("n")
            v = p.Float("v", shape=(n,))
            x = p.BinaryVar("x", shape=(n,))
            if way == "lambda":
                p += bq.sum(n, lambda i: v[i] * x[i])
            else:
                e = 0
                for i in range(N):
                    e = e + float(c[i]) * x[i]
                p += e
            raw = p.eval({"n": N, "v": c}, constraint_detection=False)
            digests.append(hashlib.sha256(raw).hexdigest())
        print(digests[0] == digests[1])
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=900)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "True"
