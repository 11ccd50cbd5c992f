/*
 * Checks the values fixed for one decision variable against its domain and brings both input
 * forms, a single value and entries by subscript, to one table keyed by subscript. The first value
 * that does not fit ends the check with an error chosen by how subscript and domain disagree.
 */
#include "compiler/construction/fixed_values.h"

#include "compiler/dvar/domain_debug.h"
#include "diagnostics/records/compiler_error.h"

namespace bq::compiler {
namespace {

using CE = diagnostics::CompilerErrorMessage;

diagnostics::DomainText described(const DecisionVarDomain& domain) {
  return domain_error_text(domain, describe_decision_var_domain(domain));
}

bool is_scalar_domain(const DecisionVarDomain& domain) {
  return domain.is_shape() && domain.dims().empty();
}

values::EvalError scalar_for_indexed(support::Symbol name, const DecisionVarDomain& domain,
                                     double value) {
  return values::eval_error(CE{
      CE::ScalarFixedValueForIndexedVariable{std::string(name.text()), value, described(domain)}});
}

}  // namespace

values::EvalResult<FixedValues> check_fixed_value(support::Symbol name,
                                                  const DecisionVarDomain& domain,
                                                  FixedValue fixed) {
  if (const auto* scalar = std::get_if<FixedValue::Scalar>(&fixed.node)) {
    if (!is_scalar_domain(domain))
      return std::unexpected(scalar_for_indexed(name, domain, scalar->value));
    // A scalar variable's only element has the empty subscript, so the single value is stored
    // under it.
    FixedValues values;
    values.emplace(DvarSubscript{}, scalar->value);
    return values;
  }
  // An empty set of entries passes for any domain and fixes nothing.
  FixedValues entries = std::move(std::get<FixedValue::Entries>(fixed.node).values);
  for (const auto& [subscript, value] : entries) {
    if (contains(domain, subscript)) continue;
    // The order of these tests picks the message. For a shape of 3, an empty subscript is reported
    // as a scalar for an indexed variable and subscript 5 as out of the domain; for a variable
    // without dimensions, subscript 0 is reported as a subscript on a scalar.
    if (subscript.empty()) return std::unexpected(scalar_for_indexed(name, domain, value));
    if (is_scalar_domain(domain)) {
      return std::unexpected(values::eval_error(CE{CE::SubscriptedFixedValueForScalarVariable{
          std::string(name.text()), value, subscript_of(subscript)}}));
    }
    return std::unexpected(values::eval_error(CE{CE::FixedValueOutOfDomain{
        std::string(name.text()), value, subscript_of(subscript), described(domain)}}));
  }
  return entries;
}

}  // namespace bq::compiler
