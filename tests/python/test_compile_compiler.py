"""The `Compiler` class and `Problem.eval`: constraints, functions and named functions compiled
into `ommx` objects, ids kept across calls on one compiler, look-ups by name, and the errors of
each entry point."""

import builtins
import gc
import math

import pytest
from ommx.v1 import Constraint, DecisionVariable, Instance

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

OFF = {"constraint_detection": False}


def scalar_problem():
    p = bq.Problem("p")
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=10)
    return p, x


def lines_of(exc):
    return str(exc).split("\n")


def traceback_steps(exc):
    """The 'while ...' lines of the traceback, outermost first."""
    return [line.strip() for line in lines_of(exc) if line.startswith("    while ")]


@pytest.mark.parametrize(
    "make,equality,function",
    [
        (lambda x: x <= 3, Constraint.LESS_THAN_OR_EQUAL_TO_ZERO, ({0: 1.0}, -3.0)),
        (lambda x: x >= 3, Constraint.LESS_THAN_OR_EQUAL_TO_ZERO, ({0: -1.0}, 3.0)),
        (lambda x: x == 3, Constraint.EQUAL_TO_ZERO, ({0: 1.0}, -3.0)),
        (lambda x: bq.Expression(2) <= 5, Constraint.LESS_THAN_OR_EQUAL_TO_ZERO, ({}, -3.0)),
    ],
    ids=["x<=3", "x>=3", "x==3", "2<=5"],
)
def test_single_constraints(make, equality, function):
    p, x = scalar_problem()
    compiler = bq.Compiler.from_problem(p, {})
    (constraint,) = compiler.eval_constraints(p.Constraint("c", make(x)))
    assert constraint.equality == equality
    assert (constraint.function.linear_terms, constraint.function.constant_term) == function
    assert constraint.subscripts == [] and constraint.parameters == {}
    assert constraint.name == "c"


def test_tensor_against_scalar_gives_one_constraint_per_element():
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(2, 2))
    compiler = bq.Compiler.from_problem(p, {})
    constraints = compiler.eval_constraints(p.Constraint("t", x <= 1))
    assert [c.subscripts for c in constraints] == [[0, 0], [0, 1], [1, 0], [1, 1]]
    assert [c.id for c in constraints] == [0, 1, 2, 3]
    assert constraints[2].parameters == {"forall.0": "1", "forall.1": "0"}
    # Compiled again: the same ids.
    assert [c.id for c in compiler.eval_constraints(p.Constraint("t", x <= 1))] == [0, 1, 2, 3]
    assert compiler.get_constraint_id_by_name("t") == {(0, 0): 0, (0, 1): 1, (1, 0): 2, (1, 1): 3}


def test_family_subscripts_and_conflicting_definition():
    p = bq.Problem("p")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    compiler = bq.Compiler.from_problem(p, {"n": 3})
    family = p.Constraint("c", lambda i: x[i] <= 1, domain=bq.range(n))
    assert [c.subscripts for c in compiler.eval_constraints(family)] == [[0], [1], [2]]
    assert compiler.get_constraint_id_by_name("c") == {(0,): 0, (1,): 1, (2,): 2}
    with pytest.raises(bq.ModelingError) as info:
        compiler.eval_constraints(p.Constraint("c", lambda i: x[i] >= 0, domain=bq.range(n)))
    assert info.value.error_code == "E-CE0302"
    assert "Constraint `c` already has a conflicting definition for subscript 0." in str(info.value)


# A comparison of scalars without a description is kept in a form of its own: it is the same
# definition as itself written again, and another than the same comparison with a description,
# or with another side, or a family under its name.
@pytest.mark.parametrize(
    "first, second, conflict",
    [
        (lambda x: x <= 1, lambda x: x <= 1, False),
        ((lambda x: x <= 1, "d"), (lambda x: x <= 1, "d"), False),
        (lambda x: x <= 1, (lambda x: x <= 1, "d"), True),
        ((lambda x: x <= 1, "d"), lambda x: x <= 1, True),
        ((lambda x: x <= 1, "d"), (lambda x: x <= 1, "e"), True),
        (lambda x: x <= 1, lambda x: x <= 2, True),
        (lambda x: x <= 1, lambda x: x >= 1, True),
        (lambda x: x <= 1, lambda x: bq.Expression(1) >= x, True),
    ],
    ids=["same", "same-described", "then-described", "then-bare", "other-text", "other-side",
         "other-sense", "sides-swapped"],
)
def test_a_scalar_row_compiled_again(first, second, conflict):
    p, x = scalar_problem()
    compiler = bq.Compiler.from_problem(p, {})

    def constraint(spec):
        make, description = spec if isinstance(spec, tuple) else (spec, None)
        return p.Constraint("c", make(x), description=description)

    (compiled,) = compiler.eval_constraints(constraint(first))
    if not conflict:
        (again,) = compiler.eval_constraints(constraint(second))
        assert again.id == compiled.id
        return
    with pytest.raises(bq.ModelingError) as info:
        compiler.eval_constraints(constraint(second))
    assert info.value.error_code == "E-CE0302"


