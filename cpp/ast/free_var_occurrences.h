// Every occurrence of a free variable in an expression, in the source order of the fields and
// depth first, each occurrence as often as it is written. The walk is lazy and keeps its own
// stack, so trees of any depth are walked without recursion. What is searched: every child
// expression, including lambda bodies, dictionary entries, slices and subscripts; not lambda
// patterns, type hints or signatures, and never category-label references by name.
#pragma once

#include <unordered_set>
#include <vector>

#include "ast/expr.h"
#include "support/interner.h"

namespace bq::ast {

template <class P>
class FreeVarOccurrences {
 public:
  // The tree must outlive the walk.
  explicit FreeVarOccurrences(const AstExpr<P>& root) : pending_{&root} {}

  // The next occurrence (its node: name and annotation), or null once all were seen.
  const typename AstExpr<P>::FVar* next();

 private:
  std::vector<const AstExpr<P>*> pending_;  // the next node to look at on top
};

// The names of all occurrences, in order, repeats kept.
template <class P>
std::vector<support::Symbol> free_var_names(const AstExpr<P>& expr);

// The names a printed text of the expression shows for what it does not bind: its free
// variables and the category labels it names. A bound variable printed with one of these names
// would read as that item.
template <class P>
std::unordered_set<support::Symbol> shown_free_names(const AstExpr<P>& expr);

}  // namespace bq::ast
