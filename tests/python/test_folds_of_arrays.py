"""A fold whose elements are arrays (the least row of a table, a sum over a set of vectors, of
matrices, of jagged rows) reduces each element array whole with the fold's operator and combines
the results into one value: a sum over a set of vectors is the sum of all their elements, a min
the least of them. Only min and max of arrays whose elements are arrays again are refused."""

import numpy as np
import pytest

import brevanquist as bq
from katex_check import katex_refusals, require_katex

OFF = {"constraint_detection": False}
A_DATA = np.array([[1.0, -2.0, 3.0], [4.0, 5.0, -0.5]])
C_DATA = [1.0, 2.0, 3.0]
J_DATA = [[1.0], [2.0, 3.0]]


def model():
    p = bq.Problem("p")
    n = p.Natural("n")
    A = p.Float("A", shape=(n, 3))
    c = p.Float("c", shape=(3,))
    J = p.Float("J", jagged=True, ndim=2)
    x = p.ContinuousVar("x", shape=(3,), lower_bound=0, upper_bound=1)
    X = p.ContinuousVar("X", shape=(2, 2), lower_bound=0, upper_bound=1)
    return p, dict(n=n, A=A, c=c, J=J, x=x, X=X)


DATA = {"n": 2, "A": A_DATA, "c": C_DATA, "J": J_DATA}

# (name, expression, its type, its value over DATA: a constant or {variable id: coefficient};
# a type with "!" is one of decision variables).
# Variable ids: x is 0-2, X is 3-6.
FOLDS = [
    ("least row element", lambda m: bq.min(bq.rows(m["A"])), "float", A_DATA.min()),
    ("largest row element", lambda m: bq.max(bq.rows(m["A"])), "float", A_DATA.max()),
    ("product over a set of vectors", lambda m: bq.prod(m["n"], lambda i: m["c"]), "float",
     np.prod(C_DATA) ** 2),
    ("max over a mapped range", lambda m: bq.max(bq.map(lambda i: m["c"], bq.range(m["n"]))),
     "float", max(C_DATA)),
    ("sum over jagged rows", lambda m: bq.sum(m["J"].len_at(0), lambda i: m["J"][i]), "float",
     sum(map(sum, J_DATA))),
    ("min of a matrix of vectors", lambda m: m["A"].map(lambda v: m["c"]).min(), "float",
     min(C_DATA)),
    ("sum over a set of vectors", lambda m: bq.sum(m["n"], lambda i: m["x"]), "float!",
     {0: 2.0, 1: 2.0, 2: 2.0}),
    ("sum over a set of matrices", lambda m: bq.sum(m["n"], lambda i: m["X"]), "float!",
     {3: 2.0, 4: 2.0, 5: 2.0, 6: 2.0}),
    ("sum over a mapped range", lambda m: bq.sum(bq.map(lambda i: m["x"], bq.range(m["n"]))),
     "float!", {0: 2.0, 1: 2.0, 2: 2.0}),
    ("sum of a vector of vectors", lambda m: m["x"].map(lambda v: m["x"]).sum(), "float!",
     {0: 3.0, 1: 3.0, 2: 3.0}),
    ("sum of a matrix of vectors along an axis",
     lambda m: m["A"].map(lambda v: m["x"]).sum(axis=0)[1], "float!", {0: 2.0, 1: 2.0, 2: 2.0}),
]
IDS = [case[0] for case in FOLDS]


def terms_of(function):
    return {ids[0]: coefficient for ids, coefficient in function.terms.items() if ids}


@pytest.mark.parametrize("name, build, type_text, value", FOLDS, ids=IDS)
def test_folds_of_arrays_are_typed_as_one_value(name, build, type_text, value):
    p, items = model()
    assert str(p.infer(build(items))) == type_text


@pytest.mark.parametrize("name, build, type_text, value", FOLDS, ids=IDS)
def test_folds_of_arrays_compile_to_their_value(name, build, type_text, value):
    p, items = model()
    function = bq.Compiler.from_problem(p, DATA).eval_function(build(items))
    if isinstance(value, dict):
        assert terms_of(function) == pytest.approx(value)
        assert function.constant_term == 0
    else:
        assert terms_of(function) == {}
        assert function.constant_term == pytest.approx(value)


