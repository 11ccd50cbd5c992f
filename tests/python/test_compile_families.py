"""Constraint families compiled as a whole: every way of writing the same constraints (a family
over a product, a range, a filter, labels or a list, an array comparison, families made in a
Python loop) gives the instances an independent expectation names, field by field as `ommx`
decodes them, and the same bytes as each other with detection off and on; and the edge cases of
domains and data (empty domains, filters that keep nothing, repeated elements, text labels,
coefficients of -0.0, instances that fold to constants, failures and their order)."""

import json
import math
import re

import numpy as np
import ommx.v1
import pytest
from ommx.v1 import instance_pb2

import brevanquist as bq

from instance_bytes import instance_bytes


def decoded(instance):
    """Each constraint as ommx decodes it: id, name, subscripts, parameters, equality and the
    function's terms (by variable name and subscripts) with its constant."""
    names = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
    out = []
    for c in instance.constraints:
        terms = {tuple(names[i] for i in ids): coefficient
                 for ids, coefficient in c.function.terms.items() if ids}
        out.append((c.id, c.name, list(c.subscripts), dict(c.parameters), str(c.equality), terms,
                    c.function.constant_term))
    return out


def expected(name, subscripts, terms, constant=0.0, equality="<=0", texts=None, first_id=0):
    """The constraints a list of instances should compile to: subscripts (OMMX integers), each
    instance's terms as {((variable, subscripts),): coefficient} and its constant."""
    out = []
    for k, (subscript, function) in enumerate(zip(subscripts, terms)):
        shown = texts[k] if texts else [str(s) for s in subscript]
        out.append((first_id + k, name, list(subscript),
                    {f"forall.{n}": text for n, text in enumerate(shown)}, equality, function,
                    constant[k] if isinstance(constant, list) else constant))
    return out


M, K = 3, 4


def open_problem(spelling):
    p = bq.Problem("open")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    if spelling == "product":
        p += p.Constraint("open", lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k))
    elif spelling == "ranges":
        p += p.Constraint("open", lambda i, j: x[i, j] <= y[j],
                          domain=bq.product(bq.range(m), bq.range(0, k)))
    elif spelling == "filter":
        p += p.Constraint("open", lambda i, j: x[i, j] <= y[j],
                          domain=bq.filter(lambda i, j: i + j >= 0, bq.product(m, k)))
    elif spelling == "list":
        p += p.Constraint("open", lambda i, j: x[i, j] <= y[j],
                          domain=[(i, j) for i in range(M) for j in range(K)])
    elif spelling == "pair":
        p += p.Constraint("open", lambda t: x[t[0], t[1]] <= y[t[1]], domain=bq.product(m, k))
    elif spelling == "genarray":
        p += p.Constraint("open", x <= bq.genarray(lambda i, j: y[j], (m, k)))
    elif spelling == "reversed":
        p += p.Constraint("open", lambda i, j: y[j] >= x[i, j], domain=bq.product(m, k))
    return p


OPEN = expected("open", [(i, j) for i in range(M) for j in range(K)],
                [{(("x", (i, j)),): 1.0, (("y", (j,)),): -1.0} for i in range(M) for j in range(K)])


@pytest.mark.parametrize("spelling", ["product", "ranges", "filter", "list", "pair", "genarray",
                                      "reversed"])
def test_every_spelling_of_a_family_over_a_product(spelling):
    data = {"m": M, "k": K}
    assert decoded(open_problem(spelling).eval(data, constraint_detection=False)) == OPEN
    # Byte for byte as the plain family, with detection too.
    for detection in (False, True):
        assert (instance_bytes(open_problem(spelling), data, detection)
                == instance_bytes(open_problem("product"), data, detection))


def test_families_made_in_a_python_loop():
    p = bq.Problem("loop")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    for i in range(M):
        p += p.Constraint(f"open{i}", lambda j: x[i, j] <= y[j], domain=k)
    got = decoded(p.eval({"m": M, "k": K}, constraint_detection=False))
    want = []
    for i in range(M):
        want += expected(f"open{i}", [(j,) for j in range(K)],
                         [{(("x", (i, j)),): 1.0, (("y", (j,)),): -1.0} for j in range(K)],
                         first_id=i * K)
    assert got == want


def test_many_short_families_written_at_once():
    """Short families made in a loop, more constraints than a part takes, are counted and
    written at once, in parts: families of a shared layout, of varying constants, of text
    subscripts (written one by one between the others) and single constraints keep their ids,
    names, subscripts and terms, with detection off and on."""
    rows, per, labels = 1100, 120, ["a", "b"]
    p = bq.Problem("short")
    m, k = p.Length("m"), p.Length("k")
    lab = p.CategoryLabel("L")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    c = p.Float("c", shape=(k,))
    families = {}

    def add(name, subscripts, terms, constant=0.0, texts=None):
        families[name] = (subscripts, terms, constant, texts)

    for i in range(rows):
        kind = i % 4
        if kind == 0:
            p += p.Constraint(f"run{i}", lambda j: x[i, j] <= y[j], domain=k)
            add(f"run{i}", [(j,) for j in range(per)],
                [{(("x", (i, j)),): 1.0, (("y", (j,)),): -1.0} for j in range(per)])
        elif kind == 1:
            p += p.Constraint(f"plain{i}", lambda j: x[i, j] <= c[j], domain=k)
            add(f"plain{i}", [(j,) for j in range(per)], [{(("x", (i, j)),): 1.0} for j in range(per)],
                [-(j + 0.5) for j in range(per)])
        elif kind == 2:
            p += p.Constraint(f"text{i}", lambda l: x[i, 0] <= 1, domain=lab)
            add(f"text{i}", [(q,) for q in range(len(labels))], [{(("x", (i, 0)),): 1.0}] * 2,
                -1.0, texts=[[f'"{t}"'] for t in labels])
        else:
            p += p.Constraint(f"one{i}", x[i, 1] <= 1)
            add(f"one{i}", [()], [{(("x", (i, 1)),): 1.0}], -1.0)
    want = []  # the families take their ids in the order of their names
    for name in sorted(families):
        subscripts, terms, constant, texts = families[name]
        want += expected(name, subscripts, terms, constant, texts=texts, first_id=len(want))
    data = {"m": rows, "k": per, "L": labels, "c": [j + 0.5 for j in range(per)]}
    off = instance_bytes(p, data, False)
    assert decoded(ommx.v1.Instance.from_bytes(off)) == want
    # With detection the same constraints, read by ommx's own schema (decoding them as above
    # once more would double the test's time).
    on = instance_pb2.Instance.FromString(instance_bytes(p, data, True))
    assert on.constraints == instance_pb2.Instance.FromString(off).constraints
    assert on.constraint_hints.ByteSize() > 0


@pytest.mark.parametrize("spelling", ["lambda", "length", "array", "stepped"])
def test_every_spelling_of_a_family_over_a_range(spelling):
    p = bq.Problem("range")
    n = p.Length("n")
    z = p.BinaryVar("z", shape=(n,))
    w = p.ContinuousVar("w", shape=(n,), lower_bound=0, upper_bound=2)
    c = p.Float("c", shape=(n,))
    if spelling == "lambda":
        p += p.Constraint("r", lambda i: c[i] * z[i] <= w[i] + 1, domain=bq.range(n))
    elif spelling == "length":
        p += p.Constraint("r", lambda i: c[i] * z[i] <= w[i] + 1, domain=n)
    elif spelling == "array":
        p += p.Constraint("r", c * z <= w + 1)
    else:  # every element, by a step of 1 spelled out
        p += p.Constraint("r", lambda i: c[i] * z[i] <= w[i] + 1, domain=bq.range(0, n, 1))
    c_values = [2.0, -0.5, 3.0, 1.0]
    got = decoded(p.eval({"n": 4, "c": c_values}, constraint_detection=False))
    assert got == expected("r", [(i,) for i in range(4)],
                           [{(("z", (i,)),): c_values[i], (("w", (i,)),): -1.0} for i in range(4)],
                           constant=-1.0)


