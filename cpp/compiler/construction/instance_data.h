// What construction consumes besides the namespace: the instance data by name (a value source
// with the span of its entry) and the values given for decision variables.
#pragma once

#include <optional>
#include <unordered_map>

#include "ast/src_span.h"
#include "compiler/dvar/fixed_value.h"
#include "model/instance_data/value_source.h"
#include "support/interner.h"

namespace bq::compiler {

struct InstanceDataEntry {
  model::SourcePtr source;
  std::optional<ast::SrcSpan> loc;
};
using InstanceData = std::unordered_map<support::Symbol, InstanceDataEntry>;
using FixedVariables = std::unordered_map<support::Symbol, FixedValue>;

}  // namespace bq::compiler
