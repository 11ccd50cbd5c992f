"""DecoratedProblem: the typing facade of a decorated function's problem parameter. Its members
mirror Problem's, bind and convert their arguments like them, and never run."""

import pytest

import brevanquist as bq
import _bq_testing as probe
from expression_helpers import plain_terminal  # noqa: F401  (autouse fixture)

D = bq.DecoratedProblem
UNREACHABLE = (
    "internal error: entered unreachable code: IMPOSSIBLE: method of DecoratedProblem should never be called directly!"
)

PLACEHOLDER_TAIL = "shape=None, jagged=False, dict_keys=None, partial_dict=None, latex=None, description=None)"
BOUNDED_VAR = "($self, name=None, *, shape=None, dict_keys=None, lower_bound, upper_bound, latex=None, description=None)"

SIGNATURES = {
    "Natural": "($self, name=None, *, less_than=None, ndim=None, " + PLACEHOLDER_TAIL,
    "Dim": "($self, name=None, *, less_than=None, ndim=..., " + PLACEHOLDER_TAIL,
    "Length": "($self, name=None, *, less_than=None, ndim=..., " + PLACEHOLDER_TAIL,
    "Integer": "($self, name=None, *, ndim=None, " + PLACEHOLDER_TAIL,
    "Float": "($self, name=None, *, ndim=None, " + PLACEHOLDER_TAIL,
    "Binary": "($self, name=None, *, ndim=None, " + PLACEHOLDER_TAIL,
    "Placeholder": "($self, name=None, *, dtype, ndim=None, " + PLACEHOLDER_TAIL,
    "TotalDict": "($self, name=None, *, dict_keys, dtype, latex=None, description=None)",
    "PartialDict": "($self, name=None, *, dict_keys, dtype, latex=None, description=None)",
    "Graph": "($self, name=None, *, dtype=..., latex=None, description=None)",
    "CategoryLabel": "($self, name=None, *, latex=None, description=None)",
    "DecisionVar": "($self, name=None, *, kind, shape=None, dict_keys=None, lower_bound, upper_bound, latex=None, "
    "description=None)",
    "BinaryVar": "($self, name=None, *, shape=None, dict_keys=None, latex=None, description=None)",
    "IntegerVar": BOUNDED_VAR,
    "ContinuousVar": BOUNDED_VAR,
    "SemiIntegerVar": BOUNDED_VAR,
    "SemiContinuousVar": BOUNDED_VAR,
    "NamedExpr": "($self, name=None, *, definition, save_in_ommx=False, description=None, latex=None)",
    "DependentVar": "($self, name=None, *, definition, description=None, latex=None)",
    "infer": "($self, expr)",
    "type_of": "($self, name)",
    "get_problem_schema": "($self)",
    "generate_random_dataset": "($self, _default, _options, _seed)",
    "generate_random_instance": "($self, _default, _options, _seed, _hints)",
    "eval": "($self, instance_data, *, fixed_variables=None, constraint_detection=None)",
    "Constraint": "($self, name, expression, *, domain=None, description=None)",
}


@pytest.mark.parametrize("name, signature", SIGNATURES.items())
def test_member_signatures(name, signature):
    member = getattr(D, name)
    assert member.__text_signature__ == signature


GETTERS = [
    "name", "sense", "objective", "description", "constraints", "used_placeholders", "decision_vars",
    "placeholders", "named_exprs", "dependent_vars", "category_labels",
]


def test_the_members_are_those_of_the_facade():
    members = {name for name in vars(D) if not name.startswith("__")}
    assert members == set(SIGNATURES) | set(GETTERS)
    assert hasattr(D, "__iadd__") and hasattr(D, "__isub__")


@pytest.mark.parametrize(
    "name, doc",
    [
        ("description", "The problem description.\n\nAn empty string if no description was defined."),
        (
            "placeholders",
            "Returns the dictionary of all the placeholders in the problem.\n\nReturns\n--------\n"
            "`dict[str, Placeholder]`: Dictionary mapping placeholder names to Placeholder objects.",
        ),
        ("name", None),
    ],
)
def test_getter_documentation(name, doc):
    assert vars(D)[name].__doc__ == doc