# The rows of a problem compiled whole are its own constraints to the compiler, which keeps them
# when the problem is gone: the same row again takes its id, another comparison under its name is
# refused, showing the row.
@pytest.mark.parametrize("problem_dropped", [False, True])
def test_rows_of_a_compiled_problem_compiled_again(problem_dropped):
    def problem():
        p = bq.Problem("p")
        x = p.BinaryVar("x", shape=(3,))
        for i in range(3):
            p += p.Constraint(f"row_with_a_long_name_{i}", x[i] + x[(i + 1) % 3] <= 1)
        return p, x

    p, _ = problem()
    compiler = bq.Compiler.from_problem(p, {})
    compiler.eval_problem(p, **OFF)
    if problem_dropped:
        del p
        gc.collect()
    q, x = problem()
    (again,) = compiler.eval_constraints(q.Constraint("row_with_a_long_name_1", x[1] + x[2] <= 1))
    assert again.id == compiler.get_constraint_id_by_name("row_with_a_long_name_1")[()]
    with pytest.raises(bq.ModelingError) as info:
        compiler.eval_constraints(q.Constraint("row_with_a_long_name_2", x[2] + x[0] >= 1))
    assert info.value.error_code == "E-CE0302"
    assert (
        'existing: Constraint(name="row_with_a_long_name_2", sense=LESS_THAN_EQUAL, '
        "left=x[2] + x[0], right=1)" in str(info.value)
    )


@pytest.mark.parametrize("compiled_again", [False, True])
def test_a_label_family_then_more_instances_of_its_name(compiled_again):
    # A text's component is its rank of first appearance under the name, across compiles: the
    # second family's texts rank after the first's, its integer keeps its value.
    p = bq.Problem("p")
    L, M = p.CategoryLabel("L"), p.CategoryLabel("M")
    z = p.BinaryVar("z", dict_keys=L)
    y = p.BinaryVar("y", dict_keys=M)
    compiler = bq.Compiler.from_problem(p, {"L": ["b", "a", 3, "c"], "M": ["new", 7, "a2", "b"]})
    first = p.Constraint("cap", lambda l: z[l] <= 1, domain=L)
    assert [c.subscripts for c in compiler.eval_constraints(first)] == [[0], [1], [3], [2]]
    if compiled_again:
        assert [c.id for c in compiler.eval_constraints(first)] == [0, 1, 2, 3]
    with pytest.raises(bq.ModelingError) as info:
        compiler.eval_constraints(p.Constraint("cap", lambda m: y[m] <= 1, domain=M))
    assert "conflicting definition for subscript" in str(info.value)
    compiler = bq.Compiler.from_problem(p, {"L": ["b", "a", 3, "c"], "M": ["new", 7, "a2"]})
    compiler.eval_constraints(first)
    if compiled_again:
        compiler.eval_constraints(first)
    second = compiler.eval_constraints(p.Constraint("cap", lambda m: y[m] <= 1, domain=M))
    assert [(c.subscripts, c.id) for c in second] == [([3], 4), ([7], 5), ([4], 6)]
    assert compiler.get_constraint_id_by_name("cap") == {
        ("b",): 0, ("a",): 1, (3,): 2, ("c",): 3, ("new",): 4, (7,): 5, ("a2",): 6}


def test_dictionary_constraints_are_refused():
    p = bq.Problem("p")
    d = p.Float("d", dict_keys=str, partial_dict=True)
    y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
    compiler = bq.Compiler.from_problem(p, {"d": {}})
    with pytest.raises(builtins.RuntimeError) as info:
        compiler.eval_constraints(p.Constraint("c", d <= y))
    assert info.value.error_code == "E-CE0007"
    text = " ".join(str(info.value).split())
    assert "Internal error: Dictionary constraints are not yet supported in OMMX compiler." in text


