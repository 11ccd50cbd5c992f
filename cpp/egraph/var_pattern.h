// The variable pattern of a binder as the stream rules see it: one named variable, or a
// tuple of patterns.
#pragma once

#include <variant>
#include <vector>

#include "egraph/variables.h"

namespace bq::egraph {

struct VarPattern {
  struct Tuple {
    std::vector<VarPattern> items;
    friend bool operator==(const Tuple&, const Tuple&) = default;
  };
  struct Named {
    Var var;
    friend bool operator==(const Named&, const Named&) = default;
  };
  std::variant<Tuple, Named> node;

  friend bool operator==(const VarPattern&, const VarPattern&) = default;
};

}  // namespace bq::egraph