@pytest.mark.parametrize("spelling", ["lambda", "array", "filter"])
def test_row_sums_as_a_family_and_as_an_array(spelling):
    p = bq.Problem("rows")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    if spelling == "lambda":
        p += p.Constraint("row", lambda i: bq.sum(k, lambda j: x[i, j]) == 1, domain=m)
    elif spelling == "array":
        p += p.Constraint("row", x.sum(axis=1) == 1)
    else:
        p += p.Constraint("row", lambda i: bq.sum(k, lambda j: x[i, j]) == 1,
                          domain=bq.filter(lambda i: i >= 0, m))
    got = decoded(p.eval({"m": M, "k": K}, constraint_detection=False))
    assert got == expected("row", [(i,) for i in range(M)],
                           [{(("x", (i, j)),): 1.0 for j in range(K)} for i in range(M)],
                           constant=-1.0, equality="=0")


@pytest.mark.parametrize("rows", [M, 300])
@pytest.mark.parametrize("shape", ["mask", "index", "fixed", "after", "mask and after"])
def test_row_sums_over_a_filter_and_with_a_term_after_them(shape, rows):
    # Row sums over a filter of data (a mask that keeps no term in some rows), of the row's
    # index or of the sum's variable alone, and with a term after the sum: the instances the
    # filtered terms name, however the rows are read (a block of rows at a time, or one at a time
    # with the family's domain filtered).
    c_values = [[float((3 * i + j) % 5 == 0) for j in range(K)] for i in range(rows)]
    c_values[0] = [0.0] * K  # a row that keeps no term
    bodies = {
        "mask": (lambda x, c, y, k: lambda i: bq.sum(bq.filter(lambda j: c[i, j] > 0.5, k),
                                                    lambda j: x[i, j]) <= 1),
        "index": (lambda x, c, y, k: lambda i: bq.sum(bq.filter(lambda j: j != i % K, k),
                                                     lambda j: x[i, j]) <= 1),
        "fixed": (lambda x, c, y, k: lambda i: bq.sum(bq.filter(lambda j: j != 1, k),
                                                     lambda j: x[i, j]) <= 1),
        "after": (lambda x, c, y, k: lambda i: bq.sum(k, lambda j: x[i, j]) + 2 <= y[i]),
        "mask and after": (lambda x, c, y, k: lambda i: bq.sum(
            bq.filter(lambda j: c[i, j] > 0.5, k), lambda j: x[i, j]) + y[i] <= 1),
    }
    keep = {"mask": lambda i, j: c_values[i][j] > 0.5, "index": lambda i, j: j != i % K,
            "fixed": lambda i, j: j != 1, "after": lambda i, j: True,
            "mask and after": lambda i, j: c_values[i][j] > 0.5}[shape]
    terms, constants = [], []
    for i in range(rows):
        function = {(("x", (i, j)),): 1.0 for j in range(K) if keep(i, j)}
        constant = -1.0
        if shape == "after":
            function[(("y", (i,)),)] = -1.0
            constant = 2.0
        elif shape == "mask and after":
            function[(("y", (i,)),)] = 1.0
        terms.append(function)
        constants.append(constant)
    for spelling in ["range", "filter"]:
        p = bq.Problem("rows")
        m, k = p.Length("m"), p.Length("k")
        x = p.BinaryVar("x", shape=(m, k))
        y = p.BinaryVar("y", shape=(m,))
        c = p.Float("c", shape=(m, k))
        domain = m if spelling == "range" else bq.filter(lambda i: i >= 0, m)
        p += p.Constraint("row", bodies[shape](x, c, y, k), domain=domain)
        got = decoded(p.eval({"m": rows, "k": K, "c": c_values}, constraint_detection=False))
        assert got == expected("row", [(i,) for i in range(rows)], terms, constant=constants)


def test_a_family_over_text_labels():
    labels = ["b", "a", 'quote"d', "é"]
    p = bq.Problem("labels")
    L = p.CategoryLabel("L")
    c = p.Float("c", dict_keys=L)
    z = p.BinaryVar("z", dict_keys=L)
    p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
    got = p.eval({"L": labels, "c": {label: float(n + 1) for n, label in enumerate(labels)}},
                 constraint_detection=False)
    z_ids = {v.id: v.subscripts for v in got.decision_variables}
    rows = decoded(got)
    # The OMMX subscript of a text is its rank of first appearance; the parameter its JSON text.
    assert [r[2] for r in rows] == [[0], [1], [2], [3]]
    assert [r[3] for r in rows] == [{"forall.0": '"b"'}, {"forall.0": '"a"'},
                                    {"forall.0": '"quote\\"d"'}, {"forall.0": '"é"'}]
    assert [list(r[5].values()) for r in rows] == [[1.0], [2.0], [3.0], [4.0]]
    assert [r[6] for r in rows] == [-1.0] * 4
    assert len(z_ids) == 4


def test_empty_domains_and_filters_that_keep_nothing():
    p = bq.Problem("empty")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    p += p.Constraint("a", lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k))
    p += p.Constraint("b", lambda j: y[j] <= 1, domain=bq.filter(lambda j: j < 0, k))
    p += p.Constraint("c", lambda j: y[j] >= 0, domain=k)
    got = decoded(p.eval({"m": 0, "k": 2}, constraint_detection=False))
    assert got == expected("c", [(0,), (1,)], [{(("y", (0,)),): -1.0}, {(("y", (1,)),): -1.0}])
    compiler = bq.Compiler.from_problem(p, {"m": 0, "k": 2})
    assert [c.subscripts for c in compiler.eval_constraints(p.constraints["b"][0])] == []


def test_repeated_domain_elements_take_ids_of_their_own():
    p = bq.Problem("repeats")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    p += p.Constraint("r", lambda i: x[i] <= 1, domain=[2, 0, 2])
    compiler = bq.Compiler.from_problem(p, {"n": 3})
    for _ in range(2):  # compiled again by the same compiler: the same ids
        rows = decoded(compiler.eval_problem(p, constraint_detection=False))
        assert rows == expected("r", [(2,), (0,), (2,)],
                                [{(("x", (2,)),): 1.0}, {(("x", (0,)),): 1.0}, {(("x", (2,)),): 1.0}],
                                constant=-1.0)


def test_coefficients_of_minus_zero_and_instances_that_fold_to_constants():
    p = bq.Problem("fold")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    c = p.Float("c", shape=(n,))
    p += p.Constraint("scaled", lambda i: c[i] * x[i] <= 1, domain=n)
    p += p.Constraint("bound", lambda i: x[i] <= c[i], domain=n)
    p += p.Constraint("data", lambda i: 0 * x[i] + c[i] >= 2, domain=n)
    c_values = [-0.0, 1e-17, 2.0]
    rows = decoded(p.eval({"n": 3, "c": c_values}, constraint_detection=False))
    by_name = {}
    for row in rows:
        by_name.setdefault(row[1], []).append((row[5], row[6]))
    # -0.0 and a coefficient below 2^-52 drop their term: the instance is a constant.
    assert by_name["scaled"] == [({}, -1.0), ({}, -1.0), ({(("x", (2,)),): 2.0}, -1.0)]
    # A constant side of -0.0 or 1e-17 is 0.
    assert by_name["bound"] == [({(("x", (0,)),): 1.0}, 0.0), ({(("x", (1,)),): 1.0}, 0.0),
                                ({(("x", (2,)),): 1.0}, -2.0)]
    # 2 - c: folded into a constant, 0 where they are equal.
    assert by_name["data"] == [({}, 2.0), ({}, 2.0), ({}, 0.0)]
    assert math.copysign(1.0, by_name["data"][2][1]) == 1.0


def test_quadratic_and_mixed_instances_keep_their_messages():
    p = bq.Problem("quadratic")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    y = p.BinaryVar("y")
    p += p.Constraint("q", lambda i: x[i] * y + x[i] <= 1, domain=n)
    rows = decoded(p.eval({"n": 2}, constraint_detection=False))
    assert [r[5] for r in rows] == [
        {(("x", (0,)), ("y", ())): 1.0, (("x", (0,)),): 1.0},
        {(("x", (1,)), ("y", ())): 1.0, (("x", (1,)),): 1.0},
    ]