def test_named_functions_keep_their_ids():
    p, x = scalar_problem()
    p.NamedExpr("f", 2 * x + 1, save_in_ommx=True)
    p.NamedExpr("hidden", x, save_in_ommx=False)
    p += x
    compiler = bq.Compiler.from_problem(p, {})
    assert compiler.get_named_function_id_by_name("f") is None
    for _ in range(2):
        instance = compiler.eval_problem(p, **OFF)
        (named,) = instance.named_functions
        assert named.id == 0 and named.name == "f"
        assert named.parameters == {"subscripts": "[]"}
        assert compiler.get_named_function_id_by_name("f") == {(): 0}
    assert compiler.get_named_function_id_by_name("hidden") is None
    assert compiler.get_named_function_id_by_name("g") is None


def test_named_array_functions_and_pruning_keeps_their_variables():
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(3,))
    p.NamedExpr("g", x * 2, save_in_ommx=True)
    p += x[0]
    instance = p.eval({}, prune_unused_dec_vars=True, **OFF)
    assert [f.subscripts for f in instance.named_functions] == [[0], [1], [2]]
    assert [f.parameters["subscripts"] for f in instance.named_functions] == ["[0]", "[1]", "[2]"]
    # x[1] and x[2] appear only in the named functions, yet stay defined.
    assert sorted(v.id for v in instance.decision_variables) == [0, 1, 2]


def test_ids_are_stable_across_eval_problem_calls():
    p = bq.Problem("p")
    n = p.Length("n")
    x = p.BinaryVar("x", shape=(n,))
    y = p.IntegerVar("y", lower_bound=0, upper_bound=5)
    p += bq.sum(n, lambda i: x[i]) + y
    p += p.Constraint("c", lambda i: x[i] + y <= 3, domain=bq.range(n))
    p += p.Constraint("d", y >= 1)
    compiler = bq.Compiler.from_problem(p, {"n": 4})

    def ids(instance):
        return ([v.id for v in instance.decision_variables],
                [(c.id, c.name, c.subscripts) for c in instance.constraints])

    first = compiler.eval_problem(p, **OFF)
    compiler.eval_function(x[0] + 1)
    second = compiler.eval_problem(p, **OFF)
    assert ids(first) == ids(second)
    assert ids(first) == ids(p.eval({"n": 4}, **OFF))


@pytest.mark.parametrize(
    "domain,subscripts",
    [
        (lambda: bq.bor(bq.range(2), bq.range(1)), [[0], [1], [0]]),
        (lambda: bq.map(lambda t: t % 2, 4), [[0], [1], [0], [1]]),
    ],
    ids=["union", "map"],
)
def test_repeating_domain_keeps_its_ids_on_every_call(domain, subscripts):
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(2,))
    p += p.Constraint("c", lambda i: x[i] <= 1, domain=domain())
    compiler = bq.Compiler.from_problem(p, {})

    def instances(instance):
        return [(c.id, c.subscripts) for c in instance.constraints]

    expected = list(zip(range(len(subscripts)), subscripts))
    for _ in range(3):
        assert instances(compiler.eval_problem(p, **OFF)) == expected
    # Later occurrences of a subscript overwrite earlier ones in the answer.
    latest = {tuple(s): k for k, s in expected}
    assert compiler.get_constraint_id_by_name("c") == latest


def test_problem_eval_fields():
    p = bq.Problem("named", sense=bq.ProblemSense.MAXIMIZE, description="about it")
    x = p.BinaryVar("x")
    p += x
    instance = p.eval({}, **OFF)
    assert isinstance(instance, Instance)
    assert instance.sense == Instance.MAXIMIZE
    assert instance.description.description == "about it"
    assert instance.constraints == []
    assert "named" not in instance.to_bytes().decode("latin-1")
    plain = bq.Problem("plain")
    assert plain.eval({}, prune_unused_dec_vars=True, **OFF).decision_variables == []


def test_eval_function_and_decision_variables():
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(2, 3))
    compiler = bq.Compiler.from_problem(p, {})
    assert compiler.eval_function(2.5).constant_term == 2.5
    assert compiler.eval_function(x[1, 2] * 3).linear_terms == {5: 3.0}
    variable = compiler.get_decision_variable_by_name("x", [1, 2])
    assert isinstance(variable, DecisionVariable)
    assert variable.id == 5 and variable.subscripts == [1, 2]
    assert compiler.get_decision_variable_by_name("x", (1, 2)).id == 5
    with pytest.raises(bq.TypeError):
        compiler.eval_function(x)


