// The Expression class and the slots whose logic is its own: construction, representation,
// comparisons, truth value, iteration and calling.
#include "python/expression_object.h"

#include <string>
#include <utility>

#include "ast/build.h"
#include "ast/printing/display.h"
#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/panic.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/expression_like.h"
#include "python/expression_receiver.h"
#include "python/object_refusals.h"
#include "python/operator_slots_impl.h"
#include "python/slot_signatures.h"
#include "python_runtime/chunked_text_object.h"
#include "python_runtime/diagnostics/raise.h"
#include "python/shown_text_scope.h"

namespace bq::python {
namespace {

using ast::LatexExpr;
using ast::LatexPhase;
using binding::Arguments;
using binding::BoundArguments;
using binding::kOnly;
using binding::Parameter;
using binding::Signature;

constexpr Parameter kConvertedObject{.name = "obj", .hint = &hints::kExpressionLike};
constexpr Signature kExpressionNew{"Expression.__new__", kOnly<kConvertedObject>};
PyObject* expression_new(PyTypeObject* type, const Arguments<kOnly<kConvertedObject>>& bound) {
  CallSite site;
  std::optional<ExpressionTree> tree =
      extract_expression_like_argument(bound[kConvertedObject], site);
  if (!tree) return nullptr;
  return binding::create_object_of_type<ExpressionObject>(type, std::move(*tree));
}

PyObject* expression_repr(PyObject* self) {
  const ShownTextScope shown(ShownText::Printed, "Expression");
  // Printed where it goes: the expression's text printed apart and copied in would be held twice.
  // A long one goes into chunks as it is printed, copied into its `str` a piece at a time.
  support::ChunkedText head;
  std::string text = "Expression(";
  ast::display_expr_to(expression_tree(self)->inner, head, text);
  text += ')';
  return new_text_giving_back(std::move(head), std::move(text));
}

// x(a, b) is App(App(x, a), b), every App at the call site; x() is x itself.
constexpr Signature kCall = Signature::varargs_only("Expression.__call__", "args");
PyObject* expression_call(PyObject* self, const BoundArguments& bound) {
  CallSite site;
  ExpressionTree accumulated = expression_tree(self);
  for (PyObject* argument : bound.rest()) {
    std::optional<ExpressionTree> converted = extract_expression_like(argument, site);
    if (!converted) return nullptr;
    accumulated = ast::located_expr(ast::build::app(std::move(accumulated), std::move(*converted)),
                                    site.span());
  }
  return wrap_expression(std::move(accumulated));
}

constexpr binding::SlotDef kExpressionSlots[] = {
    binding::slot<Py_tp_new, &expression_new, kExpressionNew>(),
    binding::slot<Py_tp_repr, &expression_repr>(),
    binding::slot<Py_tp_richcompare, &comparison_slot<ExpressionReceiver>>(),
    binding::slot<Py_nb_bool, &refuse_truth_value<kExpressionName>>(),
    binding::slot<Py_tp_iter, &refuse_iteration>(),
    binding::slot<Py_tp_call, &expression_call, kCall>(),
};
constexpr binding::MethodBlock kExpressionFixedBlock{{}, {}, kExpressionSlots};

}  // namespace

constinit binding::ClassDescription expression_class = binding::describe_class<ExpressionObject>(
    "Expression", "", &kExpressionFixedBlock, binding::kHoldsNoObjects);

namespace {
binding::RegisterClass expression_record(expression_class);

binding::RegisterApiClass expression_api(hints::kCoreModulePath, expression_class);
constexpr binding::ApiCallable kExpressionSlotRecords[] = {
    binding::describe(kExpressionNew, hints::kExpression, binding::ApiCallableKind::kConstructor),
    binding::describe(kCall, hints::kExpression),
    binding::describe_apart(slot_signatures::kRepr, hints::kStr, nullptr),
};
binding::RegisterApiMethods expression_slots_api(expression_class, {}, {}, kExpressionSlotRecords);
}  // namespace

namespace {

// The class, made on its first use; read from its cell after that (an operator of a loop asks
// for it several times a call).
PyTypeObject* expression_class_object() {
  if (PyObject* made = expression_class.type_cell.get())
    return reinterpret_cast<PyTypeObject*>(made);
  return binding::class_object_or_abort(expression_class);
}

}  // namespace

PyObject* wrap_expression(ExpressionTree tree) {
  return binding::create_object_of_type<ExpressionObject>(expression_class_object(),
                                                          std::move(tree));
}

PyObject* wrap_expression(std::optional<ExpressionTree> tree) {
  if (!tree) return nullptr;
  return wrap_expression(std::move(*tree));
}

const ExpressionTree* expression_tree_if_not_exact(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  PyTypeObject* expression = expression_class_object();
  if (type != expression) {
    // A class no Python class derives from has no subtype: another operand (a NumPy scalar, an
    // item) is told apart without walking its bases.
    if (!PyType_HasFeature(expression, Py_TPFLAGS_BASETYPE)) return nullptr;
    if (PyType_IsSubtype(type, expression) == 0) return nullptr;
  }
  return &binding::payload_of<ExpressionObject>(object);
}

const ExpressionTree& expression_tree(PyObject* self) {
  return binding::payload_of<ExpressionObject>(self);
}

void keep_compacted_operands(ast::CompactedOperands& compacted,
                             std::initializer_list<PyObject*> operands) {
  for (ast::CompactedOperand& operand : compacted.operands()) {
    for (PyObject* object : operands) {
      const ExpressionTree* tree = expression_tree_if(object);
      // Held by the object alone, so no other tree sees its cell change hands.
      if (tree == nullptr || tree->get() != operand.cell || tree->shared().use_count() != 1)
        continue;
      binding::payload_of<ExpressionObject>(object) = std::move(operand.compact);
      break;
    }
  }
}

}  // namespace bq::python