def test_a_failure_while_evaluating_comes_before_a_coefficient_refused_earlier():
    # The first instance's coefficient cannot be one (infinite); the last instance reads past
    # its data: evaluating every instance comes first, so the second failure is reported.
    p = bq.Problem("order")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    c = p.Float("c", shape=(n,))
    d = p.Float("d", shape=(n,))
    p += p.Constraint("o", lambda i: c[i] * x[i] <= d[n - 1 - i * 2], domain=n)
    with pytest.raises(Exception, match="E-TE0500") as late:
        p.eval({"n": 3, "c": [math.inf, 1.0, 1.0], "d": [1.0, 1.0, 1.0]},
               constraint_detection=False)
    assert "negative integer -2" in str(late.value)
    with pytest.raises(Exception, match="E-TE0509"):
        p.eval({"n": 1, "c": [math.inf], "d": [1.0]}, constraint_detection=False)


def test_families_whose_ids_interleave_are_written_in_id_order():
    # A compiler hands out ids for life: a second definition under a name, compiled after another
    # constraint took the next id, has ids past it, and the instance lists them all by id.
    p = bq.Problem("grown")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    y = p.BinaryVar("y")
    first = p.Constraint("c", lambda i: x[i] <= y, domain=bq.range(2))
    other = p.Constraint("d", y <= 1)
    later = p.Constraint("c", lambda i: x[i] <= y, domain=bq.filter(lambda i: i >= 2, n))
    compiler = bq.Compiler.from_problem(p, {"n": 4})
    compiler.eval_constraints(first)
    compiler.eval_constraints(other)
    p += first
    p += later
    p += other
    got = compiler.eval_problem(p, constraint_detection=False)
    assert [(c.id, c.name, list(c.subscripts)) for c in got.constraints] == [
        (0, "c", [0]), (1, "c", [1]), (2, "d", []), (3, "c", [2]), (4, "c", [3])]


def bytes_or_error(problem, data):
    """The instance bytes, or the error's type and text but the line that shows the problem
    (whose domain is written otherwise in the spellings compared)."""
    try:
        return instance_bytes(problem, data, False)
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return type(error), [line for line in str(error).splitlines()
                             if "while evaluating problem" not in line]


def long_rows_problem(body, filtered):
    p = bq.Problem("blocks")
    m, k, n = p.Length("m"), p.Length("k"), p.Length("n")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    c = p.Float("c", shape=(n,))
    bodies = {
        "variables": lambda i, j: x[i, j] <= y[j],
        "data": lambda i, j: c[j] * x[i, j] >= y[j],
        "index unread": lambda i, j: x[i, 0] <= y[1],
        "a sum on one side": lambda i, j: x[i, j] <= y[j] + c[j],
        "past the data": lambda i, j: x[i, j] <= c[j],
        "no coefficient": lambda i, j: c[j] * x[i, j] <= 1,
        "against data": lambda i, j: x[i, j] <= c[j],
        "data first": lambda i, j: c[j] >= 2 * x[i, j],
        "an equality to data": lambda i, j: -x[i, j] == c[j],
    }
    domain = bq.product(m, k)
    if filtered:  # keeps every element, which it reads one at a time
        domain = bq.filter(lambda i, j: i + j >= 0, domain)
    p += p.Constraint("b", bodies[body], domain=domain)
    return p


@pytest.mark.parametrize("body", ["variables", "data", "index unread", "a sum on one side",
                                  "past the data", "no coefficient", "against data", "data first",
                                  "an equality to data"])
def test_rows_longer_than_a_block_as_element_by_element(body):
    # Rows of 300 elements (a block of 256 and the rest), the data's terms of 0, -0.0 and a
    # float too small to be a coefficient inside a block, a read past the data and an infinite
    # coefficient in the middle of one: the bytes, or the error, of the same family read one
    # element at a time.
    k = 300
    c = [float(j % 7) - 3.0 for j in range(k)]
    c[5], c[200], c[17] = 0.0, -0.0, 1e-17
    if body == "no coefficient":
        c[130] = math.inf
    n = 290 if body == "past the data" else k
    data = {"m": 3, "k": k, "n": n, "c": c[:n]}

    got = bytes_or_error(long_rows_problem(body, False), data)
    want = bytes_or_error(long_rows_problem(body, True), data)
    assert got == want
    if body in ("past the data", "no coefficient"):
        assert isinstance(got, tuple)
    else:
        assert isinstance(got, bytes)


def long_grid_problem(body, spelling):
    """The grid family `body` over `bq.product(m, k)` (`lambda`), the same filtered by a
    predicate that keeps every element (`filter`, read one element at a time: its value is no
    comparison of numbers), or as an array comparison of generated arrays (`array`)."""
    p = bq.Problem("parts")
    m, k, n = p.Length("m"), p.Length("k"), p.Length("n")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    c = p.Float("c", shape=(k,))
    d = p.Float("d", shape=(n,))
    bodies = {
        "variables": lambda i, j: x[i, j] <= y[j],
        "data": lambda i, j: c[j] * x[i, j] >= y[j],
        "folds to constants": lambda i, j: d[i] * x[i, j] <= d[i] * y[j],
        "past the data late": lambda i, j: x[i, j] <= d[i] * y[j],
        "no coefficient late": lambda i, j: d[i] * x[i, j] <= y[j],
        "a repeated variable": lambda i, j: x[i, j] <= y[0],
        "a repeated number first": lambda i, j: 1 <= x[i, j],
        "data against a number": lambda i, j: c[j] * x[i, j] >= 1,
        "a repeated variable past the data late": lambda i, j: d[i] * x[i, j] <= y[0],
        "a difference": lambda i, j: x[i, j] - c[j] * y[j] <= d[i],
        "a balance": lambda i, j: y[j] == x[i, j] - d[i],
        "a variable twice": lambda i, j: x[i, j] + c[j] * x[i, j] <= 1,
        "a negated difference": lambda i, j: -(x[i, j] - y[j]) >= d[i],
        "a subtrahend with a repeat": lambda i, j: x[i, j] - (0.7 * x[i, j] + 0.1 * x[i, j]) <= 1,
        "neighbours past the data late": lambda i, j: x[i, j] - x[i + 1, j] <= 0,
    }
    if spelling == "array":
        def genarray(f):
            return bq.genarray(f, (m, k))
        arrays = {
            "variables": lambda: x <= genarray(lambda i, j: y[j]),
            "data": lambda: (genarray(lambda i, j: c[j] * x[i, j])
                             >= genarray(lambda i, j: y[j])),
            "past the data late": lambda: x <= genarray(lambda i, j: d[i] * y[j]),
            "a repeated variable": lambda: x <= y[0],
            "a repeated number first": lambda: bq.Expression(1) <= x,
            "data against a number": lambda: genarray(lambda i, j: c[j] * x[i, j]) >= 1,
            "a repeated variable past the data late":
                lambda: genarray(lambda i, j: d[i] * x[i, j]) <= y[0],
        }
        p += p.Constraint("g", arrays[body]())
        return p
    domain = bq.product(m, k)
    if spelling == "filter":
        domain = bq.filter(lambda i, j: bq.bnot(i + j < 0), domain)
    p += p.Constraint("g", bodies[body], domain=domain)
    return p


@pytest.mark.parametrize("body", ["variables", "data", "folds to constants",
                                  "past the data late", "no coefficient late"])
def test_a_long_grid_in_parts_as_element_by_element(body):
    # 480 rows of 300: long enough to be evaluated in parts at once. The bytes, or the error
    # (the first in element order, with its call stack), equal those of the same family read
    # one element at a time through its filter.
    m, k = 480, 300
    c = [float(j % 5) - 2.0 for j in range(k)]
    d = [1.0 + i % 3 for i in range(m)]
    if body == "folds to constants":  # rows of zero coefficients inside a part
        for i in range(200, 203):
            d[i] = 0.0
    if body == "no coefficient late":  # the first refused is in a late part, the next later
        d[400], d[450] = math.inf, -math.inf
    n = 430 if body == "past the data late" else m
    data = {"m": m, "k": k, "n": n, "c": c, "d": d[:n]}
    got = bytes_or_error(long_grid_problem(body, "lambda"), data)
    want = bytes_or_error(long_grid_problem(body, "filter"), data)
    assert got == want
    assert isinstance(got, tuple) == body.endswith("late")


@pytest.mark.parametrize("body", ["a difference", "a balance", "a variable twice",
                                  "a negated difference", "a subtrahend with a repeat",
                                  "neighbours past the data late"])
