"""Class objects built by the binding kernel: layout, flags, blocks, enumerations, class checks."""

import gc
import weakref

import pytest

import _bq_testing  # noqa: E402  (conftest puts the build folder on sys.path)
BorrowProbe = _bq_testing.BorrowProbe


def test_class_names_documentation_and_signature():
    assert BorrowProbe.__module__ == "_bq_testing"
    assert BorrowProbe.__qualname__ == "BorrowProbe"
    assert BorrowProbe.__text_signature__ == "(start=0)"
    assert BorrowProbe.__doc__ == "A counter for borrow tests."
    assert _bq_testing.DerivedProbe.__doc__ == " A derived class.\n\nMore text."
    assert _bq_testing.DerivedProbe.__text_signature__ is None


def test_a_class_without_module_and_its_subclass():
    base = _bq_testing.DerivedProbe.__bases__[0]
    assert base is _bq_testing.BaseProbe
    assert base.__name__ == "BaseProbe"
    assert "__module__" not in vars(base)
    assert repr(base) == "<class 'BaseProbe'>"
    assert _bq_testing.BaseProbe.__bases__ == (object,)


@pytest.mark.parametrize("cls", [_bq_testing.DerivedProbe, _bq_testing.SequenceProbe, _bq_testing.ColorProbe])
def test_a_class_without_constructor_cannot_be_instantiated(cls):
    with pytest.raises(TypeError, match="cannot create"):
        cls()


def test_instances_have_no_dictionary_and_no_weak_references():
    probe = BorrowProbe()
    with pytest.raises(AttributeError):
        probe.extra = 1
    with pytest.raises(TypeError):
        weakref.ref(probe)


def test_only_subclassable_classes_can_be_derived_from_in_python():
    with pytest.raises(TypeError):
        type("Sub", (BorrowProbe,), {})

    class Sub(_bq_testing.BaseProbe):
        pass

    sub = Sub()
    sub.me = sub  # a cycle through the Python subclass's dictionary
    alive = weakref.ref(sub)
    del sub
    gc.collect()
    assert alive() is None


def test_registered_method_blocks_join_the_fixed_block():
    assert {"read", "increment", "read_while", "write_while", "borrow_state"} <= set(dir(BorrowProbe))


def test_payloads_are_released_with_their_objects():
    before = BorrowProbe.live_count()
    probes = [BorrowProbe(i) for i in range(100)]
    assert BorrowProbe.live_count() == before + 100
    del probes
    assert BorrowProbe.live_count() == before


def test_item_access_of_sequence_and_mapping_only_classes():
    sequence = _bq_testing.make_sequence_probe(3)
    mapping = _bq_testing.make_mapping_probe(3)
    assert sequence[2] == mapping[2] == 20
    # positional item access (the old iteration protocol) only for the non-mapping class
    assert list(sequence) == [0, 10, 20]
    with pytest.raises(TypeError, match="not iterable"):
        list(mapping)


def test_enumeration_members_are_shared_objects_in_value_order():
    Color = _bq_testing.ColorProbe
    members = [name for name in vars(Color) if name.isupper()]
    assert members == ["RED", "GREEN", "BLUE"]
    for value, name in enumerate(members):
        member = getattr(Color, name)
        assert type(member) is Color
        assert int(member) == value
        assert _bq_testing.color_member(value) is member
        assert getattr(Color, name) is member
    assert Color.__module__ == "brevanquist"


def test_a_value_outside_the_enumeration_is_a_broken_invariant():
    with pytest.raises(_bq_testing.PanicException, match="no member with value 3"):
        _bq_testing.color_member(3)


@pytest.mark.parametrize(
    "obj, message",
    [
        (1.5, "'float' object is not an instance of 'BorrowProbe'"),
        (_bq_testing.make_sequence_probe(1), "'SequenceProbe' object is not an instance of 'BorrowProbe'"),
        (None, "'None' is not an instance of 'BorrowProbe'"),
    ],
)
def test_class_check_failures(obj, message):
    with pytest.raises(TypeError) as info:
        _bq_testing.class_check_probe(obj)
    assert str(info.value) == message


def test_class_check_accepts_instances():
    assert _bq_testing.class_check_probe(BorrowProbe()) is True


def test_module_adders_keep_all_in_order():
    import types

    module = types.ModuleType("scratch")
    _bq_testing.add_probe(module, "first", 1)
    _bq_testing.add_probe(module, "second", 2)
    assert module.__all__ == ["first", "second"]
    assert (module.first, module.second) == (1, 2)

    child = types.ModuleType("scratch.deep.child")
    _bq_testing.add_submodule_probe(module, child)
    assert module.child is child
    assert module.__all__[-1] == "child"

    module.__all__ = ("not", "a", "list")
    with pytest.raises(TypeError, match="^__all__ must be a list, not 'tuple'$"):
        _bq_testing.add_probe(module, "third", 3)
    assert not hasattr(module, "third")


def test_a_class_that_cannot_be_created(monkeypatch):
    import types

    # the adder returns the interpreter's error and adds nothing
    module = types.ModuleType("scratch")
    with pytest.raises(SystemError, match="class BrokenProbe defines the member duplicate twice"):
        _bq_testing.add_broken_class(module)
    assert not hasattr(module, "BrokenProbe")

    # a class check cannot return the error: it is reported as unraisable, then the call aborts
    reported = []
    monkeypatch.setattr("sys.unraisablehook", reported.append)
    with pytest.raises(_bq_testing.PanicException) as info:
        _bq_testing.broken_class_check(1)
    assert str(info.value) == "failed to create type object for `BrokenProbe`"
    assert [type(r.exc_value) for r in reported] == [SystemError]
