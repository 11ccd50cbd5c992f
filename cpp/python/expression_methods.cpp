// The methods of Expression that build one node over the receiver: the bodies and tables the
// item classes share (operand_methods_impl.h), with the Expression itself as the operand, and
// the records through which the type stubs show them with the operator slots.
#include "binding/registry.h"
#include "python/expression_receiver.h"
#include "python/operand_api_records_impl.h"
#include "python/operand_methods_impl.h"

namespace bq::python {
namespace {

using Numeric = operand_methods::NumericMethodTable<ExpressionReceiver>;
using Logical = operand_methods::LogicalMethodTable<ExpressionReceiver>;
binding::RegisterMethodBlock numeric_methods_record(expression_class, Numeric::kBlock);
binding::RegisterMethodBlock logical_methods_record(expression_class, Logical::kBlock);

operand_records::NumericSetRecords<kExpressionName> expression_set_api(expression_class);
binding::RegisterApiMethods expression_logical_api(
    expression_class, {}, {}, operand_records::LogicalRecords<kExpressionName>::kMethods);

}  // namespace
}  // namespace bq::python
