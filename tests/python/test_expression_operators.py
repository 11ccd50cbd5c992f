"""Operator slots, comparisons, truth value, iteration, hashing and calling of Expression."""

import builtins
import operator

import pytest

from brevanquist import _brevanquist as bq
import _bq_testing as probe
from expression_helpers import message, plain_terminal, raised  # noqa: F401

E = bq.Expression
x = E("x")  # a string literal stands in for a variable: nothing is typed here


@pytest.mark.parametrize(
    "build, text",
    [
        (lambda: x + 1, 'Expression("x" + 1)'),
        (lambda: 1 + x, 'Expression(1 + "x")'),
        (lambda: x - 2, 'Expression("x" - 2)'),
        (lambda: 2 - x, 'Expression(2 - "x")'),
        (lambda: 2 * x, 'Expression(2 * "x")'),
        (lambda: 2 / x, 'Expression(2 / "x")'),
        (lambda: 2 % x, 'Expression(2 % "x")'),
        (lambda: 2 ** x, 'Expression(2 ** "x")'),
        (lambda: x ** 2, 'Expression("x" ** 2)'),
        (lambda: pow(x, 2, None), 'Expression("x" ** 2)'),
        (lambda: pow(x, 2, 3), 'Expression("x" ** 2 % 3)'),
        (lambda: pow(2, x, 3), 'Expression(2 ** "x" % 3)'),
        (lambda: -x, 'Expression(- "x")'),
        (lambda: x & 1, 'Expression("x" && 1)'),
        (lambda: True & x, 'Expression(1 && "x")'),
        (lambda: x | 1, 'Expression("x" || 1)'),
        (lambda: x ^ 1, 'Expression("x" ^ 1)'),
        (lambda: x + "abc", 'Expression("x" + "abc")'),
        (lambda: x + x, 'Expression("x" + "x")'),
        (lambda: 3 <= x, 'Expression("x" >= 3)'),
        (lambda: 3 == x, 'Expression("x" == 3)'),
        (lambda: x != 1, 'Expression("x" != 1)'),
        (lambda: x < 1, 'Expression("x" < 1)'),
        (lambda: x > 1, 'Expression("x" > 1)'),
        (lambda: x == x, 'Expression("x" == "x")'),
    ],
)
def test_operators_keep_source_order(build, text):
    assert repr(build()) == text


@pytest.mark.parametrize(
    "op, code",
    [(operator.add, "Add"), (operator.sub, "Sub"), (operator.mul, "Mul"), (operator.truediv, "Div"),
     (operator.mod, "Rem"), (operator.and_, "And"), (operator.or_, "Or"), (operator.xor, "Xor")],
)
def test_binary_node_and_operator_carry_the_call_site(op, code):
    e = op(x, 1)
    span = probe.expr_span(e)
    assert span[0] == __file__
    debug = probe.expr_debug(e)
    assert debug.startswith(f"Located {{ inner: OverloadedBinary")
    operator_record = debug.split(f"inner: {code}, src_span: ", 1)[1]
    assert operator_record.startswith(f'Real(RealSrcSpan {{ filename: "{__file__}", start: SrcLoc {{ line: {span[1]}')


class RealNumber(float):
    """A float the operators read through the general conversion."""


class WholeNumber(int):
    """An int the operators read through the general conversion."""


@pytest.mark.parametrize(
    "value, general",
    [(2.5, RealNumber), (-0.0, RealNumber), (0.0, RealNumber), (1.0, RealNumber),
     (float("inf"), RealNumber), (float("-inf"), RealNumber), (1e308, RealNumber),
     (5e-324, RealNumber), (0, WholeNumber), (1, WholeNumber), (-1, WholeNumber),
     (2**30 - 1, WholeNumber), (-(2**30) + 1, WholeNumber), (2**30, WholeNumber),
     (-(2**62), WholeNumber)])
@pytest.mark.parametrize(
    "op", [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod, operator.and_,
           operator.or_, operator.xor, operator.le, operator.ge, operator.lt, operator.gt,
           operator.eq, operator.ne])
