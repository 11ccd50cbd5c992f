"""A tour of what brevanquist offers so far, ending with its main road: a facility-location
model with NumPy data compiled into an OMMX instance and solved with HiGHS through OMMX."""

import inspect

import numpy as np
from ommx_highs_adapter import OMMXHighsAdapter

import brevanquist as bq


def kind_of(obj) -> str:
    if inspect.ismodule(obj):
        return "module"
    if isinstance(obj, type) and issubclass(obj, BaseException):
        return "exception"
    if isinstance(obj, type):
        return "class"
    if callable(obj):
        return "function"
    return type(obj).__name__


def main() -> None:
    print(f"brevanquist {bq.__version__}")
    print()
    print("Public names, in the module's order:")
    for name in bq.__all__:
        obj = getattr(bq, name)
        kind = kind_of(obj)
        signature = getattr(obj, "__text_signature__", None) if kind in ("class", "function") else None
        shown = f"{name}{signature}" if signature else name
        print(f"  {shown:<40} {kind}")
        members = [m for m in vars(obj) if m[:1].isupper()] if kind == "class" else []
        if members:
            print(f"  {'':<4}members: " + ", ".join(repr(getattr(obj, m)) for m in members))
    print()
    for name in ("generation", "core"):
        module = getattr(bq, name, None)
        if module is not None:
            print(f"Submodule {name}: " + (", ".join(getattr(module, "__all__", [])) or "(nothing yet)"))


def facility_location() -> bq.Problem:
    """Open facilities (fixed cost f[j]) and serve every customer i from open ones (cost c[i, j])."""
    p = bq.Problem("facility_location")
    m = p.Length("m", description="number of customers")
    k = p.Length("k", description="number of candidate facilities")
    f = p.Float("f", shape=(k,), description="cost of opening facility j")
    c = p.Float("c", shape=(m, k), description="cost of serving customer i from facility j")
    y = p.BinaryVar("y", shape=(k,), description="facility j is open")
    x = p.ContinuousVar("x", shape=(m, k), lower_bound=0, upper_bound=1, description="share of i served by j")
    p += bq.sum(k, lambda j: f[j] * y[j]) + bq.sum(m, lambda i: bq.sum(k, lambda j: c[i, j] * x[i, j]))
    p += p.Constraint("served", lambda i: bq.sum(k, lambda j: x[i, j]) == 1, domain=bq.range(m))
    p += p.Constraint("only_open", x <= bq.genarray(lambda i, j: y[j], (m, k)))
    return p


def solve_a_model() -> None:
    rng = np.random.default_rng(7)
    customers, facilities = 30, 6
    sites = rng.random((facilities, 2))
    homes = rng.random((customers, 2))
    data = {
        "m": customers,
        "k": facilities,
        "f": rng.uniform(3.0, 6.0, facilities),
        "c": 10.0 * np.linalg.norm(homes[:, None, :] - sites[None, :, :], axis=2),
    }
    problem = facility_location()
    print("The model:")
    print(f"  {problem!r}")
    instance = problem.eval(data)
    hints = instance.raw.constraint_hints
    print(
        f"The OMMX instance: {len(instance.decision_variables)} decision variables, "
        f"{len(instance.constraints)} constraints, {len(hints.one_hot_constraints)} one-hot and "
        f"{len(hints.sos1_constraints)} SOS1 hints, {len(instance.to_bytes())} bytes"
    )
    solution = OMMXHighsAdapter.solve(instance)
    opened = [v.subscripts[0] for v in solution.decision_variables if v.name == "y" and v.value > 0.5]
    print(f"Optimum found by HiGHS: {solution.objective:.4f}, opening facilities {opened}")


if __name__ == "__main__":
    main()
    print()
    solve_a_model()
