"""Problem.update and Problem.define: the decorated function is read, rewritten and run once
against the problem, with the problem's items bound to its further parameters."""

import linecache
import sys

import pytest

import brevanquist as bq
from decorator_helpers import load_module
from expression_helpers import plain_terminal  # noqa: F401  (autouse fixture)


def test_update_runs_the_function_once_against_the_problem_itself():
    problem = bq.Problem("p")
    received = []

    @problem.update
    def f(problem):
        received.append(problem)
        x = problem.BinaryVar()
        return "ignored"

    assert len(received) == 1 and received[0] is problem
    assert list(problem.decision_vars) == ["x"]
    assert type(f) is bq.DesugaredProblemBuilder
    with pytest.raises(ValueError) as info:
        f()
    assert type(info.value) is ValueError and info.value.error_code == "E-SE0010"
    assert "The function `f` was already applied" in str(info.value)


def test_define_binds_a_new_problem_with_its_settings():
    @bq.Problem.define("P", sense=bq.ProblemSense.MAXIMIZE, description="knapsack")
    def p(problem: bq.DecoratedProblem):
        x = problem.BinaryVar()

    assert type(p) is bq.Problem
    assert (p.name, p.sense, p.description) == ("P", bq.ProblemSense.MAXIMIZE, "knapsack")
    assert list(p.decision_vars) == ["x"]


def test_the_decorator_of_define_builds_a_fresh_problem_each_time_and_ignores_keywords():
    define = bq.Problem.define("P")
    assert type(define).__name__ == "builtin_function_or_method"

    def body(problem):
        x = problem.BinaryVar()

    first, second = define(body), define(body, ignored=1)
    assert first is not second
    assert list(first.decision_vars) == list(second.decision_vars) == ["x"]


def test_define_checks_its_own_arguments():
    with pytest.raises(TypeError) as info:
        bq.Problem.define("P", sense="max")
    assert "while processing 'sense'" in info.value.__notes__


@pytest.mark.parametrize("arguments, length", [((), 0), ((print, print), 2)])
def test_the_decorator_of_define_takes_one_positional_argument(arguments, length):
    with pytest.raises(ValueError) as info:
        bq.Problem.define("P")(*arguments)
    assert str(info.value) == f"expected tuple of length 1, but got tuple of length {length}"


def test_a_non_callable_is_refused_and_leaves_the_problem_usable():
    with pytest.raises(TypeError) as info:
        bq.Problem.define("P")(42)
    assert type(info.value) is TypeError and info.value.error_code == "E-SE0009"
    assert not getattr(info.value, "__notes__", None)

    problem = bq.Problem("p")
    with pytest.raises(TypeError) as info:
        problem.update(42)
    assert info.value.error_code == "E-SE0009"
    assert "The decorator API can only be applied to a callable." in str(info.value)
    assert info.value.__notes__ == ["while processing 'func'"]
    problem.BinaryVar("y")  # no borrow is left behind


def test_an_exception_of_the_body_propagates_and_update_keeps_the_changes_before_it():
    problem = bq.Problem("p")
    with pytest.raises(ZeroDivisionError):

        @problem.update
        def f(problem):
            x = problem.BinaryVar()
            1 / 0

    assert list(problem.decision_vars) == ["x"]
    problem.BinaryVar("y")


def test_the_body_may_update_the_problem_again():
    problem = bq.Problem("p")

    @problem.update
    def outer(problem):
        x = problem.BinaryVar()

        @problem.update
        def inner(problem, x: bq.DecisionVar):
            y = problem.BinaryVar()

    assert list(problem.decision_vars) == ["x", "y"]


# --- Parameters


def items_problem():
    problem = bq.Problem("p")
    problem.BinaryVar("x")
    problem.Natural("n")
    problem.CategoryLabel("L")
    problem.NamedExpr("e", 1)
    return problem


def test_further_parameters_receive_the_items_of_their_names():
    problem = items_problem()
    received = []

    @problem.update
    def f(problem, x: bq.DecisionVar, n: bq.Placeholder, L: bq.CategoryLabel, e: bq.NamedExpr):
        received.extend([x, n, L, e])

    assert [type(item) for item in received] == [bq.DecisionVar, bq.Placeholder, bq.CategoryLabel, bq.NamedExpr]
    assert bq.is_same(received[0], problem.decision_vars["x"])
    assert bq.is_same(received[1], problem.placeholders["n"])
    assert received[2].name() == "L" and received[3].name == "e"