def test_number_operands_are_the_literals_the_conversion_makes(op, value, general):
    # Both written at one site: each node, its literal and their spans must be alike.
    made = [(probe.expr_debug(op(x, v)), probe.expr_debug(op(v, x))) for v in (value, general(value))]
    assert made[0] == made[1]


@pytest.mark.parametrize("value, general", [(1, WholeNumber), (-1, WholeNumber), (2**30, WholeNumber),
                                            (2.5, RealNumber), (-0.0, RealNumber)])
@pytest.mark.parametrize("op", [operator.le, operator.ge, operator.eq, operator.add])
def test_number_operands_of_an_item_are_the_literals_the_conversion_makes(op, value, general):
    p = bq.Problem("items")
    y = p.BinaryVar("y")
    z = p.BinaryVar("z", shape=(3,))
    for item in (y, z[1]):
        made = [(probe.expr_debug(op(item, v)), probe.expr_debug(op(v, item)))
                for v in (value, general(value))]
        assert made[0] == made[1]


def test_a_nan_operand_is_refused_as_the_conversion_refuses_it():
    nan = float("nan")
    for build in (lambda v: x * v, lambda v: v * x, lambda v: x + v, lambda v: v - x,
                  lambda v: x <= v, lambda v: v == x):
        refused = [raised(lambda: build(v)) for v in (nan, RealNumber(nan))]
        assert type(refused[0]) is type(refused[1])
        assert str(refused[0]) == str(refused[1]).replace("RealNumber", "float")


def test_pow_with_modulo_only_the_outer_node_is_located():
    e = pow(x, 2, 3)
    debug = probe.expr_debug(e)
    assert debug.startswith("Located { inner: OverloadedBinaryNumeric { operator: Located { inner: Rem, src_span: NoSrcSpan }")
    assert "operator: Located { inner: Pow, src_span: NoSrcSpan }" in debug
    # the power node: its own span comes right after its rhs and ext
    assert debug.count("src_span: NoSrcSpan") == 3  # two operator records and the power node
    assert probe.expr_span(e)[0] == __file__


class RightAdder:
    def __radd__(self, other):
        return "radd called"

    def __rpow__(self, other):
        return "rpow called"


def test_unconvertible_operands():
    for op in (operator.add, operator.sub, operator.and_):
        with pytest.raises(builtins.TypeError, match="unsupported operand"):
            op(x, object())
        with pytest.raises(builtins.TypeError, match="unsupported operand"):
            op(object(), x)
    assert x + RightAdder() == "radd called"  # the other operand's reflected method runs
    for build in (lambda: x ** object(), lambda: object() ** x, lambda: pow(x, 2, object()), lambda: x ** RightAdder()):
        exc = raised(build)
        assert exc.error_code == "E-TE0600" and not getattr(exc, "__notes__", None)
    with pytest.raises(builtins.TypeError, match="unsupported operand"):
        pow(2, 3, x)


@pytest.mark.parametrize("op", [operator.floordiv, operator.matmul, operator.lshift, operator.rshift])
def test_operators_without_slots(op):
    with pytest.raises(builtins.TypeError):
        op(x, 1)


def test_in_place_operators_rebind():
    e = x
    e += 1
    assert repr(e) == 'Expression("x" + 1)' and repr(x) == 'Expression("x")'


def test_comparison_with_unconvertible_value_raises():
    exc = raised(lambda: x == None)  # noqa: E711
    assert type(exc) is builtins.TypeError and exc.error_code == "E-TE0600"
    assert "NoneType" in message(exc) and not getattr(exc, "__notes__", None)


BOOL_MESSAGE = (
    "A `Expression` has no truth value, so it cannot be used with Python `if`, `and`, `or`, `not`, `bool()`, "
    "or chained comparisons such as `a <= x <= b`.\n\n"
    "Possible fix: keep it as a symbolic expression and restructure the surrounding Python code instead."
)


