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

template <BinaryNumericOp Op>
constexpr auto numeric = &binary_slot<ExpressionReceiver, &numeric_body<Op>>;
template <BinaryLogicalOp Op>
constexpr auto logical = &binary_slot<ExpressionReceiver, &logical_body<Op>>;

constexpr binding::SlotDef kSlots[] = {
    slot<Py_nb_negative, &negative_slot<ExpressionReceiver>>(),
    slot<Py_nb_add, numeric<BinaryNumericOp::Add>>(),
    slot<Py_nb_subtract, numeric<BinaryNumericOp::Sub>>(),
    slot<Py_nb_multiply, numeric<BinaryNumericOp::Mul>>(),
    slot<Py_nb_true_divide, numeric<BinaryNumericOp::Div>>(),
    slot<Py_nb_remainder, numeric<BinaryNumericOp::Rem>>(),
    slot<Py_nb_power, &power_slot<ExpressionReceiver>>(),
    slot<Py_nb_and, logical<BinaryLogicalOp::And>>(),
    slot<Py_nb_or, logical<BinaryLogicalOp::Or>>(),
    slot<Py_nb_xor, logical<BinaryLogicalOp::Xor>>(),
};
constexpr binding::MethodBlock kBlock{{}, {}, kSlots};
binding::RegisterMethodBlock operators_record(expression_class, kBlock);

}  // namespace
}  // namespace bq::python
