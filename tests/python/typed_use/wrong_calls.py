"""Wrong uses of the package. Each line marked `refused` must be refused by both checkers with the
error code given for each, and fails when it runs unless marked `runs` (its fault is in its
types): tests/python/test_typed_use.py checks both, line by line."""

from __future__ import annotations

import types

import brevanquist as bq

problem = bq.Problem("wrong")
n = problem.Length("n")
x = problem.BinaryVar("x", shape=(n,))
config = bq.ConstraintDetectionConfig(max_iter=3)
compiler = bq.Compiler.from_problem(problem, {"n": 3})

config.match_limit()  # refused: mypy[operator] pyright[reportCallIssue]
config.max_iter = 5  # refused: mypy[misc] pyright[reportAttributeAccessIssue]
bq.ConstraintDetectionConfig(max_iter="many")  # refused: mypy[arg-type] pyright[reportArgumentType]
bq.sqrt(x[0], 2)  # refused: mypy[call-arg] pyright[reportCallIssue]
bq.band(x[0])  # refused: mypy[call-arg] pyright[reportCallIssue]
bq.exp(None)  # refused: mypy[arg-type] pyright[reportArgumentType]
bq.no_such_function(x)  # refused: mypy[attr-defined] pyright[reportAttributeAccessIssue]
bq.core.NoSuchClass  # refused: mypy[attr-defined] pyright[reportAttributeAccessIssue]
problem.eval(3)  # refused: mypy[arg-type] pyright[reportArgumentType]
problem.eval({1: 3})  # refused: mypy[dict-item] pyright[reportArgumentType]
problem.eval(types.MappingProxyType({"n": 3}))  # refused: mypy[arg-type] pyright[reportArgumentType]
problem.generate_random_dataset(options={"n": {"value": [1.5]}})  # refused: mypy[list-item] pyright[reportArgumentType]
problem.generate_random_dataset(options=["n"])  # refused: mypy[arg-type] pyright[reportArgumentType]
bq.Problem(3)  # refused: mypy[arg-type] pyright[reportArgumentType]
problem.Placeholder("p")  # refused: mypy[call-overload] pyright[reportCallIssue]
problem.Constraint(1, x[0] <= 1)  # refused: mypy[call-overload] pyright[reportArgumentType]
bq.sum(x, 0, 1)  # refused: mypy[call-overload] pyright[reportCallIssue]
bq.sum(x, 0)  # refused: mypy[call-overload] pyright[reportArgumentType]
problem.Constraint("each", lambda i: x[i] <= 1, bq.range(n))  # refused: mypy[call-overload] pyright[reportCallIssue]
problem.Constraint("one", x[0] <= 1, "described")  # refused: mypy[call-overload] pyright[reportCallIssue]
class OwnProblem(bq.Problem): ...  # refused: mypy[misc] pyright[reportGeneralTypeIssues]
flag: bool = x[0] == 1  # refused, runs: mypy[assignment] pyright[reportAssignmentType]
x.no_such_method()  # refused: mypy[attr-defined] pyright[reportAttributeAccessIssue]
problem.objective = "text"  # refused: mypy[assignment] pyright[reportAttributeAccessIssue]
problem.placeholders["n"].dtype = bq.DataType.FLOAT  # refused: mypy[misc] pyright[reportAttributeAccessIssue]
compiler.eval_problem(x)  # refused: mypy[arg-type] pyright[reportArgumentType]
bq.generation.size.closed("a", 1)  # refused: mypy[arg-type] pyright[reportArgumentType]
bq.from_protobuf("not bytes")  # refused: mypy[arg-type] pyright[reportArgumentType]
bq.to_protobuf(x)  # refused: mypy[arg-type] pyright[reportArgumentType]
bq.DecoratedProblem()  # refused: mypy[misc] pyright[reportAbstractUsage]
names: list[int] = bq.__all__  # refused, runs: mypy[assignment] pyright[reportAssignmentType]
problem.used_placeholders  # refused, runs: mypy[deprecated] pyright[reportDeprecated]
bq.set(x)  # refused, runs: mypy[deprecated] pyright[reportDeprecated]


@bq.Problem.define(3)  # refused: mypy[arg-type] pyright[reportArgumentType]
def wrongly_named(problem: bq.DecoratedProblem) -> None:
    problem.BinaryVar(shape="n")  # refused: mypy[arg-type] pyright[reportArgumentType]
