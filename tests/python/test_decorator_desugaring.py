"""The rewrite of a decorated function: builder calls named after their variables, and
comprehensions over model objects turned into model-building calls."""

import warnings

import pytest

import brevanquist as bq
from decorator_helpers import load_module, location_in_file, reported_location
from expression_helpers import plain_terminal  # noqa: F401  (autouse fixture)


def base_problem():
    problem = bq.Problem("p")
    N = problem.Length("N")
    M = problem.Length("M")
    K = problem.CategoryLabel("K")
    problem.Float("c", shape=(N,))
    problem.Float("C", dict_keys=K)
    problem.BinaryVar("x", shape=(N, M))
    problem.BinaryVar("y", shape=(N,))
    return problem


# --- Naming builder calls


def test_builders_assigned_to_a_name_are_named_after_it():
    problem = bq.Problem("p")

    @problem.update
    def f(problem):
        N = problem.Length()
        n: int = problem.Natural()
        c = problem.Float(shape=(N,))
        g = problem.Graph()
        L = problem.CategoryLabel()
        d = problem.TotalDict(dtype=bq.DataType.FLOAT, dict_keys=L)
        x = problem.BinaryVar(shape=(N,))
        z = problem.IntegerVar(lower_bound=0, upper_bound=N)
        e = problem.NamedExpr(x[0] + 1)
        kept = problem.Natural("other")

    assert sorted(problem.placeholders) == ["N", "c", "d", "g", "n", "other"]
    assert list(problem.category_labels) == ["L"]
    assert sorted(problem.decision_vars) == ["x", "z"]
    assert list(problem.named_exprs) == ["e"]


def test_the_former_name_of_named_expressions_is_named_too():
    problem = bq.Problem("p")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)

        @problem.update
        def f(problem):
            d = problem.DependentVar(1)

    assert list(problem.named_exprs) == ["d"]


@pytest.mark.parametrize(
    "statement, message",
    [
        ("x = y = problem.Natural()", "missing 1 required positional argument: 'name'"),
        ("e: object = problem.NamedExpr(1)", "missing 1 required positional argument: 'definition'"),
        ("a, b = problem.Natural(), 1", "missing 1 required positional argument: 'name'"),
        ("x = other.Natural()", "missing 1 required positional argument: 'name'"),
        ("x = problem.BinaryVar(name='x')", "got multiple values for argument 'name'"),
    ],
    ids=["two targets", "annotated named builder", "tuple target", "another problem", "name given"],
)
def test_calls_the_naming_rule_leaves_alone(tmp_path, statement, message):
    module = load_module(
        tmp_path,
        f"""
        import brevanquist as bq
        other = bq.Problem("other")
        def f(problem):
            {statement}
        def run(problem):
            problem.update(f)
        """,
    )
    with pytest.raises(TypeError) as info:
        module.run(bq.Problem("p"))
    assert str(info.value).endswith(message)


# --- Comprehensions


