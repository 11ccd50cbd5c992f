"""`Problem`: construction, objective, `+=`/`-=`, `Problem.Constraint`, `Constraint` and reprs."""

import pytest

from brevanquist import _brevanquist as ext
from expression_helpers import message, plain_terminal, raised  # noqa: F401  (autouse fixture)

import _bq_testing as probe

E = ext.Expression
Sense = ext.ConstraintSense


def shown(expr):
    """The printed expression inside `Expression(...)`."""
    return str(expr).removeprefix("Expression(").removesuffix(")")


@pytest.fixture
def p():
    return ext.Problem("p")


def test_new_problem_defaults(p):
    assert repr(p) == 'Problem(name="p", sense=MINIMIZE, objective=0, constraints=[])'
    assert p.name == "p" and p.description == ""
    assert p.sense is ext.ProblemSense.MINIMIZE
    assert p.constraints == {} and p.placeholders == {} and p.decision_vars == {}
    assert p.named_exprs == {} and p.category_labels == {}
    q = ext.Problem(name='q"\\', sense=ext.ProblemSense.MAXIMIZE, description="d")
    assert repr(q) == 'Problem(name="q\\"\\\\", sense=MAXIMIZE, objective=0, constraints=[])'
    assert q.description == "d" and q.sense is ext.ProblemSense.MAXIMIZE


@pytest.mark.parametrize(
    "call, note",
    [
        (lambda: ext.Problem("p", sense=None), "while processing 'sense'"),
        (lambda: ext.Problem("p", sense=0), "while processing 'sense'"),
        (lambda: ext.Problem(1), "while processing 'name'"),
        (lambda: ext.Problem("p", description=3), "while processing 'description'"),
    ],
)
def test_constructor_refuses_wrong_types(call, note):
    error = raised(call)
    assert type(error) is TypeError and note in error.__notes__


def test_sense_is_keyword_only():
    assert type(raised(ext.Problem, "p", ext.ProblemSense.MAXIMIZE)) is TypeError


def test_objective_terms(p):
    x = p.BinaryVar("x")
    p += x
    assert shown(p.objective) == "x"
    p += 0
    assert shown(p.objective) == "x + 0"
    q = ext.Problem("q")
    q -= q.BinaryVar("x")
    assert shown(q.objective) == "- x"
    q -= 0
    assert shown(q.objective) == "- x"
    r = ext.Problem("r")
    r += 1.5
    assert shown(r.objective) == "1.5"
    assert r.objective is not r.objective


def test_objective_setter(p):
    x = p.BinaryVar("x")
    p.objective = E(x) * 2
    assert shown(p.objective) == "x * 2"
    error = raised(setattr, p, "objective", object())
    assert error.error_code == "E-TE0600" and "while processing 'objective'" in error.__notes__
    error = raised(setattr, p, "objective", "s")
    assert type(error) is ext.TypeError and error.error_code.startswith("E-TE")
    assert shown(p.objective) == "x * 2"


def test_comparison_is_an_objective_term_not_a_constraint(p):
    x = p.BinaryVar("x")
    error = raised(p.__iadd__, E(x) == 1)
    assert type(error) is ext.TypeError and error.error_code.startswith("E-TE")
    assert p.constraints == {} and shown(p.objective) == "0"


@pytest.mark.parametrize(
    "operand, op, code, text",
    [
        (
            object(),
            "+=",
            "E-TE0616",
            "Unsupported operand type(s) for `+=`: `Problem` and `object`.\n\n"
            "Only a `Constraint` or an expression can be added to a problem.",
        ),
        (
            object(),
            "-=",
            "E-TE0617",
            "Unsupported operand type(s) for `-=`: `Problem` and `object`.\n\n"
            "Only an expression can be subtracted from a problem's objective (constraints cannot "
            "be removed with `-=`).",
        ),
    ],
)
def test_unsupported_operands(p, operand, op, code, text):
    error = raised(p.__iadd__ if op == "+=" else p.__isub__, operand)
    assert type(error) is TypeError and error.error_code == code
    assert message(error) == text


