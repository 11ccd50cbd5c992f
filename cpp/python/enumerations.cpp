/*
 * Builds each enumeration class from a table of names, an array of cells for the member objects
 * and a record that joins the two with their count. A member's code is its index in the name
 * table, so the order of the names decides both what `int` returns and what `repr` prints. The
 * slot functions are templates over the class description, and a class gets either the comparable
 * or the identity set of slots. The conversions between scalar kinds and DataType codes repeat the
 * order of the DataType names and must change together with it.
 */
#include "python/enumerations.h"

#include <array>

#include "ast/constraint_hint_name.h"
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "support/internal_error.h"

namespace bq::python {
namespace {

using binding::ClassDescription;
using binding::EnumerationMembers;
using binding::ObjectCell;
using ImmutableMember = binding::ImmutableInstance<std::uint8_t>;
using MutableMember = binding::MutableInstance<std::uint8_t>;

// A slot function receives only the object, so the class comes in as a template argument. The code
// then indexes the name table: a DataType member with code 2 prints as "DataType.BINARY".
template <ClassDescription& Cls>
PyObject* member_repr(PyObject* self) {
  return PyUnicode_FromFormat("%s.%s", Cls.name, Cls.members->names[binding::enum_value(self)]);
}

template <ClassDescription& Cls>
PyObject* member_int(PyObject* self) {
  return PyLong_FromLong(binding::enum_value(self));
}

// Equality by code within the class; every other comparison is left to the interpreter.
template <ClassDescription& Cls>
PyObject* member_richcompare(PyObject* self, PyObject* other, int op) {
  // NotImplemented, unlike False, lets the interpreter try the other operand; `<` between two
  // members then ends in a TypeError.
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  // Must come before the code of `other` is read, since only a member of this class is known to
  // have that layout. It also keeps equal codes of different classes apart: DataType.INTEGER and
  // DecisionVarKind.BINARY both have code 0 but compare unequal.
  if (!PyObject_TypeCheck(other, binding::class_object_or_abort(Cls))) Py_RETURN_NOTIMPLEMENTED;
  const bool equal = binding::enum_value(self) == binding::enum_value(other);
  return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

// A comparison slot without a hash slot is what makes these members unhashable in CPython, so they
// cannot be dict keys or set elements.
template <ClassDescription& Cls>
constexpr binding::SlotDef comparable_slots[] = {
    binding::slot<Py_tp_repr, &member_repr<Cls>>(),
    binding::slot<Py_nb_int, &member_int<Cls>>(),
    binding::slot<Py_tp_richcompare, &member_richcompare<Cls>>(),
};

// With no comparison slot, equality and hash are inherited from `object`, so these members can be
// dict keys.
template <ClassDescription& Cls>
constexpr binding::SlotDef identity_slots[] = {
    binding::slot<Py_tp_repr, &member_repr<Cls>>(),
    binding::slot<Py_nb_int, &member_int<Cls>>(),
};

template <ClassDescription& Cls>
constexpr binding::MethodBlock comparable_block{{}, {}, comparable_slots<Cls>};
template <ClassDescription& Cls>
constexpr binding::MethodBlock identity_block{{}, {}, identity_slots<Cls>};

// The position is the code. data_type_code and data_type_scalar_kind spell out the same order, so
// a reordering here must be repeated in both.
constexpr const char* kDataTypeNames[] = {"INTEGER", "FLOAT", "BINARY", "NATURAL"};
// Codes do not carry over between classes: BINARY is 0 here but 2 in DataType, and INTEGER is 1
// here but 0 there.
constexpr const char* kDecisionVarKindNames[] = {"BINARY", "INTEGER", "CONTINUOUS", "SEMI_INTEGER",
                                                 "SEMI_CONTINUOUS"};
constexpr const char* kConstraintSenseNames[] = {"EQUAL", "LESS_THAN_EQUAL", "GREATER_THAN_EQUAL"};
constexpr const char* kProblemSenseNames[] = {"MINIMIZE", "MAXIMIZE"};
// The members are the kinds' own names, so a new kind is a member without more ado.
constexpr auto kConstraintHintNames = [] {
  std::array<const char*, ast::kConstraintHintNameCount> names{};
  // Only the pointer of each name is kept, without its length, so a name has to be null-terminated
  // and live as long as the table; member_repr prints it with `%s`.
  for (int code = 0; code < ast::kConstraintHintNameCount; ++code)
    names[code] =
        ast::constraint_hint_member_name(static_cast<ast::ConstraintHintName>(code)).data();
  return names;
}();

// One cell per name. The cells are written at run time, hence constinit and not constexpr, and
// each length must match the count given in the records below.
constinit ObjectCell data_type_cells[4];
constinit ObjectCell decision_var_kind_cells[5];
constinit ObjectCell constraint_sense_cells[3];
constinit ObjectCell problem_sense_cells[2];
constinit ObjectCell constraint_hint_cells[ast::kConstraintHintNameCount];

constexpr EnumerationMembers kDataTypeMembers{kDataTypeNames, 4, data_type_cells};
constexpr EnumerationMembers kDecisionVarKindMembers{kDecisionVarKindNames, 5,
                                                     decision_var_kind_cells};
constexpr EnumerationMembers kConstraintSenseMembers{kConstraintSenseNames, 3,
                                                     constraint_sense_cells};
constexpr EnumerationMembers kProblemSenseMembers{kProblemSenseNames, 2, problem_sense_cells};
// The count comes from the array, so this record follows kConstraintHintNameCount, while the four
// above state theirs by hand.
constexpr EnumerationMembers kConstraintHintMembers{
    kConstraintHintNames.data(), kConstraintHintNames.size(), constraint_hint_cells};

constexpr const char* kDataTypeDoc =
    "The type of values in the instance data.\n\n"
    "Used as the `dtype` of a `Placeholder`: the type checker reads it as the element type of the\n"
    "placeholder, and random instance generation draws values of that type. A tuple of data\n"
    "types declares tuple-valued elements.";
constexpr const char* kDecisionVarKindDoc =
    "The type of values a decision variable may have.\n\n"
    "- `BINARY`: only 1 or 0.\n"
    "- `INTEGER`: discrete values within the bounds.\n"
    "- `CONTINUOUS`: any real number within the bounds.\n"
    "- `SEMI_INTEGER`: like `INTEGER`, but always accepting 0. Support in tooling is limited.\n"
    "- `SEMI_CONTINUOUS`: like `CONTINUOUS`, but always accepting 0. Support in tooling is "
    "limited.";
constexpr const char* kConstraintSenseDoc =
    "Classification of a constraint based on the comparison used.\n\n"
    "- `lhs == rhs`: `ConstraintSense.EQUAL`\n"
    "- `lhs <= rhs`: `ConstraintSense.LESS_THAN_EQUAL`\n"
    "- `lhs >= rhs`: `ConstraintSense.GREATER_THAN_EQUAL`";
constexpr const char* kProblemSenseDoc =
    "An optimization sense\n\n"
    "Specifies whether the problem is a minization or maximization problem.\n"
    "Mostly used in the constructor for `Problem`, or obtained from\n"
    "an existing problem through `Problem.sense()`";
constexpr const char* kConstraintHintNameDoc =
    "Name of constraint hits. To be used in `ConstraintDetectionConfig.constraint_hints`.";

}  // namespace

// The block is instantiated with the very object being defined. That works because the header has
// already declared it and only its address is needed here.
constinit ClassDescription data_type_class = binding::describe_enumeration<ImmutableMember>(
    "DataType", kDataTypeDoc, &comparable_block<data_type_class>, &kDataTypeMembers);
constinit ClassDescription decision_var_kind_class = binding::describe_enumeration<ImmutableMember>(
    "DecisionVarKind", kDecisionVarKindDoc, &comparable_block<decision_var_kind_class>,
    &kDecisionVarKindMembers);
constinit ClassDescription constraint_sense_class = binding::describe_enumeration<ImmutableMember>(
    "ConstraintSense", kConstraintSenseDoc, &comparable_block<constraint_sense_class>,
    &kConstraintSenseMembers);
// ProblemSense objects carry a borrow flag like the other mutable classes.
constinit ClassDescription problem_sense_class = binding::describe_enumeration<MutableMember>(
    "ProblemSense", kProblemSenseDoc, &comparable_block<problem_sense_class>,
    &kProblemSenseMembers);
// The one class with the identity block; giving it the comparable block would take away its
// members' hash.
constinit ClassDescription constraint_hint_name_class =
    binding::describe_enumeration<ImmutableMember>("ConstraintHintName", kConstraintHintNameDoc,
                                                   &identity_block<constraint_hint_name_class>,
                                                   &kConstraintHintMembers);

// The class check goes first because the borrow and the read both rely on the object's layout. The
// code is read while the borrow is still held, as the local is destroyed only after the return
// value is computed.
std::optional<std::uint8_t> enumeration_code(PyObject* object, ClassDescription& cls) {
  if (!binding::class_check(object, cls)) return std::nullopt;
  binding::Borrow borrow = binding::borrow_shared(object, cls);
  if (!borrow) return std::nullopt;
  return binding::enum_value(object);
}

// The inverse of data_type_scalar_kind: Binary gives 2, and kinds[2] there is Binary again. The
// switch has no default, so a compiler that warns about unhandled enumerators can point out a new
// kind.
std::uint8_t data_type_code(ast::ScalarKind kind) {
  switch (kind) {
    case ast::ScalarKind::Integer:
      return 0;
    case ast::ScalarKind::Float:
      return 1;
    case ast::ScalarKind::Binary:
      return 2;
    case ast::ScalarKind::Natural:
      return 3;
  }
  // Reached only by a value that is none of the four enumerators.
  support::throw_internal_error("unknown scalar kind");
}

ast::ScalarKind data_type_scalar_kind(std::uint8_t code) {
  static constexpr ast::ScalarKind kinds[] = {ast::ScalarKind::Integer, ast::ScalarKind::Float,
                                              ast::ScalarKind::Binary, ast::ScalarKind::Natural};
  // The code is unsigned, so the upper bound alone keeps the index inside the table.
  support::check_invariant(code < 4, "DataType code out of range");
  return kinds[code];
}

namespace {
binding::RegisterClass data_type_record(data_type_class);
binding::RegisterClass decision_var_kind_record(decision_var_kind_class);
binding::RegisterClass constraint_sense_record(constraint_sense_class);
binding::RegisterClass problem_sense_record(problem_sense_class);
binding::RegisterClass constraint_hint_name_record(constraint_hint_name_class);

// Only the stubs document a member: the members themselves are shared objects without one.
constexpr const char* constraint_hint_member_doc(ast::ConstraintHintName kind) {
  // An empty text stands for a member without documentation. The return after the switch covers
  // values outside the enumerators.
  switch (kind) {
    case ast::ConstraintHintName::OneHot:
      return "One-hot constraint, or simplicial constraint.\n"
             "A one-hot constraint on binary variables x_1, x_2, ..., x_n requires that exactly "
             "one of the variables is set to 1, and the others are set to 0.\n"
             "This can be expressed as $x_1 + \\dots + x_n = 1$ .";
    case ast::ConstraintHintName::Sos1:
      return "";
  }
  return "";
}
// Indexed by code exactly like kConstraintHintNames, so the text at index k belongs to the name at
// index k.
constexpr auto kConstraintHintMemberDocs = [] {
  std::array<const char*, ast::kConstraintHintNameCount> docs{};
  for (int code = 0; code < ast::kConstraintHintNameCount; ++code)
    docs[code] = constraint_hint_member_doc(static_cast<ast::ConstraintHintName>(code));
  return docs;
}();

using hints::kCoreModulePath;
binding::RegisterApiEnum constraint_sense_api(kCoreModulePath, constraint_sense_class);
binding::RegisterApiEnum decision_var_kind_api(kCoreModulePath, decision_var_kind_class);
binding::RegisterApiEnum problem_sense_api(kCoreModulePath, problem_sense_class);
// Listed under the main module in the stubs, unlike the other four enumerations, which go under
// the core module.
binding::RegisterApiEnum constraint_hint_name_api(hints::kMainModulePath,
                                                  constraint_hint_name_class,
                                                  kConstraintHintMemberDocs);
binding::RegisterApiEnum data_type_api(kCoreModulePath, data_type_class);
}  // namespace

}  // namespace bq::python
