// The enumeration classes of the module: DataType, DecisionVarKind, ConstraintSense,
// ProblemSense and ConstraintHintName. Each member is one shared object holding its code
// byte; `int(member)` is the code, `repr(member)` is "Class.MEMBER". All but
// ConstraintHintName compare equal by code within their class (and are unhashable);
// ConstraintHintName members compare and hash by identity.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

#include "ast/leaf.h"
#include "binding/class_description.h"

namespace bq::python {

extern binding::ClassDescription data_type_class;
extern binding::ClassDescription decision_var_kind_class;
extern binding::ClassDescription constraint_sense_class;
extern binding::ClassDescription problem_sense_class;
extern binding::ClassDescription constraint_hint_name_class;

// The shared member object of `cls` with `code` (new reference), or nullptr with an error.
inline PyObject* enumeration_member(binding::ClassDescription& cls, std::uint8_t code) {
  return binding::enum_member(cls, code);
}

// The code of `object` when it is a member of `cls`; otherwise sets the class-check
// TypeError and returns nothing. A ProblemSense member is read under a shared borrow.
std::optional<std::uint8_t> enumeration_code(PyObject* object, binding::ClassDescription& cls);

// DataType codes (INTEGER 0, FLOAT 1, BINARY 2, NATURAL 3) and the scalar kinds they stand for.
std::uint8_t data_type_code(ast::ScalarKind kind);
ast::ScalarKind data_type_scalar_kind(std::uint8_t code);
// The shared DataType member of a scalar kind (new reference), or nullptr with an error.
inline PyObject* data_type_member(ast::ScalarKind kind) {
  return enumeration_member(data_type_class, data_type_code(kind));
}

}  // namespace bq::python
