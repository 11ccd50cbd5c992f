"""Sums whose terms read an element of an array of variables' sums or differences (`w[i]` with
`w = x + y`, `(x - y)[i]`), and sums over a category label's labels of entries keyed by them,
compile to the bytes of the same sums written term by term, or read through a filter that keeps
every element."""

import numpy as np
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

OFF = {"constraint_detection": False}
N = 700  # more than two blocks of terms
K = 3

# name: (the element read of an array, the same term written with the elements)
ELEMENT_BODIES = {
    "a sum": (lambda x, y, z, X, c: lambda i: (x + y)[i], lambda x, y, z, X, c: lambda i: x[i] + y[i]),
    "a difference": (lambda x, y, z, X, c: lambda i: (x - y)[i], lambda x, y, z, X, c: lambda i: x[i] - y[i]),
    "a variable less itself": (lambda x, y, z, X, c: lambda i: (x - x)[i],
                               lambda x, y, z, X, c: lambda i: x[i] - x[i]),
    "a variable twice": (lambda x, y, z, X, c: lambda i: (x + x)[i], lambda x, y, z, X, c: lambda i: x[i] + x[i]),
    "a scaled difference": (lambda x, y, z, X, c: lambda i: (2 * x - y)[i],
                            lambda x, y, z, X, c: lambda i: 2 * x[i] - y[i]),
    "three arrays": (lambda x, y, z, X, c: lambda i: (x + y - z)[i],
                     lambda x, y, z, X, c: lambda i: x[i] + y[i] - z[i]),
    "a difference added": (lambda x, y, z, X, c: lambda i: (z + (x - y))[i],
                           lambda x, y, z, X, c: lambda i: z[i] + (x[i] - y[i])),
    "a constant added": (lambda x, y, z, X, c: lambda i: (x + 1.5)[i], lambda x, y, z, X, c: lambda i: x[i] + 1.5),
    "a constant less": (lambda x, y, z, X, c: lambda i: (2.5 - x)[i], lambda x, y, z, X, c: lambda i: 2.5 - x[i]),
    "a negation": (lambda x, y, z, X, c: lambda i: (-x)[i], lambda x, y, z, X, c: lambda i: -x[i]),
    "data with zeros": (lambda x, y, z, X, c: lambda i: (c * x - y)[i],
                        lambda x, y, z, X, c: lambda i: c[i] * x[i] - y[i]),
    "row sums": (lambda x, y, z, X, c: lambda i: X.sum(axis=1)[i],
                 lambda x, y, z, X, c: lambda i: bq.sum(K, lambda j: X[i, j])),
}

# How the sum's elements are given: a length, or a filter that keeps every other one.
DOMAINS = {
    "length": lambda n: n,
    "filtered": lambda n: bq.filter(lambda i: i % 2 == 0, n),
}


def element_problem(make_body, domain, offset):
    p = bq.Problem("elements")
    n = p.Length("n")
    c = p.Float("c", shape=(n,))
    x, y, z = (p.IntegerVar(name, shape=(n,), lower_bound=-5, upper_bound=5) for name in "xyz")
    X = p.BinaryVar("X", shape=(n, K))
    total = bq.sum(DOMAINS[domain](n), make_body(x, y, z, X, c))
    p += total + 3 if offset else total
    p += p.Constraint("cap", bq.sum(DOMAINS[domain](n), make_body(x, y, z, X, c)) <= 7)
    return p


def instance_bytes(problem, data, **options):
    return problem.eval(data, **OFF, **options).to_bytes()


def element_data():
    c = np.random.default_rng(7).integers(-2, 3, N).astype(float)
    return {"n": N, "c": c}


@pytest.mark.parametrize("body", list(ELEMENT_BODIES))
@pytest.mark.parametrize("domain", list(DOMAINS))
@pytest.mark.parametrize("offset", [False, True], ids=["alone", "after a constant"])
def test_a_sum_of_element_reads_as_the_terms_written_out(body, domain, offset):
    read, written = ELEMENT_BODIES[body]
    data = element_data()
    assert instance_bytes(element_problem(read, domain, offset), data) == instance_bytes(
        element_problem(written, domain, offset), data)


def test_element_reads_with_fixed_variables_as_the_terms_written_out():
    # Fixed variables make the elements no records: they are read one by one.
    read, written = ELEMENT_BODIES["a difference"]
    fixed = {"fixed_variables": {"x": {(5,): 1, (400,): -2}, "y": {(6,): 0}}}
    data = element_data()
    assert instance_bytes(element_problem(read, "length", False), data, **fixed) == instance_bytes(
        element_problem(written, "length", False), data, **fixed)


def test_an_element_read_past_the_array_is_the_same_error():
    def problem(read):
        p = bq.Problem("past")
        n, m = p.Length("n"), p.Length("m")
        x, y = p.BinaryVar("x", shape=(n,)), p.BinaryVar("y", shape=(n,))
        p += bq.sum(m, (lambda i: (x + y)[i]) if read else (lambda i: x[i] + y[i]))
        return p

    errors = []
    for read in (True, False):
        with pytest.raises(Exception) as raised:
            problem(read).eval({"n": N, "m": N + 1}, **OFF)
        errors.append(type(raised.value))
    assert errors[0] == errors[1]


# Bodies of a sum over the labels; `c` is a placeholder keyed by them, `x` and `z` variables.
LABEL_BODIES = {
    "a variable": lambda c, x, z: lambda l: x[l],
    "a weighted variable": lambda c, x, z: lambda l: c[l] * x[l],
    "a difference with a constant": lambda c, x, z: lambda l: x[l] - z[l] + c[l],
    "a variable twice": lambda c, x, z: lambda l: x[l] + c[l] * x[l],
}


def label_problem(body, filtered):
    p = bq.Problem("labels")
    L = p.CategoryLabel("L")
    c = p.Float("c", dict_keys=L)
    x = p.BinaryVar("x", dict_keys=L)
    z = p.IntegerVar("z", dict_keys=L, lower_bound=0, upper_bound=3)
    labels = bq.filter(lambda l: c[l] <= 100, L) if filtered else L
    p += bq.sum(labels, LABEL_BODIES[body](c, x, z))
    p += p.Constraint("cap", bq.sum(labels, LABEL_BODIES[body](c, x, z)) >= 1)
    return p


@pytest.mark.parametrize("body", list(LABEL_BODIES))
# `c` in another order than the labels is looked up by its keys; in their order, read at each
# label's position as the variables are
@pytest.mark.parametrize("in_order", [False, True])
def test_a_sum_over_labels_as_through_a_filter(body, in_order):
    labels = [f"site-{n}" if n % 3 else n for n in range(N)] + ['quote"d', "é"]
    weights = {label: float(n % 5) - 2.0 for n, label in enumerate(labels)}
    data = {"L": labels, "c": weights if in_order else dict(reversed(weights.items()))}
    assert instance_bytes(label_problem(body, False), data) == instance_bytes(label_problem(body, True), data)


def test_a_sum_over_labels_with_fixed_variables_as_through_a_filter():
    labels = [f"site-{n}" for n in range(N)]
    data = {"L": labels, "c": {label: 1.0 for label in labels}}
    fixed = {"fixed_variables": {"x": {("site-3",): 1, ("site-600",): 0}}}
    assert instance_bytes(label_problem("a weighted variable", False), data, **fixed) == instance_bytes(
        label_problem("a weighted variable", True), data, **fixed)
