"""An item subscripted by one int at one site of a loop takes the node made there last for the
same item and index: each subscript must still be its own item's, at its own index and place,
whichever items, indices and sites the rows before met."""

import pytest

import brevanquist as bq

_bq_testing = pytest.importorskip("_bq_testing")


def subscripts(general):
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("sites")
        n = p.Length("n")
        y = p.BinaryVar("y", shape=(n,))
        w = p.IntegerVar("w", shape=(n,), lower_bound=0, upper_bound=3)
        shown = []
        # Items and indices in turn at one site, indices at the ends of the small ints among
        # them, and the same item and index at a second site.
        for index in [0, 1, 0, 2**30 - 1, -(2**30) + 1, 2**30, 1, 0]:
            for item in (y, w, y):
                e = item[index]
                shown.append((repr(e), e._repr_latex_(), repr(item[index] + 0)))
        for j in range(3):
            p += p.Constraint(f"row{j}", y[j] + w[j] <= 1)
        shown.append(p.to_protobuf())
        return shown
    finally:
        _bq_testing.set_general_road_only(False)


def test_subscripts_at_one_site_are_each_their_own():
    fast = subscripts(False)
    assert fast == subscripts(True)
    assert fast[0][0] == "Expression(y[0])"
    assert fast[1][0] == "Expression(w[0])"
    assert fast[3 * 4 + 1][0] == "Expression(w[-1073741823])"
