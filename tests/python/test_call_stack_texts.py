"""The call-stack lines of a compile error stay short however large the model: a value in a
line shows its first 10,000 characters, and a stack deeper than 40 steps lists its 20 outermost and
20 innermost steps and the count of those between. Small models' lines are whole."""

import re

import pytest

import brevanquist as bq

OFF = {"constraint_detection": False}
SHOWN = 10_000
LARGE = 100_000


def steps(error):
    """The traceback's step lines, outermost first."""
    return [line for line in str(error).split("\n") if line.startswith("    while ") or
            line.startswith("    … ")]


def failure(problem, data):
    with pytest.raises(Exception) as info:
        problem.eval(data, **OFF)
    return info.value


def sum_to_infinity(n):
    """A problem and a sum of n terms each adding 1e307: its constant is infinite (E-TE0509)."""
    p = bq.Problem("r")
    x = p.BinaryVar("x", shape=(n,))
    e = 0
    for i in range(n):
        e = e + x[i] + 1e307
    return p, e


def infinite_objective(n):
    p, e = sum_to_infinity(n)
    p += e
    return p, {}


def infinite_constraint(n):
    p, e = sum_to_infinity(n)
    p += p.Constraint("c", e <= 1)
    return p, {}


def many_rows_then_infinite_objective(n):
    """A problem of n constraints whose objective fails: its text lists every row."""
    p = bq.Problem("r")
    x = p.BinaryVar("x", shape=(n,))
    for i in range(n):
        p += p.Constraint(f"c{i}", x[i] <= 1)
    p += x[0] * 1e308 + x[0] * 1e308
    return p, {}


def index_out_of_bounds(n):
    """E-CE0008 at the fourth term of a sum written term by term: a step for each term after it."""
    p = bq.Problem("r")
    x = p.BinaryVar("x", shape=(n,))
    a = p.Placeholder("a", ndim=1, dtype=float)
    e = 0
    for i in range(n):
        e = e + x[i] * a[i]
    p += e
    return p, {"a": [1.0] * 3}


LARGE_CASES = [infinite_objective, infinite_constraint, many_rows_then_infinite_objective,
               index_out_of_bounds]


@pytest.mark.parametrize("build", LARGE_CASES, ids=lambda f: f.__name__)
def test_the_call_stack_of_a_large_model_is_a_few_short_lines(build):
    problem, data = build(LARGE)
    error = failure(problem, data)
    lines = steps(error)
    assert 1 <= len(lines) <= 41
    # The longest line: "    while evaluating expression `<SHOWN characters>…` as type `float!`,".
    assert max(len(line) for line in lines) <= SHOWN + 80
    assert len(str(error)) < 42 * (SHOWN + 100)
    problem_line = lines[0]
    shown = re.fullmatch(r"    while evaluating problem `(.*)…`,", problem_line).group(1)
    assert len(shown) == SHOWN and repr(problem).startswith(shown)


def test_a_deep_stack_lists_its_two_ends_and_counts_the_steps_between():
    def left_out(n):
        error = failure(*index_out_of_bounds(n))
        lines = steps(error)
        assert len(lines) == 41
        counted = re.fullmatch(r"    … (\d+) more steps …", lines[20])
        assert counted, lines[20]
        assert lines[-2:] == ["    while evaluating expression `x[3] * a[3]`,",
                              "    while evaluating expression `a[3]`,"]
        # The innermost step's source is still the one the report shows.
        assert "e = e + x[i] * a[i]" in str(error)
        return int(counted.group(1))

    # One step for each term the sum was written with.
    assert left_out(3000) - left_out(1000) == 2000


def small_infinite_objective():
    p = bq.Problem("r")
    x = p.BinaryVar("x", shape=(2,))
    a = p.Placeholder("a", ndim=1, dtype=float)
    p += x[0] * a[0] + x[1]
    return p, {"a": [float("inf")]}


def small_index_out_of_bounds():
    return index_out_of_bounds(5)


@pytest.mark.parametrize("build,expected", [
    (small_infinite_objective, [
        "    while evaluating problem `Problem(name=\"r\", sense=MINIMIZE, objective=x[0] * a[0] + "
        "x[1], constraints=[])`,"]),
    (small_index_out_of_bounds, [
        "    while evaluating problem `Problem(name=\"r\", sense=MINIMIZE, objective=0 + x[0] * a[0]"
        " + x[1] * a[1] + x[2] * a[2] + x[3] * a[3] + x[4] * a[4], constraints=[])`,",
        "    while evaluating objective `0 + x[0] * a[0] + x[1] * a[1] + x[2] * a[2] + x[3] * a[3] +"
        " x[4] * a[4]`,",
        "    while evaluating expression `0 + x[0] * a[0] + x[1] * a[1] + x[2] * a[2] + x[3] * a[3] +"
        " x[4] * a[4]` as a function,",
        "    while evaluating expression `0 + x[0] * a[0] + x[1] * a[1] + x[2] * a[2] + x[3] * a[3] +"
        " x[4] * a[4]` as type `float!`,",
        "    while evaluating expression `0 + x[0] * a[0] + x[1] * a[1] + x[2] * a[2] + x[3] * a[3] +"
        " x[4] * a[4]`,",
        "    while evaluating expression `0 + x[0] * a[0] + x[1] * a[1] + x[2] * a[2] + x[3] * a[3]`,",
        "    while evaluating expression `x[3] * a[3]`,",
        "    while evaluating expression `a[3]`,"]),
], ids=["infinite-objective", "index-out-of-bounds"])
def test_a_small_model_shows_its_values_whole(build, expected):
    assert steps(failure(*build())) == expected


def test_an_error_in_a_problem_whose_text_passes_the_text_budget_is_raised_as_itself():
    # 250,000 terms of 1e307, written out with all their digits, are past the 2^26 characters
    # a text may have: the problem's line shows the start of its text instead of refusing it.
    error = failure(*infinite_objective(250_000))
    assert isinstance(error, ValueError)
    assert "E-TE0509" in str(error) and len(str(error)) < SHOWN + 2_000
