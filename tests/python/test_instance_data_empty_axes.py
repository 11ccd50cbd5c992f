"""Instance data whose first axis is empty (no customers, no orders, no rows) is the empty array of
the declared rank: a NumPy array keeps its own shape, `[]` stands for any shape with a zero first
axis, and declared sizes are still checked where the data gives them."""

import numpy as np
import pytest

import brevanquist as bq

OFF = {"constraint_detection": False}


def table_problem():
    s = bq.Problem("s")
    n = s.Length("n")
    m = s.Length("m")
    A = s.Float("A", shape=(n, m))
    w = s.ContinuousVar("w", shape=(m,), lower_bound=0, upper_bound=1)
    s += bq.sum(m, lambda j: w[j])
    s += s.Constraint("rows", lambda i: bq.sum(m, lambda j: A[i, j] * w[j]) <= 1, domain=n)
    return s


@pytest.mark.parametrize("n, m, A", [
    (0, 3, np.zeros((0, 3))),
    (0, 3, []),
    (0, 3, np.zeros((0, 3), dtype=np.int64)),
    (0, 3, np.empty((0, 3), dtype=object)),
    (3, 0, np.zeros((3, 0))),
], ids=["numpy", "list", "numpy integers", "numpy objects", "empty second axis"])
def test_a_table_without_rows_compiles(n, m, A):
    instance = table_problem().eval({"n": n, "m": m, "A": A}, **OFF)
    assert len(instance.constraints) == n
    assert len(instance.decision_variables) == m


def element_placeholder(p, kind, shape, name="A"):
    if kind == "tuple":
        return p.Placeholder(name, dtype=(int, float), shape=shape)
    return getattr(p, kind)(name, shape=shape)


