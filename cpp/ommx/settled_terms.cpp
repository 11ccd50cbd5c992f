/*
 * Hands a linear or quadratic function's term vectors to settle_low; other kinds of function stay
 * untouched.
 */
#include "ommx/settled_terms.h"

#include <variant>

#include "support/settled_low.h"

namespace bq::ommx::v1 {

void settle_terms_low(Function& function) noexcept {
  if (auto* linear = std::get_if<Linear>(&function.value)) {
    support::settle_low(linear->terms);
  } else if (auto* quadratic = std::get_if<Quadratic>(&function.value)) {
    support::settle_low(quadratic->terms);
    // The linear part is optional and holds its own vector.
    if (quadratic->linear) support::settle_low(quadratic->linear->terms);
  }
}

}  // namespace bq::ommx::v1
