"""Random models for the LaTeX tests of items, constraints and problems: every kind of
placeholder (scalars, arrays with declared, partial and undeclared shapes, jagged arrays, total
and partial dictionaries over sizes, labels and strings), every kind of decision variable
(scalars, arrays, dictionaries) with scalar, array and function bounds, named expressions,
category labels, single constraints and families over ranges, products, indices and keys, with
and without descriptions and custom LaTeX. `model_texts(seed)` gives every `_repr_latex_` text
of one model."""

import random

from brevanquist import _brevanquist as bq

D = bq.DataType
VAR_BUILDERS = ("BinaryVar", "IntegerVar", "ContinuousVar", "SemiIntegerVar", "SemiContinuousVar")


def _maybe_text(rng, *choices):
    return rng.choice((None,) + choices)


def build_model(seed):
    """A problem and the items and constraints declared on it, in declaration order."""
    rng = random.Random(seed)
    p = bq.Problem(rng.choice(["p", "knap_sack", "Problem 1"]),
                   description=_maybe_text(rng, "a $\\mathcal{P}$ model", "plain words"))
    objects = []
    N = p.Natural("N", description=_maybe_text(rng, "size"))
    M = p.Natural("M", latex=_maybe_text(rng, "\\mathcal{M}"))
    L = p.CategoryLabel("L", description=_maybe_text(rng, "labels"))
    objects += [N, M]
    # Placeholders.
    w = p.Float("w", shape=(N,), description=_maybe_text(rng, "weights in kg"))
    c = p.Float("c", shape=(N, M), latex=_maybe_text(rng, "c'"))
    objects += [w, c]
    objects.append(p.Integer("k", ndim=rng.choice([1, 2, 3])))
    objects.append(p.Float("s", shape=[N, None]))
    objects.append(p.Float("J", ndim=rng.choice([1, 2]), jagged=True))
    objects.append(p.Binary("b", dict_keys=rng.choice([N, (N, M), L])))
    objects.append(p.Float("pd", dict_keys=rng.choice([N, (N, N)]), partial_dict=True))
    objects.append(p.Natural("r", less_than=N))
    objects.append(p.Float("st", dict_keys=str, partial_dict=True))
    # Decision variables.
    x = getattr(p, rng.choice(VAR_BUILDERS[1:]))(
        "x", shape=(N,), lower_bound=0, upper_bound=rng.choice([N, 10, w, lambda i: w[i] + 1]),
        description=_maybe_text(rng, "amounts"))
    y = p.BinaryVar("y", shape=(N, M), latex=_maybe_text(rng, "\\mathbf{y}"))
    z = getattr(p, rng.choice(VAR_BUILDERS[1:]))(
        "z", lower_bound=rng.choice([-5, 0]), upper_bound=rng.choice([1.5, N]))
    u_keys = rng.choice([N, L])
    u = p.ContinuousVar("u", dict_keys=u_keys, lower_bound=0, upper_bound=1)
    i_var = p.IntegerVar("i", shape=(M, N), lower_bound=lambda a, b: -a, upper_bound=lambda a, b: a + b)
    objects += [x, y, z, u, i_var]
    e = p.NamedExpr("e", bq.sum(N, lambda i: w[i] * x[i]), description=_maybe_text(rng, "total"),
                    save_in_ommx=rng.choice([True, False]))
    objects.append(e)
    objects.append(p.NamedExpr("f_2", z * 2 + 1, latex=_maybe_text(rng, "f_{2}")))
    # Constraints.
    constraints = [
        p.Constraint("cap", e <= rng.choice([10, N]), description=_maybe_text(rng, "capacity")),
        p.Constraint("one", lambda i: bq.sum(M, lambda j: y[i, j]) == 1, domain=bq.range(N)),
        p.Constraint("pair", lambda i, j: y[i, j] <= x[i],
                     domain=bq.product(bq.range(N), bq.range(M))),
        p.Constraint("arr", lambda i, j: c[i, j] * y[i, j] >= 0, domain=y.indices()),
        p.Constraint("lab", lambda l: u[l] >= 0, domain=L if u_keys is L else u.keys()),
        p.Constraint("z_b", z >= rng.choice([-1, 0])),
        p.Constraint("neq", lambda i: x[i] - 2 * z <= w[i] / 2, domain=bq.range(N)),
    ]
    for constraint in constraints[: rng.randint(0, len(constraints))]:
        p += constraint
    if rng.random() < 0.7:
        p += bq.sum(N, lambda i: w[i] * x[i]) - z
    return p, objects, constraints


def model_texts(seed):
    p, objects, constraints = build_model(seed)
    return [p._repr_latex_()] + [o._repr_latex_() for o in objects] + [c._repr_latex_() for c in constraints]