@pytest.mark.filterwarnings("ignore:brevanquist.set is deprecated")
def test_comprehensions_become_model_building_calls():
    problem = base_problem()
    built = {}

    @problem.update
    def f(problem, N, M, K, c, C, x, y):
        built["sum"] = bq.sum(x[i, j] for i in N for j in M if i != j)
        built["list"] = bq.sum([y[i] for i in N])
        built["generator"] = bq.sum(y[i] for i in N)
        built["shadowed"] = bq.sum(x[i, i] for i in N for i in M)
        built["tuple"] = bq.prod(c[n] * x[n, k] for (n, k) in bq.product(N, M))
        built["nested"] = bq.sum(bq.sum(x[i, j] for j in M) for i in N)
        built["reductions"] = [bq.min(c[i] for i in N), bq.max(c[i] for i in N), bq.stream(c[i] for i in N), bq.set(c[i] for i in N)]
        built["gendict"] = bq.gendict(C[k] for k in K)
        built["filtered gendict"] = bq.gendict(C[k] for k in K if C[k] > 0 if C[k] < 1)
        built["genarray"] = bq.genarray(c[i] * 2 for i in N)
        built["tuple genarray"] = bq.genarray(x[i, j] for (i, j) in (N, M))
        built["constraint"] = problem.Constraint("c1", (y[i] <= 1 for i in N if i > 0))
        built["list constraint"] = problem.Constraint("c2", [y[i] <= 1 for i in N])

    ns = {name: item for name, item in problem.placeholders.items()}
    N, M, c, C = ns["N"], ns["M"], ns["c"], ns["C"]
    K = problem.category_labels["K"]
    x, y = problem.decision_vars["x"], problem.decision_vars["y"]
    expected = {
        "sum": bq.sum(
            bq.map(
                lambda i, j: x[i, j],
                bq.stream(bq.filter(lambda i, j: i != j, bq.flat_map(lambda i: bq.map(lambda j: (i, j), M), N))),
            )
        ),
        "list": bq.sum(bq.map(lambda i: y[i], bq.stream(N))),
        "generator": bq.sum(bq.map(lambda i: y[i], bq.stream(N))),
        "shadowed": bq.sum(bq.map(lambda i: x[i, i], bq.stream(bq.flat_map(lambda i: bq.map(lambda i: (i,), M), N)))),
        "tuple": bq.prod(bq.map(lambda n, k: c[n] * x[n, k], bq.stream(bq.product(N, M)))),
        "nested": bq.sum(bq.map(lambda i: bq.sum(bq.map(lambda j: x[i, j], bq.stream(M))), bq.stream(N))),
        "reductions": [
            bq.min(bq.map(lambda i: c[i], bq.stream(N))),
            bq.max(bq.map(lambda i: c[i], bq.stream(N))),
            bq.stream(bq.map(lambda i: c[i], bq.stream(N))),
            bq.set(bq.map(lambda i: c[i], bq.stream(N))),
        ],
        "gendict": bq.gendict(lambda k: C[k], K),
        "filtered gendict": bq.gendict(
            lambda k: C[k], bq.filter(lambda k: C[k] < 1, bq.filter(lambda k: C[k] > 0, bq.stream(K)))
        ),
        "genarray": bq.genarray(lambda i: c[i] * 2, N),
        "tuple genarray": bq.genarray(lambda i, j: x[i, j], (N, M)),
        "constraint": problem.Constraint("c1", lambda i: y[i] <= 1, domain=bq.filter(lambda i: i > 0, N)),
        "list constraint": problem.Constraint("c2", lambda i: y[i] <= 1, domain=N),
    }
    assert built.keys() == expected.keys()
    for key, value in expected.items():
        if isinstance(value, list):
            assert all(bq.is_same(a, b) for a, b in zip(built[key], value)), key
        else:
            assert bq.is_same(built[key], value), key


@pytest.mark.parametrize(
    "expression",
    [
        "bq.sum({y[i] for i in N})",  # set comprehensions are never rewritten
        "bq.sum((y[i] for i in N), axis=0)",  # a keyword argument
        "bq.sum((y[i] for i in N), 1)",  # two positional arguments
        "problem.Constraint('c', (y[i] <= 1 for i in N), domain=N)",
        "problem.Constraint('c', (y[i] <= 1 for i in N), None, 1)",
        "other.sum(y[i] for i in N)",  # not the package
    ],
)
def test_comprehensions_left_alone_iterate_model_objects_at_run_time(tmp_path, expression):
    module = load_module(
        tmp_path,
        f"""
        import brevanquist as bq
        import types
        other = types.SimpleNamespace(sum=bq.sum)
        def f(problem, N, y):
            {expression}
        def run(problem):
            problem.update(f)
        """,
    )
    with pytest.raises(SyntaxError) as info:
        module.run(base_problem())
    assert info.value.error_code == "E-SE0000"


def test_keyword_arguments_of_generators_are_dropped_with_the_call():
    problem = base_problem()
    built = []

    @problem.update
    def f(problem, N, c):
        built.append(bq.genarray((c[i] for i in N), unknown=1))

    assert bq.is_same(built[0], bq.genarray(lambda i: problem.placeholders["c"][i], problem.placeholders["N"]))


# --- What a callee denotes


def test_callees_are_resolved_in_the_functions_scopes(tmp_path):
    module = load_module(
        tmp_path,
        """
        import math
        import brevanquist

        def total(operand):
            return brevanquist.sum(operand)
        total.__name__ = "sum"  # a function named `sum`, while nothing binds the name

        def make(problem):
            import brevanquist as local_alias
            seen = {}

            @problem.update
            def f(problem, N, y):
                seen["builtin"] = sum(i for i in range(4))
                seen["other module"] = math.prod(i for i in range(1, 4))
                seen["package"] = brevanquist.sum(y[i] for i in N)
                seen["enclosing import"] = local_alias.sum(y[i] for i in N)
                seen["named sum"] = total(y[i] for i in N)

            return seen
        """,
    )
    problem = base_problem()
    seen = module.make(problem)
    N, y = problem.placeholders["N"], problem.decision_vars["y"]
    expected = bq.sum(bq.map(lambda i: y[i], bq.stream(N)))
    assert seen["builtin"] == 6 and seen["other module"] == 6
    for key in ("package", "enclosing import", "named sum"):
        assert bq.is_same(seen[key], expected), key


def test_a_function_named_sum_is_python_when_a_scope_binds_sum(tmp_path):
    module = load_module(
        tmp_path,
        """
        import brevanquist

        def total(operand):
            return brevanquist.sum(operand)
        total.__name__ = "sum"
        sum = print

        def f(problem, N, y):
            total(y[i] for i in N)

        def run(problem):
            problem.update(f)
        """,
    )
    with pytest.raises(SyntaxError) as info:
        module.run(base_problem())
    assert info.value.error_code == "E-SE0000"


