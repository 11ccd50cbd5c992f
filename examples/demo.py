"""The main job: a facility-location model with NumPy data compiled into an OMMX instance, the
constraint hints that detection finds in it, and its optimum found by HiGHS through OMMX."""

from __future__ import annotations

import numpy as np
import ommx.v1
from ommx_highs_adapter import OMMXHighsAdapter  # type: ignore[import-untyped]

import brevanquist as bq


def facility_location() -> bq.Problem:
    """Open facilities (fixed cost f[j]) and serve every customer i from exactly one open facility
    (cost c[i, j])."""
    p = bq.Problem("facility_location")
    m = p.Length("m", description="number of customers")
    k = p.Length("k", description="number of candidate facilities")
    f = p.Float("f", shape=(k,), description="cost of opening facility j")
    c = p.Float("c", shape=(m, k), description="cost of serving customer i from facility j")
    y = p.BinaryVar("y", shape=(k,), description="facility j is open")
    x = p.BinaryVar("x", shape=(m, k), description="customer i is served by facility j")
    p += bq.sum(k, lambda j: f[j] * y[j]) + bq.sum(m, lambda i: bq.sum(k, lambda j: c[i, j] * x[i, j]))
    p += p.Constraint("served", lambda i: bq.sum(k, lambda j: x[i, j]) == 1, domain=bq.range(m))
    p += p.Constraint("only_open", x <= bq.genarray(lambda i, j: y[j], (m, k)))
    return p


def constraint_names(instance: ommx.v1.Instance, ids: list[int]) -> str:
    """The constraints as the model names them (`served[3]`), the first and last few of many."""
    names: list[str] = []
    for constraint_id in ids:
        constraint = instance.get_constraint_by_id(constraint_id)
        names.append(f"{constraint.name}[{', '.join(map(str, constraint.subscripts))}]")
    return ", ".join(names if len(names) <= 6 else names[:3] + ["..."] + names[-2:])


def found_hints(instance: ommx.v1.Instance) -> str:
    hints = instance.constraint_hints
    kinds = {"one-hot": [hint.id for hint in hints.one_hot_constraints],
             "SOS1": [hint.binary_constraint_id for hint in hints.sos1_constraints]}
    found = [f"{len(ids)} {kind} ({constraint_names(instance, ids)})" for kind, ids in kinds.items() if ids]
    return "; ".join(found) or "none"


def instance_data() -> dict[str, object]:
    """30 customers and 6 candidate facilities at random places in a square, the same each run:
    serving costs grow with the distance."""
    rng = np.random.default_rng(7)
    customers, facilities = 30, 6
    sites, homes = rng.random((facilities, 2)), rng.random((customers, 2))
    return {
        "m": customers,
        "k": facilities,
        "f": rng.uniform(3.0, 6.0, facilities),
        "c": 10.0 * np.linalg.norm(homes[:, None, :] - sites[None, :, :], axis=2),
    }


def main() -> None:
    data = instance_data()
    problem = facility_location()
    print(f"brevanquist {bq.__version__}, the model {problem.name}:")
    print(f"  {'minimize' if problem.sense == bq.ProblemSense.MINIMIZE else 'maximize'} {problem.objective!r}")
    for family in problem.constraints.values():
        for constraint in family:
            print(f"  {constraint!r}")
    instance = problem.eval(data)
    print(f"The OMMX instance: {len(instance.decision_variables)} decision variables, "
          f"{len(instance.constraints)} constraints, {len(instance.to_bytes())} bytes")
    print(f"Constraint hints found by detection: {found_hints(instance)}")
    solution: ommx.v1.Solution = OMMXHighsAdapter.solve(instance)
    opened = [v.subscripts[0] for v in solution.decision_variables if v.name == "y" and v.value > 0.5]
    print(f"Optimum found by HiGHS: {solution.objective:.4f}, opening facilities {opened}")


if __name__ == "__main__":
    main()