def test_several_terms_an_instance_in_parts_as_element_by_element(body):
    # Bodies of several terms an instance, in parts at once: coefficients of 0 negated, a
    # variable merged with itself or cancelled (c[j] of -1), a subtrahend whose repeats go the
    # general way, and a read past the data in the last row.
    m, k = 480, 300
    c = [float(j % 5) - 2.0 for j in range(k)]
    d = [0.5 * (i % 3) for i in range(m)]
    data = {"m": m, "k": k, "n": m, "c": c, "d": d}
    got = bytes_or_error(long_grid_problem(body, "lambda"), data)
    want = bytes_or_error(long_grid_problem(body, "filter"), data)
    assert got == want
    assert isinstance(got, tuple) == body.endswith("late")


@pytest.mark.parametrize("spelling", ["lambda", "array"])
def test_a_long_family_of_pairs_in_parts_with_detection_off_and_on(spelling):
    # Without detection the parts' term lists of a family of pairs are kept as they are; with
    # it they are copied into one list for the hints: the constraints are the same, byte for
    # byte, and ommx reads them.
    p = bq.Problem("pairs")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    if spelling == "array":
        p += p.Constraint("g", x <= bq.genarray(lambda i, j: y[j], (m, k)))
    else:
        p += p.Constraint("g", lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k))
    data = {"m": 240, "k": 300}  # long enough for parts

    def without_hints(detection):
        message = instance_pb2.Instance.FromString(instance_bytes(p, data, detection))
        message.ClearField("constraint_hints")
        return message

    off = without_hints(False)
    assert len(off.constraints) == 240 * 300
    assert off == without_hints(True)
    assert len(ommx.v1.Instance.from_bytes(off.SerializeToString()).constraints) == 240 * 300


LABEL_BODIES = {
    "one term": lambda c, z, w: lambda l: c[l] * z[l] <= 1,
    # several terms an instance: a sum, a difference against data, a variable twice, a negation
    "a sum": lambda c, z, w: lambda l: c[l] * z[l] + w[l] <= 1,
    "a difference": lambda c, z, w: lambda l: z[l] - w[l] >= c[l],
    "a repeat": lambda c, z, w: lambda l: z[l] + c[l] * z[l] <= 1,
    "a negation": lambda c, z, w: lambda l: -z[l] + c[l] * w[l] <= c[l],
}


def long_label_problem(filtered, body="one term"):
    p = bq.Problem("labels")
    L = p.CategoryLabel("L")
    c = p.Float("c", dict_keys=L)
    z = p.BinaryVar("z", dict_keys=L)
    w = p.BinaryVar("w", dict_keys=L)
    domain = bq.filter(lambda l: c[l] <= 100, L) if filtered else L
    p += p.Constraint("cap", LABEL_BODIES[body](c, z, w), domain=domain)
    return p


@pytest.mark.parametrize("body", list(LABEL_BODIES))
@pytest.mark.parametrize("refused", [False, True])
# `c` in another order is looked up by its keys; in the label's order, read at each label's
# position as `z` is
@pytest.mark.parametrize("in_order", [False, True])
def test_a_long_family_over_labels_in_parts_as_label_by_label(refused, in_order, body):
    # 70,000 labels of texts and integers: long enough to be evaluated in parts at once. The
    # bytes, or the first coefficient refused (in a late part, another one later), equal those
    # of the same family read one label at a time through its filter.
    labels = [f"site-{n}" if n % 3 else n for n in range(70000)]
    weights = {label: float(n % 7) - 3.0 for n, label in enumerate(labels)}
    if refused:
        weights[labels[60001]], weights[labels[65000]] = math.inf, -math.inf
    data = {"L": labels, "c": weights if in_order else dict(reversed(weights.items()))}
    got = bytes_or_error(long_label_problem(False, body), data)
    assert got == bytes_or_error(long_label_problem(True, body), data)
    assert isinstance(got, tuple) == refused


def weights_as(form, labels):
    """The weights of `labels` as a dict in their order, `form` saying what in it the reading
    of the dict in parts at once must leave to the reading one entry at a time."""
    weights = {label: float(n % 7) - 3.0 for n, label in enumerate(labels)}
    late = labels[len(labels) - 1000]
    if form == "an entry lost":  # the entries after it lie one position later
        entries = list(weights.items())
        weights = dict(entries[:150000])
        weights["lost"] = 0.0
        weights.update(entries[150000:])
        del weights["lost"]
    elif form == "a NumPy float late":
        weights[late] = np.float64(2.5)
    elif form == "an integer late":
        weights[late] = 4
    return weights


@pytest.mark.parametrize("form", ["in order", "an entry lost", "a NumPy float late", "an integer late",
                                  "a text not ASCII late"])
def test_a_long_dict_keyed_by_labels_read_in_parts_as_looked_up(form):
    # 200,000 labels: their dict is read in parts at once where each entry lies at the position
    # of its label and holds a number read in place. Whatever the dict holds, the bytes equal
    # those of the same entries in another order, each looked up by its key.
    labels = [f"site-{n}" if n % 3 else n for n in range(200000)]
    if form == "a text not ASCII late":
        labels[len(labels) - 999] = "s\u00eete"
    weights = weights_as(form, labels)
    problem = long_label_problem(False)
    got = bytes_or_error(problem, {"L": labels, "c": weights})
    assert got == bytes_or_error(problem, {"L": labels, "c": dict(reversed(weights.items()))})
    assert not isinstance(got, tuple)


class LabelList(list):
    """A list of labels that is read one item at a time, as any sequence but an exact list."""


# The label late in the list: none, a truth value, a text that is no ASCII, an integer past 64
# bits, a float
@pytest.mark.parametrize("late", [None, True, "s\u00eete", 2**63, 1.5])
def test_a_long_label_list_read_in_parts_as_item_by_item(late):
    # 200,000 labels: an exact list of ASCII texts and integers is read in parts at once. The
    # bytes, or the error, equal those of the same labels read one at a time.
    labels = [f"site-{n}" if n % 3 else n for n in range(200000)]
    if late is not None:
        labels[len(labels) - 999] = late
    weights = {label: float(n % 7) - 3.0 for n, label in enumerate(labels)}
    problem = long_label_problem(False)
    got = bytes_or_error(problem, {"L": labels, "c": weights})
    assert got == bytes_or_error(problem, {"L": LabelList(labels), "c": weights})
    assert isinstance(got, tuple) == (late in (2**63, 1.5))


def row_loop_problem(body, filtered):
    p = bq.Problem("rows")
    m, k, n = p.Length("m"), p.Length("k"), p.Length("n")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    z = p.BinaryVar("z", shape=(n,))
    c = p.Float("c", shape=(k,))
    d = p.Float("d", shape=(m,))

    def row(i):
        if body == "data":
            return lambda j: c[j] * x[i, j] <= d[i]
        if body == "no coefficient late":
            return lambda j: d[i] * x[i, j] <= y[j]
        if body != "variables" and i == 4:  # past `z` at its last element, in its last block
            return lambda j: x[i, j] <= z[j]
        if body == "past the data at once later" and i == 300:  # past `z` at its first element
            return lambda j: x[i, j] <= z[j + n]
        return lambda j: x[i, j] <= y[j]

    domain = bq.filter(lambda j: j >= 0, k) if filtered else k
    for i in range(400):  # named in row order: constraints are compiled in their names' order
        p += p.Constraint(f"row{i:03}", row(i), domain=domain)
    return p


@pytest.mark.parametrize("body", ["variables", "data", "past the data in a row",
                                  "past the data at once later", "no coefficient late"])
def test_families_made_in_a_loop_at_once_as_one_by_one(body):
    # 400 families of 300 over one domain, made in a loop, with failures in an early family's
    # last block and later. The bytes, or the error (the first in the families' order, with its
    # call stack), equal those of the same families each read one element at a time through
    # its filter.
    m, k = 400, 300
    d = [1.0 + i % 3 for i in range(m)]
    if body == "no coefficient late":  # the first refused in a late family, the next later
        d[200], d[350] = math.inf, -math.inf
    data = {"m": m, "k": k, "n": k - 1, "c": [float(j % 5) - 2.0 for j in range(k)], "d": d}
    got = bytes_or_error(row_loop_problem(body, False), data)
    assert got == bytes_or_error(row_loop_problem(body, True), data)
    assert isinstance(got, tuple) == (body not in ("variables", "data"))
    if body.startswith("past the"):  # the first family that fails, at its last element
        assert "x[4, 299]" in "\n".join(got[1])


