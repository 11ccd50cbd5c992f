"""The semantic differential test: a random model (semantic_models.py) compiled four ways
(detection on, detection off, one `Compiler` called twice, a protobuf round trip of the
problem), which must give the same instance (apart from the hints and, for the compiler's
second call, the named functions, which a compiler registers anew); every hint must hold; and
the instance must be the one the model describes, computed here in plain Python from the
generator's own description: decision variables with their kinds, bounds and subscripts,
constraints in order with their names, subscripts, kinds and values, the objective and the
named functions, the values compared at random points of the decision variables through
`ommx`'s evaluation. `scripts/fuzz_semantic.sh` runs this file over tens of thousands of seeds.
"""

import itertools
import json
import math
import random
import warnings
from dataclasses import dataclass

from ommx.v1 import instance_pb2

import brevanquist as bq
import detection_models
from semantic_models import OMMX_KIND, Size, random_model, universe_elements
from semantic_terms import Streamed


# What the instance must hold.

EQUAL, LESS = 1, 2
MIRROR = {"<=": ">=", ">=": "<=", "==": "=="}


@dataclass
class ExpectedConstraint:
    name: str
    items: list  # the subscript values
    equality: int
    value: object  # point -> the constraint function's value
    subscripts: list = None  # the instance's integer subscripts


def constraint_instances(spec):
    """The instances of one constraint, in order: (subscript values, left, right), the sides
    being functions of a point."""
    left, op, right = spec.lhs, spec.op, spec.rhs
    if spec.swapped:  # Python asked the right side: `2 <= x` is `x >= 2`
        left, op, right = right, MIRROR[op], left

    def side(term, env):
        return lambda point: term.value(env, point)

    if spec.form == "single":
        yield [], side(left, {}), side(right, {}), op
    elif spec.form == "family":
        for element in spec.dom.elements({}, None):
            env = dict(zip(spec.params, element))
            yield list(element), side(left, env), side(right, env), op
    elif spec.form == "array":
        def element(term, idx):  # an array side at the index, a scalar side whole
            if hasattr(term, "dims"):
                return lambda point: term.at(idx, {}, point)
            return side(term, {})
        arr = left if hasattr(left, "dims") else right
        for idx in itertools.product(*map(range, arr.dims())):
            yield list(idx), element(left, idx), element(right, idx), op
    else:
        stream, scalar = (left, right) if isinstance(left, Streamed) else (right, left)
        for k, env in enumerate(stream.items({}, None)):
            a = side(stream.body, env)
            s = side(scalar, {})
            yield [k], (a if stream is left else s), (s if stream is left else a), op


def item_key(item):
    """Subscript values equal as the compiler compares them: numbers by value, strings by
    text."""
    if isinstance(item, str):
        return ("s", item)
    if isinstance(item, bool):
        return ("b", item)
    return ("n", float(item))


def integer_subscript(item):
    if isinstance(item, bool) or isinstance(item, str):
        return None
    if isinstance(item, int):
        return item
    if math.isfinite(item) and item == int(item) and abs(item) < 2 ** 63:
        return int(item)
    return None


def expected_constraints(model):
    out = []
    # constraints compile in the order of their names
    for spec in sorted(model.constraints, key=lambda c: c.name):
        interned = {}
        for items, left, right, op in constraint_instances(spec):
            subscripts = []
            for k, item in enumerate(items):
                whole = integer_subscript(item)
                if whole is None:
                    seen = interned.setdefault(k, {})
                    whole = seen.setdefault(item_key(item), len(seen))
                subscripts.append(whole)
            if op == ">=":
                value = (lambda point, l=left, r=right: r(point) - l(point))
            else:
                value = (lambda point, l=left, r=right: l(point) - r(point))
            out.append(ExpectedConstraint(spec.name, items, EQUAL if op == "==" else LESS,
                                          value, subscripts))
    return out


