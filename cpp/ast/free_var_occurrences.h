// Every occurrence of a free variable in an expression, in the source order of the fields and
// depth first, each occurrence as often as it is written. The walk is lazy and keeps its own
// stack, so trees of any depth are walked without recursion. What is searched: every child
// expression, including lambda bodies, dictionary entries, slices and subscripts; not lambda
// patterns, type hints or signatures, and never category-label references by name.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "ast/expr.h"
#include "support/interner.h"
#include "support/interrupt.h"

namespace bq::ast {

// How a sub-expression that several parents share (one cell held more than once: `e = e + e`
// in Python, a node a decoded message refers to twice) is walked: as often as it is written,
// or only where it is met first. Once keeps the order in which each name first occurs, and
// costs what the distinct cells cost rather than what the written-out tree would.
enum class SharedCells : std::uint8_t { EveryTime, Once };

template <class P>
class FreeVarOccurrences {
 public:
  // The tree must outlive the walk.
  explicit FreeVarOccurrences(const AstExpr<P>& root, SharedCells shared = SharedCells::EveryTime)
      : pending_{{&root, false}}, once_(shared == SharedCells::Once) {}

  // The next occurrence (its node: name and annotation), or null once all were seen.
  const typename AstExpr<P>::FVar* next();

  struct Pending {
    const AstExpr<P>* node;
    bool shared;  // held by several parents (looked at in the Once walk)
  };

 private:
  std::vector<Pending> pending_;  // the next node to look at on top
  bool once_;
  std::unordered_set<const void*> walked_shared_;  // shared nodes walked already (Once)
  support::InterruptCountdown countdown_;          // a Python list of 10^6 labels is walked
};

// The names of all occurrences, in order, repeats kept.
template <class P>
std::vector<support::Symbol> free_var_names(const AstExpr<P>& expr);

// The names a printed text of the expression shows for what it does not bind: its free
// variables and the category labels it names. A bound variable printed with one of these names
// would read as that item.
template <class P>
std::unordered_set<support::Symbol> shown_free_names(const AstExpr<P>& expr);

// The names of the free variables that FreeVarOccurrences meets, each once: each shared cell and
// each distinct term of a compact sum walked once, whatever the records that repeat it.
template <class P>
std::unordered_set<support::Symbol> free_var_name_set(const AstExpr<P>& expr);

}  // namespace bq::ast