@pytest.mark.parametrize("body", ["variables", "data", "past the data late",
                                  "a repeated variable", "a repeated number first",
                                  "data against a number",
                                  "a repeated variable past the data late"])
def test_a_long_array_comparison_in_parts_as_element_by_element(body):
    # The same grid as an array comparison of a variable family or a generated array with a
    # generated array or a scalar repeated for each element, read in parts at once: the bytes of
    # the filtered family, or the error of the first element that fails.
    m, k = 480, 300
    n = 430 if body.endswith("past the data late") else m
    data = {"m": m, "k": k, "n": n, "c": [float(j % 5) - 2.0 for j in range(k)],
            "d": [1.0 + i % 3 for i in range(n)]}
    got = bytes_or_error(long_grid_problem(body, "array"), data)
    if body == "past the data late":
        assert isinstance(got, tuple)
        assert "`d[430] * y[0]`" in "\n".join(got[1])
    elif body == "a repeated variable past the data late":
        assert isinstance(got, tuple)
        assert "`d[430] * x[430, 0]`" in "\n".join(got[1])
    else:
        assert got == bytes_or_error(long_grid_problem(body, "filter"), data)


def filtered_grid_problem(body, keep, one_at_a_time):
    """The grid family `body` over `bq.product(m, k)` filtered by the predicate `keep`, a
    comparison of numbers (read a block at a time, in parts at once for a long grid), or
    (`one_at_a_time`) the same predicate as the negation of the opposite comparison, which is
    read one element at a time."""
    p = bq.Problem("filtered")
    m, k, n = p.Length("m"), p.Length("k"), p.Length("n")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    a = p.Binary("a", shape=(m, k))
    d = p.Float("d", shape=(n,))
    bodies = {
        "variables": lambda i, j: x[i, j] <= y[j],
        "data": lambda i, j: d[i] * x[i, j] >= y[j],
        "no coefficient late": lambda i, j: d[i] * x[i, j] >= y[j],
        "past the data late": lambda i, j: x[i, j] <= d[i] * y[j],
        "a sum": lambda i, j: bq.sum(3, lambda l: x[l, j]) <= y[j],
    }
    # Each as (the comparison, its opposite).
    predicates = {
        "off the diagonal": (lambda i, j: i != j, lambda i, j: i == j),
        "a data mask": (lambda i, j: a[i, j] == 1, lambda i, j: a[i, j] != 1),
        "nothing": (lambda i, j: i < 0, lambda i, j: i >= 0),
        "the data's rows": (lambda i, j: i < n, lambda i, j: i >= n),
        "past the data late": (lambda i, j: d[i] >= -10, lambda i, j: d[i] < -10),
    }
    kept, dropped = predicates[keep]
    predicate = (lambda i, j: bq.bnot(dropped(i, j))) if one_at_a_time else kept
    p += p.Constraint("f", bodies[body], domain=bq.filter(predicate, bq.product(m, k)))
    return p


FILTERED_GRID_CASES = [
    # (body, filter): index and data filters, instances that fold to constants and a coefficient
    # refused in late parts, a filter that keeps nothing, a filter that drops the elements whose
    # body reads past the data, a filter that reads past the data itself, a side that is a sum
    ("variables", "off the diagonal"), ("variables", "a data mask"), ("data", "a data mask"),
    ("no coefficient late", "a data mask"), ("no coefficient late", "off the diagonal"),
    ("variables", "nothing"),
    ("past the data late", "the data's rows"), ("variables", "past the data late"),
    ("a sum", "a data mask"),
]


@pytest.mark.parametrize("body, keep", FILTERED_GRID_CASES)
def test_a_long_filtered_grid_in_parts_as_element_by_element(body, keep):
    # 480 rows of 300 filtered by a comparison of numbers: evaluated in parts at once, a block
    # of the filter and of the sides at a time. The bytes, or the error (the first in element
    # order, with its call stack), equal those of the same family read one element at a time.
    m, k = 480, 300
    mask = [[int((i * 7 + j * 13) % 5 < 2) for j in range(k)] for i in range(m)]
    mask[100], mask[101] = [0] * k, [1] * k  # rows that keep nothing and everything
    d = [1.0 + i % 3 for i in range(m)]
    for i in range(200, 203):  # rows of zero coefficients inside a part
        d[i] = 0.0
    if body == "no coefficient late":  # the first refused is in a late part, the next later
        d[400], d[450] = math.inf, -math.inf
    n = 430 if "past the data" in body + keep or keep == "the data's rows" else m
    data = {"m": m, "k": k, "n": n, "a": mask, "d": d[:n]}
    got = bytes_or_error(filtered_grid_problem(body, keep, False), data)
    want = bytes_or_error(filtered_grid_problem(body, keep, True), data)
    if keep == "past the data late":  # the filter's own failure, which names its expression
        assert got[0] == want[0]
        assert "`d[430]`" in "\n".join(got[1]) and "`d[430]`" in "\n".join(want[1])
    else:
        assert got == want
        assert isinstance(got, tuple) == (body == "no coefficient late")


def row_sums_problem(spelling, body):
    p = bq.Problem("sums")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    c = p.Float("c", shape=(m, k))
    if spelling == "array":
        arrays = {
            "variables": lambda: x.sum(axis=1) == 1,
            "data": lambda: (c * x).sum(axis=1) <= 2,
            "a late row's variable": lambda: x.sum(axis=1) <= x[60000, 0],
        }
        p += p.Constraint("s", arrays[body]())
        return p
    bodies = {
        "variables": lambda i: bq.sum(k, lambda j: x[i, j]) == 1,
        "data": lambda i: bq.sum(k, lambda j: c[i, j] * x[i, j]) <= 2,
        "index unread": lambda i: bq.sum(k, lambda j: y[j]) <= i,
        "a sum on each side": lambda i: bq.sum(k, lambda j: x[i, j]) >= bq.sum(k, lambda j: y[j]),
        "past the data": lambda i: bq.sum(k, lambda j: x[i, j] + c[i + 1, j]) <= 1,
        "a number first": lambda i: bq.sum(k, lambda j: j * x[i, j]) <= 1,
        "a late row's variable": lambda i: bq.sum(k, lambda j: x[i, j]) <= x[60000, 0],
        "a data mask": lambda i: bq.sum(bq.filter(lambda j: c[i, j] > 0, k),
                                        lambda j: c[i, j] * x[i, j]) <= 2,
        "a mask past the data": lambda i: bq.sum(bq.filter(lambda j: c[i + 1, j] > 0, k),
                                                 lambda j: x[i, j]) <= 2,
        "a term after": lambda i: bq.sum(k, lambda j: c[i, j] * x[i, j]) + c[i, 0] <= 2,
        "a term before": lambda i: c[i, 0] + bq.sum(k, lambda j: c[i, j] * x[i, j]) <= 2,
        "a term subtracted": lambda i: bq.sum(k, lambda j: c[i, j] * x[i, j]) - c[i, 1] * x[i, 0] >= 1,
    }
    if body == "over a product":  # the blocks go along the second factor
        domain = bq.product(2, m)
        if spelling == "filter":
            domain = bq.filter(lambda r, i: r >= 0, domain)
        p += p.Constraint("s", lambda r, i: bq.sum(k, lambda j: c[i, j] * x[i, j]) <= r,
                          domain=domain)
        return p
    # The filter is read one row at a time (its value is no comparison of numbers).
    domain = bq.filter(lambda i: bq.bnot(i < 0), m) if spelling == "filter" else m
    p += p.Constraint("s", bodies[body], domain=domain)
    return p


def row_sums_outcome(spelling, body, data):
    """The instance bytes, or the error's type and text but the line that shows the problem."""
    try:
        return instance_bytes(row_sums_problem(spelling, body), data, False)
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return type(error), [line for line in str(error).splitlines()
                             if "while evaluating problem" not in line]


