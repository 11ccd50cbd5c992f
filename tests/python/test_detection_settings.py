"""`ConstraintDetectionConfig`, its hint names, and the reading of `constraint_detection`."""

import builtins

import numpy
import pytest

from brevanquist import _brevanquist as ext
from expression_helpers import message, plain_terminal, raised  # noqa: F401  (autouse fixture)

import _bq_testing as probe

Config = ext.ConstraintDetectionConfig
OneHot, Sos1 = ext.ConstraintHintName.OneHot, ext.ConstraintHintName.Sos1


def fields(config):
    return (
        config.max_iter,
        config.max_hints,
        config.constraint_hints,
        config.match_limit,
        config.ban_length,
        config.disabled,
    )


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: Config(), (10, None, [OneHot, Sos1], 500, 2, False)),
        (lambda: Config.disable(), (None, None, [], 500, 2, True)),
        # None is "no limit" for the limits, but the scheduler's default for its settings
        (lambda: Config(max_iter=None, match_limit=None, ban_length=None), (None, None, [OneHot, Sos1], 500, 2, False)),
        (lambda: Config(constraint_hints=None), (10, None, [OneHot, Sos1], 500, 2, False)),
        (
            lambda: Config(max_iter=0, max_hints=2**64 - 1, match_limit=numpy.uint8(7), ban_length=True),
            (0, 2**64 - 1, [OneHot, Sos1], 7, 1, False),
        ),
        # a given list is kept as given: order, duplicates, and empty (which does not disable)
        (lambda: Config(constraint_hints=[Sos1, "onehot", "SOS1"]), (10, None, [Sos1, OneHot, Sos1], 500, 2, False)),
        (lambda: Config(constraint_hints=()), (10, None, [], 500, 2, False)),
    ],
)
def test_settings(make, expected):
    assert fields(make()) == expected


def test_hint_lists_are_fresh_lists_of_the_shared_members():
    config = Config()
    first, second = config.constraint_hints, config.constraint_hints
    assert first is not second
    assert first[0] is OneHot and first[1] is Sos1
    first.clear()
    assert config.constraint_hints == [OneHot, Sos1]
    defaults = Config.default_hints()
    assert defaults == [OneHot, Sos1] and defaults[0] is OneHot
    assert Config.default_hints() is not defaults


@pytest.mark.parametrize(
    "written, expected",
    [
        ("onehot", OneHot),
        ("One_Hot", OneHot),
        ("ONE-HOT", OneHot),
        ("OneHot", OneHot),
        ("sos1", Sos1),
        ("SOS-1", Sos1),
        ("Sos_1", Sos1),
        (Sos1, Sos1),
    ],
)
def test_hint_spellings(written, expected):
    class Text(str):
        def lower(self):  # the reader lower-cases with str's own method
            return "nonsense"

    assert Config(constraint_hints=[written]).constraint_hints == [expected]
    if isinstance(written, str):
        assert Config(constraint_hints=[Text(written)]).constraint_hints == [expected]


@pytest.mark.parametrize("written", ["sos", "one hot", "sos2", "", " sos1", "SOS 1", "ＳＯＳ１"])
def test_unknown_hint_names(written):
    exc = raised(Config, constraint_hints=["onehot", written])
    assert type(exc) is builtins.ValueError
    assert exc.error_code == "E-CE0603"
    assert message(exc) == (
        f"`{written}` is not a recognized constraint hint name.\n\n"
        'Possible fix: use `"onehot"` or `"sos1"` (case-insensitive; `-` and `_` spellings are also accepted), '
        "or pass a `ConstraintHintName` value."
    )
    assert str(exc).startswith("error[E-CE0603] ")
    assert exc.__notes__ == ["while processing 'constraint_hints'"]


