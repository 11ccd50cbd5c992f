"""The OMMX layer's encodings, decoded by the real ommx package.

The `ommx_writer` test tool builds fixed messages through the C++ layer's checks and writes
their bytes; every file must be accepted by `ommx.v1.*.from_bytes` and decode to exactly the
content the tool put in.
"""

import math
import subprocess

import pytest
from ommx.v1 import Constraint, DecisionVariable, Function, Instance, NamedFunction
from ommx.v1 import instance_pb2

EQUAL = Constraint.EQUAL_TO_ZERO
LESS_EQUAL = Constraint.LESS_THAN_OR_EQUAL_TO_ZERO


@pytest.fixture(scope="module")
def written(build_dir, tmp_path_factory):
    tool = build_dir / "tests" / "tools" / "ommx_writer" / "ommx_writer"
    assert tool.exists(), f"test tool not built: {tool}"
    folder = tmp_path_factory.mktemp("ommx")
    run = subprocess.run([str(tool), str(folder)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return lambda name: (folder / f"{name}.pb").read_bytes()


@pytest.mark.parametrize(
    "name, type_name, terms",
    [
        ("function_zero", "Zero", {}),
        ("function_constant", "Constant", {(): -2.5}),
        ("function_linear", "Linear", {(5,): 3.0, (2,): -1.0, (): 0.25}),
        # 2*x3*x1 + x1*x3 accumulate into one pair keyed low id first.
        (
            "function_quadratic",
            "Quadratic",
            {(1, 3): 3.0, (0, 0): 1.0, (4,): -1.0, (): 1.0},
        ),
        # x9 - x9 cancels and leaves no term behind.
        (
            "function_polynomial",
            "Polynomial",
            {(1, 2, 3): 1.0, (0, 0, 0): -2.0, (5,): 1.0, (): 7.0},
        ),
    ],
)
def test_functions(written, name, type_name, terms):
    f = Function.from_bytes(written(name))
    assert f.raw.type_name == type_name
    assert f.terms == terms


def test_constraint(written):
    c = Constraint.from_bytes(written("constraint"))
    assert c.id == 9
    assert c.equality == LESS_EQUAL
    assert c.function.terms == {(1, 2): 1.0, (1,): -1.0, (2,): 2.0, (): -2.0}
    assert c.name == "c"
    assert c.subscripts == [1, -2]
    assert c.parameters == {"forall.0": "1", "forall.1": "-2"}
    assert c.description == "quad"


def test_decision_variable_with_narrowed_bound_and_substituted_value(written):
    v = DecisionVariable.from_bytes(written("decision_variable"))
    assert v.id == 11
    assert v.kind == DecisionVariable.INTEGER
    # Declared [-3.5, 7.2]: narrowed to the integers inside.
    assert (v.raw.bound.lower, v.raw.bound.upper) == (-3.0, 7.0)
    assert v.substituted_value == 4.0
    assert v.name == "z"
    assert v.subscripts == [-1, 2]
    assert v.parameters == {"subscripts": "[-1,2]"}
    assert v.description == "dv"


def test_named_function(written):
    n = NamedFunction.from_bytes(written("named_function"))
    assert n.id == 5
    assert n.function.terms == {(7,): 1.0, (): -1.0}
    assert n.name == "f"
    assert n.subscripts == [0]
    assert n.parameters == {"subscripts": "[0]"}
    assert n.description == "nf"


def test_instance(written):
    instance = Instance.from_bytes(written("instance"))
    assert instance.sense == Instance.MAXIMIZE
    assert instance.objective.terms == {(0, 1): 2.0, (2,): -1.0, (): 0.5}

    description = instance.raw.description
    assert description.name == "demo"
    assert description.description == "a fixed instance"
    assert description.authors == ["ann", "bo"]
    assert description.created_by == "ommx_writer"

    variables = {
        v.id: (v.kind, v.raw.bound.lower, v.raw.bound.upper, v.name, v.subscripts,
               v.parameters, v.description or None, v.substituted_value)
        for v in instance.decision_variables
    }
    assert variables == {
        0: (DecisionVariable.BINARY, 0.0, 1.0, "x", [0], {"subscripts": "[0]"}, "pick", None),
        1: (DecisionVariable.BINARY, 0.0, 1.0, "x", [1], {"subscripts": "[1]"}, None, None),
        2: (DecisionVariable.INTEGER, 1.0, 10.0, "n", [], {"subscripts": "[]"}, None, None),
        3: (DecisionVariable.CONTINUOUS, -2.5, math.inf, "y", [], {"subscripts": "[]"}, None, 1.25),
        4: (DecisionVariable.SEMI_CONTINUOUS, 1.0, 5.0, "s", [], {"subscripts": "[]"}, None, None),
    }

    constraints = {
        c.id: (c.equality, c.function.terms, c.name, c.subscripts, c.parameters)
        for c in instance.constraints
    }
    assert constraints == {
        0: (EQUAL, {(0,): 1.0, (1,): 1.0, (): -1.0}, "pick_one", [], {}),
        1: (LESS_EQUAL, {(0,): -10.0, (2,): 1.0}, "big_m", [0], {"forall.0": "0"}),
        2: (LESS_EQUAL, {(1,): -10.0, (2,): 1.0}, "big_m", [1], {"forall.0": "1"}),
    }

    named = {
        n.id: (n.function.terms, n.name, n.subscripts, n.parameters, n.description)
        for n in instance.named_functions
    }
    assert named == {
        0: ({(2, 3): 1.0, (4,): 1.0}, "cost", [], {"subscripts": "[]"}, "total"),
        1: ({(0, 1, 2): 1.0, (): 1.0}, "cube", [2, 3], {"subscripts": "[2,3]"}, None),
    }

    hints = instance.raw.constraint_hints
    assert [(h.id, h.variables) for h in hints.one_hot_constraints] == [(0, [0, 1])]
    assert [
        (h.binary_constraint_id, h.big_m_constraint_ids, h.variables)
        for h in hints.sos1_constraints
    ] == [(0, [1, 2], [0, 1])]

    [removed] = instance.removed_constraints
    assert removed.id == 3
    assert removed.function.terms == {(4,): 1.0, (): -2.0}
    assert removed.removed_reason == "relaxed"
    assert removed.removed_reason_parameters == {"why": "test"}


def test_instance_fields_the_object_does_not_expose(written):
    # The peer's own protobuf classes read the same bytes field by field.
    message = instance_pb2.Instance.FromString(written("instance"))
    assert dict(message.parameters.entries) == {7: 2.5}
    assert [v.id for v in message.decision_variables] == [0, 1, 2, 3, 4]
    assert [c.id for c in message.constraints] == [0, 1, 2]
    # Variables 0 and 1 are binary and declared unbounded: written as [0, 1].
    assert message.decision_variables[0].HasField("bound")
    assert message.decision_variables[0].bound.upper == 1.0
    assert not message.decision_variables[0].HasField("substituted_value")
    assert message.decision_variables[3].substituted_value == 1.25
    # Canonical term order: quadratic pairs by (row, column), linear terms by id.
    objective = message.objective.quadratic
    assert list(objective.rows) == [0] and list(objective.columns) == [1]
    assert [t.id for t in objective.linear.terms] == [2]


# ---- The layer's checks against the peer's own, case by case (through the test-only module) ----

import itertools  # noqa: E402
import sys  # noqa: E402
import types  # noqa: E402

import ommx.v1  # noqa: E402
from ommx.v1 import constraint_hints_pb2, decision_variables_pb2, one_hot_pb2, sos1_pb2  # noqa: E402

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)

INF = math.inf
NAN = math.nan


def peer_refusal(error):
    """The peer's refusal text: the last line of its message, after its parse trace.

    With RUST_BACKTRACE set, the peer appends a stack backtrace, which is cut off first."""
    text = str(error).split("\nStack backtrace:", 1)[0]
    lines = [line for line in text.splitlines() if line.strip() and not line.startswith("   ")]
    return lines[-1].strip()


def peer_decision_variable(id, kind, lower, upper, substituted_value):
    message = decision_variables_pb2.DecisionVariable(
        id=id, kind=kind, bound=decision_variables_pb2.Bound(lower=lower, upper=upper)
    )
    if substituted_value is not None:
        message.substituted_value = substituted_value
    return DecisionVariable.from_bytes(message.SerializeToString())


def outcome(make, refusal):
    """("ok", bound, substituted value) or ("refused", text) when `make` raises `refusal`."""
    try:
        variable = make()
    except refusal as error:
        return ("refused", peer_refusal(error))
    bound = variable.raw.bound
    value = variable.substituted_value
    return ("ok", bound.lower, bound.upper, "NaN" if value is not None and math.isnan(value) else value)


BOUNDS = [
    (0, 1), (-INF, INF), (0.5, 0.7), (-3.5, 7.2), (2, 3), (-2, -1), (1.0000005, 2), (-1, -5e-7),
    (0.9999995, 1.0000005), (5, 3), (NAN, 1), (1, NAN), (INF, INF), (-INF, -INF), (0, INF),
    (-INF, 0.5), (1e20, 1.5e20), (-0.0, 0.0), (0.1, 0.2), (-0.5, 0.5), (1e-7, 3),
]
SUBSTITUTED = [None, 0, 1, 0.5, 3.5, 1.0000001, 0.9999999, -1, 11, NAN, 1e20, -2.0000004]


@pytest.mark.parametrize("kind", [1, 2, 3, 4, 5])
def test_decision_variables_are_checked_and_narrowed_as_the_peer_does(kind):
    mismatches = []
    for (lower, upper), value in itertools.product(BOUNDS, SUBSTITUTED):
        # the layer refuses with ValueError; the peer must read whatever the layer accepts
        ours = outcome(
            lambda: DecisionVariable.from_bytes(_bq_testing.ommx_decision_variable(3, kind, lower, upper, value)),
            ValueError,
        )
        peers = outcome(lambda: peer_decision_variable(3, kind, lower, upper, value), RuntimeError)
        if ours != peers:
            mismatches.append(((lower, upper, value), ours, peers))
    assert mismatches == []


def test_a_variable_fixed_at_infinity_is_refused_even_in_an_open_bound():
    # Deliberately stricter than the peer, which keeps such a value: no model can use it.
    with pytest.raises(ValueError) as info:
        _bq_testing.ommx_decision_variable(3, 3, -INF, INF, INF)
    assert str(info.value) == (
        "Substituted value for ID=3 is inconsistent: kind=Continuous, bound=(-inf, inf), "
        "substituted_value=inf, atol=ATol(1e-6)"
    )


def peer_instance_with_hints(variables, constraints, one_hots, sos1s):
    linear = {"linear": {"terms": [{"id": variables[0], "coefficient": 1.0}]}}
    message = instance_pb2.Instance(
        decision_variables=[
            decision_variables_pb2.DecisionVariable(
                id=i, kind=1, bound=decision_variables_pb2.Bound(lower=0, upper=1),
                parameters={}
            )
            for i in variables
        ],
        objective=linear,
        constraints=[{"id": i, "equality": 1, "function": linear} for i in constraints],
        constraint_hints=constraint_hints_pb2.ConstraintHints(
            one_hot_constraints=[one_hot_pb2.OneHot(constraint_id=c, decision_variables=v) for c, v in one_hots],
            sos1_constraints=[
                sos1_pb2.SOS1(binary_constraint_id=b, big_m_constraint_ids=m, decision_variables=v)
                for b, m, v in sos1s
            ],
        ),
        sense=instance_pb2.Instance.SENSE_MINIMIZE,
    )
    return Instance.from_bytes(message.SerializeToString())


@pytest.mark.parametrize(
    "one_hots, sos1s",
    [
        ([(4, [0, 1])], [(4, [5], [0, 1, 2])]),
        ([(4, [0]), (4, [0])], []),  # two hints on one constraint
        ([(4, [])], [(4, [], [])]),  # empty lists
        ([], [(4, [4], [0])]),  # the binary constraint as its own big-M constraint
        ([(8, [0])], []),
        ([(4, [0, 9])], []),
        ([(4, [1, 2, 1])], []),
        ([(4, [9, 1, 1])], []),
        ([(4, [1, 1, 9])], []),
        ([(8, [9])], []),
        ([], [(9, [5], [0])]),
        ([], [(4, [5, 8], [0])]),
        ([], [(4, [5, 5], [0])]),
        ([], [(4, [5], [2, 2])]),
        ([], [(4, [8], [7])]),
        ([(4, [0]), (8, [0])], [(9, [5], [0])]),  # one-hot hints before SOS1 hints
    ],
)
def test_constraint_hints_are_checked_as_the_peer_does(one_hots, sos1s):
    variables, constraints = [0, 1, 2], [4, 5, 6]
    try:
        ours = ("ok", Instance.from_bytes(
            _bq_testing.ommx_instance_with_hints(variables, constraints, one_hots, sos1s)
        ).raw.constraint_hints)
    except ValueError as error:
        ours = ("refused", str(error))
    try:
        peers = ("ok", peer_instance_with_hints(variables, constraints, one_hots, sos1s).raw.constraint_hints)
    except RuntimeError as error:
        peers = ("refused", peer_refusal(error))
    if ours[0] == peers[0] == "ok":
        ours, peers = ("ok", repr(ours[1])), ("ok", repr(peers[1]))
    assert ours == peers


# ---- The hand-over of OMMX values to the OMMX package ----

@pytest.mark.parametrize(
    "kind, cls, check",
    [
        ("instance", Instance, lambda o: (o.sense, [v.id for v in o.decision_variables], [c.id for c in o.constraints])
         == (Instance.MAXIMIZE, [3], [7])),
        ("function", Function, lambda o: o.terms == {(3,): 1.0, (): -1.5}),
        ("constraint", Constraint, lambda o: (o.id, o.name, o.equality) == (7, "c", LESS_EQUAL)),
        ("decision_variable", DecisionVariable,
         lambda o: (o.id, o.kind, o.substituted_value, o.subscripts) == (3, DecisionVariable.INTEGER, 2.0, [1])),
    ],
)
def test_values_are_handed_over_as_objects_of_the_ommx_package(kind, cls, check):
    handed = _bq_testing.ommx_hand_over(kind)
    assert type(handed) is cls
    assert check(handed)


@pytest.fixture
def fake_ommx_v1(monkeypatch):
    """A stand-in for ommx.v1 whose classes return what `from_bytes` received."""
    module = types.ModuleType("ommx.v1")
    for name in ["Instance", "Function", "Constraint", "DecisionVariable"]:
        received = staticmethod(lambda *args, name=name, **kwargs: (name, args, kwargs))
        setattr(module, name, type(name, (), {"from_bytes": received}))
    monkeypatch.setitem(sys.modules, "ommx.v1", module)
    return module


@pytest.mark.parametrize(
    "kind, name",
    [("instance", "Instance"), ("function", "Function"), ("constraint", "Constraint"),
     ("decision_variable", "DecisionVariable")],
)
def test_from_bytes_receives_exactly_the_encoding_and_nothing_else(fake_ommx_v1, kind, name):
    received = _bq_testing.ommx_hand_over(kind)
    assert received == (name, (_bq_testing.ommx_encoded(kind),), {})
    assert type(received[1][0]) is bytes


def test_the_package_is_imported_anew_at_every_hand_over(monkeypatch, fake_ommx_v1):
    assert _bq_testing.ommx_hand_over("function")[0] == "Function"
    monkeypatch.setitem(sys.modules, "ommx.v1", ommx.v1)
    assert type(_bq_testing.ommx_hand_over("function")) is Function


@pytest.mark.parametrize(
    "spoil, expected",
    [
        # the package missing: the interpreter's import error, unchanged
        (lambda m, mp: mp.setitem(sys.modules, "ommx.v1", None), ModuleNotFoundError),
        (lambda m, mp: mp.delattr(m, "Constraint"), AttributeError),
        (lambda m, mp: mp.setattr(m, "Constraint", type("Constraint", (), {})), AttributeError),
        (lambda m, mp: mp.setattr(m.Constraint, "from_bytes", staticmethod(lambda b: {}[b])), KeyError),
    ],
)
def test_failures_of_the_hand_over_reach_the_caller_unchanged(monkeypatch, fake_ommx_v1, spoil, expected):
    spoil(fake_ommx_v1, monkeypatch)
    with pytest.raises(expected) as info:
        _bq_testing.ommx_hand_over("constraint")
    assert type(info.value) is expected


def random_terms(seed):
    import random

    rng = random.Random(seed)
    terms = {}
    for _ in range(rng.randint(0, 6)):
        ids = tuple(sorted(rng.randint(0, 4) for _ in range(rng.choice([0, 1, 1, 2, 2, 3]))))
        terms[ids] = rng.choice([1.0, -1.0, 2.0, -0.5, 3.25, 1e20, 1e-7, -12.0])
    return terms


@pytest.mark.parametrize("seed", range(60))
def test_function_text_reads_as_the_peers(seed):
    # The text form appears in messages (division by zero); it follows the package's layout.
    from ommx.v1 import Polynomial

    terms = random_terms(seed)
    ours = _bq_testing.ommx_function_text(terms)
    peers = str(Function(Polynomial(terms=terms)).raw)
    assert f"Function({ours})" == peers
