// The product of two linear functions given as records, each variable and the constant with at
// most one record (`(x[i] - x[i + 1]) * (x[i] - x[i + 1])`, `(x - y) ** 2`): the records of the
// OMMX function the conversion makes of the product of their trees, each pair of variables, each
// variable and the constant once, with the coefficient the conversion's term maps give it (each
// product checked, then summed in the order the conversion adds them). Spliced into a sum, or
// read as a constraint's side, they convert as the product's tree does.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "values/function_repr.h"

namespace bq::values {

// The product's records appended to `out`: pairs ascending, then variables ascending, then the
// constant; a lone constant 0 where a factor converts to the zero function. False, with `out` as
// it was, where the records could not stand for the product: a factor that converts to no linear
// function (a product of two variables, a coefficient that is no finite number), two constants
// (which the function arithmetic folds), a product or a sum that the conversion refuses (an
// overflow, a product that underflows to 0), a coefficient the records would leave out (below
// 2^-52), a pair whose second id no record holds. Precondition: no variable, pair or constant
// has two records in a factor. The factors may lie in `out`: both are read before it is
// written. Its buffers are kept from one product to the next.
class LinearRecordProduct {
 public:
  bool multiply(std::span<const FunctionRepr::SumTerm> lhs,
                std::span<const FunctionRepr::SumTerm> rhs,
                std::vector<FunctionRepr::SumTerm>& out);

  // A factor as the conversion makes it: its variables' coefficients ascending by id, and its
  // constant (0 for none).
  struct Factor {
    std::vector<std::pair<std::uint64_t, double>> terms;
    double constant = 0.0;
  };
  // One add of the product into its term maps: to a pair (kind 2), a variable (1) or the
  // constant (0).
  struct Add {
    std::uint8_t kind = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    double c = 0.0;
  };

 private:
  Factor lhs_;
  Factor rhs_;
  std::vector<Add> adds_;
};

}  // namespace bq::values
