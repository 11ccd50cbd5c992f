"""Argument binding of the C++ binding kernel, seen through the test-only module's probes."""

import pytest

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)
BorrowProbe = _bq_testing.BorrowProbe


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: _bq_testing.bind_probe(1, flag=0), {"count": 1, "flag": 0, "rest": ()}),
        (
            lambda: _bq_testing.bind_probe(1, "x", 3, 4, flag=0, option=5),
            {"count": 1, "label": "x", "flag": 0, "option": 5, "rest": (3, 4)},
        ),
        (
            lambda: _bq_testing.bind_probe(count=2, label="y", flag=None),
            {"count": 2, "label": "y", "flag": None, "rest": ()},
        ),
        (lambda: _bq_testing.three_probe(1, c=3, b=2), (1, 2, 3)),
        # by position alone, from the required arguments up to every positional one
        (lambda: _bq_testing.three_probe(1, 2, 3), (1, 2, 3)),
        (lambda: _bq_testing.optional_probe(1), (1, None, None)),
        (lambda: _bq_testing.optional_probe(1, 2), (1, 2, None)),
        (lambda: _bq_testing.optional_probe(1, 2, 3), (1, 2, 3)),
        (lambda: _bq_testing.optional_probe(1, c=3), (1, None, 3)),
        (lambda: _bq_testing.no_parameter_probe(), ()),
        (lambda: _bq_testing.keyword_probe(flag=1), (1, None)),
        # order_probe(second, first, *, third=None) reads each argument by its declaration and
        # returns (first, second, third), whatever the order of its parameter list
        (lambda: _bq_testing.order_probe(2, 1), (1, 2, None)),
        (lambda: _bq_testing.order_probe(first=1, second=2, third=3), (1, 2, 3)),
    ],
)
def test_arguments_bind_to_their_parameters(call, expected):
    assert call() == expected


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: _bq_testing.three_probe(), "three_probe() missing 3 required positional arguments: 'a', 'b', and 'c'"),
        (lambda: _bq_testing.three_probe(1), "three_probe() missing 2 required positional arguments: 'b' and 'c'"),
        (lambda: _bq_testing.three_probe(1, c=2), "three_probe() missing 1 required positional argument: 'b'"),
        (lambda: _bq_testing.bind_probe(1), "bind_probe() missing 1 required keyword argument: 'flag'"),
        (lambda: _bq_testing.bind_probe(flag=1), "bind_probe() missing 1 required positional argument: 'count'"),
        (lambda: _bq_testing.keyword_probe(1), "keyword_probe() takes 0 positional arguments but 1 was given"),
        (lambda: _bq_testing.three_probe(1, 2, 3, 4), "three_probe() takes 3 positional arguments but 4 were given"),
        (
            lambda: _bq_testing.optional_probe(1, 2, 3, 4),
            "optional_probe() takes from 1 to 3 positional arguments but 4 were given",
        ),
        (
            lambda: _bq_testing.no_parameter_probe(1),
            "no_parameter_probe() takes 0 positional arguments but 1 was given",
        ),
        (lambda: _bq_testing.three_probe(1, 2, 3, d=4), "three_probe() got an unexpected keyword argument 'd'"),
        (lambda: _bq_testing.bind_probe(1, rest=2, flag=1), "bind_probe() got an unexpected keyword argument 'rest'"),
        (lambda: _bq_testing.three_probe(1, 2, 3, a=4), "three_probe() got multiple values for argument 'a'"),
        (lambda: _bq_testing.bind_probe(1, 2, label=3, flag=1), "bind_probe() got multiple values for argument 'label'"),
        # methods are named with their class
        (
            lambda: BorrowProbe().increment(1, 2),
            "BorrowProbe.increment() takes from 0 to 1 positional arguments but 2 were given",
        ),
        (lambda: BorrowProbe().read_while(), "BorrowProbe.read_while() missing 1 required positional argument: 'callback'"),
        # the count is always followed by "positional arguments"
        (
            lambda: BorrowProbe().read_while(len, len),
            "BorrowProbe.read_while() takes 1 positional arguments but 2 were given",
        ),
        # constructors bind from a tuple and a dict
        (lambda: BorrowProbe(1, 2), "BorrowProbe.__new__() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: BorrowProbe(size=1), "BorrowProbe.__new__() got an unexpected keyword argument 'size'"),
        (lambda: BorrowProbe(1, start=2), "BorrowProbe.__new__() got multiple values for argument 'start'"),
    ],
)
def test_binding_errors_use_the_interpreters_wording(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert type(info.value) is TypeError
    assert str(info.value) == message


def test_a_failed_conversion_of_a_named_parameter_carries_a_note():
    with pytest.raises(TypeError) as info:
        _bq_testing.bind_probe("seven", flag=True)
    assert info.value.__notes__ == ["while processing 'count'"]

    with pytest.raises(TypeError) as info:
        BorrowProbe(start="seven")
    assert info.value.__notes__ == ["while processing 'start'"]


def test_a_failed_element_of_the_variadic_tuple_carries_no_note():
    with pytest.raises(TypeError) as info:
        _bq_testing.bind_probe(1, None, 2, "three", flag=True)
    assert not hasattr(info.value, "__notes__")


def test_functions_carry_text_signatures_and_no_module():
    assert _bq_testing.bind_probe.__text_signature__ == "(count, label=None, *rest, flag, option=None)"
    assert _bq_testing.bind_probe.__doc__ == "Binds its arguments and returns them as a dict."
    assert _bq_testing.bind_probe.__module__ is None
    assert _bq_testing.bind_probe.__self__ is None
    assert BorrowProbe.increment.__text_signature__ == "($self, by=1)"
    assert BorrowProbe.live_count.__text_signature__ == "()"  # a static method
    assert _bq_testing.keyword_probe.__text_signature__ == "(*, flag, option=...)"


class Tall(tuple):
    pass


class Text(str):
    pass


class BrokenSequence:
    def __len__(self):
        raise KeyError("no length")

    def __getitem__(self, index):
        raise KeyError("no item")


@pytest.mark.parametrize(
    "value, expected",
    [
        ([1, "a"], [1, "a"]),
        ((1, 2), [1, 2]),
        (Tall((3,)), [3]),
        (range(3), [0, 1, 2]),
        ([], []),
        ("ab", TypeError("Can't extract `str` to `Vec`")),
        (Text("ab"), TypeError("Can't extract `str` to `Vec`")),
        (5, TypeError("'int' object is not a sequence")),
        ({1: 2}, TypeError("'dict' object is not a sequence")),
        (BrokenSequence(), KeyError("no length")),  # the interpreter's error passes through
    ],
)
def test_sequence_arguments(value, expected):
    if isinstance(expected, Exception):
        with pytest.raises(type(expected)) as info:
            _bq_testing.items_probe(value)
        assert type(info.value) is type(expected) and str(info.value) == str(expected)
        assert info.value.__notes__ == ["while processing 'items'"]
    else:
        assert _bq_testing.items_probe(value) == expected


def test_boolean_arguments():
    import numpy

    for value, expected in [(True, True), (False, False), (numpy.bool_(True), True), (numpy.bool_(False), False)]:
        assert _bq_testing.bool_probe(value) is expected
    for value, type_name in [(1, "int"), (0.0, "float"), (None, "NoneType"), ("True", "str"), (numpy.int64(1), "int64")]:
        with pytest.raises(TypeError) as info:
            _bq_testing.bool_probe(value)
        assert str(info.value) == f"'{type_name}' object is not an instance of 'bool'"
        assert info.value.__notes__ == ["while processing 'flag'"]
