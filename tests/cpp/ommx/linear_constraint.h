// A linear constraint written as its terms, for the tests of what hint records read from
// constraints.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ommx/messages.h"

namespace bq::ommx::v1::testing {

// The constraint sum(coefficient * id) + constant (== | <=) 0.
inline Constraint linear(std::uint64_t id, Equality equality,
                         std::vector<std::pair<std::uint64_t, double>> terms, double constant) {
  Linear f;
  for (auto [var, coefficient] : terms) f.terms.push_back({var, coefficient});
  f.constant = constant;
  Constraint c;
  c.id = id;
  c.equality = equality;
  c.function.value = std::move(f);
  return c;
}

}  // namespace bq::ommx::v1::testing
