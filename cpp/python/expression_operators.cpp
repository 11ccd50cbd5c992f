// The number slots of Expression: unary minus, the binary operators and the power.
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/expression_receiver.h"
#include "python/operator_slots_impl.h"

namespace bq::python {
namespace {

using ast::BinaryLogicalOp;
using ast::BinaryNumericOp;
using binding::slot;

// Python calls a binary slot with the Expression on either side: for `2 * x` the int declines and
// nb_multiply gets (2, x), so operand order must be kept. No in-place slot is listed, so `x += y`
// goes through nb_add and rebinds x. `&`, `|` and `^` take the logical operators, as `and` and
// `or` would ask for the truth value, which the class refuses.
constexpr binding::SlotDef kOperatorSlots[] = {
    slot<Py_nb_negative, &negative_slot<ExpressionReceiver>>(),
    slot<Py_nb_add, numeric_operator_slot<ExpressionReceiver, BinaryNumericOp::Add>>(),
    slot<Py_nb_subtract, numeric_operator_slot<ExpressionReceiver, BinaryNumericOp::Sub>>(),
    slot<Py_nb_multiply, numeric_operator_slot<ExpressionReceiver, BinaryNumericOp::Mul>>(),
    slot<Py_nb_true_divide, numeric_operator_slot<ExpressionReceiver, BinaryNumericOp::Div>>(),
    slot<Py_nb_remainder, numeric_operator_slot<ExpressionReceiver, BinaryNumericOp::Rem>>(),
    slot<Py_nb_power, &power_slot<ExpressionReceiver>>(),
    slot<Py_nb_and, logical_operator_slot<ExpressionReceiver, BinaryLogicalOp::And>>(),
    slot<Py_nb_or, logical_operator_slot<ExpressionReceiver, BinaryLogicalOp::Or>>(),
    slot<Py_nb_xor, logical_operator_slot<ExpressionReceiver, BinaryLogicalOp::Xor>>(),
};
constexpr binding::MethodBlock kOperatorBlock{{}, {}, kOperatorSlots};
// Runs during static initialization, in no fixed order relative to other files; expression_class
// is constinit, so it is already initialized by then.
binding::RegisterMethodBlock operators_record(expression_class, kOperatorBlock);

}  // namespace
}  // namespace bq::python