def test_parameters_without_annotations_and_string_annotations_are_accepted():
    problem = items_problem()
    received = []

    @problem.update
    def f(problem: "bq.DecoratedProblem", n):
        received.append(n)

    assert type(received[0]) is bq.Placeholder


@pytest.mark.parametrize(
    "source, code, cls, text",
    [
        (
            "def f(problem, x: bq.Placeholder): pass",
            "E-SE0013",
            TypeError,
            f"The parameter `x` is annotated as `{bq.Placeholder}`, but the problem defines `x` as a `DecisionVar`.",
        ),
        (
            "def f(problem: bq.Problem): pass",
            "E-SE0013",
            TypeError,
            f"annotated as `{bq.Problem}`, but the problem defines `problem` as a `DecoratedProblem`.",
        ),
        # names are matched before any annotation is looked at
        (
            "def f(problem: bq.Problem, y): pass",
            "E-SE0012",
            TypeError,
            "The parameter `y` does not match any decision variable, placeholder, category label, or named "
            "expression already defined in the problem.",
        ),
        ("def f(): pass", "E-SE0007", TypeError, "but this one takes no arguments."),
        ("async def f(problem): pass", "E-SE0008", ValueError, "plain, non-async function definition"),
    ],
    ids=["item kind", "problem kind", "unknown name", "no parameter", "async"],
)
def test_refused_functions(tmp_path, source, code, cls, text):
    module = load_module(tmp_path, "import brevanquist as bq\n" + source + "\n")
    problem = items_problem()
    with pytest.raises(cls) as info:
        problem.update(module.f)
    assert type(info.value) is cls and info.value.error_code == code
    assert text in str(info.value)
    problem.BinaryVar("z")  # the borrow was handed back


def test_a_lambda_is_not_a_function_definition():
    problem = bq.Problem("p")
    with pytest.raises(ValueError) as info:
        problem.update(lambda problem: None)
    assert info.value.error_code == "E-SE0008"


def test_a_callable_without_source_fails_as_inspect_does():
    with pytest.raises(TypeError):
        bq.Problem("p").update(print)


def test_a_function_naming_itself_from_an_enclosing_function_is_refused():
    problem = bq.Problem("p")
    with pytest.raises(ValueError) as info:

        @problem.update
        def recursive(problem):
            recursive  # the cell of this name is still empty while decorating

    assert info.value.error_code == "E-SE0005"
    assert "did you reference the function's own name `recursive`" in str(info.value)


REFUSED_BODIES = [("x = = 1\n", "invalid syntax (line 2, column 9)"), ("x = 1\n        y = 2\n", "unexpected indent (line 3, column 8)")]
if sys.version_info < (3, 14):  # t-strings are syntax of later interpreters
    REFUSED_BODIES.append(('s = t"{x}"\n', "invalid syntax (line 2, column 10)"))


@pytest.mark.parametrize("body, error", REFUSED_BODIES)
def test_source_the_parser_refuses(tmp_path, body, error):
    module = load_module(tmp_path, "def f(problem):\n    pass\n")
    path = module.__file__
    with open(path, "w") as file:  # the function's source changes after it was compiled
        file.write("def f(problem):\n    " + body + "    pass  # longer than before\n")
    linecache.checkcache(path)
    with pytest.raises(ValueError) as info:
        bq.Problem("p").update(module.f)
    assert info.value.error_code == "E-SE0006"
    # positions count from the definition's first line
    assert f"Cannot parse the source of the decorated function `f`: {error}\n" in str(info.value)


def test_an_enclosing_functions_locals_become_module_globals():
    problem = bq.Problem("p")
    enclosing_local_marker = object()
    seen = []

    @problem.update
    def f(problem):
        seen.append(enclosing_local_marker)

    try:
        assert seen == [enclosing_local_marker]
        assert globals()["enclosing_local_marker"] is enclosing_local_marker
    finally:
        for name in ("enclosing_local_marker", "seen", "problem", "f"):
            globals().pop(name, None)


def test_at_module_level_the_scopes_are_left_as_they_were(tmp_path):
    module = load_module(
        tmp_path,
        """
        import brevanquist as bq
        problem = bq.Problem("p")
        names_before = sorted(globals())

        @problem.update
        def f(problem):
            x = problem.BinaryVar()

        names_after = sorted(globals())
        """,
    )
    assert module.names_after == sorted(module.names_before + ["f", "names_before"])
    assert type(module.f) is bq.DesugaredProblemBuilder


