"""Every public callable's `__text_signature__` agrees with the signature its arguments are bound with.

The binder is observed from outside: each call below is one the binder must refuse, with the
interpreter's wording, if it binds exactly the parameters the text signature names (same names,
positions, kinds and required/optional split). A call the binder would accept instead runs the
body and the test fails on the missing refusal.
"""

import inspect

import pytest

from brevanquist import _brevanquist as ext

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)

UNKNOWN = "_bq_unknown_keyword_"
DISALLOW_INSTANTIATION = 1 << 7  # CPython's type flag

# How to get an instance of a class whose methods are checked (enumerations use a member).
INSTANCES = {
    "BorrowProbe": lambda: _bq_testing.BorrowProbe(),
    "ThrowingProbe": lambda: _bq_testing.ThrowingProbe("invariant"),
    "DesugaredProblemBuilder": lambda: _bq_testing.make_desugared_problem_builder("f"),
    "DecoratedProblem": lambda: _bq_testing.make_decorated_problem(),
    "ConstraintDetectionConfig": lambda: ext.ConstraintDetectionConfig(),
    "Expression": lambda: ext.Expression(1),
    "Problem": lambda: ext.Problem("p"),
    "Namespace": lambda: ext.Namespace(),
    "Compiler": lambda: ext.Compiler(ext.Namespace(), {}),
    "Type": lambda: ext.Problem("p").infer(1),
    # Items exist only inside a problem.
    "CategoryLabel": lambda: ext.Problem("p").CategoryLabel("L"),
    "DecisionVar": lambda: ext.Problem("p").BinaryVar("x"),
    "Placeholder": lambda: ext.Problem("p").Placeholder("a", dtype=ext.DataType.FLOAT),
    "NamedExpr": lambda: ext.Problem("p").NamedExpr("n", 1),
    "Constraint": lambda: (lambda p: p.Constraint("c", p.BinaryVar("x") <= 1))(ext.Problem("p")),
}
ITEM_CLASSES = ("CategoryLabel", "DecisionVar", "Placeholder", "NamedExpr")


def modules():
    found = [ext, _bq_testing]
    for name in ("generation", "core"):
        if hasattr(ext, name):
            found.append(getattr(ext, name))
    if hasattr(ext, "generation"):
        found += [getattr(ext.generation, leaf) for leaf in ("size", "value") if hasattr(ext.generation, leaf)]
    return found


def own_classes(module):
    """The extension's classes (some have no module at all), not its exceptions."""
    return [
        value
        for name, value in vars(module).items()
        if isinstance(value, type)
        and not issubclass(value, BaseException)
        and getattr(value, "__module__", None) in ("brevanquist", "_bq_testing", None)
    ]


def instance_of(cls):
    if cls.__name__ in ITEM_CLASSES and not hasattr(ext, "Problem"):
        pytest.skip(f"{cls.__name__} objects are made by Problem, which is not part of this build yet")
    if cls.__name__ in INSTANCES:
        return INSTANCES[cls.__name__]()
    members = [value for value in vars(cls).values() if type(value) is cls]
    if members:
        return members[0]
    pytest.fail(f"no instance of {cls.__name__} to check its methods with: add one to INSTANCES")


def collect():
    """(id, name the binder reports, a way to get the callable, whether it is a NOARGS-capable builtin)."""
    cases, seen = [], set()
    for module in modules():
        for name, value in vars(module).items():
            if callable(value) and type(value).__name__ == "builtin_function_or_method" and id(value) not in seen:
                seen.add(id(value))
                cases.append((f"{module.__name__}.{name}", name, lambda value=value: value))
        for cls in own_classes(module):
            if id(cls) in seen:
                continue
            seen.add(id(cls))
            if not cls.__flags__ & DISALLOW_INSTANTIATION:
                cases.append((f"{cls.__name__}()", f"{cls.__name__}.__new__", lambda cls=cls: cls))
            for name, member in vars(cls).items():
                if type(member).__name__ in ("method_descriptor", "staticmethod", "classmethod_descriptor"):
                    cases.append(
                        (f"{cls.__name__}.{name}", name, lambda cls=cls, name=name: getattr(instance_of(cls), name))
                    )
    return cases


CASES = collect()


def quoted(names):
    names = [f"'{n}'" for n in names]
    if len(names) == 2:
        return " and ".join(names)
    return ", ".join(names[:-1]) + (", and " if len(names) > 2 else "") + names[-1]


