"""A fold whose elements are arrays (a sum over a set of vectors, of matrices, of jagged rows)
would combine them element by element into an array where its type is one value: it is refused
when the model is built, as a type error, never at compile time as a crash."""

import pytest

import brevanquist as bq


def model():
    p = bq.Problem("p")
    n = p.Natural("n")
    c = p.Float("c", shape=(3,))
    J = p.Float("J", jagged=True, ndim=2)
    x = p.ContinuousVar("x", shape=(3,), lower_bound=0, upper_bound=1)
    X = p.ContinuousVar("X", shape=(2, 2), lower_bound=0, upper_bound=1)
    return p, dict(n=n, c=c, J=J, x=x, X=X)


@pytest.mark.parametrize("operator, build", [
    ("sum", lambda m: bq.sum(m["n"], lambda i: m["x"])),
    ("sum", lambda m: bq.sum(m["n"], lambda i: m["X"])),
    ("prod", lambda m: bq.prod(m["n"], lambda i: m["c"])),
    ("max", lambda m: bq.max(bq.map(lambda i: m["c"], bq.range(m["n"])))),
    ("sum", lambda m: bq.sum(m["J"].len_at(0), lambda i: m["J"][i])),
    ("sum", lambda m: bq.sum(bq.map(lambda i: m["x"], bq.range(m["n"])))),
    ("sum", lambda m: m["x"].map(lambda v: m["x"]).sum()),
    ("sum", lambda m: m["x"].map(lambda v: m["x"]).sum(axis=0)),
], ids=["vectors", "matrices", "prod", "max", "jagged rows", "mapped range", "full fold",
        "along an axis"])
def test_folds_of_arrays_are_refused_when_the_model_is_built(operator, build):
    p, items = model()
    expression = build(items)
    with pytest.raises(bq.TypeError) as info:
        p += expression
    assert info.value.error_code == "E-TE0014"
    assert f"`{operator} of non-scalar elements` is not supported for type `" in str(info.value)
    with pytest.raises(bq.TypeError):
        p.Constraint("bounded", expression <= 1)


def test_folds_of_the_elements_of_arrays_still_compile():
    p, items = model()
    p += bq.sum(items["x"]) + items["X"].sum() + bq.sum(items["J"]) * items["x"][0]
    instance = p.eval({"n": 2, "c": [1.0, 2.0, 3.0], "J": [[1.0], [2.0, 3.0]]},
                      constraint_detection=False)
    assert len(instance.decision_variables) == 7
