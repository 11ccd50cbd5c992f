"""An item subscripted by one int at one site of a loop takes the node made there last for the
same item and index: each subscript must still be its own item's, at its own index and place,
whichever items, indices and sites the rows before met."""

import pytest

import brevanquist as bq
from recent_lists import push_out_recent_lists

_bq_testing = pytest.importorskip("_bq_testing")


def subscripts(general):
    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("sites")
        n = p.Length("n")
        y = p.BinaryVar("y", shape=(n,))
        w = p.IntegerVar("w", shape=(n,), lower_bound=0, upper_bound=3)
        shown = []

        def located(e):
            spans = _bq_testing.expr_span(e), _bq_testing.expr_index_spans(e)
            return (repr(e), e._repr_latex_(), _bq_testing.expr_debug(e)) + spans

        # Items and indices in turn at one site, indices at the ends of the small ints among
        # them, and the same item and index at a second site and a third on a line of its own:
        # each node found listed must carry its own site's span.
        for index in [0, 1, 0, 2**30 - 1, -(2**30) + 1, 2**30, 1, 0, -1, -(2**30), 7, 7]:
            for item in (y, w, y):
                e = item[index]
                shown.append((located(e), repr(item[index] + 0),
                              located(item[index]), located(item[index + 1])))
        for j in range(3):
            p += p.Constraint(f"row{j}", y[j] + w[j] <= 1)
        shown.append(p.to_protobuf())
        return shown
    finally:
        _bq_testing.set_general_road_only(False)


def test_subscripts_at_one_site_are_each_their_own():
    push_out_recent_lists()
    fast = subscripts(False)
    push_out_recent_lists()
    assert fast == subscripts(True)
    assert fast[0][0][0] == "Expression(y[0])"
    assert fast[1][0][0] == "Expression(w[0])"
    assert fast[3 * 4 + 1][0][0] == "Expression(w[-1073741823])"
    # The first and the third site are two lines apart.
    assert fast[6][0][3][1] + 2 == fast[6][2][3][1]
