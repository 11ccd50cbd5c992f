"""Code run by the decorator API keeps the user's lines and columns: errors, tracebacks and
the spans of the model point into the user's file, also for indented methods, and strings
keep their exact values."""

import traceback

import pytest

import brevanquist as bq
import _bq_testing as probe
from decorator_helpers import location_in_file, reported_location
from expression_helpers import plain_terminal  # noqa: F401  (autouse fixture)


class Model:
    """Definitions indented inside a class body, as methods are."""

    def typing_error(self):
        problem = bq.Problem("p")

        @problem.update
        def f(problem):
            x = problem.BinaryVar()
            problem += x + "text"  # typing marker

    def raising_body(self):
        problem = bq.Problem("p")

        @problem.update
        def f(problem):
            s = "é"; raise ValueError(s)  # raise marker

    def strings(self, seen):
        problem = bq.Problem("p")

        @problem.update
        def f(problem):
            seen.append("""first
second
    third""")
            seen.append(f"{problem.name=}")
            seen.append(f"{problem.name=!s:>3}")

    def subscripts(self, seen):
        problem = bq.Problem("p")
        N = problem.Length("N")
        x = problem.BinaryVar("x", shape=(N, N))

        @problem.update
        def f(problem, N, x):
            seen.append(x[N - 1,
                          N - 2])  # subscript marker


def test_a_typing_error_in_a_method_points_at_the_users_line_and_columns():
    with pytest.raises(bq.TypeError) as info:
        Model().typing_error()
    assert reported_location(info.value) == (__file__, *location_in_file(__file__, "# typing marker", 'x + "text"'))


def test_a_traceback_through_the_body_points_at_the_users_line_and_columns():
    with pytest.raises(ValueError) as info:
        Model().raising_body()
    frame = traceback.extract_tb(info.value.__traceback__)[-1]
    line, start, end = location_in_file(__file__, "# raise marker", "raise ValueError(s)")
    assert (frame.filename, frame.lineno, frame.colno + 1, frame.end_colno + 1) == (__file__, line, start, end)
    assert frame.line.strip().startswith('s = "é"')


def test_strings_keep_their_values():
    seen = []
    Model().strings(seen)
    assert seen == ["first\nsecond\n    third", "problem.name='p'", "problem.name=  p"]


def test_subscripts_in_a_method_give_each_index_its_span():
    seen = []
    Model().subscripts(seen)
    line, start, end = location_in_file(__file__, "seen.append(x[N - 1,", "N - 1")
    next_line = line + 1
    _, next_start, next_end = location_in_file(__file__, "# subscript marker", "N - 2")
    assert probe.expr_index_spans(seen[0]) == [
        (__file__, line, start - 1, line, end - 1),
        (__file__, next_line, next_start - 1, next_line, next_end - 1),
    ]


def test_a_rewrite_error_in_a_method_counts_the_removed_indentation():
    class Holder:
        def build(self):
            problem = bq.Problem("p")
            N = problem.Length("N")

            @problem.update
            def f(problem, N):
                bq.sum(i for i in N for (i, (j, k)) in N)  # method target marker

    with pytest.raises(SyntaxError) as info:
        Holder().build()
    assert reported_location(info.value) == (__file__, *location_in_file(__file__, "# method target marker", "(j, k)"))


def test_a_generator_argument_starts_at_its_element_after_comments_and_line_breaks():
    problem = bq.Problem("p")
    K = problem.CategoryLabel("K")
    with pytest.raises(SyntaxError) as info:

        @problem.update
        def f(problem, K):
            bq.gendict(  # the generator starts on the next line
                k for k in K for j in K)  # generator marker

    assert reported_location(info.value) == (
        __file__, *location_in_file(__file__, "# generator marker", "k for k in K for j in K")
    )
