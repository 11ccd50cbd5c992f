"""The extension module's assembly: its names, their order, the submodules and the exceptions."""

import sys

import pytest

import brevanquist
from brevanquist import _brevanquist as ext

FUNCTIONS = (
    "is_same abs ceil floor log2 log10 ln min max map genarray gendict sum prod cos sin tan cosh sinh "
    "tanh acos asin atan acosh asinh atanh exp roll filter flat_map stream set rows indices enumerate "
    "unique ndenumerate keys values items product count diff range neg sqrt band bor xor bnot "
    "to_protobuf from_protobuf"
).split()
CLASSES = (
    "DataType Expression Placeholder CategoryLabel DecisionVar DecisionVarKind NamedExpr Problem "
    "ProblemSense Constraint ConstraintSense Namespace Compiler ConstraintDetectionConfig "
    "ConstraintHintName DecoratedProblem DesugaredProblemBuilder"
).split()
EXCEPTIONS = ["ModelingError", "TypeError", "CompileError", "ProtobufError"]
FULL_ORDER = (
    ["__version__", "__main__", *EXCEPTIONS, "Type", *FUNCTIONS, *CLASSES, "DependentVar",
     "generation", "core"]
)
INTERVAL_BUILDERS = "at_least at_most open open_closed closed_open closed greater_than less_than".split()
CORE_ORDER = (
    "DataType DecisionVarKind ConstraintSense ProblemSense Expression Placeholder CategoryLabel "
    "DecisionVar NamedExpr Constraint ExpressionLike ExpressionFunction"
).split()


def in_order_of(order, names):
    """The names, if they are a subsequence of `order` without strangers; else None."""
    kept = [name for name in order if name in names]
    return kept if kept == list(names) else None


def test_version():
    assert brevanquist.__version__ == "2.9.0"
    assert ext.__version__ == "2.9.0"
    assert ext.__all__[0] == "__version__"


def test_all_follows_the_fixed_assembly_order():
    # Each order names an entry once, and the module takes each name once.
    for order in (FULL_ORDER, INTERVAL_BUILDERS, CORE_ORDER):
        assert len(set(order)) == len(order)
    assert len(set(ext.__all__)) == len(ext.__all__)
    assert in_order_of(FULL_ORDER, ext.__all__) == ext.__all__
    # what exists already in every build
    for name in ["__version__", *EXCEPTIONS, "generation", "core"]:
        assert name in ext.__all__
    assert ext.__all__[:8] == ["__version__", "__main__", *EXCEPTIONS, "Type", "is_same"]
    assert ext.__all__[-4:] == ["DesugaredProblemBuilder", "DependentVar", "generation", "core"]
    for name in ext.__all__:
        assert hasattr(ext, name)


def test_the_package_reexports_the_module():
    assert brevanquist.__all__ == ext.__all__
    for name in ext.__all__:
        assert getattr(brevanquist, name) is getattr(ext, name)


def test_module_docstring_is_empty():
    assert ext.__doc__ == ""


def test_exception_classes_are_the_modules_own():
    for name in EXCEPTIONS:
        cls = getattr(ext, name)
        assert cls.__module__ + "." + cls.__qualname__ == f"brevanquist._brevanquist.{name}"
        assert cls.__bases__ == (Exception,)
        assert cls.__doc__ == ""
        assert getattr(ext, name) is cls
    assert ext.TypeError is not TypeError
    assert not issubclass(ext.TypeError, TypeError)
    with pytest.raises(ext.TypeError):
        try:
            raise ext.TypeError("module's own")
        except TypeError:  # the built-in handler must not catch it
            pytest.fail("the built-in TypeError handler caught the module's TypeError")


def test_the_warning_category_is_the_modules_own():
    cls = ext.ConstraintHintWarning
    assert cls.__module__ + "." + cls.__qualname__ == "brevanquist._brevanquist.ConstraintHintWarning"
    assert cls.__bases__ == (UserWarning,)
    # an attribute outside `__all__` (which lists the four exceptions, then `Type`), which the
    # package takes by name
    assert "ConstraintHintWarning" not in ext.__all__
    assert brevanquist.ConstraintHintWarning is cls


def test_submodules_are_entered_in_sys_modules():
    assert sys.modules["brevanquist.generation"] is ext.generation
    assert sys.modules["brevanquist.generation.value"] is ext.generation.value
    assert sys.modules["brevanquist.generation.size"] is ext.generation.size
    assert sys.modules["brevanquist._brevanquist._core"] is ext.core
    assert ext.core.__name__ == "core"
    assert ext.generation.__name__ == "generation"
    keys = list(sys.modules)
    order = ["brevanquist.generation.value", "brevanquist.generation.size", "brevanquist.generation"]
    assert [keys.index(k) for k in order] == sorted(keys.index(k) for k in order)
    assert keys.index("brevanquist.generation") < keys.index("brevanquist._brevanquist._core")


