// The product of two linear functions given as records, each variable and the constant with at
// most one record (`(x[i] - x[i + 1]) * (x[i] - x[i + 1])`, `(x - y) ** 2`): the records of the
// OMMX function the conversion makes of the product of their trees, each pair of variables, each
// variable and the constant once, with the coefficient the conversion's term maps give it (each
// product checked, then summed in the order the conversion adds them). Spliced into a sum, or
// read as a constraint's side, they convert as the product's tree does.
#pragma once

#include <cstdint>
#include <span>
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
// The records of `k * (x[a] - x[b]) * (x[a] - x[b])` (of `(x[a] - x[b]) * (x[a] - x[b])` for k
// the integer 1) written to `out`, as multiply gives them for the records of `k` times the
// difference's (x[a] and -1 times x[b]), and then for that product's records times the
// difference's: its three pairs. False, `out` left unspecified, where those products would go
// another way than the square of a scaled difference of two variables (a equal to b, k no
// number or converting to 0) or refuse; multiply then decides.
bool scaled_difference_square(Number k, std::uint64_t a, std::uint64_t b,
                              std::span<FunctionRepr::SumTerm, 3> out);

class LinearRecordProduct {
 public:
  bool multiply(std::span<const FunctionRepr::SumTerm> lhs,
                std::span<const FunctionRepr::SumTerm> rhs,
                std::vector<FunctionRepr::SumTerm>& out);

  // A variable's coefficient in a factor as the conversion makes it.
  struct Term {
    std::uint64_t id;
    double c;
  };
  // One add of the product into its term maps: to a pair (kind 2), a variable (1) or the
  // constant (0).
  struct Add {
    std::uint8_t kind;
    std::uint64_t low;
    std::uint64_t high;
    double c;
  };

 private:
  // Room for factors and expansions larger than the fixed arrays a product of small ones (a
  // square of a difference) is written in; kept from one product to the next.
  std::vector<Term> lhs_terms_;
  std::vector<Term> rhs_terms_;
  std::vector<Add> adds_;
};

}  // namespace bq::values
