"""The enumeration classes: shared members, codes, representations and comparisons."""

import pytest

from brevanquist import _brevanquist as ext

MEMBERS = {
    "DataType": ["INTEGER", "FLOAT", "BINARY", "NATURAL"],
    "DecisionVarKind": ["BINARY", "INTEGER", "CONTINUOUS", "SEMI_INTEGER", "SEMI_CONTINUOUS"],
    "ConstraintSense": ["EQUAL", "LESS_THAN_EQUAL", "GREATER_THAN_EQUAL"],
    "ProblemSense": ["MINIMIZE", "MAXIMIZE"],
    "ConstraintHintName": ["OneHot", "Sos1"],
}
FIRST_DOC_LINES = {
    "DataType": "The type of values in the instance data.",
    "DecisionVarKind": "The type of values a decision variable may have.",
    "ConstraintSense": "Classification of a constraint based on the comparison used.",
    "ProblemSense": "An optimization sense",
    "ConstraintHintName": "Name of constraint hits. To be used in `ConstraintDetectionConfig.constraint_hints`.",
}
WITH_EQUALITY = ["DataType", "DecisionVarKind", "ConstraintSense", "ProblemSense"]


@pytest.mark.parametrize("class_name", MEMBERS)
def test_members_codes_and_representations(class_name):
    cls = getattr(ext, class_name)
    assert cls.__module__ == "brevanquist"
    assert cls.__doc__.split("\n")[0] == FIRST_DOC_LINES[class_name]
    # class attributes in value order
    assert [name for name in vars(cls) if name in MEMBERS[class_name]] == MEMBERS[class_name]
    for code, name in enumerate(MEMBERS[class_name]):
        member = getattr(cls, name)
        assert type(member) is cls
        assert getattr(cls, name) is member  # one shared object per member
        assert int(member) == code
        assert repr(member) == str(member) == f"{class_name}.{name}"


@pytest.mark.parametrize("class_name", MEMBERS)
def test_enumerations_cannot_be_instantiated(class_name):
    with pytest.raises(TypeError):
        getattr(ext, class_name)()


@pytest.mark.parametrize("class_name", WITH_EQUALITY)
def test_equality_by_code_within_the_class_only(class_name):
    cls = getattr(ext, class_name)
    first, second = (getattr(cls, name) for name in MEMBERS[class_name][:2])
    assert first == first and not first != first
    assert first != second and not first == second
    assert not first == 0 and first != 0  # not equal to the integer of its code
    with pytest.raises(TypeError):
        first < second  # noqa: B015
    with pytest.raises(TypeError):
        hash(first)


def test_members_of_different_enumerations_with_equal_codes_differ():
    assert ext.ProblemSense.MINIMIZE != ext.DecisionVarKind.BINARY
    assert ext.DataType.INTEGER != ext.DecisionVarKind.BINARY


def test_constraint_hint_names_compare_and_hash_by_identity():
    hints = {ext.ConstraintHintName.OneHot: "one-hot", ext.ConstraintHintName.Sos1: "sos1"}
    assert hints[ext.ConstraintHintName.Sos1] == "sos1"
    assert ext.ConstraintHintName.OneHot != ext.ConstraintHintName.Sos1
    assert ext.ConstraintHintName.OneHot != 0


@pytest.mark.parametrize(
    "class_name, doc",
    [
        (
            "ProblemSense",
            "An optimization sense\n\nSpecifies whether the problem is a minization or maximization problem.\n"
            "Mostly used in the constructor for `Problem`, or obtained from\n"
            "an existing problem through `Problem.sense()`",
        ),
        ("ConstraintHintName", "Name of constraint hits. To be used in `ConstraintDetectionConfig.constraint_hints`."),
    ],
)
def test_documentation_given_in_full(class_name, doc):
    assert getattr(ext, class_name).__doc__ == doc


def test_the_other_documentation_bodies_name_every_member():
    for class_name in ["DecisionVarKind", "ConstraintSense"]:
        doc = getattr(ext, class_name).__doc__
        assert all(f"`{name}`" in doc or f".{name}`" in doc for name in MEMBERS[class_name])
    for form in ["lhs == rhs", "lhs <= rhs", "lhs >= rhs"]:
        assert form in ext.ConstraintSense.__doc__
