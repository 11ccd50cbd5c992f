// The class `Problem`: construction, the scalar getters, the objective (read and assigned),
// `+=` and `-=`, and the text form. The builders, queries and collections add their members
// from their own files.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/registry.h"
#include "diagnostics/records/argument_error.h"
#include "model/problem.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/call_site_once.h"
#include "python/enumerations.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/problem/argument_notes.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_api_records.h"
#include "python/problem/problem_object.h"
#include "python/slot_signatures.h"
#include "python_runtime/chunked_text_object.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/interrupt_scope.h"
#include "support/background_release.h"
#include "python/shown_text_scope.h"
#include "typing/phase_mapping.h"

namespace bq::python {
namespace {

using binding::Parameter;
using binding::Signature;

constexpr Signature kProblemNew{"Problem.__new__", kProblemSettingsParameters};

PyObject* problem_new_slot(PyTypeObject* type,
                           const binding::Arguments<kProblemSettingsParameters>& bound) {
  std::optional<ProblemSettings> settings = read_problem_settings(bound);
  if (!settings) return nullptr;
  ProblemPayload payload{model::problem_new(std::move(settings->name), settings->sense,
                                            std::move(settings->description)),
                         capture_frame_call_site()};
  return binding::create_object_of_type<ProblemObject>(type, std::move(payload));
}

PyObject* get_problem_name(PyObject* self) {
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  return PyUnicode_FromStringAndSize(problem->problem.name.data(),
                                     static_cast<Py_ssize_t>(problem->problem.name.size()));
}

PyObject* get_problem_sense(PyObject* self) {
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  return enumeration_member(problem_sense_class, static_cast<std::uint8_t>(problem->problem.sense));
}

PyObject* get_description(PyObject* self) {
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  const std::string text = problem->problem.description.value_or("");
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* get_objective(PyObject* self) {
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  return wrap_expression(typing::located_expr_to_annotated(*problem->problem.objective.expr()));
}

// The value is converted before the problem is borrowed: a callable run by the conversion may
// still read the problem.
int set_objective(PyObject* self, PyObject* value) {
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "can't delete attribute 'objective'");
    return -1;
  }
  CallSite site;
  std::optional<ExpressionTree> expr = extract_expression_like(value, site);
  if (!expr) {
    binding::note_while_processing("objective");
    return -1;
  }
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return -1;
  if (auto error = model::problem_set_objective(problem->problem, *expr)) {
    raise_typing_error_with_trace(std::move(*error));
    return -1;
  }
  return 0;
}

PyObject* problem_repr(PyObject* self) {
  // The text of a chain of millions of written terms takes a while: Ctrl-C stops it.
  const InterruptScope interruptible;
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  const ShownTextScope shown(ShownText::Printed, "Problem");
  // Copied into its `str` a piece at a time, each piece given back as it is copied.
  model::ProblemText text = model::problem_text(problem->problem);
  return new_text_giving_back(std::move(text.head), std::move(text.tail));
}

PyObject* return_self(PyObject* self) {
  Py_INCREF(self);
  return self;
}

// The exception of the failed conversion is dropped; nullopt leaves no error pending.
std::optional<ExpressionTree> expression_operand(PyObject* operand, CallSite& site) {
  std::optional<ExpressionTree> expr = extract_expression_like(operand, site);
  if (!expr) PyErr_Clear();
  return expr;
}

// An expression is an objective term, so a comparison never becomes a constraint here. A
// `Constraint` object is never an expression: it is recognised first, which spares building the
// refused conversion's error for every constraint added.
PyObject* problem_iadd(PyObject* self, PyObject* operand) {
  const model::SharedConstraint* constraint = shared_constraint_if(operand);
  if (constraint != nullptr) {
    // A row of a loop: appending a typed constraint runs no Python code, so it holds no borrow
    // (its reference, flag updates and release). A refusal, which leaves the problem as it was,
    // takes the road below to be raised at its call site.
    if (ProblemPayload* unborrowed = problem_changeable_now(self)) {
      if (!model::add_constraint(unborrowed->problem, *constraint, {})) return return_self(self);
    }
  }
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  CallSite site;
  if (constraint != nullptr) {
    // Typed already: appending it is short work, without an interrupt scope. The call site is
    // read only for the error: a refused definition leaves the problem as it was, so adding it
    // again at the site gives the same refusal, located.
    if (model::add_constraint(problem->problem, *constraint, {})) {
      return raise_model_error_with_trace(
          std::move(*model::add_constraint(problem->problem, *constraint, site.span())));
    }
    return return_self(self);
  }
  // Typing a sum over a Python list of 10^6 labels is long native work that Ctrl-C stops.
  const InterruptScope interruptible;
  if (std::optional<ExpressionTree> expr = expression_operand(operand, site)) {
    // A sum written term by term checks each term's subscripts against the same axes.
    const typing::TypeOrderMemoScope type_orders(problem->type_orders);
    if (auto error = model::problem_iadd(problem->problem, *expr)) {
      return raise_model_error_with_trace(std::move(*error));
    }
    return return_self(self);
  }
  std::optional<std::string> type_name = binding::type_name_text(operand);
  if (!type_name) return nullptr;
  return raise_argument_error(
      {diagnostics::ArgumentErrorMessage::UnsupportedIaddOperand{std::move(*type_name)}});
}

PyObject* problem_isub(PyObject* self, PyObject* operand) {
  auto problem = borrow_problem_exclusive(self);
  if (!problem) return nullptr;
  CallSite site;
  // As `+=`: converting and typing a long sum is native work that Ctrl-C stops.
  const InterruptScope interruptible;
  std::optional<ExpressionTree> expr = expression_operand(operand, site);
  if (!expr) {
    std::optional<std::string> type_name = binding::type_name_text(operand);
    if (!type_name) return nullptr;
    return raise_argument_error(
        {diagnostics::ArgumentErrorMessage::UnsupportedIsubOperand{std::move(*type_name)}});
  }
  // Each term checked against the same axes, as `+=` checks them.
  const typing::TypeOrderMemoScope type_orders(problem->type_orders);
  if (auto error = model::problem_isub(problem->problem, *expr)) {
    return raise_model_error_with_trace(std::move(*error));
  }
  return return_self(self);
}

constexpr binding::GetterDef kProblemClassGetters[] = {
    binding::getter<&get_problem_name>("name"),
    binding::getter<&get_problem_sense>("sense"),
    binding::getter<&get_description>("description"),
    binding::property<&get_objective, &set_objective>("objective"),
};
constexpr binding::SlotDef kProblemClassSlots[] = {
    binding::slot<Py_tp_new, &problem_new_slot, kProblemNew>(),
    binding::slot<Py_tp_repr, &problem_repr>(),
    binding::slot<Py_nb_inplace_add, &problem_iadd>(),
    binding::slot<Py_nb_inplace_subtract, &problem_isub>(),
};
constexpr binding::MethodBlock kProblemClassBlock{{}, kProblemClassGetters, kProblemClassSlots};

}  // namespace

