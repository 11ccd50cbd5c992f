// The members through which items take part in expressions, each with the item as a name
// reference at its declaration span: the Expression method set and operator slots for
// DecisionVar, Placeholder and NamedExpr (DecisionVar without the logical ones), `len_at` of
// Placeholder.
#include "binding/registry.h"
#include "python/items/item_layouts.h"
#include "python/object_refusals.h"
#include "python/operand_api_records_impl.h"
#include "python/operand_methods_impl.h"
#include "python/operator_slots_impl.h"

namespace bq::python {
namespace {

using ast::BinaryLogicalOp;
using ast::BinaryNumericOp;
using binding::slot;

// The Expression method set without bnot and diff; comparisons, negation, +, -, *, /, %, **,
// subscripts and the refused iteration.
template <class Receiver>
struct NumericMembers {
  // Python calls a number slot with the item on either side: for `2 * x` the Mul slot runs with
  // `x` as its second argument, so the order of the operands matters for Sub, Div, Rem and power.
  // tp_iter is filled so that `iter(x)` ends in refuse_iteration instead of Python's own fallback
  // for classes without that slot.
  static constexpr binding::SlotDef kSlots[] = {
      slot<Py_tp_richcompare, &comparison_slot<Receiver>>(),
      slot<Py_nb_negative, &negative_slot<Receiver>>(),
      slot<Py_nb_add, numeric_operator_slot<Receiver, BinaryNumericOp::Add>>(),
      slot<Py_nb_subtract, numeric_operator_slot<Receiver, BinaryNumericOp::Sub>>(),
      slot<Py_nb_multiply, numeric_operator_slot<Receiver, BinaryNumericOp::Mul>>(),
      slot<Py_nb_true_divide, numeric_operator_slot<Receiver, BinaryNumericOp::Div>>(),
      slot<Py_nb_remainder, numeric_operator_slot<Receiver, BinaryNumericOp::Rem>>(),
      slot<Py_nb_power, &power_slot<Receiver>>(),
      slot<Py_mp_subscript, &subscript_slot<Receiver>>(),
      slot<Py_tp_iter, &refuse_iteration>(),
  };
  // A block lists methods, getters and slots in that order; the operand sets add no getters.
  static constexpr binding::MethodBlock kBlock{
      operand_methods::NumericMethodTable<Receiver>::kMethods, {}, kSlots};
};

// bnot, diff, &, |, ^.
template <class Receiver>
struct LogicalMembers {
  // Kept apart from the numeric slots so that a class can go without them. That does not shut its
  // objects out: for `x & p` with a DecisionVar `x` and a Placeholder `p`, Python also tries the
  // slot of the right operand, so the And slot of `p` runs with `x` on the left.
  static constexpr binding::SlotDef kSlots[] = {
      slot<Py_nb_and, logical_operator_slot<Receiver, BinaryLogicalOp::And>>(),
      slot<Py_nb_or, logical_operator_slot<Receiver, BinaryLogicalOp::Or>>(),
      slot<Py_nb_xor, logical_operator_slot<Receiver, BinaryLogicalOp::Xor>>(),
  };
  // Placeholder and NamedExpr take this block together with the numeric one, so the two must not
  // fill the same slot: a type holds one function per slot.
  static constexpr binding::MethodBlock kBlock{
      operand_methods::LogicalMethodTable<Receiver>::kMethods, {}, kSlots};
};

// These objects exist for their constructors, which run during static initialization and attach a
// block to a class description defined elsewhere. Nothing reads the variables afterwards, and
// dropping one takes members away without a compile error.
binding::RegisterMethodBlock decision_var_members(decision_var_class,
                                                  NumericMembers<DecisionVarReceiver>::kBlock);
binding::RegisterMethodBlock placeholder_members(placeholder_class,
                                                 NumericMembers<PlaceholderReceiver>::kBlock);
binding::RegisterMethodBlock placeholder_logical(placeholder_class,
                                                 LogicalMembers<PlaceholderReceiver>::kBlock);
binding::RegisterMethodBlock named_expr_members(named_expr_class,
                                                NumericMembers<NamedExprReceiver>::kBlock);
binding::RegisterMethodBlock named_expr_logical(named_expr_class,
                                                LogicalMembers<NamedExprReceiver>::kBlock);

// How the type stubs show the sets above (operand_api_records_impl.h).
template <const char* Class>
using LogicalRecords = operand_records::LogicalRecords<Class>;
// The records describe members and do not create them, so an operator added to a block above also
// needs a record before the stubs show it.
operand_records::NumericSetRecords<kDecisionVarName> decision_var_sets_api(decision_var_class);
operand_records::NumericSetRecords<kPlaceholderName> placeholder_sets_api(placeholder_class);
binding::RegisterApiMethods placeholder_logical_api(placeholder_class, {}, {},
                                                    LogicalRecords<kPlaceholderName>::kMethods);
operand_records::NumericSetRecords<kNamedExprName> named_expr_sets_api(named_expr_class);
binding::RegisterApiMethods named_expr_logical_api(named_expr_class, {}, {},
                                                   LogicalRecords<kNamedExprName>::kMethods);

constexpr binding::Signature kPlaceholderLenAt{"Placeholder.len_at",
                                               operand_methods::kLenAtParameters};
// When no shape was declared, the `shape` getter of Placeholder builds the same length node
// through a helper of its own; the two must stay alike for `p.shape[0]` and `p.len_at(0)` to mean
// the same.
constexpr binding::MethodDef kPlaceholderMethods[] = {
    binding::method<&operand_methods::len_at<PlaceholderReceiver>, kPlaceholderLenAt>(
        "The length of this placeholder along `axis`, as an expression.\n\n"
        "`latex` gives the LaTeX text it renders as. An axis beyond the placeholder's axes (or a "
        "non-zero axis of a jagged array) is reported when the expression is typed."),
};
constexpr binding::MethodBlock kPlaceholderBlock{kPlaceholderMethods, {}, {}};
binding::RegisterMethodBlock placeholder_len_at(placeholder_class, kPlaceholderBlock);
constexpr binding::ApiCallable kPlaceholderLenAtRecords[] = {
    binding::describe(kPlaceholderLenAt, hints::kExpression)};
binding::RegisterApiMethods placeholder_len_at_api(placeholder_class, {}, {},
                                                   kPlaceholderLenAtRecords);

// CategoryLabel: the stream of its values as operand; comparisons, &, |, ^, bnot, diff, map,
// filter, flat_map, and count.
using Label = CategoryLabelReceiver;

// The expression keeps the label's name and not the object, so it can outlive the label. Labels
// carry no declaration span, hence the span of this call is used. The count needs a node of its
// own because a label used directly as an operand stands for the stream of its values.
PyObject* count_method(PyObject* self) {
  return with_item<CategoryLabelObject, category_label_class>(
      self, [](const model::CategoryLabel& label) {
        CallSite site;
        return wrap_expression(ast::located_expr<ast::LatexPhase>(
            ast::LatexExpr::CategoryLabelCount{label.name, {}}, site.span()));
      });
}

constexpr auto& kFuncParameters = binding::kOnly<operand_methods::kFunc>;
constexpr binding::Signature kLabelCount{"CategoryLabel.count"};
constexpr binding::Signature kLabelMap{"CategoryLabel.map", kFuncParameters};
constexpr binding::Signature kLabelFilter{"CategoryLabel.filter", kFuncParameters};
constexpr binding::Signature kLabelFlatMap{"CategoryLabel.flat_map", kFuncParameters};
// Binds the callable methods to the label receiver and leaves the build function as the one
// difference: `label.map(f)` runs with_callable with build_map, which takes the callable, the
// label's tree and the call site.
template <MaybeTree (*Build)(PyObject*, ExpressionTree, CallSite&)>
constexpr auto label_callable =
    &operand_methods::with_callable<Label, Build, operand_methods::kFunc>;

constexpr binding::MethodDef kLabelMethods[] = {
    binding::method<&count_method, kLabelCount>(
        "Get the count/size of this category label as an expression.\n"
        "Returns an expression that evaluates to the number of labels in this category."),
    binding::method<label_callable<&build_map>, kLabelMap>(),
    binding::method<label_callable<&build_filter>, kLabelFilter>(),
    binding::method<label_callable<&build_flat_map>, kLabelFlatMap>(),
};
// Of the numeric slots a label takes the comparisons alone. `label + x` with a DecisionVar `x`
// still reaches the Add slot of `x`, since Python tries the right operand too.
constexpr binding::SlotDef kLabelSlots[] = {
    slot<Py_tp_richcompare, &comparison_slot<Label>>(),
};
constexpr binding::MethodBlock kLabelBlock{kLabelMethods, {}, kLabelSlots};
binding::RegisterMethodBlock label_members(category_label_class, kLabelBlock);
binding::RegisterMethodBlock label_logical(category_label_class, LogicalMembers<Label>::kBlock);

// One record per entry of kLabelMethods, built from the same signature objects so that the
// parameters agree; a new method needs an entry in both tables.
constexpr binding::ApiCallable kLabelMethodRecords[] = {
    binding::describe(kLabelCount, hints::kExpression),
    binding::describe(kLabelMap, hints::kExpression),
    binding::describe(kLabelFilter, hints::kExpression),
    binding::describe(kLabelFlatMap, hints::kExpression),
};
binding::RegisterApiMethods label_comparisons_api(category_label_class, {}, {},
                                                  operand_records::kComparisons);
binding::RegisterApiMethods label_logical_api(category_label_class, {}, {},
                                              LogicalRecords<kCategoryLabelName>::kMethods);
binding::RegisterApiMethods label_members_api(category_label_class, {}, {}, kLabelMethodRecords);

}  // namespace
}  // namespace bq::python
