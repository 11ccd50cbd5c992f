"""Subscripts by loop indices (`x[i]`, `x[i + 1]`) beside the coefficients a loop writes again:
an index is new at every row, so its literal must not push a shared coefficient's literal out."""

import pytest

import brevanquist as bq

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