def test_the_package_alias_avoids_every_name_of_the_scopes(tmp_path):
    module = load_module(
        tmp_path,
        """
        import brevanquist as bq
        __bq = 1
        __bq_ = 2
        seen = []

        def f(problem):
            seen.extend(name for name in dir() if name.startswith("__bq"))
            problem += bq.sum(i for i in bq.range(3))

        def run(problem):
            problem.update(f)
        """,
    )
    module.run(bq.Problem("p"))
    assert module.seen == ["__bq__"]


# --- Errors of the rewrite


def test_a_loop_target_that_is_no_name():
    problem = base_problem()
    with pytest.raises(SyntaxError) as info:

        @problem.update
        def f(problem, N, y):
            problem += bq.sum(y[i] for y[0] in N)  # target marker

    assert type(info.value) is SyntaxError and info.value.error_code == "E-SE0001"
    assert "The loop target of this comprehension must be a plain variable name" in str(info.value)
    assert reported_location(info.value) == (__file__, *location_in_file(__file__, "# target marker", "y[0]"))


def test_a_nested_tuple_target_is_refused_at_the_inner_tuple():
    problem = base_problem()
    with pytest.raises(SyntaxError) as info:

        @problem.update
        def f(problem, N, M, x):
            problem += bq.sum(x[i, j] for (i, (j, k)) in bq.product(N, bq.product(M, M)))  # nested marker

    assert info.value.error_code == "E-SE0001"
    assert reported_location(info.value)[1:] == location_in_file(__file__, "# nested marker", "(j, k)")


@pytest.mark.parametrize(
    "construct, argument, located",
    [
        # a generator written as the only argument runs from its element to its last clause
        ("gendict", "C[k] for k in K for j in K", "C[k] for k in K for j in K"),
        ("genarray", "c[i] for i in N for j in N", "c[i] for i in N for j in N"),
        # with parentheses or brackets of its own, they belong to it
        ("gendict", "(C[k] for k in K for j in K)", "(C[k] for k in K for j in K)"),
        ("genarray", "[c[i] for i in N for j in N]", "[c[i] for i in N for j in N]"),
    ],
)
def test_generators_take_one_for_clause(tmp_path, construct, argument, located):
    module = load_module(
        tmp_path,
        f"""
        import brevanquist as bq
        def f(problem, N, K, c, C):
            bq.{construct}({argument})
        def run(problem):
            problem.update(f)
        """,
    )
    with pytest.raises(SyntaxError) as info:
        module.run(base_problem())
    assert info.value.error_code == "E-SE0002"
    assert f"A `{construct}` comprehension must have exactly one for-clause." in str(info.value)
    assert reported_location(info.value)[1:] == location_in_file(module.__file__, "bq.", located)


def test_genarray_takes_no_if_clause():
    problem = base_problem()
    with pytest.raises(SyntaxError) as info:

        @problem.update
        def f(problem, N, c):
            bq.genarray(c[i] for i in N if i > 0)  # if marker

    assert info.value.error_code == "E-SE0004"
    assert "A `genarray` comprehension cannot have if-clauses." in str(info.value)
    assert reported_location(info.value)[1:] == location_in_file(__file__, "# if marker", "for i in N if i > 0")


def test_async_clauses_are_refused():
    problem = base_problem()
    with pytest.raises(SyntaxError) as first:

        @problem.update
        def f(problem, N, y):
            bq.sum(y[i] async for i in N)  # first async marker

    with pytest.raises(SyntaxError) as second:

        @problem.update
        def g(problem, N, x):
            bq.sum(x[i, j] for i in N async for j in N)  # second async marker

    assert first.value.error_code == second.value.error_code == "E-SE0003"
    # the first clause is reported at the whole comprehension, a later one at the clause
    assert reported_location(first.value)[1:] == location_in_file(
        __file__, "# first async marker", "y[i] async for i in N"
    )
    assert reported_location(second.value)[1:] == location_in_file(__file__, "# second async marker", "async for j in N")


def test_the_first_error_ends_the_rewrite():
    problem = base_problem()
    with pytest.raises(SyntaxError) as info:

        @problem.update
        def f(problem, N, y):
            fresh = problem.BinaryVar()
            bq.gendict(y[i] for i in N for j in N)  # first error marker
            bq.genarray(y[i] for y[0] in N)

    assert info.value.error_code == "E-SE0002"
    assert reported_location(info.value)[1] == location_in_file(__file__, "# first error marker", "b")[0]
    assert "fresh" not in problem.decision_vars  # nothing of the function ran
