"""Tensor arithmetic repeated in a Python loop a hundred thousand times evaluates: reading an
element of the lazy result and dropping it must not recurse once per step."""

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

STEPS = 10**5


def chained_problem():
    # t[1] = ((x[1] + 50001) / x[1]) + 49999 after the loop.
    p = bq.Problem("p")
    x = p.Float("x", shape=[3])
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
    t = x
    for i in range(STEPS):
        t = t + 1
        if i == STEPS // 2:
            t = t / x
    p += t[1] * y
    return p


def test_an_element_of_a_hundred_thousand_steps():
    p = chained_problem()
    assert str(p.eval({"x": [1.0, 2.0, 3.0]}, constraint_detection=False).objective) == (
        "Function(75000.5*x0)"
    )
    # A zero divisor makes the element infinite halfway down the chain; the coefficient it
    # becomes is refused as such.
    with pytest.raises(ValueError) as info:
        p.eval({"x": [1.0, 0.0, 3.0]}, constraint_detection=False)
    assert info.value.error_code == "E-TE0509"
    assert "the coefficient is infinite" in str(info.value)
