// The members of `Constraint`: its name, sense, sides, whole expression and text form.
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/registry.h"
#include "model/constraint_access.h"
#include "python/api_hints.h"
#include "python/enumerations.h"
#include "python/expression_object.h"
#include "python/problem/constraint_object.h"
#include "python/slot_signatures.h"
#include "python_runtime/chunked_text_object.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python/shown_text_scope.h"
#include "typing/phase_mapping.h"

namespace bq::python {
namespace {

// Reads a constraint definition held by a Python object and hands out its parts as Python objects,
// worked out on each access. The getters and the text form start at `constraint_of`, and the three
// answers about the comparison go through `sense_of`. Tables of getters and slots form the block
// that the class description points to, and static objects register the class and its API records
// when the module loads. The functions at the end cross the language border:
// `new_constraint_object` wraps a definition, and `shared_constraint_if` and
// `constraint_payload_if` get it back out of an arbitrary object.
const model::Constraint& constraint_of(PyObject* self) {
  return binding::payload_of<ConstraintObject>(self)->inner;
}

model::ConstraintSense sense_of(PyObject* self) {
  // The sense comes with a location of its own; `inner` drops it and keeps the bare enumerator.
  return model::constraint_sense(constraint_of(self)).inner;
}

PyObject* get_constraint_name(PyObject* self) {
  const std::string_view name = constraint_of(self).name;
  // The length is passed explicitly because a `string_view` need not end in a null character.
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

PyObject* get_constraint_sense(PyObject* self) {
  // The enumerator's number selects the Python member, so the C++ enum and the Python class have
  // to keep the same numbering.
  return enumeration_member(constraint_sense_class, static_cast<std::uint8_t>(sense_of(self)));
}

PyObject* get_left(PyObject* self) {
  return wrap_expression(
      typing::located_expr_to_annotated(*model::constraint_left(constraint_of(self))));
}

PyObject* get_right(PyObject* self) {
  return wrap_expression(
      typing::located_expr_to_annotated(*model::constraint_right(constraint_of(self))));
}

// The root points at the line that read `expression`, so later errors name the user's use.
PyObject* get_expression(PyObject* self) {
  // Only the content below the root is converted: `inner` leaves the root's recorded span behind,
  // and the span captured here takes its place. `left` and `right` convert the whole located node
  // instead.
  typing::ExprRef expr = model::constraint_expression(constraint_of(self));
  return wrap_expression(ast::located_expr<ast::LatexPhase>(typing::expr_to_annotated(expr->inner),
                                                            capture_frame_call_site()));
}

PyObject* get_is_equality(PyObject* self) {
  return PyBool_FromLong(sense_of(self) == model::ConstraintSense::EQUAL);
}

PyObject* get_is_inequality(PyObject* self) {
  // Both `>=` and `<=` count, as the test is only for not being EQUAL. For `x <= 1` the sense is
  // LESS_THAN_EQUAL, so this gives True and `is_equality` gives False.
  return PyBool_FromLong(sense_of(self) != model::ConstraintSense::EQUAL);
}

PyObject* constraint_repr(PyObject* self) {
  // Lives until the function returns, so the printing and the building of the `str` both happen
  // inside the scope.
  const ShownTextScope shown(ShownText::Printed, "Constraint");
  // A long side goes into chunks as it is printed, copied into its `str` a piece at a time.
  support::ChunkedText head;
  // The printer is given both holders, and both are moved into the result, chunks first; leaving
  // one out could lose part of the text.
  std::string text;
  model::fmt_constraint_to(constraint_of(self), head, text);
  return new_text_giving_back(std::move(head), std::move(text));
}

// What the examples of the sense getters build their constraint from.
#define BQ_CONSTRAINT_EXAMPLE_SETUP \
  ">>> import brevanquist as bq\n>>> p = bq.Problem(\"p\")\n>>> x = p.BinaryVar(\"x\")\n"

constexpr binding::GetterDef kConstraintGetters[] = {
    binding::getter<&get_constraint_name>("name", "The name of the constraint."),
    binding::getter<&get_constraint_sense>(
        "sense",
        "An enum representing the comparison involved in this constraint: whether it's\n"
        "equality (==), greater-than (>=), or lesser-than (<=).\n\n"
        "- `ConstraintSense.EQUAL`: `lhs == rhs`\n"
        "- `ConstraintSense.GREATER_THAN_EQUAL`: `lhs >= rhs`\n"
        "- `ConstraintSense.LESS_THAN_EQUAL`: `lhs <= rhs`"),
    binding::getter<&get_left>(
        "left",
        "The left-hand side expression of the equality/inequality this constraint represents."),
    binding::getter<&get_right>(
        "right",
        "The right-hand side expression of the equality/inequality this constraint represents."),
    binding::getter<&get_expression>(
        "expression", "The full expression of the equality/inequality this constraint represents."),
    binding::getter<&get_is_equality>(
        "is_equality",
        "Returns true if the constraint is an equality constraint.\n\n"
        "Returns\n-------\n`bool`: `True` if the constraint is an equality constraint.\n\n"
        "Example\n-------\n" BQ_CONSTRAINT_EXAMPLE_SETUP
        ">>> p.Constraint(\"c\", x == 1).is_equality\nTrue"),
    binding::getter<&get_is_inequality>(
        "is_inequality",
        "Returns true if the constraint is an inequality constraint.\n\n"
        "Returns\n-------\n`bool`: `True` if the constraint is an inequality constraint.\n\n"
        "Example\n-------\n" BQ_CONSTRAINT_EXAMPLE_SETUP
        ">>> p.Constraint(\"c\", x <= 1).is_inequality\nTrue"),
};
#undef BQ_CONSTRAINT_EXAMPLE_SETUP
constexpr binding::SlotDef kConstraintSlots[] = {binding::slot<Py_tp_repr, &constraint_repr>()};
// The empty first entry is the method list: this class adds getters and a slot only.
constexpr binding::MethodBlock kConstraintBlock{{}, kConstraintGetters, kConstraintSlots};

}  // namespace

// `constinit` has the description ready before any dynamic initialisation, so registration objects
// may refer to it whatever order the source files are initialised in. `kHoldsNoObjects` has to be
// reconsidered if the payload ever keeps a Python reference.
constinit binding::ClassDescription constraint_class = binding::describe_class<ConstraintObject>(
    "Constraint",
    "A constraint in the mathematical optimization model.\n\n"
    "Constraints exist within the namespace of a problem: build them with "
    "`Problem.Constraint()` and add them to the problem with `+=`.",
    &kConstraintBlock, binding::kHoldsNoObjects);

namespace {
binding::RegisterClass constraint_record(constraint_class);

binding::RegisterApiClass constraint_api(hints::kCoreModulePath, constraint_class);
// Result types for the seven getters of `kConstraintGetters`, under the same names and in the same
// order. A getter that is added or renamed there needs the same change here.
constexpr binding::ApiMember kConstraintGetterRecords[] = {
    {"name", &hints::kStr},
    {"sense", &hints::kConstraintSense},
    {"left", &hints::kExpression},
    {"right", &hints::kExpression},
    {"expression", &hints::kExpression},
    {"is_equality", &hints::kBool},
    {"is_inequality", &hints::kBool},
};
constexpr binding::ApiCallable kConstraintMethodRecords[] = {
    binding::describe_apart(slot_signatures::kRepr, hints::kStr, nullptr),
};
binding::RegisterApiMethods constraint_members_api(constraint_class, kConstraintGetterRecords, {},
                                                   kConstraintMethodRecords);
}  // namespace

// Moves the definition into a new shared cell, then leaves the wrapping to the overload below.
PyObject* new_constraint_object(ConstraintPayload&& constraint) {
  return new_constraint_object(model::share_constraint(std::move(constraint)));
}

// Taken by value: a caller that passes a copy of the cell goes on sharing the definition, and one
// that moves it gives its share away.
PyObject* new_constraint_object(model::SharedConstraint constraint) {
  return binding::new_object<ConstraintObject>(constraint_class, std::move(constraint));
}

const model::SharedConstraint* shared_constraint_if(PyObject* object) {
  PyTypeObject* cls = binding::class_object(constraint_class);
  if (cls == nullptr) {
    // Null here means "not a constraint" with no error pending, so the failure to get the class
    // must not leave its exception behind.
    PyErr_Clear();
    return nullptr;
  }
  // Instances of subclasses pass this test too.
  if (!PyObject_TypeCheck(object, cls)) return nullptr;
  // The pointer leads into the object itself, so it is good only while the object lives; copy the
  // cell to keep the definition longer.
  return &binding::payload_of<ConstraintObject>(object);
}

const ConstraintPayload* constraint_payload_if(PyObject* object) {
  const model::SharedConstraint* shared = shared_constraint_if(object);
  return shared != nullptr ? shared->get() : nullptr;
}

}  // namespace bq::python
