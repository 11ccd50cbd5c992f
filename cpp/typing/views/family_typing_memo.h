// The typing of the family defined last, kept to type the next one without the checker when
// the two differ only in integer indices of array subscripts: a family defined for each row in
// a Python loop (`lambda j: x[i, j] <= y[j]`, the row `i` captured as an integer) types the
// same tree every time but for that literal. Typing reads such an index by its type alone,
// which follows the value's class (negative, 0 or 1, or above), so a literal of the same class
// put in its place gives the tree typing would make. Anything else that differs (a span's
// cell included, or a node this does not know) leaves the family to the checker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "typing/views/function_views.h"
#include "typing/views/stream_view.h"

namespace bq::typing {

using LatexExprRef = ast::ExprRef<ast::LatexPhase>;

struct FamilyTyping {
  StreamExpression domain;
  ComparisonFunctionExpression body;
};

class FamilyTypingMemo {
 public:
  // The typing of the family over `domain` of `function` taken from the kept one; nothing when
  // it does not serve. `names` counts the namespace's items: a declaration since forgets it.
  std::optional<FamilyTyping> find(const LatexExprRef& domain, const LatexExprRef& function,
                                   std::size_t names) const;
  void keep(const LatexExprRef& domain, const LatexExprRef& function, std::size_t names,
            const FamilyTyping& typed);

 private:
  struct Kept {
    LatexExprRef domain;
    LatexExprRef function;
    std::size_t names = 0;
    FamilyTyping typed;
    std::vector<std::int64_t> indices;  // the function's integer array indices, in order
  };
  std::optional<Kept> kept_;
};

}  // namespace bq::typing