KINDS = ["Float", "Integer", "Natural", "Binary", "tuple"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("data, free_length", [
    ([], 0),
    (np.zeros((0, 5)), 5),
    (np.zeros((0, 5), dtype=np.int64), 5),
    (np.empty((0, 5), dtype=object), 5),
], ids=["list", "numpy", "numpy integers", "numpy objects"])
def test_every_element_kind_keeps_the_shape_its_data_gives(kind, data, free_length):
    if kind == "tuple" and isinstance(data, np.ndarray) and data.dtype != object:
        data = np.zeros(data.shape + (2,), dtype=data.dtype)  # the last axis holds the components
    p = bq.Problem("p")
    n = p.Length("n")
    k = p.Length("k")
    A = element_placeholder(p, kind, (n, None))
    B = element_placeholder(p, kind, (n, k, None), "B")  # `[]` gives no axis: k, then 0
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    p += x * (A.len_at(1) + B.len_at(1) + B.len_at(2))
    instance = p.eval({"n": 0, "k": 2, "A": data, "B": []}, **OFF)
    coefficient = free_length + 2
    assert instance.objective.terms == {(0,): float(coefficient)}


@pytest.mark.parametrize("kind", KINDS)
def test_a_declared_size_must_agree_with_the_empty_data_that_gives_it(kind):
    data = np.zeros((0, 4, 2) if kind == "tuple" else (0, 4))
    p = bq.Problem("p")
    n = p.Length("n")
    m = p.Length("m")
    element_placeholder(p, kind, (n, m))
    with pytest.raises(bq.TypeError) as info:
        p.eval({"n": 0, "m": 3, "A": data}, **OFF)
    assert "Could not convert value from list of length 4 to array of shape [Some(3)]" in str(info.value)
    with pytest.raises(bq.TypeError):
        p.eval({"n": 2, "m": 3, "A": []}, **OFF)


def test_jagged_and_dictionary_data_without_entries():
    p = bq.Problem("p")
    n = p.Length("n")
    J = p.Float("J", jagged=True, ndim=2)
    D = p.Float("D", dict_keys=(n, n))
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    p += x + bq.sum(J) + bq.sum(n, lambda i: D[i, i])
    for J_data in ([], np.zeros((0, 3))):
        instance = p.eval({"n": 0, "J": J_data, "D": {}}, **OFF)
        assert instance.objective.terms == {(0,): 1.0}


def test_random_data_without_rows_compiles_again():
    p = bq.Problem("p")
    n = p.Length("n")
    m = p.Length("m")
    tables = [element_placeholder(p, kind, (n, m), kind) for kind in KINDS]
    w = p.ContinuousVar("w", shape=(m,), lower_bound=0, upper_bound=1)
    p += bq.sum(m, lambda j: w[j])
    p += p.Constraint("rows", lambda i: bq.sum(m, lambda j: tables[0][i, j] * w[j]) <= 1, domain=n)
    data = p.generate_random_dataset(options={"n": {"value": 0}, "m": {"value": 3}}, seed=5)
    assert [data[t.name].shape for t in tables] == [(0, 3)] * len(tables)
    instance = p.eval(data, **OFF)
    assert len(instance.constraints) == 0
    assert len(instance.decision_variables) == 3



def rows_free_roads():
    """Models that hold for every table with no rows, whatever its other axes: each adds to the
    problem and gives the number of constraints it compiles to when `m` is 2, and data of its
    own."""
    def elementwise(p, n, m, a, y, z):
        p += bq.sum(y + a) + bq.sum(a * y) + bq.sum(y - 2 * a + a * a) + bq.sum([a, y][1])
        return 0, {}

    def array_comparison(p, n, m, a, y, z):
        p += p.Constraint("le", y <= a)
        p += p.Constraint("eq", a == y)
        return 0, {}

    def axis_sums(p, n, m, a, y, z):
        p += p.Constraint("cols", z <= (y + a).sum(axis=0))  # one per column of y
        p += bq.sum((y - a)[:, 1])
        p += p.Constraint("rows", lambda i: bq.sum(m, lambda j: y[i, j]) <= a.sum(axis=1)[i], domain=n)
        return 2, {}

    def lengths(p, n, m, a, y, z):
        p += p.Constraint("c", lambda j: z[j] <= a.len_at(1), domain=(y + a).len_at(1))
        return 2, {}

    def rows_in_lambdas(p, n, m, a, y, z):
        p += bq.sum(n, lambda i: bq.sum(y[i] * a[i]))
        p += bq.sum(bq.genarray(lambda i, j: a[i, j] + 1, (n, a.len_at(1))))
        return 0, {}

    def data_compared(p, n, m, a, y, z):
        b = p.Float("b", shape=(n, m))
        p += p.Constraint("c", lambda k: z[k] <= 1, domain=bq.filter(lambda k: a <= b, m))
        return 2, {"b": np.zeros((0, 2))}

    return [elementwise, array_comparison, axis_sums, lengths, rows_in_lambdas, data_compared]


@pytest.mark.parametrize("detection", [False, True], ids=["detection off", "detection on"])
@pytest.mark.parametrize("road", rows_free_roads(), ids=lambda road: road.__name__)
def test_a_list_without_rows_agrees_with_every_shape_it_meets(road, detection):
    p = bq.Problem("p")
    n = p.Length("n")
    m = p.Length("m")
    a = p.Float("a", shape=(n, None))  # `[]` cannot tell the second axis
    y = p.ContinuousVar("y", shape=(n, m), lower_bound=0, upper_bound=1)
    z = p.ContinuousVar("z", shape=(m,), lower_bound=0, upper_bound=1)
    p += bq.sum(z)
    constraints, data = road(p, n, m, a, y, z)
    instance = p.eval({"n": 0, "m": 2, "a": [], **data}, constraint_detection=detection)
    assert len(instance.constraints) == constraints
    assert len(instance.decision_variables) == 2


@pytest.mark.parametrize("rows, data", [
    (0, np.zeros((0, 3))),       # a NumPy array tells its second axis
    (1, [[1.0, 2.0, 3.0]]),
    (2, [[], []]),               # two rows of no element: a second axis of 0
], ids=["numpy without rows", "one row", "empty rows"])
def test_data_that_tells_a_different_length_still_disagrees(rows, data):
    p = bq.Problem("p")
    n = p.Length("n")
    m = p.Length("m")
    a = p.Float("a", shape=(n, None))
    y = p.ContinuousVar("y", shape=(n, m), lower_bound=0, upper_bound=1)
    p += bq.sum(y + a)
    with pytest.raises(ValueError) as info:
        p.eval({"n": rows, "m": 2, "a": data}, **OFF)
    assert "E-CE0100" in str(info.value)
    assert f"Array shape mismatch between `[{rows}, 2]`" in str(info.value)


def declared(p, name, declaration):
    """`declaration` is a rank (no size declared) or a shape of sizes and None."""
    if isinstance(declaration, int):
        return p.Float(name, ndim=declaration)
    return p.Float(name, shape=declaration)


# Each pair: the declaration and data of `a`, then of `b`, and the shape they combine to, or the
# two shapes the mismatch names. Only an undeclared axis of `[]` past its first is open; a NumPy
# array's axes, the first axis of `[]` and declared sizes are exact, even when they are 0.
EMPTY_PAIRS = [
    pytest.param(2, np.zeros((0, 0)), 2, np.zeros((3, 0)), "[0, 0]` and `[3, 0]", id="numpy (0,0), (3,0)"),
    pytest.param(2, np.zeros((0, 3)), 2, np.zeros((0, 5)), "[0, 3]` and `[0, 5]", id="numpy (0,3), (0,5)"),
    pytest.param(2, np.zeros((0, 0)), 2, np.zeros((0, 5)), "[0, 0]` and `[0, 5]", id="numpy (0,0), (0,5)"),
    pytest.param(2, [], 2, np.zeros((0, 5)), (0, 5), id="[], numpy (0,5)"),
    pytest.param(2, np.zeros((0, 5)), 2, [], (0, 5), id="numpy (0,5), []"),
    pytest.param(2, [], 2, np.zeros((3, 0)), "[0, 0]` and `[3, 0]", id="[], numpy (3,0)"),
    pytest.param(2, [], 2, [[]], "[0, 0]` and `[1, 0]", id="[], [[]]"),
    pytest.param(2, [], 2, [], (0, 0), id="[], []"),
    pytest.param(2, np.zeros((0, 2)), 2, np.zeros((0, 2)), (0, 2), id="equal numpy (0,2)"),
    pytest.param((0, 3), [], 2, np.zeros((0, 5)), "[0, 3]` and `[0, 5]", id="[] declared (0,3), (0,5)"),
    pytest.param((0, 3), [], 2, [], (0, 3), id="[] declared (0,3), []"),
    pytest.param((0, None), [], 2, np.zeros((0, 5)), (0, 5), id="[] declared (0,None), (0,5)"),
    pytest.param(3, [[], []], 3, np.zeros((2, 0, 4)), (2, 0, 4), id="[[], []], numpy (2,0,4)"),
    pytest.param(3, [[], []], 3, np.zeros((2, 3, 0)), "[2, 0, 0]` and `[2, 3, 0]", id="[[], []], numpy (2,3,0)"),
]


def shaped(operation):
    """An operation giving an array: its shape read back through `len_at` of every axis."""
    def build(p, a, b, x, rank):
        array = operation(a, b)
        for axis in range(rank + build.stacks):
            p += p.Constraint(f"axis{axis}", lambda i: x <= 1, domain=array.len_at(axis))
    build.__name__ = operation.__name__
    build.stacks = operation in (stacked, restacked)
    build.mismatch = (lambda text: text.replace("[", "[2, ")) if operation is restacked else str
    return build


def add(a, b):
    return a + b


def subtract(a, b):
    return a - 2 * b


def multiply(a, b):
    return -a * b


def stacked(a, b):
    return bq.Expression([a, b])


def restacked(a, b):
    return bq.Expression([a, a]) + bq.Expression([b, b])


def compared_in_data(p, a, b, x, rank):
    p += p.Constraint("kept", lambda k: x <= 1, domain=bq.filter(lambda k: a <= b, 2))


def compared_in_constraint(p, a, b, x, rank):
    p += p.Constraint("c", a * x <= b)


EMPTY_OPERATIONS = [shaped(add), shaped(subtract), shaped(multiply), shaped(stacked),
                    shaped(restacked), compared_in_data, compared_in_constraint]


@pytest.mark.parametrize("detection", [False, True], ids=["detection off", "detection on"])
@pytest.mark.parametrize("operation", EMPTY_OPERATIONS, ids=lambda op: op.__name__)
@pytest.mark.parametrize("a_declared, a_data, b_declared, b_data, outcome", EMPTY_PAIRS)
def test_empty_arrays_combine_only_where_their_data_leaves_an_axis_open(
        a_declared, a_data, b_declared, b_data, outcome, operation, detection):
    p = bq.Problem("e")
    a = declared(p, "a", a_declared)
    b = declared(p, "b", b_declared)
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    p += x
    rank = 3 if isinstance(b_data, np.ndarray) and b_data.ndim == 3 else 2
    operation(p, a, b, x, rank)
    data = {"a": a_data, "b": b_data}
    if isinstance(outcome, str):
        with pytest.raises(ValueError) as info:
            p.eval(data, constraint_detection=detection)
        text = str(info.value)
        assert "E-CE0100" in text
        mismatch = getattr(operation, "mismatch", str)(outcome)
        assert f"Array shape mismatch between `{mismatch}`." in text
        assert "Both operands of an elementwise operation or comparison must have the same shape." in text
        return
    instance = p.eval(data, constraint_detection=detection)
    counts = {}
    for constraint in instance.constraints:
        counts[constraint.name] = counts.get(constraint.name, 0) + 1
    if operation in (compared_in_data, compared_in_constraint):
        assert counts == ({"kept": 2} if operation is compared_in_data else {})
        return
    shape = ((2,) if operation.stacks else ()) + outcome
    expected = {f"axis{axis}": length for axis, length in enumerate(shape) if length}
    assert counts == expected
