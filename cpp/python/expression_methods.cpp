// The methods of Expression that build one node over the receiver: the bodies and tables the
// item classes share (operand_methods_impl.h), with the Expression itself as the operand.
#include "binding/registry.h"
#include "python/expression_receiver.h"
#include "python/operand_methods_impl.h"

namespace bq::python {
namespace {

using Numeric = operand_methods::NumericMethodTable<ExpressionReceiver>;
using Logical = operand_methods::LogicalMethodTable<ExpressionReceiver>;
binding::RegisterMethodBlock numeric_methods_record(expression_class, Numeric::kBlock);
binding::RegisterMethodBlock logical_methods_record(expression_class, Logical::kBlock);

}  // namespace
}  // namespace bq::python