@pytest.mark.parametrize(
    "name, first_line",
    [
        ("infer", "Infers the resulting type of an expression using this problem as a namespace."),
        ("Constraint", "Constructs `Constraint` object, __WITHOUT__ registering it to the problem."),
        ("BinaryVar", "Defines a binary decision variable and registers it to the problem namespace."),
        ("Integer", "Defines a {py:class}`~brevanquist.Placeholder` representing an integer in this problem's namespace."),
        ("generate_random_instance", "Generates random `ommx.v1.Instance` for a given problem."),
    ],
)
def test_member_documentation(name, first_line):
    assert getattr(D, name).__doc__.split("\n")[0] == first_line


def test_members_called_with_a_problem_are_refused_by_the_interpreter():
    with pytest.raises(TypeError) as info:
        D.Natural(bq.Problem("p"))
    assert "descriptor 'Natural' for 'brevanquist.DecoratedProblem' objects doesn't apply" in str(info.value)


def aborts(call):
    with pytest.raises(BaseException) as info:
        call()
    assert type(info.value).__name__ == "PanicException", info.value
    return str(info.value)


@pytest.mark.parametrize(
    "call",
    [
        lambda d: d.Natural(),
        lambda d: d.Natural("n", shape=3, ndim=None, jagged=None),
        lambda d: d.Placeholder(dtype=bq.DataType.FLOAT, shape=[1, 2]),
        lambda d: d.TotalDict(dict_keys=(bq.DataType.NATURAL,), dtype=bq.DataType.FLOAT),
        lambda d: d.DecisionVar(kind=bq.DecisionVarKind.INTEGER, lower_bound=0, upper_bound=1, shape=(2,)),
        lambda d: d.NamedExpr(definition=1, save_in_ommx=True),
        lambda d: d.Constraint("c", 1, domain=[1, 2]),
        lambda d: d.generate_random_dataset({}, {}, 3),
        lambda d: d.eval({}, constraint_detection=False),
        lambda d: d.name,
        lambda d: d.constraints,
    ],
)
def test_members_convert_their_arguments_and_abort(call):
    assert aborts(lambda: call(probe.make_decorated_problem())) == UNREACHABLE


def test_the_schema_is_not_implemented_yet():
    assert aborts(lambda: probe.make_decorated_problem().get_problem_schema()) == (
        "not yet implemented: FIXME: Implement after alpha release"
    )


def test_in_place_operators_abort():
    d = probe.make_decorated_problem()

    def add():
        nonlocal d
        d += 1

    def subtract():
        nonlocal d
        d -= 1

    assert aborts(add) == aborts(subtract) == UNREACHABLE


@pytest.mark.parametrize(
    "call, parameter, cls",
    [
        (lambda d: d.Natural(shape="N"), "shape", TypeError),
        (lambda d: d.Natural(ndim=-1), "ndim", OverflowError),
        # `Placeholder` reads its shape as a sequence only
        (lambda d: d.Placeholder(dtype=bq.DataType.FLOAT, shape=3), "shape", TypeError),
        (lambda d: d.Placeholder(dtype=object()), "dtype", TypeError),
        (lambda d: d.DecisionVar(kind=1, lower_bound=0, upper_bound=1), "kind", TypeError),
        (lambda d: d.BinaryVar(latex=1), "latex", TypeError),
        (lambda d: d.NamedExpr(definition=object()), "definition", TypeError),
        (lambda d: d.generate_random_instance(None, None, -1, None), "_seed", OverflowError),
        (lambda d: d.eval([]), "instance_data", TypeError),
        (lambda d: d.Constraint(1, 1), "name", TypeError),
    ],
)
def test_a_failed_conversion_names_its_argument(call, parameter, cls):
    with pytest.raises(cls) as info:
        call(probe.make_decorated_problem())
    assert f"while processing '{parameter}'" in info.value.__notes__


def test_the_objective_is_converted_before_the_receiver_is_borrowed():
    d = probe.make_decorated_problem()
    with pytest.raises(TypeError) as info:
        d.objective = object()
    assert info.value.__notes__ == ["while processing 'objective'"]
    assert aborts(lambda: setattr(d, "objective", 1)) == UNREACHABLE


def test_binding_errors_come_first_then_the_borrow():
    d = probe.make_decorated_problem()
    with pytest.raises(TypeError, match=r"DecoratedProblem.Natural\(\) got an unexpected keyword argument 'size'"):
        d.Natural(size=1)
    with pytest.raises(TypeError, match=r"missing 1 required keyword argument: 'dtype'"):
        d.Placeholder()

    # a callable converted as an expression runs while the receiver is borrowed
    def reads_name(i):
        return d.name

    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        d.infer(reads_name)
