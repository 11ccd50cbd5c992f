"""The module assembly run on a fresh module with stand-in registrations (test-only module)."""

import sys
import types

import pytest

from brevanquist import _brevanquist as ext

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)


@pytest.fixture
def restored_sys_modules(monkeypatch):
    """The assembly enters its submodules in sys.modules: put the real ones back afterwards."""
    for key in [k for k in sys.modules if k.startswith("brevanquist.")]:
        monkeypatch.setitem(sys.modules, key, sys.modules[key])


def test_registered_entries_are_added_in_the_fixed_order(restored_sys_modules):
    module = types.ModuleType("fresh")
    _bq_testing.assemble(module)
    assert module.__all__ == [
        "__version__", "__main__", "ModelingError", "TypeError", "CompileError", "ProtobufError",
        "Type", "is_same", "min", "to_protobuf", "NamedExpr", "Problem", "DependentVar", "generation", "core",
    ]
    assert module.DependentVar is module.NamedExpr
    assert module.ModelingError is ext.ModelingError  # one class per process, shared with the extension
    assert module.ConstraintHintWarning is ext.ConstraintHintWarning  # an attribute only
    for name in ["__main__", "is_same", "min"]:
        function = getattr(module, name)
        assert function.__name__ == name and function.__module__ is None
    assert module.generation.__all__ == ["value", "size"]
    assert not hasattr(module.generation.value, "__all__")  # created, though nothing is registered for it
    assert module.generation.size.__all__ == ["at_least", "closed"]
    assert module.core.__all__ == ["NamedExpr", "ExpressionLike"]
    assert module.core.NamedExpr is module.NamedExpr
    assert module.core.ExpressionLike == "stand-in alias"
    assert sys.modules["brevanquist.generation.size"] is module.generation.size
    assert sys.modules["brevanquist._brevanquist._core"] is module.core


def test_an_existing_all_that_is_not_a_list_stops_the_assembly(restored_sys_modules):
    module = types.ModuleType("fresh")
    module.__all__ = ()
    with pytest.raises(TypeError):
        _bq_testing.assemble(module)
    assert not hasattr(module, "__version__")


def test_a_registration_without_a_place_fails_the_assembly(restored_sys_modules):
    # the registration stays for the rest of the session: no other test may assemble after it
    _bq_testing.register_misplaced_function()
    with pytest.raises(_bq_testing.PanicException) as info:
        _bq_testing.assemble(types.ModuleType("fresh"))
    assert str(info.value) == (
        "the registered function `not_a_module_function` has no place in the module assembly (module path ``)"
    )


def test_the_package_docstring_names_the_tutorial_address(build_dir):
    cache = (build_dir / "CMakeCache.txt").read_text()
    address = next(
        line.split("=", 1)[1] for line in cache.splitlines() if line.startswith("BQ_TUTORIAL_DOCUMENTATION_ADDRESS:")
    )
    assert address
    assert _bq_testing.package_docstring() == (
        f"\n    The Brevanquist library. See [official documentation]({address}) for details.\n    "
    )
