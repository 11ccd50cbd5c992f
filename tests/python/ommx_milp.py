"""Solving an OMMX instance with SciPy's HiGHS: the matrices are read from the instance's
decision variables, objective and constraints (linear functions only), the way a user hands a
compiled model to a solver."""

import math

import numpy as np
from ommx.v1 import Constraint, DecisionVariable, Instance
from scipy.optimize import Bounds, LinearConstraint, milp


def _dense_row(function, column):
    if function.degree() > 1:
        raise ValueError(f"not a linear function: {function}")
    row = np.zeros(len(column))
    for var_id, coefficient in function.linear_terms.items():
        row[column[var_id]] = coefficient
    return row, function.constant_term


def solve(instance: Instance):
    """The optimum value and the values of the variables by id."""
    variables = sorted(instance.decision_variables, key=lambda v: v.id)
    column = {v.id: k for k, v in enumerate(variables)}
    lower = np.array([v.lower for v in variables], dtype=float)
    upper = np.array([v.upper for v in variables], dtype=float)
    for v in variables:
        if v.substituted_value is not None:
            lower[column[v.id]] = upper[column[v.id]] = v.substituted_value
    integrality = np.array(
        [0 if v.kind == DecisionVariable.CONTINUOUS else 1 for v in variables], dtype=int
    )
    cost, offset = _dense_row(instance.objective, column)
    sign = -1.0 if instance.sense == Instance.MAXIMIZE else 1.0

    rows, row_lower, row_upper = [], [], []
    for constraint in instance.constraints:
        row, constant = _dense_row(constraint.function, column)
        rows.append(row)
        # f(x) = row.x + constant, and f <= 0 or f == 0
        row_upper.append(-constant)
        row_lower.append(-constant if constraint.equality == Constraint.EQUAL_TO_ZERO else -math.inf)
    constraints = (
        [LinearConstraint(np.array(rows), np.array(row_lower), np.array(row_upper))] if rows else []
    )
    result = milp(
        sign * cost,
        constraints=constraints,
        integrality=integrality,
        bounds=Bounds(lower, upper),
    )
    if not result.success:
        raise RuntimeError(f"HiGHS found no optimum: {result.message}")
    values = {v.id: result.x[column[v.id]] for v in variables}
    return float(cost @ result.x + offset), values
