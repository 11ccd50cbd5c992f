"""A user's model written with annotations, touching the public API end to end: mypy --strict and
pyright in strict mode must accept it as it stands, and it runs (tests/python/test_typed_use.py)."""

from __future__ import annotations

import numpy as np
import numpy.typing as npt
import ommx.v1

import brevanquist as bq
from brevanquist.generation import closed, size, value


def assignment() -> bq.Problem:
    """Workers to jobs: placeholders, variables, sums, a constraint family and a named expression."""
    problem = bq.Problem("assignment", sense=bq.ProblemSense.MINIMIZE, description="workers to jobs")
    n: bq.Placeholder = problem.Length("n")
    cost = problem.Float("cost", shape=(n, n))
    bonus = problem.Placeholder("bonus", dtype=bq.DataType.FLOAT, ndim=1)
    x: bq.DecisionVar = problem.BinaryVar("x", shape=(n, n))
    slack = problem.ContinuousVar("slack", lower_bound=0, upper_bound=10)
    total: bq.NamedExpr = problem.NamedExpr("total", bq.sum((n, n), lambda i, j: cost[i, j] * x[i, j]))
    problem += total + slack - bq.sum(n, lambda i: bonus[i] * x[i, i])
    problem += problem.Constraint("job", lambda i: bq.sum(n, lambda j: x[i, j]) == 1, domain=bq.range(n))
    problem += problem.Constraint("worker", lambda j: bq.sum(n, lambda i: x[i, j]) == 1, domain=bq.range(n))
    problem += problem.Constraint("slack", slack <= bq.sum(n, lambda i: bonus[i]))
    return problem


@bq.Problem.define("knapsack", sense=bq.ProblemSense.MAXIMIZE)
def knapsack(problem: bq.DecoratedProblem) -> None:
    w = problem.Placeholder(dtype=bq.DataType.NATURAL, ndim=1)
    v = problem.Float(ndim=1)
    capacity = problem.Natural()
    n = w.len_at(0)
    x = problem.BinaryVar(shape=(n,))
    problem += bq.sum(n, lambda i: v[i] * x[i])
    problem += problem.Constraint("capacity", bq.sum(n, lambda i: w[i] * x[i]) <= capacity)


def compile_and_read() -> list[str]:
    problem = assignment()
    costs: npt.NDArray[np.float64] = np.arange(9, dtype=np.float64).reshape(3, 3)
    data = {"n": 3, "cost": costs, "bonus": np.zeros(3)}  # inferred dict[str, object] by mypy
    config = bq.ConstraintDetectionConfig(max_iter=5, constraint_hints=[bq.ConstraintHintName.OneHot])
    limit: int | None = config.max_iter
    kinds: list[bq.ConstraintHintName] = config.constraint_hints
    instance: ommx.v1.Instance = problem.eval(data, constraint_detection=config)
    compiler = bq.Compiler.from_problem(problem, data)
    again = compiler.eval_problem(problem, constraint_detection=bq.ConstraintDetectionConfig.disable())
    ids = compiler.get_constraint_id_by_name("job")
    function: ommx.v1.Function = compiler.eval_function(problem.objective)
    fixed = problem.eval(data, fixed_variables={"slack": 1.0, "x": {(0, 0): 1.0}}, constraint_detection=False)
    return [f"{limit} {len(kinds)} {len(instance.constraints)} {len(again.constraints)}",
            f"{sorted(ids)} {function} {len(fixed.decision_variables)}"]


def generate_and_serialise() -> list[str]:
    problem = bq.Problem("generated")
    n = problem.Length("n")
    c = problem.Float("c", shape=(n,))
    label = problem.CategoryLabel("K")
    y = problem.BinaryVar("y", shape=(n,))
    problem += bq.sum(n, lambda i: c[i] * y[i]) + bq.count(label)
    data = problem.generate_random_dataset(
        options={"n": {"size": size.closed(2, 4), "value": range(2, 5)}, "c": {"value": value.at_most(1.0)},
                 "K": {"keys": ["red", "green"]}},
        seed=7)
    instance = problem.generate_random_instance(default={"value": closed(0, 1)}, options={"K": {"size": 2}},
                                                seed=7, constraint_detection=True)
    restored: bq.Problem = bq.from_protobuf(bq.to_protobuf(problem))
    same: bool = bq.is_same(restored, bq.Problem.from_protobuf(problem.to_protobuf()))
    return [f"{sorted(data)} {len(instance.decision_variables) > 0} {same}"]


def expressions() -> list[str]:
    problem = bq.Problem("expressions")
    n = problem.Length("n")
    a = problem.Float("a", shape=(n,))
    terms: list[bq.Expression] = [bq.exp(a[0]), bq.ln(a[1]), bq.sin(a[0]) + bq.cos(a[1]), bq.neg(a[0]),
                                  bq.sqrt(a[0] * a[0]) + bq.abs(-a[1]),
                                  bq.min(a), a.max(axis=0), bq.floor(a[0]), bq.ceil(a[1]),
                                  bq.band(a[0] == 1, a[1] == 2), bq.bnot(a[0] == 0),
                                  bq.diff(bq.range(n), bq.range(2))]
    z = problem.ContinuousVar("z", shape=(n,), lower_bound=0, upper_bound=1)
    constraint: bq.Constraint = problem.Constraint("below", lambda i: z[i] <= a[i], domain=bq.range(n))
    core_expression: bq.core.Expression = bq.core.Expression(1)
    names: list[str] = bq.__all__
    like: bq.ExpressionLike = 3
    return [f"{len(terms)} {constraint.name} {core_expression!r} {'core' in names} {like}"]


if __name__ == "__main__":
    for line in compile_and_read() + generate_and_serialise() + expressions():
        print(line)
    print(knapsack.name, list(knapsack.decision_vars))
