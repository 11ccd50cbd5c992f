"""Compiled instances against the semantics of their models, on seeded random models
(semantic_models.py, semantic_check.py): compiled with detection on and off, by one Compiler
twice and after a protobuf round trip, the instances agree, and their decision variables,
constraints, objective and named functions are what the model says, evaluated through ommx at
random points. `scripts/fuzz_semantic.sh` runs the same check on tens of thousands of models.
The fixed cases are models on which it failed once."""

import itertools
import json

import pytest

import brevanquist as bq
import semantic_check
from ommx.v1 import instance_pb2

MODELS = 300


def test_compiled_instances_match_random_models():
    failures = []
    for seed in range(MODELS):
        faults, text = semantic_check.check_seed(seed)
        if faults:
            failures.append(text + "\n  " + "\n  ".join(faults))
    assert failures == []


def summary(instance):
    """What a fixed case states of an instance: the bounds of its decision variables, its
    constraints and objective as {variable: coefficient} with the constant under "", and the
    number of its one-hot records."""
    raw = instance_pb2.Instance.FromString(instance.to_bytes())
    names = {v.id: f"{v.name}{v.parameters['subscripts']}" for v in raw.decision_variables}

    def terms(function):
        found = semantic_check.function_terms(function, lambda i: names[i])
        return {(k[0] if k else ""): v for k, v in sorted(found.items())}

    bounds = {names[v.id]: (v.bound.lower, v.bound.upper) for v in raw.decision_variables}
    constraints = [(c.name, [json.loads(c.parameters[f"forall.{k}"]) for k in range(len(c.parameters))],
                    terms(c.function)) for c in sorted(raw.constraints, key=lambda c: c.id)]
    return {"bounds": bounds, "constraints": constraints, "objective": terms(raw.objective),
            "one_hot": len(instance.constraint_hints.one_hot_constraints)}


# Fixed cases: each builds a model on a new problem and returns its data and part of what its
# instance must hold.

def bound_over_keys(spec, elements):
    """A variable keyed by a tuple of key sets (`spec(L, n)`, whose elements are `elements`)
    whose upper bound is a dictionary over the same keys, written the same way."""
    def build(p):
        keys = spec(p.CategoryLabel("L"), p.Length("n"))
        ub = p.Float("ub", dict_keys=keys)
        x = p.ContinuousVar("x", dict_keys=keys, lower_bound=0, upper_bound=ub)
        p += bq.sum(bq.keys(ub), lambda a, b: x[a, b])
        upper = {key: 1.0 + i for i, key in enumerate(itertools.product(*elements))}
        bounds = {f"x{json.dumps(list(key), separators=(',', ':'))}": (0.0, value)
                  for key, value in upper.items()}
        return {"n": 2, "L": ["a", "b"], "ub": upper}, {"bounds": bounds}
    return build


def keyed_by_two(p):
    """A dictionary keyed by the count 2 is indexed by the elements of the range 2."""
    d = p.Float("d", dict_keys=2)
    x = p.BinaryVar("x", dict_keys=2)
    p += bq.sum(2, lambda i: d[i] * x[i])
    return {"d": {0: 1.5, 1: -2.0}}, {"objective": {"x[0]": 1.5, "x[1]": -2.0}}


def family_over_tuple_keys(p):
    """A family over the keys of a dictionary keyed by tuples: one constraint per key, in the
    data's order, its subscript the key."""
    L, n = p.CategoryLabel("L"), p.Length("n")
    t = p.PartialDict("t", dtype=float, dict_keys=(n, L))
    x = p.BinaryVar("x", dict_keys=(n, L))
    p += p.Constraint("per_key", lambda i, l: x[i, l] <= t[i, l], domain=bq.keys(t))
    data = {"n": 2, "L": ["a", "b"], "t": {(1, "b"): 2.0, (0, "a"): 0.5}}
    return data, {"constraints": [("per_key", [1, "b"], {"": -2.0, 'x[1,"b"]': 1.0}),
                                  ("per_key", [0, "a"], {"": -0.5, 'x[0,"a"]': 1.0})]}


def one_hots_over_tuple_keys(p):
    """Detection reads the instances of a family over the keys of a dictionary keyed by a
    product as tuples."""
    n, m = p.Length("n"), p.Length("m")
    a = p.Float("a", dict_keys=(n, m))
    x = p.BinaryVar("x", shape=(m, m))
    y = p.BinaryVar("y", shape=(n,))
    p += p.Constraint("pick", lambda i, k: x[0, k] + y[i] == 1, domain=bq.keys(a))
    return {"n": 2, "m": 2, "a": {(0, 0): 1.0, (1, 1): 2.0, (1, 0): 0.0}}, {"one_hot": 3}


def named_zero(p):
    """A named expression the algebra finds equal to 0 beside a family over a range from 0:
    detection's terms name the literal, not the named expression."""
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(3,))
    y = p.BinaryVar("y", shape=(3, 3))
    p.NamedExpr("zero", 0 * x[0])
    p += p.Constraint("pick", lambda i, j: bq.sum(3, lambda k: y[k, j]) == 1,
                      domain=bq.product(bq.range(0, 3, 2), bq.range(n)))
    return {"n": 3}, {"one_hot": 6}


def stream_of_sums(labels):
    """A stream compared with a scalar, its elements sums over the set it runs over: its
    instances are numbered by position (none for no labels)."""
    def build(p):
        L = p.CategoryLabel("L")
        x = p.BinaryVar("x", shape=(2,))
        p += p.Constraint("each", bq.map(lambda s: bq.sum(L, lambda j: x[0]), L) == 1)
        c = {"": -1.0, "x[0]": float(len(labels))}
        return {"L": labels}, {"constraints": [("each", [k], c) for k in range(len(labels))]}
    return build


@pytest.mark.parametrize(
    "build",
    [bound_over_keys(lambda L, n: (n, n), ([0, 1], [0, 1])),
     bound_over_keys(lambda L, n: (L, L), (["a", "b"], ["a", "b"])),
     bound_over_keys(lambda L, n: (["e", "f"], n), (["e", "f"], [0, 1])),
     bound_over_keys(lambda L, n: (L, ["k"]), (["a", "b"], ["k"])),
     bound_over_keys(lambda L, n: (n, 3), ([0, 1], [0, 1, 2])),
     keyed_by_two, family_over_tuple_keys, one_hots_over_tuple_keys, named_zero, stream_of_sums(["a", "b"]),
     stream_of_sums([])],
    ids=["bound-over-two-lengths", "bound-over-two-labels", "bound-over-strings-and-a-length",
         "bound-over-a-label-and-strings", "bound-over-a-length-and-a-count", "keyed-by-two",
         "family-over-tuple-keys", "one-hots-over-tuple-keys", "named-expression-equal-to-zero", "stream-of-sums",
         "stream-over-no-labels"],
)
def test_fixed_cases_of_the_semantic_differential_test(build):
    p = bq.Problem("fixed")
    data, expected = build(p)
    faults, ways = semantic_check.compile_and_compare(p, data)
    assert faults == []
    found = summary(ways["detection on"])
    assert {k: found[k] for k in expected} == expected