def test_compiler_from_namespace():
    p = bq.Problem("p")
    x = p.BinaryVar("x")
    ns = bq.Namespace.from_problem(p)
    compiler = bq.Compiler(ns, {})
    assert compiler.eval_function(x + 1).linear_terms == {0: 1.0}


@pytest.mark.parametrize(
    "call,exc_type,text,note",
    [
        (lambda c, p: c.get_decision_variable_by_name("x", "ab"), builtins.TypeError,
         "Can't extract `str` to `Vec`", "while processing 'subscript'"),
        (lambda c, p: c.eval_problem(p, prune_unused_dec_vars=None, **OFF), builtins.TypeError, None,
         "while processing 'prune_unused_dec_vars'"),
        (lambda c, p: c.eval_problem(p, constraint_detection="yes"), builtins.TypeError, None,
         "while processing 'constraint_detection'"),
    ],
    ids=["str-subscript", "none-prune", "bad-detection"],
)
def test_argument_errors(call, exc_type, text, note):
    p, _ = scalar_problem()
    compiler = bq.Compiler.from_problem(p, {})
    with pytest.raises(exc_type) as info:
        call(compiler, p)
    if text is not None:
        assert str(info.value).startswith(text) or text in str(info.value)
    assert note in getattr(info.value, "__notes__", [])


def test_unknown_names():
    p, _ = scalar_problem()
    compiler = bq.Compiler.from_problem(p, {})
    with pytest.raises(bq.ModelingError) as info:
        compiler.get_constraint_id_by_name("c")
    assert info.value.error_code == "E-CE0301"
    assert "Unknown constraint name `c`: no matching constraint was found in the compiled model" in str(
        info.value
    )
    with pytest.raises(bq.ModelingError) as info:
        compiler.get_decision_variable_by_name("nope")
    assert info.value.error_code == "E-CE0201"


@pytest.mark.parametrize(
    "detection",
    [None, True, bq.ConstraintDetectionConfig()],
    ids=["default", "true", "config"],
)
def test_constraint_detection_compiles_with_hints(detection):
    p, x = scalar_problem()
    p += x
    y, z = p.BinaryVar("y"), p.BinaryVar("z")
    p += p.Constraint("one", y + z == 1)
    kwargs = {} if detection is None else {"constraint_detection": detection}
    for instance in (p.eval({}, **kwargs), bq.Compiler.from_problem(p, {}).eval_problem(p, **kwargs)):
        hints = instance.raw.constraint_hints
        assert [sorted(h.variables) for h in hints.one_hot_constraints] == [[1, 2]]
        assert list(hints.sos1_constraints) == []
    # detection off: the lists are empty
    off = p.eval({}, constraint_detection=bq.ConstraintDetectionConfig.disable()).raw.constraint_hints
    assert list(off.one_hot_constraints) == [] and list(off.sos1_constraints) == []


def test_non_finite_objective_coefficient():
    p = bq.Problem("p")
    c = p.Float("c")
    x = p.BinaryVar("x")
    p += c * x
    with pytest.raises(builtins.ValueError) as info:
        p.eval({"c": math.inf}, **OFF)
    assert info.value.error_code == "E-TE0509"
    assert [step.split(" `")[0] for step in traceback_steps(info.value)] == ["while evaluating problem"]


def test_missing_placeholder_fails_while_creating_the_compiler():
    p = bq.Problem("p")
    c = p.Float("c")
    x = p.BinaryVar("x")
    p += c * x
    with pytest.raises(bq.CompileError) as info:
        p.eval({}, **OFF)
    assert info.value.error_code == "E-CE0001"
    assert traceback_steps(info.value)[0] == "while creating compiler,"


def test_phase_times_line_for_benchmarks():
    # With BQ_PHASE_TIMES set, each compilation writes its phases to standard error in order;
    # the benchmark reads this line.
    import os
    import re
    import subprocess
    import sys

    script = ("import brevanquist as bq\n"
              "p = bq.Problem('p')\n"
              "x = p.BinaryVar('x', shape=(3,))\n"
              "p += x[0] + x[2]\n"
              "p.eval({}, constraint_detection=False)\n")
    env = dict(os.environ, BQ_PHASE_TIMES="1", PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                         check=True)
    phases = re.findall(r"([a-z -]+?) ([0-9.]+) s", run.stderr.split("compile:", 1)[1])
    assert [name.strip() for name, _ in phases] == [
        "objective", "constraints", "named functions", "decision variables", "assembly",
        "encoding", "hand-off"]
    quiet = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                           env=dict(env, BQ_PHASE_TIMES=""), check=True)
    assert "compile:" not in quiet.stderr
