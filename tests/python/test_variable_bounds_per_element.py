"""Decision variables whose bounds are arrays of data (a placeholder, or numbers combined with it
element by element): each element's bound in the instance, as its kind admits it, equal to the
variable the compiler builds for that element alone; and the refusals of a bad element."""

import math

import numpy as np
import pytest

import brevanquist as bq

OFF = {"constraint_detection": False}

# Long enough for the variables to be written in parts on several threads.
LONG = 70_000


def family(kind, lower, upper, shape=1):
    """A variable `y` of `kind` over (N,) or (N, M) with bounds made from `u` of its shape."""
    p = bq.Problem("p")
    N = p.Length("N")
    M = p.Length("M")
    dims = (N,) if shape == 1 else (N, M)
    u = p.Float("u", shape=dims)
    y = getattr(p, kind)("y", shape=dims, lower_bound=lower(u), upper_bound=upper(u))
    if shape == 1:
        p += bq.sum(N, lambda i: y[i])
    else:
        p += bq.sum(N, lambda i: bq.sum(M, lambda j: y[i, j]))
    return p


def bounds_of(instance):
    variables = sorted(instance.decision_variables, key=lambda v: v.id)
    return [(v.bound.lower, v.bound.upper) for v in variables], variables


@pytest.mark.parametrize(
    "kind,lower,upper,expect,shape,n",
    [
        ("ContinuousVar", lambda u: 0, lambda u: u, lambda a: (0 * a, a), 1, 9),
        ("ContinuousVar", lambda u: 0, lambda u: 2 * u, lambda a: (0 * a, 2 * a), 1, LONG),
        ("ContinuousVar", lambda u: -u, lambda u: u + 1, lambda a: (-a, a + 1), 1, LONG),
        ("ContinuousVar", lambda u: u / 2, lambda u: u, lambda a: (a / 2, a), 2, 12),
        ("SemiContinuousVar", lambda u: 0.5, lambda u: u * u, lambda a: (0 * a + 0.5, a * a), 1, 9),
        ("IntegerVar", lambda u: 0.5, lambda u: u, lambda a: (0 * a + 1, np.floor(a)), 1, LONG),
        ("IntegerVar", lambda u: -u, lambda u: u - 1, lambda a: (np.ceil(-a), np.floor(a - 1)), 2, 12),
        # A bound equal to the kind's default for some elements and not others.
        ("ContinuousVar", lambda u: None if isinstance(u, np.ndarray) else -1e400, lambda u: u,
         lambda a: (np.full_like(a, -math.inf), a), 1, 9),
    ],
)
def test_each_element_has_its_own_bound(kind, lower, upper, expect, shape, n):
    rng = np.random.default_rng(n)
    m = 3
    a = rng.random((n,) if shape == 1 else (n, m)) * 9 + 1
    if lower(a) is None:  # the last case: element 4 unbounded, the kind's default
        a[4] = math.inf
    p = family(kind, lower, upper, shape)
    data = {"N": n, "M": m, "u": a}
    got, variables = bounds_of(p.eval(data, **OFF))
    lo, up = expect(a)
    want = list(zip(np.ravel(lo).tolist(), np.ravel(up).tolist()))
    assert got == want
    # The same messages as the compiler builds for single elements, subscripts and ids included.
    compiler = bq.Compiler.from_problem(p, data)
    for k in [0, 1, len(variables) // 2, len(variables) - 1]:
        subscript = [k] if shape == 1 else [k // m, k % m]
        alone = compiler.get_decision_variable_by_name("y", subscript)
        assert variables[k].to_bytes() == alone.to_bytes()


def test_only_the_used_elements_are_kept_with_their_bounds():
    p = bq.Problem("p")
    N = p.Length("N")
    u = p.Float("u", shape=(N,))
    y = p.IntegerVar("y", shape=(N,), lower_bound=-u, upper_bound=u)
    p += y[2] + y[5]
    a = np.arange(8) + 0.5
    instance = p.eval({"N": 8, "u": a}, prune_unused_dec_vars=True, **OFF)
    got, variables = bounds_of(instance)
    assert [v.subscripts for v in variables] == [[2], [5]]
    assert got == [(-2.0, 2.0), (-5.0, 5.0)]


def refusal(kind, lower, upper, u, shape=(7,), var_shape=None, prune=False):
    p = bq.Problem("p")
    lengths = [p.Length(f"N{axis}") for axis in range(len(shape))]
    w = p.Float("w", shape=tuple(lengths))
    dims = tuple(var_shape) if var_shape else tuple(lengths)
    y = getattr(p, kind)("y", shape=dims, lower_bound=lower(w), upper_bound=upper(w))
    p += y[(2,) * len(dims)] if prune else bq.Expression(0)
    data = {f"N{axis}": size for axis, size in enumerate(shape)}
    data["w"] = np.asarray(u, dtype=float).reshape(shape)
    with pytest.raises((bq.ModelingError, bq.TypeError, ValueError)) as info:
        p.eval(data, prune_unused_dec_vars=prune, **OFF)
    return info.value


@pytest.mark.parametrize(
    "kind,lower,upper,u,extra,code,text",
    [
        ("ContinuousVar", lambda w: 0, lambda w: w, [1, 2, 3, -1, 5, 6, 7], {}, "E-CE0204",
         "lower(0) > upper(-1)"),
        ("ContinuousVar", lambda w: w, lambda w: w - 1, [1, 2, 3, 4, 5, 6, 7], {}, "E-CE0204",
         "lower(1) > upper(0)"),
        ("ContinuousVar", lambda w: w, lambda w: 1e400, [1, 2, math.inf, 4, 5, 6, 7], {},
         "E-CE0204", "lower(inf) = +inf"),
        ("ContinuousVar", lambda w: -1e400, lambda w: w, [1, 2, -math.inf, 4, 5, 6, 7], {},
         "E-CE0204", "upper(-inf) = -inf"),
        # Infinity minus infinity has no number: that element is read on its own and refused.
        ("ContinuousVar", lambda w: 0, lambda w: w - w, [1, 2, math.inf, 4, 5, 6, 7], {},
         "E-TE0500", "binary operator"),
        ("IntegerVar", lambda w: w, lambda w: w, [1, 2, 3.5, 4, 5, 6, 7], {}, "E-CE0205",
         "`y[2]`: Bound for ID=2 is inconsistent to kind"),
        ("IntegerVar", lambda w: w, lambda w: w, [1, 2, 3, 4, 5, 6.5, 7, 8.5, 1], {"shape": (3, 3)},
         "E-CE0205", "`y[1, 2]`: Bound for ID=5"),
        # Only the used element is checked for its kind.
        ("IntegerVar", lambda w: w, lambda w: w, [1.5, 1, 2.5, 4, 5, 6, 7], {"prune": True},
         "E-CE0205", "`y[2]`: Bound for ID=2"),
        ("ContinuousVar", lambda w: 0, lambda w: 2 * w, [1, 2, 3, 4, 5], {"shape": (5,), "var_shape": (7,)},
         "E-CE0203", "Subscript `(5)` for decision variable `y` is not covered by the bound"),
        ("ContinuousVar", lambda w: w, lambda w: 9, [1, 2, 3, 4, 5, 6],
         {"shape": (3, 2), "var_shape": (3, 3)}, "E-CE0203", "Subscript `(0,2)` for decision variable `y` is not covered by the bound"),
    ],
)
def test_a_bad_element_is_refused_as_before(kind, lower, upper, u, extra, code, text):
    error = refusal(kind, lower, upper, u, **extra)
    assert error.error_code == code
    assert text in str(error)


def test_a_bound_longer_than_the_variable_is_read_where_it_covers():
    p = bq.Problem("p")
    N = p.Length("N")
    M = p.Length("M")
    w = p.Float("w", shape=(M,))
    y = p.ContinuousVar("y", shape=(N,), lower_bound=0, upper_bound=w + 1)
    p += bq.sum(N, lambda i: y[i])
    got, _ = bounds_of(p.eval({"N": 3, "M": 5, "w": np.arange(5.0)}, **OFF))
    assert got == [(0.0, 1.0), (0.0, 2.0), (0.0, 3.0)]
