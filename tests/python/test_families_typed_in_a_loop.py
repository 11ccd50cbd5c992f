"""Families defined one per row in a Python loop take their typing from the family before when
the two differ only in the row's integer indexing an array. Each case is built twice: as a user
writes it, and with a family of another shape made (and not added) before every row, which
leaves each row to the type checker. The two must agree in everything they show: each
definition's text, LaTeX and typing error, and the instance bytes or the compile error."""

import re

import ommx.v1
import pytest

import brevanquist as bq

from instance_bytes import instance_bytes


def compiled(problem, data):
    try:
        return instance_bytes(problem, data)
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return type(error), str(error)


def without_fresh_names(text):
    """The text with the numbers of a lambda's fresh parameters (`j_3945796032`), new at every
    call, left out."""
    return re.sub(r"\b([a-z])_\d+\b", r"\1_", text)


def defined(p, name, body, domain):
    try:
        constraint = p.Constraint(name, body, domain=domain)
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return (type(error), without_fresh_names(str(error))), None
    return (repr(constraint), constraint._repr_latex_()), constraint


# Each case: the rows' integers, and the body of row i over the domain's element.
CASES = {
    # 0 and 1 type as binaries, the others as naturals: the rows cross both classes
    "rows": (range(6), lambda x, y, i: lambda j: x[i, j] <= y[j]),
    "a fixed index beside the row": (range(5), lambda x, y, i: lambda j: x[i, j] <= x[3, j]),
    "the row on both sides": (range(5), lambda x, y, i: lambda j: x[i, j] >= x[i, 0]),
    "a row repeated": ([2, 2, 3, 3, 2], lambda x, y, i: lambda j: x[i, j] <= y[j]),
    "a negative row": ([2, -1, 3, -2], lambda x, y, i: lambda j: x[i, j] <= y[j]),
    "rows past the data": (range(2, 7), lambda x, y, i: lambda j: x[i, j] <= y[j]),
    "the row in a tuple's place": (range(4), lambda x, y, i: lambda t: x[i, t[1]] <= y[t[1]]),
    "the row as a number": (range(4), lambda x, y, i: lambda j: x[i, j] <= i),
    "the row as an index of an index": (range(4), lambda x, y, i: lambda j: x[j, i] <= y[i]),
}


def build(case, spoiled, declare_between=False):
    rows, body = CASES[case]
    p = bq.Problem("loop")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    domain = bq.product(m, k) if case == "the row in a tuple's place" else k
    shown = []
    for n, i in enumerate(rows):
        if spoiled:  # another shape typed in between: the row is typed afresh
            p.Constraint("other", lambda j: y[j] + 0 <= 1, domain=k)
        if declare_between and n == 2:
            p.BinaryVar("z", shape=(k,))
        text, constraint = defined(p, f"row{n}", body(x, y, i), domain)
        shown.append(text)
        if constraint is not None:
            p += constraint
    return p, shown


@pytest.mark.parametrize("declare_between", [False, True])
@pytest.mark.parametrize("case", list(CASES))
def test_rows_typed_from_the_row_before_as_typed_afresh(case, declare_between):
    data = {"m": 5, "k": 4}
    loop, shown = build(case, False, declare_between)
    fresh, fresh_shown = build(case, True, declare_between)
    assert shown == fresh_shown
    assert compiled(loop, data) == compiled(fresh, data)


def test_rows_typed_from_the_row_before_name_their_own_row():
    # Each row's constraint reads its own row of `x`: nothing of the first row is left in the
    # later ones.
    p = bq.Problem("loop")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    texts = []
    for i in range(4):
        constraint = p.Constraint(f"row{i}", lambda j: x[i, j] <= y[j], domain=k)
        texts.append(repr(constraint))
        p += constraint
    assert texts == [f'Constraint(name="row{i}", lambda j: x[{i}, j] <= y[j], domain=stream(k))'
                     for i in range(4)]
    instance = ommx.v1.Instance.from_bytes(p.eval({"m": 4, "k": 3}, constraint_detection=False)
                                           .to_bytes())
    names = {v.id: (v.name, tuple(v.subscripts)) for v in instance.decision_variables}
    for c in instance.constraints:
        row = int(c.name[3:])
        read = {names[ids[0]] for ids in c.function.terms if ids}
        assert read == {("x", (row, c.subscripts[0])), ("y", (c.subscripts[0],))}