@pytest.mark.parametrize(
    "kwargs, kind, text",
    [
        ({"constraint_hints": [1]}, builtins.TypeError, "E-CE0604"),
        ({"constraint_hints": [None]}, builtins.TypeError, "E-CE0604"),
        ({"constraint_hints": "onehot"}, builtins.TypeError, "Can't extract `str` to `Vec`"),
        ({"constraint_hints": 5}, builtins.TypeError, "'int' object is not an instance of 'Sequence'"),
        ({"constraint_hints": {OneHot}}, builtins.TypeError, "'set' object is not an instance of 'Sequence'"),
        ({"max_iter": -1}, OverflowError, "can't convert negative int to unsigned"),
        ({"max_hints": 2**64}, OverflowError, "int too big to convert"),
        ({"match_limit": 1.0}, builtins.TypeError, "'float' object cannot be interpreted as an integer"),
        ({"ban_length": "2"}, builtins.TypeError, "'str' object cannot be interpreted as an integer"),
    ],
)
def test_refused_arguments(kwargs, kind, text):
    exc = raised(Config, **kwargs)
    assert type(exc) is kind
    if text.startswith("E-"):
        assert exc.error_code == text
    else:
        assert str(exc) == text
    assert exc.__notes__ == [f"while processing '{next(iter(kwargs))}'"]


def test_hint_of_another_type_names_it():
    exc = raised(Config, constraint_hints=[OneHot, 1])
    assert message(exc) == (
        "Expected a `ConstraintHintName` or a string naming a constraint hint, but got `int`.\n\n"
        'Possible fix: pass values such as `"onehot"` or `"sos1"` in `constraint_hints`.'
    )


def test_arguments_are_keyword_only_and_settings_cannot_change():
    assert str(raised(Config, 5)) == "ConstraintDetectionConfig.__new__() takes 0 positional arguments but 1 was given"
    assert str(raised(Config, max_iters=5)) == (
        "ConstraintDetectionConfig.__new__() got an unexpected keyword argument 'max_iters'"
    )
    config = Config()
    with pytest.raises(AttributeError):
        config.max_iter = 3
    assert repr(config).startswith("<brevanquist.ConstraintDetectionConfig object at 0x")
    assert (Config.disable.__text_signature__, Config.disable.__doc__) == (
        "()",
        "Disables automatic constraint hint detection.",
    )
    assert (Config.default_hints.__text_signature__, Config.default_hints.__doc__) == (
        "()",
        "A default list of constraint hints to be detected.",
    )


EVALUATION_DEFAULT = (5, None, [0, 1], 500, 2, False)
DISABLED = (None, None, [], 500, 2, True)


@pytest.mark.parametrize(
    "value, expected",
    [
        (None, EVALUATION_DEFAULT),
        (True, EVALUATION_DEFAULT),
        (numpy.bool_(True), EVALUATION_DEFAULT),
        (False, DISABLED),
        (numpy.bool_(False), DISABLED),
        (Config.disable(), DISABLED),
        (Config(), (10, None, [0, 1], 500, 2, False)),
        (Config(max_iter=None, max_hints=3, constraint_hints=["sos1"] * 2, ban_length=0), (None, 3, [1, 1], 500, 0, False)),
    ],
)
def test_constraint_detection_argument(value, expected):
    assert probe.constraint_detection_probe(value) == expected


def test_constraint_detection_argument_omitted():
    assert probe.constraint_detection_probe() == EVALUATION_DEFAULT


@pytest.mark.parametrize("value, type_name", [(1, "int"), (0, "int"), ("true", "str"), (numpy.int64(1), "int64"), (Config, "type")])
def test_constraint_detection_refusals(value, type_name):
    exc = raised(probe.constraint_detection_probe, value)
    assert type(exc) is builtins.TypeError
    assert exc.error_code == "E-CE0605"
    assert message(exc) == (
        f"Expected a `ConstraintDetectionConfig` or a `bool` for `constraint_detection`, but got `{type_name}`.\n\n"
        "Possible fix: pass `ConstraintDetectionConfig(...)`, `True`, or `False` (`False` disables constraint hint "
        "detection)."
    )
    assert exc.__notes__ == ["while processing 'constraint_detection'"]