def expected_named_functions(model):
    """(name, subscript keys) -> (integer subscripts, value at a point) of every saved named
    expression."""
    out = {}
    for ne in model.named:
        if not ne.save:
            continue
        if not ne.axes:
            out[(ne.name, ())] = ([], lambda point, ne=ne: ne.body.value({}, point))
            continue
        for position, key in enumerate(universe_elements(ne.axes[0])):
            env = {ne.params[0]: key}
            subscripts = [key] if isinstance(ne.axes[0], Size) else [position]
            out[(ne.name, (key,))] = (subscripts,
                                      lambda point, ne=ne, env=env: ne.body.value(env, point))
    return out


def random_point(model, bounds, rng):
    """A value for every decision-variable element, inside its kind and bound."""
    point = {}
    for var in model.variables:
        values = point.setdefault(var.name, {})
        for key in var.keys:
            if key in var.fixed:
                values[key] = var.fixed[key]
                continue
            lo, hi = bounds[(var.name, key)]
            lo_f = lo if math.isfinite(lo) else (hi - 4 if math.isfinite(hi) else -4)
            hi_f = hi if math.isfinite(hi) else lo_f + 4
            if var.kind.startswith("semi") and rng.random() < 0.3:
                values[key] = 0
            elif var.kind in ("binary", "integer", "semi_integer"):
                values[key] = rng.randint(math.ceil(lo_f), math.floor(hi_f))
            else:
                values[key] = rng.uniform(lo_f, hi_f)
    return point


def close(a, b):
    return abs(a - b) <= 1e-7 * max(1.0, abs(a), abs(b))


def same_item(found, wanted):
    """A subscript value read back from the instance's JSON against the expected one: numbers
    by value (an integer stays an integer), strings by text."""
    if isinstance(wanted, str) or isinstance(found, str):
        return found == wanted
    if isinstance(wanted, int) != isinstance(found, int):
        return False
    return found == wanted


