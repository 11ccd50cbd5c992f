"""Arithmetic functions converted by the C++ layer and read back by the real ommx package.

Functions are written as nested tuples for the test-only module, which combines them with the
generic binary operation, converts them and encodes the OMMX function.
"""

import pytest
from ommx.v1 import Function

import _bq_testing  # conftest puts the build folder on sys.path


def v(i):
    return ("DecVar", i)


def n(k):
    return ("Integer", k)


def f(x):
    return ("Float", x)


@pytest.mark.parametrize(
    "function, type_name, terms",
    [
        (n(0), "Zero", {}),
        (("Add", n(2), n(-2)), "Zero", {}),
        (f(-2.5), "Constant", {(): -2.5}),
        (("Div", v(3), n(4)), "Linear", {(3,): 0.25}),
        (("Add", ("Add", v(1), ("Mul", n(-3), v(4))), f(0.5)), "Linear", {(1,): 1.0, (4,): -3.0, (): 0.5}),
        # x + (-1) * x: a linear function without terms
        (("Add", v(0), ("Mul", n(-1), v(0))), "Linear", {}),
        # 3*x*y + 2*x + 5 with x the higher id: the pair is keyed lower id first
        (
            ("Add", ("Add", ("Mul", ("Mul", n(3), v(7)), v(2)), ("Mul", n(2), v(7))), n(5)),
            "Quadratic",
            {(2, 7): 3.0, (7,): 2.0, (): 5.0},
        ),
        (("Pow", ("Sub", v(1), v(0)), n(2)), "Quadratic", {(0, 0): 1.0, (0, 1): -2.0, (1, 1): 1.0}),
        (
            ("Add", ("Mul", ("Mul", v(0), v(1)), v(2)), ("Neg", n(1))),
            "Polynomial",
            {(0, 1, 2): 1.0, (): -1.0},
        ),
        (("Pow", ("Add", v(5), n(1)), n(3)), "Polynomial", {(5, 5, 5): 1.0, (5, 5): 3.0, (5,): 3.0, (): 1.0}),
    ],
)
def test_the_ommx_package_reads_converted_functions(function, type_name, terms):
    read = Function.from_bytes(_bq_testing.function_to_ommx_bytes(function))
    assert read.raw.type_name == type_name
    assert read.terms == terms


@pytest.mark.parametrize(
    "function, message",
    [
        (("Div", v(0), n(0)), "TE 508: Division by zero: `x0 / 0`"),
        (("Floor", f(0.5)), "TE 509: Invalid coefficient for the OMMX instance: the coefficient is zero."),
        (("Mul", ("Mul", f(1e200), v(0)), f(1e200)), "TE 509: Invalid coefficient for the OMMX instance: the coefficient is infinite."),
        (("Sqrt", v(0)), "TE 500: Could not convert value from an expression containing decision variables to a constant coefficient"),
    ],
)
def test_conversion_errors(function, message):
    with pytest.raises(ValueError) as info:
        _bq_testing.function_to_ommx_bytes(function)
    assert str(info.value).split("\n")[0] == message
