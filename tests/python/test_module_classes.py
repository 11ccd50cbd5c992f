"""Classes of the module registry: DecoratedProblem and its internal base."""

import pytest

import brevanquist
from brevanquist import _brevanquist as ext


def test_decorated_problem_is_a_facade_over_an_internal_base():
    cls = ext.DecoratedProblem
    assert cls.__module__ == "brevanquist"
    assert cls.__doc__ == (
        " A variant of `Problem` that is only available in Decorator API provided by `Problem.update`.\n"
        "See `Problem` for more details."
    )
    (base,) = cls.__bases__
    assert base.__name__ == "PyProtocol"
    assert repr(base) == "<class 'PyProtocol'>"
    assert base.__bases__ == (object,)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    # the base may be derived from, but no module exports it
    type("Sub", (base,), {})
    modules = [ext, ext.core, ext.generation, brevanquist]
    assert all(getattr(module, "PyProtocol", None) is None for module in modules)
    assert "PyProtocol" not in ext.__all__


# Every class the module exports: (text signature or None, first line of the documentation,
# base class name, mapping-only item access). A class without a text signature has no
# constructor. Classes that later work adds are checked as soon as they exist.
CLASS_DESCRIPTIONS = {
    "Constraint": (None, "A constraint in the mathematical optimization model.", "object", False),
    "ConstraintSense": (None, "Classification of a constraint based on the comparison used.", "object", False),
    "Expression": ("(obj)", "", "object", False),
    "NamedExpr": (None, "A named expression in a mathematical model.", "object", False),
    "Placeholder": (None, "A placeholder for instance-specific parameters.", "object", True),
    "DataType": (None, "The type of values in the instance data.", "object", False),
    "DecisionVar": (None, "A decision variable in a mathematical model.", "object", True),
    "DecisionVarKind": (None, "The type of values a decision variable may have.", "object", False),
    "CategoryLabel": (
        None,
        "A category label corresponds to a set of labels representing some specific category "
        "(e.g. the name of percels, or the ids of factors, etc).",
        "object",
        False,
    ),
    "Type": (None, "", "object", False),
    "ProblemSense": (None, "An optimization sense", "object", False),
    "Problem": ("(name, *, sense=..., description=None)", "", "object", True),
    "Compiler": ("(namespace, instance_data, *, fixed_variables=None)", "", "object", False),
    "ConstraintHintName": (
        None, "Name of constraint hits. To be used in `ConstraintDetectionConfig.constraint_hints`.", "object", False
    ),
    "ConstraintDetectionConfig": (
        "(*, max_iter=..., max_hints=None, constraint_hints=None, match_limit=None, ban_length=None)",
        "",
        "object",
        False,
    ),
    "Namespace": ("()", "", "object", False),
    "DesugaredProblemBuilder": (None, "", "object", False),
    "DecoratedProblem": (
        None,
        " A variant of `Problem` that is only available in Decorator API provided by `Problem.update`.",
        "PyProtocol",
        False,
    ),
}

# CPython's type flags
MAPPING = 1 << 6
DISALLOW_INSTANTIATION = 1 << 7
BASETYPE = 1 << 10


@pytest.mark.parametrize("name", CLASS_DESCRIPTIONS)
def test_class_descriptions(name):
    if not hasattr(ext, name):
        pytest.skip(f"{name} is not part of this build yet")
    signature, first_line, base, mapping = CLASS_DESCRIPTIONS[name]
    cls = getattr(ext, name)
    assert cls.__name__ == name and cls.__module__ == "brevanquist"
    assert cls.__text_signature__ == signature
    if signature is None:
        assert cls.__flags__ & DISALLOW_INSTANTIATION
    else:
        assert not cls.__flags__ & DISALLOW_INSTANTIATION
    if first_line:
        assert cls.__doc__.split("\n")[0] == first_line
    elif signature is None:
        assert not cls.__doc__  # no documentation at all
    assert [b.__name__ for b in cls.__bases__] == [base]
    assert bool(cls.__flags__ & MAPPING) == mapping
    assert not cls.__flags__ & BASETYPE  # Python classes cannot derive from it
    assert cls.__dictoffset__ == 0 and cls.__weakrefoffset__ == 0