def test_folds_of_arrays_in_objective_and_constraints_every_way():
    p, items = model()
    x, n = items["x"], items["n"]
    p += bq.sum(n, lambda i: x) + bq.max(bq.rows(items["A"])) * x[0]
    p += p.Constraint("total", bq.sum(n, lambda i: items["X"]) <= 3)
    p += p.Constraint("each", lambda j: bq.sum(n, lambda i: x) + x[j] <= 2, domain=3)
    compiler = bq.Compiler.from_problem(p, DATA)
    instances = [p.eval(DATA, **OFF), p.eval(DATA), compiler.eval_problem(p, **OFF),
                 compiler.eval_problem(p, **OFF),
                 bq.from_protobuf(bq.to_protobuf(p)).eval(DATA, **OFF)]

    def by_name(instance, function):
        names = {v.id: (v.name, *v.subscripts) for v in instance.decision_variables}
        return {names[i]: coefficient for i, coefficient in terms_of(function).items()}

    for instance in instances:
        assert by_name(instance, instance.objective) == pytest.approx(
            {("x", 0): 2.0 + A_DATA.max(), ("x", 1): 2.0, ("x", 2): 2.0})
        functions = {(c.name, tuple(c.subscripts)): (by_name(instance, c.function),
                                                     c.function.constant_term)
                     for c in instance.constraints}
        assert functions[("total", ())] == (
            {("X", 0, 0): 2.0, ("X", 0, 1): 2.0, ("X", 1, 0): 2.0, ("X", 1, 1): 2.0}, -3.0)
        assert functions[("each", (1,))] == ({("x", 0): 2.0, ("x", 1): 3.0, ("x", 2): 2.0}, -2.0)


@pytest.mark.parametrize("operator", [bq.min, bq.max])
@pytest.mark.parametrize("n, A", [(0, np.zeros((0, 2))), (2, np.zeros((2, 0)))],
                         ids=["no rows", "empty rows"])
def test_least_or_largest_of_no_elements_is_an_empty_fold(operator, n, A):
    p = bq.Problem("p")
    rows = p.Natural("n")
    width = p.Natural("m")
    table = p.Float("A", shape=(rows, width))
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    p += x * operator(bq.rows(table)) + x * bq.sum(bq.rows(table))
    with pytest.raises(ValueError) as info:
        p.eval({"n": n, "m": A.shape[1], "A": A}, **OFF)
    assert info.value.error_code == "E-CE0011"
    p.objective = x * bq.sum(bq.rows(table))
    assert p.eval({"n": n, "m": A.shape[1], "A": A}, **OFF).objective.terms == {}


def test_least_of_arrays_of_arrays_is_refused_when_the_model_is_built():
    p, items = model()
    nested = bq.max(bq.map(lambda i: items["A"].map(lambda v: items["c"]), items["n"]))
    with pytest.raises(bq.TypeError) as info:
        p.infer(nested)
    assert info.value.error_code == "E-TE0014"
    assert "`max of non-scalar elements` is not supported for type `Array[n, 3; Array[3; float]]`" \
        in str(info.value)
    # Summing them adds every element of every one.
    summed = bq.sum(bq.map(lambda i: items["A"].map(lambda v: items["c"]), items["n"]))
    assert bq.Compiler.from_problem(p, DATA).eval_function(summed).constant_term == \
        pytest.approx(2 * A_DATA.size * sum(C_DATA))


def test_folds_of_arrays_print_as_latex_katex_renders():
    require_katex()
    p, items = model()
    p += bq.sum(items["n"], lambda i: items["x"]) + bq.min(bq.rows(items["A"]))
    p += p.Constraint("total", bq.sum(items["n"], lambda i: items["X"]) <= 3)
    texts = [p._repr_latex_()] + [bq.Expression(build(items))._repr_latex_()
                                  for _, build, _, _ in FOLDS]
    assert katex_refusals(texts) == []