constinit binding::ClassDescription problem_class = binding::describe_class<ProblemObject>(
    "Problem", "A mathematical optimization problem.", &kProblemClassBlock, binding::kMappingOnly);

namespace {
binding::RegisterClass problem_record(problem_class);

binding::RegisterApiClass problem_api(hints::kMainModulePath, problem_class);
constexpr binding::ApiCallable kProblemSlotRecords[] = {
    binding::describe(kProblemNew, hints::kProblem, binding::ApiCallableKind::kConstructor),
    binding::describe_apart(slot_signatures::kRepr, hints::kStr, nullptr),
    binding::overload_apart(slot_signatures::kIAddConstraint, hints::kProblemText,
                            slot_signatures::kAddConstraintDoc),
    binding::overload_apart(slot_signatures::kIAddTerm, hints::kProblemText,
                            slot_signatures::kAddTermDoc),
    binding::describe_apart(slot_signatures::kISub, hints::kProblemText,
                            slot_signatures::kSubtractTermDoc),
};
binding::RegisterApiMethods problem_class_api(problem_class, problem_records::kScalarGetters,
                                              problem_records::kObjectiveSetter,
                                              kProblemSlotRecords);
}  // namespace

std::optional<ProblemSettings> read_problem_settings(
    const binding::Arguments<kProblemSettingsParameters>& bound) {
  const binding::Argument name = bound[kProblemName], sense = bound[kProblemSense],
                          description = bound[kProblemDescription];
  ProblemSettings settings;
  std::optional<std::string> name_text = binding::extract_text(name.object());
  if (!name_text) {
    binding::note_while_processing(name);
    return std::nullopt;
  }
  settings.name = std::move(*name_text);
  if (sense.given()) {
    std::optional<std::uint8_t> code = enumeration_code(sense.object(), problem_sense_class);
    if (!code) {
      binding::note_while_processing(sense);
      return std::nullopt;
    }
    settings.sense = static_cast<model::ProblemSense>(*code);
  }
  if (!extract_optional_text(description.object(), settings.description)) {
    binding::note_while_processing(description);
    return std::nullopt;
  }
  return settings;
}