def test_a_constraint_cannot_be_subtracted(p):
    x = p.BinaryVar("x")
    c = p.Constraint("c", E(x) <= 1)
    error = raised(p.__isub__, c)
    assert error.error_code == "E-TE0617" and "`Constraint`" in message(error)


@pytest.mark.parametrize(
    "build, sense, equality",
    [
        (lambda x: E(x) <= 1, Sense.LESS_THAN_EQUAL, False),
        (lambda x: E(x) >= 1, Sense.GREATER_THAN_EQUAL, False),
        (lambda x: E(x) == 1, Sense.EQUAL, True),
    ],
)
def test_constraint_senses(p, build, sense, equality):
    c = p.Constraint("c", build(p.BinaryVar("x")))
    assert c.sense is sense
    assert c.is_equality is equality and c.is_inequality is not equality
    assert c.name == "c"


def test_constraint_sides_and_repr(p):
    x = p.BinaryVar("x")
    c = p.Constraint("c", E(x) + 1 <= 2, description='say "hi"')
    assert repr(c) == (
        'Constraint(name="c", sense=LESS_THAN_EQUAL, left=x + 1, right=2, description="say \\"hi\\"")'
    )
    assert c.left is not c.left and shown(c.left) == "x + 1" and shown(c.right) == "2"
    assert shown(c.expression) == "x + 1 <= 2"
    assert p.constraints == {}  # built, not added


def test_constraint_expression_is_located_at_the_reading_line(p):
    import inspect

    x = p.BinaryVar("x")
    c = p.Constraint("c", E(x) <= 1)
    built = inspect.currentframe().f_lineno - 1
    read = inspect.currentframe().f_lineno + 1
    expr = c.expression
    assert probe.expr_span(expr)[1] == read
    assert probe.expr_span(c.left)[1] == built  # the sides keep the spans recorded when built


@pytest.mark.parametrize(
    "build, code, kind",
    [
        (lambda x: E(x) + 1, "E-MD0007", ValueError),
        (lambda x: E(x) != 1, "E-TE0504", ext.ModelingError),
        (lambda x: E(x) < 1, "E-TE0504", ext.ModelingError),
    ],
)
def test_constraint_refusals(p, build, code, kind):
    error = raised(p.Constraint, "c", build(p.BinaryVar("x")))
    assert type(error) is kind and error.error_code == code


def test_not_a_comparison_quotes_the_expression(p):
    x = p.BinaryVar("x")
    error = raised(p.Constraint, "c", E(x) + 1)
    assert "`x + 1`" in message(error)


def test_constraint_family(p):
    n = p.Natural("N")
    z = p.ContinuousVar("z", shape=(n,), lower_bound=0, upper_bound=1)
    c = p.Constraint("d", lambda i: E(z)[i] <= 1, domain=n)
    assert "domain=" in repr(c) and "sense=" not in repr(c)
    assert c.sense is Sense.LESS_THAN_EQUAL
    p += c
    assert list(p.constraints) == ["d"]
    error = raised(p.Constraint, "e", lambda i: E(z)[i] <= 1, domain=1.5)
    assert type(error) is ext.TypeError and error.error_code.startswith("E-TE")


def test_adding_constraints(p):
    x = p.BinaryVar("x")
    c = p.Constraint("c", E(x) <= 1)
    p += c
    p += c
    assert [repr(k) for k in p.constraints["c"]] == [repr(c)] * 2
    error = raised(p.__iadd__, p.Constraint("c", E(x) >= 0))
    assert type(error) is ext.ModelingError and error.error_code == "E-MD0005"
    assert len(p.constraints["c"]) == 2
    q = ext.Problem("q")
    q.BinaryVar("x")
    q += c  # an independent value: it can go into another problem
    assert repr(q).endswith('constraints={c: [Constraint(name="c", sense=LESS_THAN_EQUAL, left=x, right=1),],})')


def test_constraint_class_cannot_be_instantiated():
    assert type(raised(ext.Constraint)) is TypeError


def test_arguments_are_converted_under_the_exclusive_borrow(p):
    n = p.Natural("N")

    def body(i):
        p.name  # the problem is being changed by Constraint
        return E(n) >= i

    error = raised(p.Constraint, "c", body, domain=n)
    assert type(error) is RuntimeError and shown(error) == "Already mutably borrowed"
    assert p.name == "p"  # released afterwards


