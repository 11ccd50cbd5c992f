"""Product terms read again from the cells read last: the spellings of `(t - e, (e + t) * f,
-(e + t))[k]` read each level's term several times, and terms made and dropped at every level
leave their cells' blocks to the next level's. What they build is what the general road builds,
reading every term afresh."""

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

K = 7  # the variables repeat
N = 40


def coefficient(i):
    return 0.25 * (i % 5) + 0.5


# Each level's term, written in each product form (and the level's index for its values).
TERMS = {
    "c*x": lambda x, y, i: coefficient(i) * x[i % K],
    "x*c": lambda x, y, i: x[i % K] * coefficient(i),
    "c*x*y": lambda x, y, i: coefficient(i) * x[i % K] * y[(i + 1) % K],
    "x*y*c": lambda x, y, i: x[i % K] * y[(i + 2) % K] * coefficient(i),
    "c*(x*y)": lambda x, y, i: coefficient(i) * (x[i % K] * y[(i + 3) % K]),
}


def pick_named(term, x, y):
    """The term named once and read by every spelling of the level."""
    e = 0
    for i in range(N):
        t = term(x, y, i)
        e = (t - e, (e + t) * 1.0001, -(e + t))[i % 3]
    return e


def pick_unnamed(term, x, y):
    """A new term in each spelling, dropped once added: the next one may take its cell's block."""
    e = 0
    for i in range(N):
        k = i % 3
        if k == 0:
            e = term(x, y, i) - e
        elif k == 1:
            e = (e + term(x, y, i + 1)) * 1.0001
        else:
            e = -(e + term(x, y, i + 2))
    return e


def built(spell, term, general):
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("products")
        x = p.BinaryVar("x", shape=(K,))
        y = p.BinaryVar("y", shape=(K,))
        e = spell(term, x, y)
        p += e
        p += p.Constraint("row", e <= 3)
        return {"nodes": _bq_testing.expr_sum_nodes(e), "repr": repr(e),
                "saved": p.to_protobuf(), "instance": instance_bytes(p, {}, detection=True)}
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("spell", [pick_named, pick_unnamed])
@pytest.mark.parametrize("form", list(TERMS))
def test_a_product_term_read_again_builds_as_the_general_road_does(spell, form):
    fast, general = built(spell, TERMS[form], False), built(spell, TERMS[form], True)
    for what in general:
        assert fast[what] == general[what], what
    # Every form is read as a term: the sum is a compact tree, not nodes of products.
    assert fast["nodes"].startswith("tree "), fast["nodes"]


def test_a_product_of_a_sum_is_no_term():
    # `(a + b) * c` and `(a + b) * y[j]` fail every form at their left operand; a product whose
    # left operand is a product is read on.
    p = bq.Problem("products")
    x = p.BinaryVar("x", shape=(K,))
    y = p.BinaryVar("y", shape=(K,))
    cases = [((x[0] + x[1]) * 2.0, False), ((x[0] + x[1]) * y[2], False),
             ((2.0 * x[0]) * y[1], True), ((x[0] * y[1]) * 2.0, True)]
    for product, is_term in cases:
        # A list of terms becomes a compact sum only when every element is a term.
        e = bq.sum([product] + [coefficient(i) * x[i % K] for i in range(20)])
        assert _bq_testing.expr_sum_nodes(e).startswith("list") == is_term, repr(product)
