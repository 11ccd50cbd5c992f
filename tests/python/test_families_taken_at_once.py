"""Constraints made one after the other in a Python loop, each too short to be split on its own,
have their instances taken at once on several threads, each constraint into its own family.
Whatever constraints stand around them, each must come out as the compiler gives it alone (one
`Compiler.eval_constraints` call each, in the same order, so the ids agree too), and a loop with
failing rows must fail as the first of them fails there."""

import numpy as np
import pytest

import brevanquist as bq

OFF = {"constraint_detection": False}


def fields(c):
    return (c.id, c.name, tuple(c.subscripts), c.equality, sorted(c.function.terms.items()),
            c.parameters)


# Each case: the row's constraint for row i, over lengths k (long enough to be taken at once)
# and q (too short for it), from the model's names `v`.
def lam(body, domain="k"):
    return lambda v, i: (body(v, i), v[domain])


CASES = {
    "a row": lam(lambda v, i: lambda j: v["x"][i, j] <= v["y"][j]),
    "a row with constants": lam(lambda v, i: lambda j: v["x"][i, j] + 2 <= v["y"][j] + 3),
    "a row of data": lam(lambda v, i: lambda j: v["c"][i, j] * v["x"][i, j] >= v["y"][j]),
    "a row of sums": lam(lambda v, i: lambda j: v["x"][i, j] + v["z"][i, j] == 1),
    "a row of products": lam(lambda v, i: lambda j: v["x"][i, j] * v["y"][j] <= v["z"][i, j]),
    "a short row": lam(lambda v, i: lambda j: v["x"][i, j] <= v["y"][j], "q"),
    "an array row": lambda v, i: v["x"][i] <= v["y"],
    "an array row of data": lambda v, i: v["c"][i] * v["x"][i] >= v["z"][i],
    "a single comparison": lambda v, i: v["x"][i, 0] <= 1,
}


def model(rows, extra=None):
    """`rows`: the case of each row, in order; the problem and its constraints. `extra(p, v)`, when
    given, makes one more constraint of `p`, listed at its name's place among the rows'."""
    p = bq.Problem("loop")
    m, k, q = p.Length("m"), p.Length("k"), p.Length("q")
    v = {"m": m, "k": k, "q": q, "x": p.BinaryVar("x", shape=(m, k)), "z": p.BinaryVar("z", shape=(m, k)),
         "y": p.BinaryVar("y", shape=(k,)), "c": p.Placeholder("c", dtype=bq.DataType.FLOAT, shape=(m, k)),
         "d": p.Placeholder("d", dtype=bq.DataType.FLOAT, shape=(m, k))}
    constraints = []
    for i, case in enumerate(rows):
        made = CASES[case](v, i)
        if isinstance(made, tuple):
            body, domain = made
            constraint = p.Constraint(f"row{i:03}", body, domain=domain)
        else:
            constraint = p.Constraint(f"row{i:03}", made)
        constraints.append(constraint)
        p += constraint
    if extra is not None:
        constraint = extra(p, v)
        p += constraint
        constraints.append(constraint)
        constraints.sort(key=lambda c: c.name)
    return p, constraints


def data(rows, k, rng):
    c = rng.integers(-3, 4, size=(len(rows), k)).astype(float)
    c[c == 0] = -0.0
    return {"m": len(rows), "k": k, "q": 40, "c": c, "d": np.ones((len(rows), k))}


def alone(problem, constraints, values):
    compiler = bq.Compiler.from_problem(problem, values)
    return [fields(c) for constraint in constraints for c in compiler.eval_constraints(constraint)]


MIXES = {
    **{case: [case] * 7 for case in CASES},
    "rows among short ones": ["a row", "a short row", "a row", "a single comparison", "a row",
                              "an array row", "a short row", "a row of data"],
    "every kind": list(CASES) * 2,
}


@pytest.mark.parametrize("k", [512, 700])
@pytest.mark.parametrize("mix", list(MIXES))
def test_rows_as_each_compiled_alone(mix, k):
    rows = MIXES[mix]
    values = data(rows, k, np.random.default_rng(len(rows) * k))
    p, constraints = model(rows)
    instance = p.eval(values, **OFF)
    assert [fields(c) for c in sorted(instance.constraints, key=lambda c: c.id)] == alone(
        p, constraints, values)


def test_more_rows_than_one_take_holds():
    rows = ["a row", "an array row"] * 260
    values = data(rows, 520, np.random.default_rng(7))
    p, constraints = model(rows)
    instance = p.eval(values, **OFF)
    assert len(instance.constraints) == 520 * 520
    assert [fields(c) for c in sorted(instance.constraints, key=lambda c: c.id)] == alone(
        p, constraints, values)


@pytest.mark.parametrize("seed", range(4))
def test_random_mixes_of_rows(seed):
    """Rows in a random order and number, long enough for the helpers to take some while the next
    are evaluated."""
    rng = np.random.default_rng(seed)
    rows = [str(case) for case in rng.choice(list(CASES), size=int(rng.integers(1, 48)))]
    k = int(rng.choice([512, 513, 1000, 2000]))
    values = data(rows, k, rng)
    p, constraints = model(rows)
    instance = p.eval(values, **OFF)
    assert [fields(c) for c in sorted(instance.constraints, key=lambda c: c.id)] == alone(
        p, constraints, values)


def test_rows_around_a_family_split_in_parts():
    """Enough rows for the helpers to take them while the next ones are evaluated, with a family
    long enough to be split in parts of its own among them (named to come between two rows)."""
    rows = ["a row", "an array row", "a row of data"] * 34
    values = data(rows, 700, np.random.default_rng(11))
    p, constraints = model(rows, lambda p, v: p.Constraint(
        "row050 whole", lambda i, j: v["x"][i, j] + v["z"][i, j] <= 1,
        domain=bq.product(v["m"], v["k"])))
    instance = p.eval(values, **OFF)
    assert len(instance.constraints) == 2 * 102 * 700
    assert [fields(c) for c in sorted(instance.constraints, key=lambda c: c.id)] == alone(
        p, constraints, values)


WIDTH = 600


def failing_model(bad):
    """Rows of `x[i, u[i, j]] <= 1` over WIDTH j, where u is j but at the positions `bad`, where
    it is past the row."""
    p = bq.Problem("loop")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    u = p.Placeholder("u", dtype=bq.DataType.NATURAL, shape=(m, k))
    rows = 6
    for i in range(rows):
        p += p.Constraint(f"row{i}", lambda j: x[i, u[i, j]] <= 1, domain=k)
    positions = np.tile(np.arange(WIDTH), (rows, 1))
    for i, j in bad:
        positions[i, j] = WIDTH
    return p, {"m": rows, "k": WIDTH, "u": positions}


@pytest.mark.parametrize("bad", [[(2, 450)], [(3, 20), (1, WIDTH - 1)], [(4, 1), (5, 300)], [(0, 2)]],
                         ids=["one row", "an earlier row's last", "a row's second", "the first row"])
def test_the_first_failing_row_fails(bad):
    first = min(bad)
    p, values = failing_model(bad)
    with pytest.raises(bq.ModelingError) as raised:
        p.eval(values, **OFF)
    p_alone, values_alone = failing_model([first])
    with pytest.raises(bq.ModelingError) as expected:
        p_alone.eval(values_alone, **OFF)
    assert str(raised.value) == str(expected.value)
    assert f"Index {WIDTH} is out of bounds" in str(raised.value)
    assert f"`x[{first[0]}, u[{first[0]}, {first[1]}]]`" in str(raised.value)