ROW_SUM_CASES = [
    # (body, rows, terms per row): rows shorter than a block, one block and a part, long rows
    # that make a block of fewer elements, rows too long for blocks, rows of no terms
    ("variables", 1, 4), ("variables", 2, 4), ("variables", 300, 4), ("variables", 300, 40),
    ("variables", 3, 5000), ("variables", 5, 0),
    ("data", 300, 4), ("data", 300, 40),
    ("index unread", 300, 3),
    ("a sum on each side", 300, 4),
    ("past the data", 300, 4),
    ("a number first", 300, 4),
    ("over a product", 300, 4),
    ("a data mask", 300, 4), ("a data mask", 300, 40),
    ("a mask past the data", 300, 4),
    ("a term after", 300, 4),
    ("a term before", 300, 4),
    ("a term subtracted", 300, 4),
]


@pytest.mark.parametrize("body, rows, terms", ROW_SUM_CASES)
def test_families_of_sums_over_blocks_of_rows_as_element_by_element(body, rows, terms):
    # A family's side that sums over a fixed range is read a block of rows at a time; the same
    # family filtered is read one row at a time. The data makes some rows' first terms 0 (a
    # row's chain is then made by the fold), a term of 0 and of -0.0 inside a row, and a read past
    # the data in the last row: the bytes, or the error, are the same.
    c = [[float((i + j) % 5) - 2.0 for j in range(terms)] for i in range(rows)]
    for i in range(0, rows, 7):
        if terms:
            c[i][0] = 0.0
    if terms > 2 and rows > 150:
        c[150][1], c[151][2] = 0.0, -0.0
    data = {"m": rows, "k": terms, "c": c}

    got, want = row_sums_outcome("lambda", body, data), row_sums_outcome("filter", body, data)
    assert got == want
    assert isinstance(got, tuple) == (body in ("past the data", "a mask past the data"))
    if body in ("variables", "data"):
        assert row_sums_outcome("array", body, data) == want


@pytest.mark.parametrize("rows, terms", [(1, 4), (300, 4), (300, 40), (4, 300)])
def test_array_sums_along_the_first_axis_as_a_family_of_columns(rows, terms):
    # Sums along an axis that is not the last read each element's terms apart.
    def columns(spelling):
        p = bq.Problem("columns")
        m, k = p.Length("m"), p.Length("k")
        x = p.BinaryVar("x", shape=(m, k))
        if spelling == "array":
            p += p.Constraint("s", x.sum(axis=0) <= 1)
        else:
            p += p.Constraint("s", lambda j: bq.sum(m, lambda i: x[i, j]) <= 1,
                              domain=bq.filter(lambda j: j >= 0, k))
        return instance_bytes(p, {"m": rows, "k": terms}, False)

    assert columns("array") == columns("filter")


@pytest.mark.parametrize("body", ["variables", "data", "a sum on each side", "past the data",
                                  "a late row's variable", "a data mask", "a mask past the data",
                                  "a term after"])
def test_a_long_family_of_sums_in_parts_as_element_by_element(body):
    # 70,000 rows: long enough to be evaluated in parts at once, each part's sums from copies of
    # their steps (the array's sums read in parts); terms of 0 and -0.0 in late parts, a read
    # past the data in the last row, a variable on both sides of a late row's instance (left to
    # the general conversion). The bytes, or the error, equal those of the family read row by
    # row.
    rows, terms = 70000, 3
    c = [[float((i + j) % 5) - 2.0 for j in range(terms)] for i in range(rows)]
    c[50000][1], c[60000][0] = 0.0, -0.0
    data = {"m": rows, "k": terms, "c": c}

    got = row_sums_outcome("lambda", body, data)
    want = row_sums_outcome("filter", body, data)
    assert got == want
    assert isinstance(got, tuple) == (body in ("past the data", "a mask past the data"))
    if body in ("variables", "data", "a late row's variable"):
        assert row_sums_outcome("array", body, data) == want


def plain_sums_problem(spelling, body):
    p = bq.Problem("plain")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    d = p.Float("d", shape=(m,))
    q = p.Natural("q", shape=(m, k), less_than=k)
    if spelling == "array":
        arrays = {
            "sum == 1": lambda: x.sum(axis=1) == 1,
            "sum >= 1": lambda: x.sum(axis=1) >= 1,
            "2 >= sum": lambda: 2 >= x.sum(axis=1),
            "1 == sum": lambda: 1 == x.sum(axis=1),
            "sum <= 0": lambda: x.sum(axis=1) <= 0,
        }
        p += p.Constraint("s", arrays[body]())
        return p
    bodies = {
        "sum == 1": lambda i: bq.sum(k, lambda j: x[i, j]) == 1,
        "sum >= 1": lambda i: bq.sum(k, lambda j: x[i, j]) >= 1,
        "2 >= sum": lambda i: 2 >= bq.sum(k, lambda j: x[i, j]),
        "1 == sum": lambda i: 1 == bq.sum(k, lambda j: x[i, j]),
        "sum <= 0": lambda i: bq.sum(k, lambda j: x[i, j]) <= 0,
        "sum <= data": lambda i: bq.sum(k, lambda j: x[i, j]) <= d[i],
        "data >= sum": lambda i: d[i] >= bq.sum(k, lambda j: x[i, j]),
        "indices from data": lambda i: bq.sum(k, lambda j: x[i, q[i, j]]) == 1,
    }
    domain = bq.filter(lambda i: bq.bnot(i < 0), m) if spelling == "filter" else m
    p += p.Constraint("s", bodies[body], domain=domain)
    return p


@pytest.mark.parametrize("rows", [300, 70000])
@pytest.mark.parametrize("body", ["sum == 1", "sum >= 1", "2 >= sum", "1 == sum", "sum <= 0",
                                  "sum <= data", "data >= sum", "indices from data"])
