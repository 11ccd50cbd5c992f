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
