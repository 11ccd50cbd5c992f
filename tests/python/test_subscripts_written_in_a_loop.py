"""Subscripts by loop indices (`x[i]`, `x[i + 1]`) beside the coefficients a loop writes again:
an index is new at every row, so its literal must not push a shared coefficient's literal out,
and a subscript made at a site met before must be the very node the general road makes, in any
order of building, whichever sums hold its terms."""

import random

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes
from recent_lists import push_out_recent_lists

_bq_testing = pytest.importorskip("_bq_testing")


def test_coefficients_stay_shared_beside_new_indices():
    p = bq.Problem("shared")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n + 1,))
    values = [2.5, -1.0, 3.0]
    # Each row's two indices are new; the coefficients are the same three at one site.
    terms = [values[i % 3] * (x[i] - x[i + 1]) for i in range(3000)]
    cells = {}
    for i, term in enumerate(terms):
        cells.setdefault(values[i % 3], set()).add(_bq_testing.expr_operand_cell(term))
    assert {value: len(found) for value, found in cells.items()} == {2.5: 1, -1.0: 1, 3.0: 1}


def located(e):
    return (repr(e), e._repr_latex_(), _bq_testing.expr_span(e), _bq_testing.expr_debug(e))


def written_sums(general, seed):
    """Terms of loops' spellings in a generated order, added to two sums, partial sums kept and
    added again, a term held by both sums; their nodes, the saved problem and its instance."""
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        rng = random.Random(seed)
        p = bq.Problem("written")
        n = p.Length("n")
        x = p.BinaryVar("x", shape=(n + 2,))
        y = p.IntegerVar("y", shape=(n + 2,), lower_bound=0, upper_bound=3)
        c = [2.5, -1.0, 3.0, 0.5]
        sums = [0, 0]
        kept = []
        shown = []
        for _ in range(80):
            i = rng.randrange(9)
            k = rng.randrange(len(c))
            spelling = rng.randrange(6)
            if spelling == 0:
                d = x[i] - x[i + 1]
                term = c[k] * d * d
            elif spelling == 1:
                term = (x[i] - x[i + 1]) * c[k]
            elif spelling == 2:
                term = c[k] * x[i]
            elif spelling == 3:
                term = x[i] - y[i + 1]
            elif spelling == 4:
                term = y[i]
            else:
                term = x[i + 1] * x[i]
            side = rng.randrange(2)
            sums[side] = sums[side] + term
            if rng.random() < 0.1:
                sums[1 - side] = sums[1 - side] + term  # one term in both sums
            if rng.random() < 0.15:
                kept.append(sums[side])
            shown.append(located(term))
        for partial in kept[:3]:
            sums[0] = sums[0] + partial
        shown.extend(located(s) for s in sums)
        made_at_known_sites = _bq_testing.fast_roads_taken()["recent_subscripts"]
        p += sums[0]
        p += p.Constraint("row", sums[1] <= 40)
        return shown, p.to_protobuf(), instance_bytes(p, {"n": 9}), made_at_known_sites
    finally:
        _bq_testing.set_general_road_only(False)


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_loop_spellings_in_generated_orders_as_the_general_road_builds_them(seed):
    push_out_recent_lists()
    fast = written_sums(False, seed)
    push_out_recent_lists()
    general = written_sums(True, seed)
    assert fast[:3] == general[:3]
    assert fast[3] > 20 and general[3] == 0