def test_sums_of_plain_variables_against_constants_as_element_by_element(body, rows):
    # Sums of variables alone against a constant are written a run of instances at once, each
    # run opened by an instance the record difference made; a run ends where the constant
    # changes (data of repeated values, 0.0 and -0.0, a fraction) or where a sum is not of
    # ascending variables each once (indices from data: rows descending, a variable twice).
    # 300 rows go a block at a time, 70,000 in parts. The bytes equal those of the family read
    # row by row, and of the array comparison where there is one.
    terms = 3
    d = [float(i // 5 % 3) for i in range(rows)]
    d[7], d[8], d[250] = -0.0, 2.5, -0.0
    q = [[j for j in range(terms)] for _ in range(rows)]
    for i in (0, 9, 10, 200, rows - 1):  # the first row, two in a row, a late one, the last
        q[i] = [terms - 1 - j for j in range(terms)]
    q[100], q[rows // 2] = [0, 0, 1], [1, 2, 1]
    data = {"m": rows, "k": terms, "d": d, "q": q}

    want = instance_bytes(plain_sums_problem("filter", body), data, False)
    assert instance_bytes(plain_sums_problem("lambda", body), data, False) == want
    if body in ("sum == 1", "sum >= 1", "2 >= sum", "1 == sum", "sum <= 0"):
        assert instance_bytes(plain_sums_problem("array", body), data, False) == want


def odd_text(n):
    """A label text of `n` that its JSON text escapes or that is no ASCII."""
    return ['q"%d' % n, "b\\%d" % n, "t\t%d" % n, "\u00e9%d" % n, "c\x01%d" % n][n % 5]


@pytest.mark.parametrize("odd_texts", [False, True])
def test_text_labels_long_enough_to_be_written_in_parts(odd_texts):
    # 132,000 labels of texts and integers: the family's constraints and the keyed variables are
    # both written in parts at once. Every constraint and variable keeps its id, its OMMX
    # subscripts (an integer label's own value; a text's rank among the family's texts, its
    # position among the variable's keys) and its JSON text, whichever part wrote it (escaped
    # texts, non-ASCII ones, every 97th label when `odd_texts`).
    labels = [f"site-{n}" if n % 3 else n for n in range(132000)]
    if odd_texts:
        labels = [odd_text(n) if n % 97 == 0 else label for n, label in enumerate(labels)]
    p = bq.Problem("p")
    L = p.CategoryLabel("L")
    c = p.Float("c", dict_keys=L)
    z = p.BinaryVar("z", dict_keys=L)
    p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
    instance = p.eval({"L": labels, "c": {label: 2.0 for label in labels}}, constraint_detection=False)
    ranks, texts_before = [], 0
    for label in labels:
        ranks.append(label if isinstance(label, int) else texts_before)
        texts_before += isinstance(label, str)
    constraints = [(c.id, c.subscripts, c.parameters) for c in instance.constraints]
    assert constraints == [(k, [ranks[k]], {"forall.0": json.dumps(label, ensure_ascii=False)})
                           for k, label in enumerate(labels)]
    variables = [(v.id, v.subscripts, v.parameters) for v in instance.decision_variables]
    assert variables == [(k, [label if isinstance(label, int) else k],
                          {"subscripts": json.dumps([label], separators=(",", ":"), ensure_ascii=False)})
                         for k, label in enumerate(labels)]


def several_terms_problem(body, spelling, domain="n", filtered=False):
    """An array comparison whose elements have several terms each (`array`), or the same
    constraints as a family over `n` filtered by a predicate that keeps every element
    (`filter`, each instance evaluated as a value), or a family over `n` whose sides read an
    element of each side's array (`element`: `lambda i: w[i] <= v[i]`, `w` and `v` the arrays):
    `x`, `y`, `z` variable arrays of shape (n,), `u`, `a`, `b` data of that shape, `s` one
    variable, `X`, `Y` variables and `A` data of shape (n, k). The families' domain is the
    length `domain` (`m` for one longer than the arrays), `element` filtered as `filter` is
    when `filtered`."""
    p = bq.Problem("terms")
    n, k, m = p.Length("n"), p.Length("k"), p.Length("m")
    over = {"n": n, "m": m}[domain]
    x, y, z = (p.ContinuousVar(v, shape=(n,), lower_bound=0, upper_bound=1) for v in "xyz")
    s = p.ContinuousVar("s", lower_bound=0, upper_bound=1)
    u, a, b = (p.Float(v, shape=(n,)) for v in "uab")
    A = p.Float("A", shape=(n, k))
    X, Y = (p.ContinuousVar(v, shape=(n, k), lower_bound=0, upper_bound=1) for v in "XY")
    names = {"x": x, "y": y, "z": z, "s": s, "u": u, "a": a, "b": b, "A": A, "X": X, "Y": Y}
    if spelling == "array":
        p += p.Constraint("t", eval(body, {}, names))
        return p
    if spelling == "element":
        lhs, op, rhs = re.fullmatch(r"(.*) (<=|>=|==) (.*)", body).groups()

        def side(text):  # an array's element, or a number as it is
            value = eval(text, {}, names)
            return (lambda i: value) if re.fullmatch(r"[\d.]+", text) else (lambda i: value[i])

        w, v = side(lhs), side(rhs)
        compare = {"<=": lambda i: w(i) <= v(i), ">=": lambda i: w(i) >= v(i),
                   "==": lambda i: w(i) == v(i)}[op]
        if filtered:
            over = bq.filter(lambda i: bq.bnot(i < 0), over)
        p += p.Constraint("t", compare, domain=over)
        return p

    def element(i):
        row = {"x": x[i], "y": y[i], "z": z[i], "s": s, "u": u[i], "a": a[i], "b": b[i]}
        # a row's sum `(E).sum(axis=1)` as `bq.sum(k, lambda j: E)` of the row's elements
        def row_sum(match):
            return "bq.sum(k, lambda j: " + re.sub(r"\b([AXY])\b", r"\1[i, j]", match[1]) + ")"

        text = re.sub(r"\(([^()]*)\)\.sum\(axis=1\)", row_sum, body)
        # globals only: the lambda of a row's sum reads A, X and i from them
        return eval(text, {"bq": bq, **row, "A": A, "X": X, "Y": Y, "k": k, "i": i})

    p += p.Constraint("t", element, domain=bq.filter(lambda i: bq.bnot(i < 0), over))
    return p


SEVERAL_TERMS_BODIES = [
    # several variables, data coefficients and right-hand sides
    "x + y <= u", "u >= x + y", "2 * x - y >= 0", "x - y <= 0", "x + y + z == 1",
    "x + (y + z) == 1", "a * x - b * y >= u", "x + y <= z", "2 * x + 3 * y <= 4 * z",
    # differences inside differences, and constants on both sides of them
    "x - (y - z) <= u", "x - y + z <= 1", "x - y - z >= u", "(x - y) + (y - z) <= 1",
    "x + 1 <= y + 2", "1 - x <= u", "x + a - b <= y", "x - (a + b) <= y", "x - (y + a + b) <= 0",
    "(x + a) - (y + b) <= 0", "(x - a) + (y - b) <= u", "(x + a) - (y + a + b) <= 0",
    "(x + a) + (y - a - b) <= u",
    # a scalar against the array, the same variable twice, products of two variables
    "x + s <= u", "s - x >= u", "x + x <= u", "x - x <= u", "x + y - x <= u", "x * y - z <= 1",
    # data on one side only, sums of rows against data
    "a + b <= x", "(A * X).sum(axis=1) <= u", "u >= (A * X).sum(axis=1)",
    "(A * X).sum(axis=1) <= x + y",
    # sums of rows of several terms an element, differences of one or two constants in them
    "(X + Y).sum(axis=1) <= u", "(A * X - Y).sum(axis=1) >= u", "(X + Y + A).sum(axis=1) <= x",
    "(X - A).sum(axis=1) <= u", "(X - A - A).sum(axis=1) <= u", "(X + X).sum(axis=1) <= u",
    # sums of rows added and subtracted (flows in and out)
    "(X).sum(axis=1) + x <= u", "(X).sum(axis=1) - (Y).sum(axis=1) == u",
    "x - (A * X + A).sum(axis=1) >= a", "(X - A).sum(axis=1) - (Y).sum(axis=1) <= u",
    "(X).sum(axis=1) - (X).sum(axis=1) <= u",
    # negations, of numbers (folded), of variables and of sums, and subtracted again
    "-x + y <= u", "-(x + a + b) >= u", "(x + a) - -(y + a + b) <= u", "-(x - y) + z <= u",
    "-a <= x", "-x - x <= u", "(-X - A).sum(axis=1) <= u",
    # numbers times elements of several terms: products of 0, below 2^-52 and overflowing, a
    # scaled sum of two constants
    "a * (x + y) <= u", "(x - y) * b >= u", "a * (x + b) <= u", "a * (x + a + b) <= u",
    "1e-20 * (x + y) <= u", "1e300 * (x + y) <= u", "0 * (x + y) <= u", "a * (x + x) <= u",
    "a * (x + y) + b * (y - z) <= u",
]


def several_terms_data(n, data_case, seed):
    """Data of `n` elements for several_terms_problem: numbers of many digits and magnitudes
    (constants added in another order give other bits), with 0 and -0.0 (`zeros`) or numbers
    that overflow when added and infinities (`huge`); `m` is one more than `n`."""
    rng = np.random.default_rng(seed)
    u, a, b = (((rng.random(n) - 0.5) * 10.0 ** rng.integers(-2, 3, n)).tolist() for _ in "uab")
    A = (rng.random((n, 5)) - 0.5).tolist()
    if data_case == "zeros":
        a[10], a[11], b[12], u[13], a[14], b[15] = -0.0, 0.0, -0.0, -0.0, 1e-17, -1e-300
        A[3][1], A[5][0], A[6] = -0.0, 0.0, [0.0] * 5
    if data_case == "huge":
        u[5], a[6], b[6], u[7], b[300] = 1e308, 1e308, -1e308, -1e308, math.inf
    return {"n": n, "m": n + 1, "k": 5, "u": u, "a": a, "b": b, "A": A}


def long_several_terms_data(seed, infinite):
    """70,000 elements for several_terms_problem, an infinite number late when `infinite`."""
    n = 70_000
    rng = np.random.default_rng(seed)
    u = (rng.integers(-3, 4, n) * 0.5).tolist()
    if infinite:
        u[60_000] = math.inf
    return {"n": n, "m": n + 1, "k": 3, "u": u, "a": u, "b": u,
            "A": (rng.random((n, 3)) - 0.5).tolist()}


@pytest.mark.parametrize("body", SEVERAL_TERMS_BODIES)
@pytest.mark.parametrize("data_case", ["floats", "zeros", "huge", "empty"])
def test_array_comparisons_of_several_terms_as_element_by_element(body, data_case):
    # 700 elements (blocks of 256 and the rest, and in parts at once from 10^5 on: see the long
    # case below); data of 0 and -0.0 (terms left out), numbers that overflow when added (the
    # conversion's error), infinite data (refused) and empty arrays: the bytes, or the error, of
    # the same constraints read one element at a time.
    data = several_terms_data(0 if data_case == "empty" else 700, data_case, 3)
    got = bytes_or_error(several_terms_problem(body, "array"), data)
    assert got == bytes_or_error(several_terms_problem(body, "filter"), data)


@pytest.mark.parametrize("body, late", [("x + y <= u", None), ("2 * x - y >= 0", None),
                                        ("x + y + z == 1", None),
                                        ("(A * X).sum(axis=1) <= u", None),
                                        ("x + x <= u", None), ("x + y <= u", "infinite")])
def test_long_array_comparisons_of_several_terms_in_parts_as_element_by_element(body, late):
    # Long enough to be read in two parts at once, the same variable twice in every element or
    # an infinite number late in the second part: the bytes, or the error, of the elements read
    # one at a time.
    data = long_several_terms_data(4, late == "infinite")
    got = bytes_or_error(several_terms_problem(body, "array"), data)
    assert got == bytes_or_error(several_terms_problem(body, "filter"), data)
    assert isinstance(got, bytes) == (late is None)


def element_reads_outcome(body, domain, data):
    """The outcome of a family reading the arrays' elements, checked against the same family
    read one element at a time through a filter (bytes, or the error with its call stack) and
    against the constraints written on the elements' terms (their bytes, or the same message)."""
    got = bytes_or_error(several_terms_problem(body, "element", domain), data)
    assert got == bytes_or_error(several_terms_problem(body, "element", domain, True), data)
    terms = bytes_or_error(several_terms_problem(body, "filter", domain), data)
    if isinstance(got, bytes):
        assert got == terms
    else:
        assert isinstance(terms, tuple) and [got[0], got[1][-3:]] == [terms[0], terms[1][-3:]]
    return got


@pytest.mark.parametrize("body", SEVERAL_TERMS_BODIES)
@pytest.mark.parametrize("data_case", ["floats", "zeros", "huge", "past the data"])
def test_element_reads_of_arrays_of_several_terms_as_element_by_element(body, data_case):
    # A family reading an element of each side's array (`w = x + y`, `lambda i: w[i] <= u[i]`)
    # over 700 elements (blocks of 256 and the rest), the data cases of the array comparisons
    # above and a domain one longer than the arrays (a read past them in the last instance):
    # the bytes, or the error, of the same constraints read one element at a time.
    domain = "m" if data_case == "past the data" else "n"
    got = element_reads_outcome(body, domain, several_terms_data(700, data_case, 5))
    if data_case == "past the data":
        assert isinstance(got, tuple)


@pytest.mark.parametrize("body, late", [("x + y <= u", None), ("2 * x - y >= 0", None),
                                        ("x - (y + a) <= u", None), ("a * (x + y) <= u", None),
                                        ("(A * X).sum(axis=1) <= u", None),
                                        ("x + x <= u", None), ("x + y <= u", "infinite"),
                                        ("x - y <= u", "past the data")])
def test_long_element_reads_of_arrays_of_several_terms_in_parts_as_element_by_element(body, late):
    # Long enough to be read in parts at once, the same variable twice in every element, an
    # infinite number late in the second part or a read past the arrays in the last instance:
    # the bytes, or the error, of the elements read one at a time.
    domain = "m" if late == "past the data" else "n"
    got = element_reads_outcome(body, domain, long_several_terms_data(6, late == "infinite"))
    assert isinstance(got, bytes) == (late is None)



def element_positions_problem(positions, spelling):
    """`w = x - y` and `W = X + Y` read at other positions than the family's own: shifted,
    reversed, along two axes and along the first one (columns), and past the array's end;
    read by their elements (`element`), the same filtered by a predicate that keeps every
    element (`filtered`), or written on the elements' terms (`terms`)."""
    p = bq.Problem("positions")
    n, k = p.Length("n"), p.Length("k")
    x, y = (p.ContinuousVar(v, shape=(n,), lower_bound=0, upper_bound=1) for v in "xy")
    X, Y = (p.ContinuousVar(v, shape=(n, k), lower_bound=0, upper_bound=1) for v in "XY")
    u = p.Float("u", shape=(n,))
    w, W = x - y, X + Y
    if spelling == "terms":
        w = bq.genarray(lambda i: x[i] - y[i], (n,))
        W = bq.genarray(lambda i, j: X[i, j] + Y[i, j], (n, k))
    bodies = {
        "shifted": (lambda i: w[i + 1] <= u[i], n - 1),
        "reversed": (lambda i: w[n - 1 - i] <= u[i], n),
        "two axes": (lambda i, j: W[i, j] <= u[i], bq.product(n, k)),
        "columns": (lambda j, i: W[i, j] >= u[i], bq.product(k, n)),
        "past the end": (lambda i: w[i + 1] <= u[i], n),
    }
    body, domain = bodies[positions]
    if spelling == "filtered":
        keep = (lambda i, j: i + j >= 0) if positions in ("two axes", "columns") else (
            lambda i: i >= 0)
        domain = bq.filter(keep, domain)
    p += p.Constraint("c", body, domain=domain)
    return p


@pytest.mark.parametrize("positions", ["shifted", "reversed", "two axes", "columns",
                                       "past the end"])
@pytest.mark.parametrize("n", [700, 70_000])
def test_element_reads_at_other_positions_as_element_by_element(positions, n):
    # Blocks whose elements do not follow on in the array (read one at a time), blocks along
    # the last of two axes, a long grid in parts and a read past the end in the last instance:
    # the bytes, or the error with its call stack, of the same family read one element at a time,
    # and the bytes of the elements' terms.
    data = {"n": n, "k": 3, "u": (np.random.default_rng(7).random(n) - 0.5).tolist()}
    got = bytes_or_error(element_positions_problem(positions, "element"), data)
    assert got == bytes_or_error(element_positions_problem(positions, "filtered"), data)
    if positions == "past the end":
        assert isinstance(got, tuple)
    else:
        assert got == bytes_or_error(element_positions_problem(positions, "terms"), data)


PAIR_BODIES = {
    "one term": lambda c, x, y: lambda a, b: c[a] * x[a, b] <= 1,
    "several terms": lambda c, x, y: lambda a, b: x[a, b] - y[b] >= c[a],
    "a product of two": lambda c, x, y: lambda a, b: x[a, b] * y[b] <= c[a],
}


def label_pairs_problem(body, filtered):
    p = bq.Problem("pairs")
    A, B = p.CategoryLabel("A"), p.CategoryLabel("B")
    c = p.Float("c", dict_keys=A)
    x = p.BinaryVar("x", dict_keys=(A, B))
    y = p.BinaryVar("y", dict_keys=B)
    domain = bq.product(A, B)
    if filtered:  # keeps every pair, read one at a time
        domain = bq.filter(lambda a, b: c[a] <= 100, domain)
    p += p.Constraint("pair", PAIR_BODIES[body](c, x, y), domain=domain)
    return p


@pytest.mark.parametrize("body", list(PAIR_BODIES))
@pytest.mark.parametrize("sizes, refused", [((3, 4), False), ((0, 4), False), ((300, 250), False),
                                            ((300, 250), True)])
def test_a_family_over_a_product_of_labels_as_pair_by_pair(body, sizes, refused):
    # Texts and integers in both labels, an empty label, and 75,000 pairs (in parts at once)
    # with coefficients refused in a late part: the bytes, or the first error, of the same family
    # read one pair at a time through its filter.
    A = [f"a{n}" if n % 3 else n for n in range(sizes[0])]
    B = [f"b{n}" if n % 2 else -n for n in range(sizes[1])]
    weights = {a: float(n % 5) - 2.0 for n, a in enumerate(A)}
    if refused:
        weights[A[280]], weights[A[290]] = math.inf, -math.inf
    data = {"A": A, "B": B, "c": weights}
    got = bytes_or_error(label_pairs_problem(body, False), data)
    assert got == bytes_or_error(label_pairs_problem(body, True), data)
    assert isinstance(got, tuple) == refused
