"""The interval builders of `generation`, `generation.size` and `generation.value`."""

import builtins

import pytest

from brevanquist import _brevanquist as ext

U = "Unbounded"
MODULES = {"generation": ext.generation, "size": ext.generation.size, "value": ext.generation.value}

# name: (number of arguments, start kind, end kind)
BUILDERS = {
    "closed": (2, "Included", "Included"),
    "open": (2, "Excluded", "Excluded"),
    "closed_open": (2, "Included", "Excluded"),
    "open_closed": (2, "Excluded", "Included"),
    "at_least": (1, "Included", U),
    "greater_than": (1, "Excluded", U),
    "at_most": (1, U, "Included"),
    "less_than": (1, U, "Excluded"),
}


def expected_range(name, numbers):
    count, start, end = BUILDERS[name]
    values = iter(numbers)
    return {
        "start": U if start == U else {start: next(values)},
        "end": U if end == U else {end: next(values)},
    }


@pytest.mark.parametrize("module", MODULES)
@pytest.mark.parametrize("name", BUILDERS)
def test_every_builder_gives_its_bound_kinds(module, name):
    count = BUILDERS[name][0]
    numbers = [2, 7][:count]
    result = getattr(MODULES[module], name)(*numbers)
    if module == "value":
        numbers = [float(n) for n in numbers]
    assert result == expected_range(name, numbers)
    for bound in result.values():
        if bound != U:
            (value,) = bound.values()
            assert type(value) is (float if module == "value" else int)


def test_ends_are_never_compared():
    assert ext.generation.size.closed(5, 2) == {"start": {"Included": 5}, "end": {"Included": 2}}
    assert ext.generation.value.open(float("inf"), -1)["start"] == {"Excluded": float("inf")}


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda g: g.at_least(3), {"start": {"Included": 3}, "end": U}),
        (lambda g: g.at_least(3.0), {"start": {"Included": 3}, "end": U}),
        (lambda g: g.at_least(-0.0), {"start": {"Included": 0}, "end": U}),
        (lambda g: g.at_least(True), {"start": {"Included": 1}, "end": U}),
        (lambda g: g.at_least(2**64), {"start": {"Included": 2**64 - 1}, "end": U}),
        (lambda g: g.at_least(2.0**64), {"start": {"Included": 2**64 - 1}, "end": U}),
        (lambda g: g.at_least(-3), {"start": {"Included": -3.0}, "end": U}),
        (lambda g: g.at_least(2.5), {"start": {"Included": 2.5}, "end": U}),
        (lambda g: g.at_least(1e30), {"start": {"Included": 1e30}, "end": U}),
        (lambda g: g.closed(1, 2.5), {"start": {"Included": 1.0}, "end": {"Included": 2.5}}),
        (lambda g: g.closed(1, 2.0), {"start": {"Included": 1}, "end": {"Included": 2}}),
        (lambda g: g.open(-1, 2), {"start": {"Excluded": -1.0}, "end": {"Excluded": 2.0}}),
    ],
)
def test_the_generation_module_makes_sizes_when_every_number_is_one(call, expected):
    result = call(ext.generation)
    assert result == expected
    kinds = {type(v) for bound in result.values() if bound != U for v in bound.values()}
    assert len(kinds) == 1


def test_a_nan_makes_a_value_range():
    start = ext.generation.at_least(float("nan"))["start"]["Included"]
    assert start != start


@pytest.mark.parametrize(
    "call, cls, text, argument",
    [
        (lambda: ext.generation.size.at_least(-1), builtins.OverflowError, "can't convert negative int to unsigned", "arg"),
        (lambda: ext.generation.size.closed(0, 2**64), builtins.OverflowError, None, "ub"),
        (lambda: ext.generation.size.at_least(1.5), builtins.TypeError, "'float' object cannot be interpreted as an integer", "arg"),
        (lambda: ext.generation.value.at_least("1"), builtins.TypeError, "must be real number, not str", "arg"),
        (lambda: ext.generation.value.at_most(None), builtins.TypeError, "must be real number, not NoneType", "bd"),
        (lambda: ext.generation.closed(1, "x"), builtins.TypeError,
         "failed to extract enum PyIntOrFloat ('Int | Float')\n"
         "- variant Int (Int): TypeError: 'str' object cannot be interpreted as an integer\n"
         "- variant Float (Float): TypeError: must be real number, not str", "ub"),
    ],
)
def test_arguments_that_do_not_convert(call, cls, text, argument):
    with pytest.raises(cls) as info:
        call()
    if text is not None:
        assert str(info.value) == text
    assert info.value.__notes__ == [f"while processing '{argument}'"]


def test_keyword_names_follow_the_module():
    assert ext.generation.value.less_than(bd=0) == {"start": U, "end": {"Excluded": 0.0}}
    assert ext.generation.value.greater_than(arg=0) == {"start": {"Excluded": 0.0}, "end": U}
    assert ext.generation.greater_than(bd=1) == {"start": {"Excluded": 1}, "end": U}
    with pytest.raises(builtins.TypeError, match="unexpected keyword argument 'bd'"):
        ext.generation.value.greater_than(bd=0)
    with pytest.raises(builtins.TypeError, match=r"missing 1 required positional argument: 'ub'"):
        ext.generation.closed(1)
    with pytest.raises(builtins.TypeError, match="but 2 were given"):
        ext.generation.size.at_most(1, 2)


def test_documentation_speaks_of_lb_and_ub():
    assert ext.generation.size.at_least.__doc__ == (
        "`at_least(lb)` returns a closed interval $[\\mathtt{lb}, \\infty)$; that is, "
        "$x \\in \\mathtt{at\\_least(lb)} \\iff x \\geq \\mathtt{lb}$."
    )
    assert ext.generation.closed_open.__doc__.endswith(
        "For size range, it is same as the python's standard `range(lb, ub)` function."
    )
    for module in MODULES.values():
        assert module.less_than.__doc__ == ext.generation.less_than.__doc__