def compare_with_expected(model, instance, rng, points=3):
    """The faults of a compiled instance against the expected one."""
    raw = instance_pb2.Instance.FromString(instance.to_bytes())
    faults = []
    # decision variables: kinds, bounds and subscripts
    ids = {}
    bounds = {}
    found = {}
    for v in raw.decision_variables:
        key = tuple(json.loads(v.parameters["subscripts"]))
        if (v.name, key) in found:
            faults.append(f"variable {v.name}{list(key)} twice")
        found[(v.name, key)] = v
    wanted = {(var.name, key): var for var in model.variables for key in var.keys}
    for k in sorted(set(found) - set(wanted), key=repr):
        faults.append(f"unexpected variable {k[0]}{list(k[1])}")
    for k in sorted(set(wanted) - set(found), key=repr):
        faults.append(f"missing variable {k[0]}{list(k[1])}")
    for k in set(found) & set(wanted):
        v, var = found[k], wanted[k]
        label = f"variable {k[0]}{list(k[1])}"
        if [type(a) for a in k[1]] != [type(a) for a in json.loads(v.parameters["subscripts"])]:
            faults.append(f"{label}: subscript kinds")
        if v.kind != OMMX_KIND[var.kind]:
            faults.append(f"{label}: kind {v.kind}, not {var.kind}")
        bound = var.emitted_bound(k[1])
        if (v.bound.lower, v.bound.upper) != bound:
            faults.append(f"{label}: bound [{v.bound.lower}, {v.bound.upper}], not {list(bound)}")
        substituted = v.substituted_value if v.HasField("substituted_value") else None
        if substituted != var.fixed.get(k[1]):
            faults.append(f"{label}: substituted value {substituted}, not {var.fixed.get(k[1])}")
        if list(v.subscripts) != var.ommx_subscripts(k[1]):
            faults.append(f"{label}: subscripts {list(v.subscripts)}, not {var.ommx_subscripts(k[1])}")
        ids[k] = v.id
        bounds[k] = bound
    if faults:
        return faults
    if raw.sense != (2 if model.sense == "maximize" else 1):
        faults.append(f"sense {raw.sense}, not {model.sense}")

    # constraints: names, subscripts and kinds, in id order
    constraints = sorted(raw.constraints, key=lambda c: c.id)
    expected = expected_constraints(model)
    if [c.id for c in constraints] != list(range(len(constraints))):
        faults.append(f"constraint ids {[c.id for c in constraints]}")
    if len(constraints) != len(expected):
        faults.append(f"{len(constraints)} constraints, not {len(expected)}: "
                      f"{[(c.name, list(c.subscripts)) for c in constraints]} against "
                      f"{[(e.name, e.items) for e in expected]}")
        return faults
    for c, e in zip(constraints, expected):
        label = f"constraint {e.name}{e.items}"
        items = [json.loads(c.parameters[f"forall.{k}"]) if f"forall.{k}" in c.parameters else None
                 for k in range(len(c.parameters))]
        if c.name != e.name or len(items) != len(e.items) or \
                not all(same_item(a, b) for a, b in zip(items, e.items)):
            faults.append(f"{label}: found {c.name}{items}")
            continue
        if list(c.subscripts) != e.subscripts:
            faults.append(f"{label}: subscripts {list(c.subscripts)}, not {e.subscripts}")
        if c.equality != e.equality:
            faults.append(f"{label}: equality {c.equality}, not {e.equality}")
    if faults:
        return faults

    named = expected_named_functions(model)
    found_named = {}
    for f in raw.named_functions:
        key = (f.name, tuple(json.loads(f.parameters["subscripts"])))
        found_named[key] = f
    if set(found_named) != set(named):
        return [f"named functions {sorted(found_named, key=repr)}, not {sorted(named, key=repr)}"]
    for key, (subscripts, _) in named.items():
        if list(found_named[key].subscripts) != subscripts:
            faults.append(f"named function {key}: subscripts {list(found_named[key].subscripts)}, "
                          f"not {subscripts}")

    # values at random points, evaluated through ommx
    for _ in range(points):
        point = random_point(model, bounds, rng)
        state = {ids[(name, key)]: value for name, values in point.items()
                 for key, value in values.items()}
        solution = instance.evaluate(state)
        want = model.objective.value({}, point)
        if not close(solution.objective, want):
            faults.append(f"objective {solution.objective}, not {want} at {point}")
        for c, e in zip(constraints, expected):
            got, want = solution.get_constraint_value(c.id), e.value(point)
            if not close(got, want):
                faults.append(f"constraint {e.name}{e.items}: {got}, not {want} at {point}")
        values = {f.id: f.evaluated_value for f in solution.named_functions}
        for key, (_, fn) in named.items():
            got, want = values[found_named[key].id], fn(point)
            if not close(got, want):
                faults.append(f"named function {key}: {got}, not {want} at {point}")
        if faults:
            break
    return faults


# The four compiles.

def function_terms(function, key_of):
    """A function as {monomial: coefficient}, a monomial being the sorted keys of its
    variables (the empty tuple for the constant)."""
    terms = {}

    def add(ids, coefficient):
        monomial = tuple(sorted(key_of(i) for i in ids))
        terms[monomial] = terms.get(monomial, 0.0) + coefficient

    def linear(part):
        for t in part.terms:
            add([t.id], t.coefficient)
        add([], part.constant)

    which = function.WhichOneof("function")
    if which == "constant":
        add([], function.constant)
    elif which == "linear":
        linear(function.linear)
    elif which == "quadratic":
        for row, column, value in zip(function.quadratic.rows, function.quadratic.columns,
                                      function.quadratic.values):
            add([row, column], value)
        linear(function.quadratic.linear)
    elif which == "polynomial":
        for monomial in function.polynomial.terms:
            add(list(monomial.ids), monomial.coefficient)
    return {k: v for k, v in terms.items() if v != 0}