@pytest.mark.parametrize(
    "use", [lambda: bool(x), lambda: not x, lambda: x and 1, lambda: x or 1, lambda: 0 <= x <= 1],
    ids=["bool", "not", "and", "or", "chained"],
)
def test_truth_value_is_refused(use):
    exc = raised(use)
    assert type(exc) is builtins.TypeError and exc.error_code == "E-TE0611"
    assert message(exc) == BOOL_MESSAGE


@pytest.mark.parametrize(
    "use", [lambda: list(x), lambda: [i for i in x], lambda: builtins.sum(x), lambda: 3 in x,
            lambda: tuple(x), lambda: next(iter(x))],
    ids=["list", "comprehension", "builtin-sum", "in", "unpack", "iter"],
)
def test_iteration_is_refused(use):
    exc = raised(use)
    assert type(exc) is SyntaxError and exc.error_code == "E-SE0000"
    assert message(exc).split("\n")[0] == "Brevanquist objects cannot be iterated at runtime."
    assert exc.filename is None and exc.lineno is None


def test_unhashable_and_immutable():
    for use in (lambda: hash(x), lambda: {x}, lambda: {x: 1}):
        with pytest.raises(builtins.TypeError, match="unhashable type"):
            use()
    with pytest.raises(AttributeError):
        x.anything = 1
    with pytest.raises(builtins.TypeError):
        type("Sub", (E,), {})
    with pytest.raises(builtins.TypeError):
        x[0] = 1
    assert str(x) == repr(x)


def test_calling():
    f = E("f")
    assert repr(f(1, 2)) == 'Expression("f"(1)(2))'
    assert probe.expr_same_cell(f(), f)
    debug = probe.expr_debug(f(1, 2))
    assert debug.startswith("Located { inner: App { lhs: Located { inner: App {")
    assert raised(lambda: f(a=1)).args[0] == "Expression.__call__() got an unexpected keyword argument 'a'"
    exc = raised(lambda: f(1, object()))
    assert exc.error_code == "E-TE0600" and not getattr(exc, "__notes__", None)


def test_repeated_building_shares_the_receiver():
    e = E(0)
    terms = [E(i) for i in range(5)]
    for term in terms:
        previous = e
        e = e + term
        assert probe.expr_same_cell(E(previous), previous)
    assert repr(e) == "Expression(0 + 0 + 1 + 2 + 3 + 4)"


def test_deep_chains_build_print_compare_and_drop():
    e = E(0)
    for i in range(100_000):
        e = e + i
    assert repr(e).startswith("Expression(0 + 0 + 1 + 2")
    assert bq.is_same(e, e)
    del e


_p = bq.Problem("levels")
a, b, c = (_p.Float(name) for name in "abc")


@pytest.mark.parametrize(
    "build, text",
    [
        # operands of one level read as one chain, wherever they stand
        (lambda: -(a + b), "- a + b"),
        (lambda: a * (b % c), "a * b % c"),
        (lambda: a + (b - c), "a + b - c"),
        (lambda: (a | b) ^ c, "a || b ^ c"),
        (lambda: a | (b ^ c), "a || b ^ c"),
        (lambda: a ** (2 * b), "a ** 2 * b"),
        # one level up on the side the associativity names
        (lambda: a - (b - c), "a - (b - c)"),
        (lambda: a - b - c, "a - b - c"),
        (lambda: (a ** b) ** c, "(a ** b) ** c"),
        (lambda: a ** b ** c, "a ** b ** c"),
        (lambda: a ^ (b | c), "a ^ (b || c)"),
        (lambda: (a + b) * c, "(a + b) * c"),
        # comparisons: both sides at their level, enclosed where the context binds tighter
        (lambda: bq.bnot(a == b), "! (a == b)"),
        (lambda: (a < b) & c, "a < b && c"),
        (lambda: (a == b).abs(), "(a == b).abs()"),
        # a negative literal where "*" or tighter binds
        (lambda: a * -3, "a * (-3)"),
        (lambda: a + -3, "a + -3"),
    ],
)
def test_operands_are_enclosed_by_the_notation_levels(build, text):
    assert repr(build()) == f"Expression({text})"
