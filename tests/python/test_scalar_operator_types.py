"""The type of an arithmetic node of two scalars, read without making the type: in the cell of
an operand whose type it is, else in the one cell of its scalar type. A subscript checks its
index against natural, so a wrong index names the type the node got."""

import re

import pytest

import brevanquist as bq

# name: (the index, the type named by the mismatch, or None when it is a static natural)
CASES = {
    "binary plus binary": (lambda v: v.b[0] + v.b[1], "natural!"),
    "binary minus binary": (lambda v: v.b[0] - v.b[1], "int!"),
    "binary times binary": (lambda v: v.b[0] * v.b[1], "binary!"),
    "integer plus length": (lambda v: v.k[0] + v.n, "int!"),
    "length minus length": (lambda v: v.n - v.n, None),
    "length times literal": (lambda v: v.n * 2, None),
    "length minus literal": (lambda v: v.n - 1, None),
    "length over literal": (lambda v: v.n / 2, "float"),
    "float times binary": (lambda v: v.f[0] * v.b[1], "float!"),
    "binary minus literal": (lambda v: v.b[0] - 1, "int!"),
    "float literal times binary": (lambda v: 2.5 * v.b[0], "float!"),
    "a sum of both": (lambda v: (v.b[0] - v.b[1]) * (v.b[0] - v.b[1]) * 2.5 + v.k[0], "float!"),
}


@pytest.mark.parametrize("name", list(CASES))
def test_an_index_of_two_scalars_has_its_rules_type(name):
    import types

    p = bq.Problem("scalar operators")
    n = p.Length("n")
    v = types.SimpleNamespace(
        n=n, b=p.BinaryVar("b", shape=(n,)),
        k=p.IntegerVar("k", shape=(n,), lower_bound=0, upper_bound=3),
        f=p.ContinuousVar("f", shape=(n,), lower_bound=0, upper_bound=3))
    x = p.BinaryVar("x", shape=(n,))
    index, named = CASES[name]
    if named is None:
        p += p.Constraint("row", x[index(v)] <= 1)
        return
    with pytest.raises(bq.TypeError) as raised:
        p.Constraint("row", x[index(v)] <= 1)
    assert re.findall(r"actual type `([^`]*)`", str(raised.value)) == [named]
