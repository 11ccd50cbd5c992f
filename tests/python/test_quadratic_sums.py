"""Quadratic models written every way the library offers (sums of lambdas, array arithmetic,
generated arrays, Python lists and loops) compile to one instance, whose terms are the sums of
the written coefficients in the order written: repeated pairs merged (x[i] * x[j] and
x[j] * x[i] are one term), squares, pairs that cancel and zero coefficients leaving no term."""

import hashlib

import numpy as np
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

OFF = {"constraint_detection": False}


def digest(instance):
    return hashlib.sha256(instance.to_bytes()).hexdigest()


def ids_by_subscripts(instance, name):
    return {tuple(v.subscripts): v.id for v in instance.decision_variables if v.name == name}


def expected_terms(products, linear=(), constant=0.0):
    """The terms of sum(c * x[a] * x[b]) + sum(c * x[a]) + constant, each key's coefficients
    added in the order given; a key whose sum is exactly 0 has no term."""
    terms = {}
    for key, c in [(tuple(sorted(pair)), c) for *pair, c in products] + [((a,), c) for a, c in linear]:
        if c != 0:
            terms[key] = terms.get(key, 0.0) + c
    terms = {key: c for key, c in terms.items() if c != 0}
    if constant != 0:
        terms[()] = constant
    return terms


# --- a dense QP: sum over i, j of Q[i, j] x[i] x[j], minus mu . x, with a budget --------------

N = 80  # 6400 products: blocks of whole rows; enough pairs for the conversion's table of them


def qp_data():
    rng = np.random.default_rng(5)
    q = rng.random((N, N))
    q[3, 5] = 0.0  # a zero coefficient adds nothing
    q[4, 6] = -0.0
    q[7, 9], q[9, 7] = 0.25, -0.25  # x[7] x[9] and x[9] x[7] cancel
    return {"n": N, "Q": q, "mu": rng.random(N)}


def qp_objective(way, n, Q, mu, x, data):
    if way == "lambda":
        return bq.sum(n, lambda i: bq.sum(n, lambda j: Q[i, j] * x[i] * x[j])) - bq.sum(n, lambda i: mu[i] * x[i])
    if way == "rows":
        return bq.sum(n, lambda i: (x[i] * Q[i] * x).sum()) - (mu * x).sum()
    if way == "genarray":
        return (Q * bq.genarray(lambda i, j: x[i] * x[j], (n, n))).sum() - (mu * x).sum()
    q, m = data["Q"], data["mu"]
    size = data["n"]
    products = [float(q[i, j]) * x[i] * x[j] for i in range(size) for j in range(size)]
    if way == "list":
        return bq.sum(products) - bq.sum([float(m[i]) * x[i] for i in range(size)])
    e = 0
    for t in products:
        e = e + t
    for i in range(size):
        e = e - float(m[i]) * x[i]
    return e


def qp_problem(way, data):
    p = bq.Problem("qp")
    n = p.Length("n")
    Q = p.Float("Q", shape=(n, n))
    mu = p.Float("mu", shape=(n,))
    x = p.ContinuousVar("x", shape=(n,), lower_bound=0, upper_bound=1)
    p += qp_objective(way, n, Q, mu, x, data)
    p += p.Constraint("budget", bq.sum(n, lambda i: x[i]) == 1)
    return p


QP_WAYS = ["lambda", "rows", "genarray", "list", "loop"]


def test_a_dense_qp_compiles_to_its_terms_every_way():
    data = qp_data()
    instances = {way: qp_problem(way, data).eval(data, **OFF) for way in QP_WAYS}
    first = instances["lambda"]
    ids = ids_by_subscripts(first, "x")
    q, m = data["Q"], data["mu"]
    products = [(ids[(i,)], ids[(j,)], float(q[i, j])) for i in range(N) for j in range(N)]
    expected = expected_terms(products, [(ids[(i,)], -float(m[i])) for i in range(N)])
    assert first.objective.terms == expected
    assert (ids[(7,)], ids[(9,)]) not in first.objective.terms
    assert (ids[(3,)], ids[(5,)]) in first.objective.terms  # from Q[5, 3] alone
    assert {way: digest(i) for way, i in instances.items()} == {way: digest(first) for way in QP_WAYS}


# --- a QUBO over the edges of a graph: sum over e of w[e] x[u[e]] x[v[e]] --------------------

NODES, EDGES = 30, 700  # pairs repeat, some edges are loops (squares)


def qubo_data():
    rng = np.random.default_rng(8)
    w = rng.random(EDGES) - 0.5
    u = rng.integers(0, NODES, EDGES)
    v = rng.integers(0, NODES, EDGES)
    w[10], w[11] = 0.0, -0.0
    # Edge 21 cancels edge 20, written the other way round.
    u[21], v[21], w[21] = v[20], u[20], -w[20]
    u[22] = v[22]  # a square
    return {"n": NODES, "m": EDGES, "w": w, "u": u, "v": v}


