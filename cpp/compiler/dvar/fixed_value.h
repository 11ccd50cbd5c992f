// The values given for a decision variable through `fixed_variables`, apart from the namespace
// that checks them: instance data and its readers name them without the whole namespace.
#pragma once

#include <unordered_map>
#include <variant>

#include "compiler/dvar/domain.h"

namespace bq::compiler {

// Fixed values by subscript; the empty subscript stands for the variable itself.
using FixedValues = std::unordered_map<DvarSubscript, double, DvarSubscriptHash>;

// A value given for a decision variable through `fixed_variables`.
struct FixedValue {
  struct Scalar {
    double value = 0.0;
  };
  struct Entries {
    FixedValues values;
  };
  std::variant<Scalar, Entries> node;
};

}  // namespace bq::compiler
