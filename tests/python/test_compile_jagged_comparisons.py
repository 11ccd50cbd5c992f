"""A jagged array compared with a scalar compiles as the family over the array's indices: one
constraint per element in the array's order, with the ids, names, subscripts, parameters,
function and equality that the family written out gives, and none for rows without elements."""

import textwrap

import pytest

import brevanquist as bq
import child_process
from instance_bytes import instance_bytes
from ommx_milp import solve

pytestmark = pytest.mark.skipif(
    not hasattr(getattr(bq, "Problem", None), "eval"), reason="problem evaluation is not in this build"
)

TWO_ROWS = [[1.0], [2.0, 3.0]]
G_ROWS = [[0], [1, 2]]


def problem(ndim, side, constraint):
    """A jagged float `J` of `ndim` levels, a jagged natural `G`, a binary variable array `x` and
    a scalar variable `y`; `constraint(p, array, x, y)` adds the constraint over the array that
    `side(J, G)` gives."""
    p = bq.Problem("s")
    n = p.Length("n")
    J = p.Float("J", jagged=True, ndim=ndim)
    G = p.Natural("G", ndim=2, jagged=True, less_than=n)
    x = p.BinaryVar("x", shape=(n,))
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=10)
    p += y
    constraint(p, side(J, G), x, y)
    return p


def whole(compare):
    """The comparison written over the whole array."""
    def add(p, array, x, y):
        p += p.Constraint("j", compare(array, x, y))
    return add


def written_out(levels, compare):
    """The same comparison as the family over the array's indices, each element in its place."""
    bodies = {
        1: lambda array, x, y: lambda i: compare(array[i], x, y),
        2: lambda array, x, y: lambda i, j: compare(array[i, j], x, y),
        3: lambda array, x, y: lambda i, j, k: compare(array[i, j, k], x, y),
    }

    def add(p, array, x, y):
        p += p.Constraint("j", bodies[levels](array, x, y), domain=bq.indices(array))
    return add


def data(J):
    return {"n": 3, "J": J, "G": G_ROWS}


J_ = lambda J, G: J  # noqa: E731
G_ = lambda J, G: G  # noqa: E731
NDIM3 = [[[1.0], [2.0, 3.0]], [[]], [], [[4.0]]]
THREE_ROWS = [[0.0], [1.0, 2.0], [3.0]]

# (id, ndim of J, the array compared, its levels, comparison of the array or an element of it
# with x and y, J's data).
SPELLINGS = [
    ("J*y<=1", 2, J_, 2, lambda a, x, y: a * y <= 1, TWO_ROWS),
    ("J<=y", 2, J_, 2, lambda a, x, y: a <= y, TWO_ROWS),
    ("y>=J", 2, J_, 2, lambda a, x, y: y >= a, TWO_ROWS),
    ("J*y==2", 2, J_, 2, lambda a, x, y: a * y == 2, TWO_ROWS),
    ("J+y>=0", 2, J_, 2, lambda a, x, y: a + y >= 0, TWO_ROWS),
    ("1>=J*y", 2, J_, 2, lambda a, x, y: 1 >= a * y, TWO_ROWS),
    ("-J<=y", 2, J_, 2, lambda a, x, y: -a <= y, TWO_ROWS),
    ("y==J", 2, J_, 2, lambda a, x, y: y == a, TWO_ROWS),
    ("G*x[0]+y<=1", 2, G_, 2, lambda a, x, y: a * x[0] + y <= 1, TWO_ROWS),
    ("2>=x[1]-G*y", 2, G_, 2, lambda a, x, y: 2 >= x[1] - a * y, TWO_ROWS),
    ("J[1:]*y<=1", 2, lambda J, G: J[1:], 2, lambda a, x, y: a * y <= 1, THREE_ROWS),
    ("J[:,1:]<=y", 2, lambda J, G: J[:, 1:], 2, lambda a, x, y: a <= y, THREE_ROWS),
    ("J[1]*y<=1", 2, lambda J, G: J[1], 1, lambda a, x, y: a * y <= 1, THREE_ROWS),
    ("ndim3", 3, J_, 3, lambda a, x, y: a * y <= 1, NDIM3),
    ("ndim3-y<=J", 3, J_, 3, lambda a, x, y: y <= a, [[[1.0, 2.0]], [[], [3.0]]]),
    ("ndim3-x[0]+J==y", 3, J_, 3, lambda a, x, y: x[0] + a == y, NDIM3),
    ("empty-rows", 2, J_, 2, lambda a, x, y: a * y <= 1, [[], [1.5], [], [2.0, -3.0], []]),
    ("all-rows-empty", 2, J_, 2, lambda a, x, y: a * y <= 1, [[], [], []]),
    ("no-rows", 2, J_, 2, lambda a, x, y: a * y <= 1, []),
    ("ndim3-no-elements", 3, J_, 3, lambda a, x, y: a <= y, [[[], []], [], [[]]]),
    ("single-row", 2, J_, 2, lambda a, x, y: y >= a, [[4.0, 5.0, 6.0]]),
    ("single-element", 2, J_, 2, lambda a, x, y: a * y == 2, [[0.5]]),
]


