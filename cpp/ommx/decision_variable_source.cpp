/*
 * Expands a source into a full vector, each message filled in place.
 */
#include "ommx/decision_variable_source.h"

#include "ommx/messages.h"

namespace bq::ommx::v1 {

std::vector<DecisionVariable> materialize(const DecisionVariableSource& source) {
  std::vector<DecisionVariable> out(source.size());
  // k stays below size(), as fill() requires; an empty source fills nothing.
  for (std::size_t k = 0; k < out.size(); ++k) source.fill(k, out[k]);
  return out;
}

}  // namespace bq::ommx::v1
