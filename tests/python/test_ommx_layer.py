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