@pytest.mark.parametrize("detection", [False, True], ids=["detection-off", "detection-on"])
@pytest.mark.parametrize("ndim, side, levels, compare, J", [case[1:] for case in SPELLINGS],
                         ids=[case[0] for case in SPELLINGS])
def test_jagged_side_compiles_as_the_family_over_its_indices(ndim, side, levels, compare, J,
                                                             detection):
    got = instance_bytes(problem(ndim, side, whole(compare)), data(J), detection)
    want = instance_bytes(problem(ndim, side, written_out(levels, compare)), data(J), detection)
    assert got == want


@pytest.mark.parametrize("J, subscripts", [
    (TWO_ROWS, [[0, 0], [1, 0], [1, 1]]),
    ([[], [1.5], [], [2.0, -3.0], []], [[1, 0], [3, 0], [3, 1]]),
    ([[], []], []),
    ([], []),
])
def test_one_constraint_per_element_in_the_arrays_order(J, subscripts):
    p = problem(2, J_, whole(lambda a, x, y: a * y <= 1))
    constraints = sorted(p.eval(data(J), constraint_detection=False).constraints,
                         key=lambda c: c.id)
    assert [c.subscripts for c in constraints] == subscripts
    assert [c.id for c in constraints] == list(range(len(subscripts)))
    assert [c.parameters for c in constraints] == [
        {"forall.0": str(i), "forall.1": str(k)} for i, k in subscripts]
    assert all(c.name == "j" for c in constraints)


def test_compiling_the_comparison_again_keeps_its_ids():
    p = bq.Problem("s")
    J = p.Float("J", jagged=True, ndim=2)
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=10)
    compiler = bq.Compiler.from_problem(p, {"J": [[1.0], [], [2.0, 3.0]]})
    first = compiler.eval_constraints(p.Constraint("j", J * y <= 1))
    again = compiler.eval_constraints(p.Constraint("j", J * y <= 1))
    other = compiler.eval_constraints(p.Constraint("k", y >= J))
    assert [(c.id, c.subscripts) for c in first] == [(0, [0, 0]), (1, [2, 0]), (2, [2, 1])]
    assert [(c.id, c.subscripts) for c in again] == [(c.id, c.subscripts) for c in first]
    assert [(c.id, c.subscripts) for c in other] == [(3, [0, 0]), (4, [2, 0]), (5, [2, 1])]


def test_jagged_side_against_a_scalar_solves():
    # y <= J[i, j] for every element: the largest y is the smallest element.
    p = bq.Problem("m", sense=bq.ProblemSense.MAXIMIZE)
    J = p.Float("J", jagged=True, ndim=2)
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=10)
    p += y
    p += p.Constraint("j", y <= J)
    optimum, _ = solve(p.eval({"J": [[7.0, 2.5], [], [4.0]]}, constraint_detection=False))
    assert optimum == pytest.approx(2.5)


def test_two_jagged_sides_stay_refused():
    p = bq.Problem("s")
    J = p.Float("J", jagged=True, ndim=2)
    K = p.Float("K", jagged=True, ndim=2)
    with pytest.raises(Exception, match="Constraints comparing jagged arrays are not supported"):
        p += p.Constraint("j", J <= K)



def test_ctrl_c_stops_a_long_jagged_comparison():
    # Four million elements: the signal lands while their instances are made.
    elapsed, line, rest = child_process.signalled_child(textwrap.dedent("""
        import brevanquist as bq
        import ommx.v1
        decode = ommx.v1.Instance.from_bytes
        ommx.v1.Instance.from_bytes = staticmethod(lambda raw: raw)  # the compile alone
        p = bq.Problem("s")
        J = p.Float("J", jagged=True, ndim=2)
        y = p.ContinuousVar("y", lower_bound=0, upper_bound=10)
        p += p.Constraint("j", J * y <= 1)
        rows = [[1.0] * 40] * 100000
        print("ready", flush=True)
        try:
            p.eval({"J": rows}, constraint_detection=False)
            print("finished", flush=True)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        ommx.v1.Instance.from_bytes = decode
        print(len(p.eval({"J": [[1.0], [2.0, 3.0]]}, constraint_detection=False).constraints))
        """), delay=1.5)
    assert line == "interrupted"
    assert elapsed < 1.0
    assert rest == ["3"]  # the same problem compiles afterwards