def test_submodules_can_be_imported_by_dotted_name():
    import brevanquist.generation.size as size
    from brevanquist._brevanquist import _core

    assert size is ext.generation.size
    assert _core is ext.core


def test_generation_modules_follow_their_order():
    generation = ext.generation
    assert generation.__all__[-2:] == ["value", "size"]
    assert in_order_of(INTERVAL_BUILDERS, generation.__all__[:-2]) == generation.__all__[:-2]
    for module in (generation.value, generation.size):
        names = getattr(module, "__all__", [])
        assert in_order_of(INTERVAL_BUILDERS, names) == names


def test_core_holds_the_modules_own_class_objects():
    names = getattr(ext.core, "__all__", [])
    assert in_order_of(CORE_ORDER, names) == names
    for name in names:
        if name in CLASSES:
            assert getattr(ext.core, name) is getattr(ext, name)


def test_dependent_var_is_the_named_expr_class():
    if not hasattr(ext, "NamedExpr"):
        assert not hasattr(ext, "DependentVar")
    else:
        assert ext.DependentVar is ext.NamedExpr


def test_exported_classes_report_the_package_as_module():
    for name in CLASSES + ["Type"]:
        if hasattr(ext, name):
            cls = getattr(ext, name)
            assert cls.__module__ == "brevanquist"
            assert cls.__name__ == name


def test_core_aliases_are_union_objects_not_classes():
    import collections.abc
    import typing

    # ten Callables folded with `|` collapse into the one class
    assert ext.core.ExpressionFunction is collections.abc.Callable
    if hasattr(ext.core, "ExpressionLike"):
        alias = ext.core.ExpressionLike
        assert not isinstance(alias, type)
        assert typing.get_args(alias) == (
            ext.Expression, int, float, ext.DecisionVar, ext.NamedExpr, ext.CategoryLabel,
            ext.Placeholder, list, tuple, collections.abc.Callable, dict,
        )
    else:  # only once every class of the union exists
        assert not all(hasattr(ext, n) for n in ["Expression", "DecisionVar", "NamedExpr", "CategoryLabel", "Placeholder"])


def test_a_second_module_object_gets_the_same_process_wide_objects(monkeypatch):
    import importlib.util

    # executing the module again re-enters the submodules in sys.modules: restore them after
    for key in [k for k in sys.modules if k.startswith("brevanquist.")]:
        monkeypatch.setitem(sys.modules, key, sys.modules[key])
    second = importlib.util.module_from_spec(ext.__spec__)
    ext.__spec__.loader.exec_module(second)
    assert second is not ext
    assert second.__all__ == ext.__all__
    for name in ext.__all__:
        if name in ("generation", "core"):
            assert getattr(second, name) is not getattr(ext, name)  # fresh submodule objects
        elif name != "__version__":
            assert getattr(second, name) is getattr(ext, name)
    assert sys.modules["brevanquist._brevanquist._core"] is second.core


GENERATION_SIGNATURES = {
    "at_least": "(bd)", "at_most": "(bd)", "open": "(lb, ub)", "open_closed": "(lb, ub)",
    "closed_open": "(lb, ub)", "closed": "(lb, ub)", "greater_than": "(bd)", "less_than": "(bd)",
}
# `size` and `value` name the argument of `at_least` and `greater_than` differently.
LEAF_SIGNATURES = dict(GENERATION_SIGNATURES, at_least="(arg)", greater_than="(arg)")


@pytest.mark.parametrize(
    "path, name, signature",
    [("", "__main__", "()"), ("", "is_same", "(src, dst)"), ("", "to_protobuf", "(problem)"),
     ("", "from_protobuf", "(buf)")]
    + [("generation", name, text) for name, text in GENERATION_SIGNATURES.items()]
    + [(leaf, name, text) for leaf in ("generation.size", "generation.value") for name, text in LEAF_SIGNATURES.items()],
)
def test_function_text_signatures(path, name, signature):
    module = ext
    for part in filter(None, path.split(".")):
        module = getattr(module, part)
    if not hasattr(module, name):
        pytest.skip(f"{path or 'the module'}.{name} is not part of this build yet")
    function = getattr(module, name)
    assert function.__text_signature__ == signature
    assert function.__module__ is None and function.__self__ is None  # bound to no module


def test_the_command_line_function_documentation():
    if not hasattr(ext, "__main__"):
        pytest.skip("__main__ is not part of this build yet")
    assert ext.__main__.__doc__ == "Run the Brevanquist command-line interface and return its exit status."


def test_the_three_interval_modules_have_functions_of_their_own():
    generation = ext.generation
    for name in set(generation.__all__) & set(getattr(generation.size, "__all__", [])):
        assert getattr(generation, name) is not getattr(generation.size, name)