def test_a_constraint_is_not_added_while_the_problem_is_borrowed(p):
    x = p.BinaryVar("x")
    n = p.Natural("N")
    made = p.Constraint("made", E(x) <= 1)
    refusals = []

    def body(i):
        refusals.append(raised(p.__iadd__, made))  # p.Constraint holds the problem meanwhile
        return E(n) >= i

    raised(p.Constraint, "c", body, domain=n)
    assert [(type(e), shown(e)) for e in refusals] == [(RuntimeError, "Already borrowed")]
    assert p.constraints == {}
    p += made  # released afterwards
    assert list(p.constraints) == ["made"]


def test_a_row_the_typing_memo_serves_is_refused_while_the_problem_is_borrowed(p):
    # A row typed from the row before is made without a borrow when nothing holds the problem;
    # while something does, it is refused as any other call.
    x = p.BinaryVar("x")
    n = p.Natural("N")

    def row(k):
        return p.Constraint(f"r{k}", E(x) <= k)

    probe.reset_fast_roads_taken()
    made = [row(k) for k in (2, 3)]
    assert probe.fast_roads_taken()["family_typing_memo"] == 1
    refusals = []

    def body(i):
        refusals.append(raised(row, 4))
        return E(n) >= i

    raised(p.Constraint, "c", body, domain=n)
    assert [(type(e), shown(e)) for e in refusals] == [(RuntimeError, "Already borrowed")]
    made.append(row(5))
    assert [repr(c) for c in made] == [
        f'Constraint(name="r{k}", sense=LESS_THAN_EQUAL, left=x, right={k})' for k in (2, 3, 5)]
    assert probe.fast_roads_taken()["family_typing_memo"] == 2


def test_is_same_compares_problems_and_constraints_as_models():
    def build(bound):
        p = ext.Problem("p")
        x = p.BinaryVar("x")
        p += x
        p += p.Constraint("c", x <= bound)
        return p

    a, b, c = build(1), build(1), build(2)
    assert ext.is_same(a, b) and ext.is_same(a, a) and not ext.is_same(a, c)
    assert ext.is_same(a.constraints["c"][0], b.constraints["c"][0])
    assert not ext.is_same(a.constraints["c"][0], c.constraints["c"][0])
    error = raised(ext.is_same, a, a.Float("f"))
    assert type(error) is TypeError and error.error_code == "E-TE0613"


def test_knapsack_model_end_to_end():
    p = ext.Problem("knapsack", sense=ext.ProblemSense.MAXIMIZE)
    n = p.Length("N")
    v = p.Float("v", shape=[n])
    w = p.Float("w", shape=[n])
    cap = p.Float("W")
    x = p.BinaryVar("x", shape=[n])
    p += (v * x).sum()
    p += p.Constraint("weight", (w * x).sum() <= cap)
    p += p.Constraint("pick", lambda i: x[i] <= 1, domain=n)
    assert str(p.infer(x.sum())) == "natural!"
    assert [q.name for q in p.used_placeholders] == ["N", "W", "v", "w"]
    assert list(p.placeholders) == ["N", "W", "v", "w"] and list(p.decision_vars) == ["x"]
    assert sorted(p.constraints) == ["pick", "weight"]
    assert repr(p).startswith('Problem(name="knapsack", sense=MAXIMIZE, objective=sum(v * x), constraints={pick: [')
    assert p.constraints["weight"][0].sense is Sense.LESS_THAN_EQUAL


def test_objective_of_a_hundred_thousand_terms():
    # Every `+=` nests the objective one level deeper: reading, printing and typing it must
    # not recurse on the machine stack.
    p = ext.Problem("p")
    n = 10**5
    c = p.Float("c", shape=[n])
    x = p.ContinuousVar("x", shape=n, lower_bound=0, upper_bound=1)
    for i in range(n):
        p += 0.5 * x[i]
    p += c[0]
    assert repr(p).startswith('Problem(name="p", sense=MINIMIZE, objective=0.5 * x[0] + 0.5 * x[1] + ')
    assert [q.name for q in p.used_placeholders] == ["c"]
    assert str(p.infer(p.objective)) == "float!"