def refusal(call, *args, **kwargs):
    with pytest.raises(TypeError) as info:
        call(*args, **kwargs)
    assert type(info.value) is TypeError
    return str(info.value)


def check_reported_name(message, reported):
    # The binder names the function as its signature does ("Class.method", "Class.__new__").
    prefix = message.split("() ", 1)[0]
    assert prefix == reported or prefix.endswith("." + reported), message


@pytest.mark.parametrize("reported, get", [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_text_signature_agrees_with_the_binder(reported, get):
    call = get()
    text = call.__text_signature__
    assert text is not None, "every callable is defined by a builder, which writes its text signature"
    parameters = list(inspect.signature(call).parameters.values())
    kinds = {p.kind for p in parameters}
    assert inspect.Parameter.VAR_KEYWORD not in kinds, text

    positional_only = [p for p in parameters if p.kind is inspect.Parameter.POSITIONAL_ONLY]
    by_keyword = [p for p in parameters if p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD]
    positional = positional_only + by_keyword
    keyword_only = [p for p in parameters if p.kind is inspect.Parameter.KEYWORD_ONLY]
    variadic = any(p.kind is inspect.Parameter.VAR_POSITIONAL for p in parameters)
    required = [p.name for p in positional if p.default is inspect.Parameter.empty]
    required_keywords = [p.name for p in keyword_only if p.default is inspect.Parameter.empty]
    values = [object() for _ in range(len(positional) + 3)]

    # How many positional arguments the binder takes.
    if variadic:
        message = refusal(call, *values, **{UNKNOWN: 0})
        assert message.endswith(f"() got an unexpected keyword argument '{UNKNOWN}'"), message
    else:
        message = refusal(call, *values[: len(positional) + 1])
        given = len(positional) + 1
        verb = "was" if given == 1 else "were"
        if not parameters:
            expected = ("takes 0 positional arguments but 1 was given", "takes no arguments (1 given)")
        elif len(required) == len(positional):
            expected = (f"takes {len(positional)} positional arguments but {given} {verb} given",)
        else:
            expected = (f"takes from {len(required)} to {len(positional)} positional arguments but {given} {verb} given",)
        assert message.split("() ", 1)[1] in expected, message
        check_reported_name(message, reported)

    # Every name the text gives is a parameter the binder knows.
    leading = values[: len(positional_only)]
    message = refusal(call, *leading, **{p.name: 0 for p in by_keyword + keyword_only}, **{UNKNOWN: 0})
    if parameters:
        assert message.endswith(f"() got an unexpected keyword argument '{UNKNOWN}'"), message
    else:
        assert message.endswith(("() takes no keyword arguments", f"() got an unexpected keyword argument '{UNKNOWN}'"))

    # Each positional parameter sits where the text puts it; positional-only ones refuse keywords.
    for index, parameter in enumerate(positional):
        if parameter.kind is inspect.Parameter.POSITIONAL_ONLY:
            message = refusal(call, *values[:index], **{parameter.name: 0})
            expected = f"() got some positional-only arguments passed as keyword arguments: '{parameter.name}'"
            assert message.endswith(expected), message
            continue
        message = refusal(call, *values[: index + 1], **{parameter.name: 0}, **{UNKNOWN: 0})
        assert message.endswith(f"() got multiple values for argument '{parameter.name}'"), message

    # The parameters without a default are exactly the ones the binder requires.
    if required:
        message = refusal(call)
        noun = "argument" if len(required) == 1 else "arguments"
        assert message.endswith(f"() missing {len(required)} required positional {noun}: {quoted(required)}"), message
    if required_keywords:
        message = refusal(call, *values[: len(required)])
        noun = "argument" if len(required_keywords) == 1 else "arguments"
        assert message.endswith(
            f"() missing {len(required_keywords)} required keyword {noun}: {quoted(required_keywords)}"
        ), message
        check_reported_name(message, reported)


def test_the_check_covers_functions_methods_and_constructors():
    ids = {case[0] for case in CASES}
    assert {"_bq_testing.bind_probe", "BorrowProbe()", "BorrowProbe.increment", "BorrowProbe.live_count"} <= ids


@pytest.mark.parametrize(
    "cls, signature",
    [(_bq_testing.BorrowProbe, "(start=0)"), (_bq_testing.BaseProbe, "()"), (_bq_testing.DerivedProbe, None)],
)
def test_a_class_has_a_text_signature_exactly_when_it_has_a_constructor(cls, signature):
    assert cls.__text_signature__ == signature
    assert bool(cls.__flags__ & DISALLOW_INSTANTIATION) == (signature is None)