namespace {
// Past this many constraint names a problem takes milliseconds to free (10^5 of them, built in a
// Python loop or read back, a tenth of a second and more); below it a thread's hand-off is not
// worth its cost, nor the work beside the caller's next call that the release thread would do.
constexpr std::size_t kConstraintNamesFreedInBackground = 1024;
}  // namespace

void hand_off_teardown(ProblemPayload& payload) noexcept {
  if (payload.problem.constraint_map.size() < kConstraintNamesFreedInBackground) return;
  support::release_in_background(payload.problem, payload.detection_memo);
}

PyObject* new_problem_object(model::Problem problem, ast::SrcSpan decl_span) {
  return binding::new_object<ProblemObject>(
      problem_class, ProblemPayload{std::move(problem), std::move(decl_span)});
}

namespace {
template <class Instance>
BorrowedPayload<typename Instance::PayloadType> borrow_payload(PyObject* object,
                                                               binding::ClassDescription& cls,
                                                               bool exclusive) {
  if (!binding::class_check(object, cls)) return {};
  binding::Borrow borrow =
      exclusive ? binding::borrow_exclusive(object, cls) : binding::borrow_shared(object, cls);
  if (!borrow) return {};
  return {std::move(borrow), &binding::payload_of<Instance>(object)};
}
}  // namespace

BorrowedPayload<ProblemPayload> borrow_problem_shared(PyObject* object) {
  return borrow_payload<ProblemObject>(object, problem_class, false);
}
BorrowedPayload<ProblemPayload> borrow_problem_exclusive(PyObject* object) {
  BorrowedPayload<ProblemPayload> borrowed =
      borrow_payload<ProblemObject>(object, problem_class, true);
  if (borrowed) borrowed->detection_memo.reset();
  return borrowed;
}
ProblemPayload* problem_changeable_now(PyObject* object) {
  PyObject* type = problem_class.type_cell.get();
  if (type == nullptr || !PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(type)) ||
      problem_class.borrow_flag(object)->state() != 0)
    return nullptr;
  ProblemPayload& payload = binding::payload_of<ProblemObject>(object);
  payload.detection_memo.reset();
  return &payload;
}
BorrowedPayload<NamespacePayload> borrow_namespace_shared(PyObject* object) {
  return borrow_payload<NamespaceObject>(object, namespace_class, false);
}
BorrowedPayload<NamespacePayload> borrow_namespace_exclusive(PyObject* object) {
  return borrow_payload<NamespaceObject>(object, namespace_class, true);
}

}  // namespace bq::python