def qubo_problem(way, data):
    p = bq.Problem("qubo")
    n = p.Length("n")
    m = p.Length("m")
    w = p.Float("w", shape=(m,))
    u = p.Natural("u", shape=(m,), less_than=n)
    v = p.Natural("v", shape=(m,), less_than=n)
    x = p.BinaryVar("x", shape=(n,))
    if way == "lambda":
        p += bq.sum(m, lambda e: w[e] * x[u[e]] * x[v[e]])
    elif way == "genarray":
        p += (w * bq.genarray(lambda e: x[u[e]] * x[v[e]], m)).sum()
    else:
        wd, ud, vd = data["w"], data["u"], data["v"]
        products = [float(wd[e]) * x[int(ud[e])] * x[int(vd[e])] for e in range(len(wd))]
        if way == "list":
            p += bq.sum(products)
        else:
            e = 0
            for t in products:
                e = e + t
            p += e
    return p


QUBO_WAYS = ["lambda", "genarray", "list", "loop"]


def test_a_qubo_compiles_to_its_merged_pairs_every_way():
    data = qubo_data()
    instances = {way: qubo_problem(way, data).eval(data, **OFF) for way in QUBO_WAYS}
    first = instances["lambda"]
    ids = ids_by_subscripts(first, "x")
    products = [(ids[(int(a),)], ids[(int(b),)], float(c)) for a, b, c in zip(data["u"], data["v"], data["w"])]
    assert first.objective.terms == expected_terms(products)
    assert {way: digest(i) for way, i in instances.items()} == {way: digest(first) for way in QUBO_WAYS}


# --- forms of terms, and where quadratic sums appear ---------------------------------------


def test_forms_of_products_constraints_and_named_expressions():
    p = bq.Problem("forms")
    n = p.Length("n")
    c = p.Float("c", shape=(n,))
    x = p.ContinuousVar("x", shape=(n,), lower_bound=-1, upper_bound=1)
    nxt = lambda i: (i + 1) % n  # noqa: E731
    # Mixed linear, quadratic and constant terms, a product times a constant on either side.
    body = lambda i: 2 * (x[i] * x[nxt(i)]) + x[i] * c[i] * x[i] + x[nxt(i)] * x[i] * 0.5 - c[i] * x[i] + 1  # noqa: E731
    p += bq.sum(n, body)
    p += p.Constraint("ring", bq.sum(n, lambda i: c[i] * x[i] * x[nxt(i)]) <= 4)
    p += p.Constraint("rows", lambda k: bq.sum(n, lambda i: x[k] * x[i]) <= 1, domain=bq.range(2))
    p.NamedExpr("energy", bq.sum(n, lambda i: x[i] * x[i] * c[i]), save_in_ommx=True)
    size = 300
    cd = np.linspace(-1.0, 2.0, size)
    instance = p.eval({"n": size, "c": cd}, **OFF)
    ids = ids_by_subscripts(instance, "x")
    x_id = lambda i: ids[(i % size,)]  # noqa: E731
    products, linear = [], []
    for i in range(size):
        products += [(x_id(i), x_id(i + 1), 2.0), (x_id(i), x_id(i), float(cd[i])), (x_id(i + 1), x_id(i), 0.5)]
        linear.append((x_id(i), -float(cd[i])))
    assert instance.objective.terms == expected_terms(products, linear, float(size))
    ring, *rows = sorted(instance.constraints, key=lambda k: k.id)
    assert ring.function.terms == expected_terms(
        [(x_id(i), x_id(i + 1), float(cd[i])) for i in range(size)], constant=-4.0)
    for k, row in enumerate(rows):
        assert row.function.terms == expected_terms([(x_id(k), x_id(i), 1.0) for i in range(size)],
                                                    constant=-1.0)
    (energy,) = instance.named_functions
    assert energy.function.terms == expected_terms([(x_id(i), x_id(i), float(cd[i])) for i in range(size)])


# A list needs an element to be typed; the other ways sum no term.
@pytest.mark.parametrize("way", ["lambda", "genarray", "loop"])
def test_a_qubo_without_edges_has_no_terms(way):
    data = {"n": NODES, "m": 0, "w": np.zeros(0), "u": np.zeros(0, dtype=int), "v": np.zeros(0, dtype=int)}
    assert qubo_problem(way, data).eval(data, **OFF).objective.terms == {}


@pytest.mark.parametrize("way", ["lambda", "rows", "genarray", "loop"])
def test_a_qp_over_no_variables_has_no_terms(way):
    data = {"n": 0, "Q": np.zeros((0, 0)), "mu": np.zeros(0)}
    assert qp_problem(way, data).eval(data, **OFF).objective.terms == {}