def test_a_function_renamed_by_another_decorator_still_runs(tmp_path):
    module = load_module(
        tmp_path,
        """
        import brevanquist as bq

        def renamed(function):
            function.__name__ = "other"
            return function

        problem = bq.Problem("p")

        @problem.update
        @renamed
        def f(problem):
            x = problem.BinaryVar()
        """,
    )
    assert list(module.problem.decision_vars) == ["x"]
    with pytest.raises(ValueError) as info:
        module.f()
    assert "`other`" in str(info.value)


def test_the_body_runs_every_construct_as_python_does():
    problem = bq.Problem("p")
    out = {}

    @problem.update
    def f(problem):
        import asyncio
        from dataclasses import dataclass

        @dataclass
        class Point:
            x: int
            y: int = 0

        def classify(value):
            match value:
                case Point(x=0, y=0):
                    return "origin"
                case Point(x=x) if x < 0:
                    return "left"
                case [first, *rest]:
                    return f"list {first} {len(rest)}"
                case {"k": v, **others}:
                    return f"map {v} {sorted(others)}"
                case 1 | 2:
                    return "small"
                case None:
                    return "none"
                case _:
                    return "other"

        out["match"] = [classify(v) for v in (Point(0), Point(-1), [1, 2, 3], {"k": 1, "z": 2}, 2, None, 3.5)]
        grades = []
        for score in (95, 85, 50):
            if score >= 90:
                grades.append("A")
            elif score >= 80:
                grades.append("B")
            else:
                grades.append("C")
        else:
            grades.append("done")
        out["elif"] = grades
        count = 0
        while (step := count + 1) < 4:
            count = step
        out["walrus"] = count
        try:
            try:
                {}["missing"]
            except (KeyError, IndexError) as error:
                raise ValueError("wrapped") from error
            finally:
                out["finally"] = True
        except ValueError as error:
            out["cause"] = type(error.__cause__).__name__
        squares = {n: n * n for n in range(4) if n % 2}
        unique = {n % 3 for n in range(9)}
        out["comprehensions"] = (squares, unique, list(n for n in range(3)))
        head, *tail = "abc"
        data = list(range(10))
        del data[::2]
        data[1:3] = []
        out["unpacking"] = (head, tail, data, [*tail, *"de"], {**{"a": 1}, "b": 2})
        adder = lambda a, b=2, *rest, c=3, **extra: a + b + c + sum(rest) + len(extra)
        out["lambda"] = adder(1, 1, 1, c=0, z=None)
        width = 6
        out["f-strings"] = (f"{'nested'!r:>{width + 4}}", f"{3.14159:.{2}f}", f"{width=}")
        out["bytes"] = b"ab" b"cd"

        def numbers(limit):
            yield from range(limit)

        async def doubled(values):
            return [value * 2 async for value in values]

        async def produce():
            for value in numbers(3):
                yield value

        out["async"] = asyncio.run(doubled(produce()))
        with open(__file__) as first, open(__file__) as second:
            out["with"] = first.readline() == second.readline()
        total = 0
        total += 5
        total **= 2
        total //= 3
        out["augmented"] = total
        assert total == 8, "assertions run"
        out["complex"] = (1j * 1j, 0x10, 1_000, 10**30)

    assert out["match"] == ["origin", "left", "list 1 2", "map 1 ['z']", "small", "none", "other"]
    assert out["elif"] == ["A", "B", "C", "done"]
    assert out["walrus"] == 3
    assert out["finally"] is True and out["cause"] == "KeyError"
    assert out["comprehensions"] == ({1: 1, 3: 9}, {0, 1, 2}, [0, 1, 2])
    assert out["unpacking"] == ("a", ["b", "c"], [1, 7, 9], ["b", "c", "d", "e"], {"a": 1, "b": 2})
    assert out["lambda"] == 4
    assert out["f-strings"] == ("  'nested'", "3.14", "width=6")
    assert out["bytes"] == b"abcd"
    assert out["async"] == [0, 2, 4]
    assert out["with"] is True
    assert out["augmented"] == 8
    assert out["complex"] == (-1 + 0j, 16, 1000, 10**30)