def canonical(instance, named_functions=True):
    """The instance with its decision variables named by their names and subscripts rather
    than their ids (the order in which independent items get their ids is free), without
    hints."""
    raw = instance_pb2.Instance.FromString(instance.to_bytes())
    keys = {v.id: (v.name, v.parameters["subscripts"]) for v in raw.decision_variables}
    key_of = keys.__getitem__

    def fn(function):
        return sorted(function_terms(function, key_of).items())

    variables = sorted((keys[v.id], v.kind, v.bound.lower, v.bound.upper, list(v.subscripts),
                        v.substituted_value if v.HasField("substituted_value") else None)
                       for v in raw.decision_variables)
    constraints = [(c.id, c.name, list(c.subscripts), sorted(c.parameters.items()), c.equality,
                    fn(c.function)) for c in sorted(raw.constraints, key=lambda c: c.id)]
    named = [(f.id, f.name, list(f.subscripts), sorted(f.parameters.items()), fn(f.function))
             for f in sorted(raw.named_functions, key=lambda f: f.id)] if named_functions else []
    return (raw.sense, variables, fn(raw.objective), constraints, named,
            raw.description.SerializeToString(deterministic=True))


def compile_ways(problem, data, fixed=None):
    """The instance of every way of compiling the model, or the exception it raised."""
    compiler = []
    given = {"fixed_variables": fixed} if fixed else {}

    def compiler_first():
        compiler.append(bq.Compiler.from_problem(problem, data, **given))
        return compiler[0].eval_problem(problem)

    def compiler_second():
        if not compiler:
            raise RuntimeError("the compiler was not built")
        return compiler[0].eval_problem(problem)

    ways = {}
    for name, way in [
            ("detection off", lambda: problem.eval(data, constraint_detection=False, **given)),
            ("detection on", lambda: problem.eval(data, **given)),
            ("compiler", compiler_first),
            ("compiler again", compiler_second),
            ("protobuf round trip",
             lambda: bq.from_protobuf(bq.to_protobuf(problem)).eval(data, **given))]:
        with warnings.catch_warnings():
            warnings.simplefilter("error", bq.ConstraintHintWarning)
            try:
                ways[name] = way()
            except Exception as error:  # noqa: BLE001 - any failure is a finding
                ways[name] = error
    return ways


def describe(error):
    lines = [line.strip() for line in str(error).strip().splitlines() if line.strip()]
    return f"{type(error).__name__}: {' '.join(lines[-6:])}"


def compile_and_compare(problem, data, fixed=None):
    """Compiles a model the four ways: the faults (a compile that fails, compiles that
    disagree, a hint that does not hold) and the instance of every way."""
    ways = compile_ways(problem, data, fixed)
    faults = [f"{name} fails: {describe(error)}" for name, error in ways.items()
              if isinstance(error, Exception)]
    if faults:
        return faults, None
    off = ways["detection off"]
    reference = canonical(off)
    for name in ("detection on", "compiler", "protobuf round trip"):
        if canonical(ways[name]) != reference:
            faults.append(f"{name} differs from detection off")
    # a compiler registers the named functions anew on every call
    if canonical(ways["compiler again"], False) != canonical(ways["compiler"], False):
        faults.append("the compiler's second call differs from its first")
    for name in ("detection on", "compiler", "compiler again", "protobuf round trip"):
        raw = instance_pb2.Instance.FromString(ways[name].to_bytes())
        faults += [f"{name}: {fault}" for fault in detection_models.check_hints(raw, set())]
    return faults, ways


def check(model, points=3):
    """The faults of one model: those of its four compiles, and its differences from the
    expected instance."""
    faults, ways = compile_and_compare(model.problem, model.data, model.fixed)
    if ways is not None:
        faults += compare_with_expected(model, ways["detection off"], random.Random(model.seed),
                                        points)
    return faults


def check_seed(seed):
    try:
        model = random_model(seed)
    except Exception as error:  # noqa: BLE001 - a valid model the library refuses
        return [f"writing the model fails: {describe(error)}"], f"seed {seed}"
    try:
        return check(model), model.text()
    except Exception as error:  # noqa: BLE001 - the check itself must not fail either
        return [f"checking the model fails: {describe(error)}"], model.text()


if __name__ == "__main__":
    import fuzz_runner

    fuzz_runner.main(check_seed, "Checks compiled instances against their models' semantics.")
