"""Families compiled one after the other whose typed bodies differ only in integer literals
(one family per row of a Python loop) take the lowered body of the family before with those
literals set. Each row's constraints must be those of a problem that holds that row alone,
which compiles it without anything kept, and a failing row must fail as it does alone."""

import re

import pytest

import brevanquist as bq

from instance_bytes import REAL_FROM_BYTES, instance_bytes


def compiled(problem, data):
    try:
        raw = instance_bytes(problem, data)
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        # The problem shown first lists every row: the rest is the failing row's own.
        return type(error), re.sub(r"while evaluating problem `.*`,\n", "", str(error))
    return REAL_FROM_BYTES(raw)


def shown(instance):
    """Each constraint by name, in id order: its subscripts, equality and function's terms over
    the variables' names and subscripts (ids of constraints differ between problems)."""
    if isinstance(instance, tuple):
        return instance
    names = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
    rows = {}
    for c in sorted(instance.constraints, key=lambda c: c.id):
        terms = sorted((tuple(names[i] for i in ids), coefficient)
                       for ids, coefficient in c.function.terms.items())
        rows.setdefault(c.name, []).append((tuple(c.subscripts), c.equality, terms))
    return rows


# Each case: the rows, and the body of row n (its integer i) over the domain's element; the
# body may also choose the domain.
CASES = {
    "the row": (range(6), lambda v, n, i: lambda j: v["x"][i, j] <= v["y"][j]),
    "the row against a fixed index": (range(5), lambda v, n, i: lambda j: v["x"][i, j] <= v["x"][3, j]),
    "the row on both sides": (range(5), lambda v, n, i: lambda j: v["x"][i, j] >= v["x"][i, 0]),
    "the row repeated": ([2, 2, 3, 3, 2], lambda v, n, i: lambda j: v["x"][i, j] <= v["y"][j]),
    "the row meeting a constant": (range(4), lambda v, n, i: lambda j: v["x"][i, j] + 2 <= v["y"][j] + 3),
    "the row as a number": (range(4), lambda v, n, i: lambda j: v["x"][i, j] <= i),
    "an index of an index": (range(4), lambda v, n, i: lambda j: v["x"][j, i] <= v["y"][i]),
    "a float in every other row": (
        range(5), lambda v, n, i: lambda j: v["x"][i, j] <= (1.0 if n % 2 else 1)),
    "another array in every other row": (
        range(5), lambda v, n, i: lambda j: v["z" if n % 2 else "x"][i, j] <= v["y"][j]),
    "rows past the data": (range(2, 7), lambda v, n, i: lambda j: v["x"][i, j] <= v["y"][j]),
}
# Cases whose rows alternate between two domains of other lengths.
OTHER_DOMAIN = {"the row", "another array in every other row"}


def build(case, only=None):
    rows, body = CASES[case]
    p = bq.Problem("loop")
    m, k, q = p.Length("m"), p.Length("k"), p.Length("q")
    v = {"x": p.BinaryVar("x", shape=(m, k)), "z": p.BinaryVar("z", shape=(m, k)),
         "y": p.BinaryVar("y", shape=(k,))}
    for n, i in enumerate(rows):
        if only is not None and n != only:
            continue
        domain = q if case in OTHER_DOMAIN and n % 3 == 2 else k
        p += p.Constraint(f"row{n}", body(v, n, i), domain=domain)
    return p


@pytest.mark.parametrize("case", list(CASES))
def test_rows_lowered_from_the_row_before_as_each_row_alone(case):
    data = {"m": 5, "k": 4, "q": 3}
    loop = shown(compiled(build(case), data))
    alone = {}
    for n in range(len(CASES[case][0])):
        one = shown(compiled(build(case, n), data))
        if isinstance(one, tuple):  # the loop fails at its first failing row, as it does alone
            assert loop == one
            return
        alone.update(one)
    assert loop == alone
