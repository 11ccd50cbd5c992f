// Constraint sides that are long sums of decision variables, written as one engine leaf. A sum
// built term by term in a Python loop, by Python's sum() (from a literal 0) or as `bq.sum` of a
// Python list is kept compact (`ast::TermSum`), or is a tree of as many additions as terms when
// its terms cannot be kept compact (separate scalar variables); written
// out additions by additions, and the engine would hold every prefix of it with its
// description and types (rows by the million at 10^5 terms). Such a side is instead loaded as
// a free name of its own whose `sum_of_vars` is the variable set of that same name (and which
// is `all_binary_vars` when every term is binary): what the predicate and hint rules read of
// the chain, in a constant number of rows. The hint compiler evaluates such a variable set as
// the side it stands for, reading the compact sum in bulk.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "ast/expr.h"
#include "constraint_detection/detection_records.h"
#include "egraph/conversion_env.h"
#include "support/interner.h"

namespace bq::model {
class Namespace;
}

namespace bq::constraint_detection {

// The sides loaded as leaves in one run, by the name that stands for them.
class CompactSides {
 public:
  explicit CompactSides(const model::Namespace& ns) : ns_(&ns) {}

  // The leaf for `side` when it is a compact chain of additions or list sum, or a tree of at
  // least as many additions as make a compact sum, whose every operand is a decision variable
  // (or an element of one, without coefficient) of a dynamic scalar type, a literal 0 aside;
  // none otherwise, and the side is
  // loaded as the tree it is. `n` and `side_index` make the
  // leaf's name, which is no name of the problem.
  struct Leaf {
    DetExpr expr;           // the free name standing for the side
    eqsat::Expr variables;  // its variable set, `VarsVar` of that name
    bool all_binary = false;
  };
  std::optional<Leaf> leaf_for(const ast::ExprRef<ast::TypedPhase>& side,
                               const egraph::PlainConversionEnv& env, std::uint64_t n,
                               int side_index);

  // The side a leaf name stands for; none for any other name.
  const ast::ExprRef<ast::TypedPhase>* side_of(support::Symbol name) const;
  bool empty() const { return sides_.empty(); }

 private:
  const model::Namespace* ns_;
  std::unordered_map<support::Symbol, ast::ExprRef<ast::TypedPhase>> sides_;
};

}  // namespace bq::constraint_detection
