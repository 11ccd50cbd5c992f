// Unions in the hint sets nest as deep as a model's sums (a sum written in a Python loop is a
// chain thousands of unions deep): their operands are collected with a stack of their own, and
// what is built from them is joined again as a balanced tree, shallow to lower, walk and tear
// down. Sets are read as sets, so only the left-to-right order of the operands is kept.
#pragma once

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "support/interrupt.h"

namespace bq::compiler {

// The operands of the unions at the top of `root`, left to right.
template <class Set>
std::vector<const Set*> union_operands(const Set& root) {
  std::vector<const Set*> out;
  std::vector<const Set*> pending{&root};
  support::InterruptCountdown countdown;
  while (!pending.empty()) {
    countdown.tick();
    const Set* next = pending.back();
    pending.pop_back();
    if (const auto* u = std::get_if<typename Set::Union>(&next->node)) {
      pending.push_back(&*u->right);
      pending.push_back(&*u->left);
    } else {
      out.push_back(next);
    }
  }
  return out;
}

// The union of `parts` (at least one) in their order, as a balanced tree.
template <class Set>
Set balanced_union(std::vector<Set> parts) {
  while (parts.size() > 1) {
    std::vector<Set> next;
    next.reserve((parts.size() + 1) / 2);
    for (std::size_t k = 0; k + 1 < parts.size(); k += 2)
      next.push_back(Set{typename Set::Union{std::make_unique<Set>(std::move(parts[k])),
                                             std::make_unique<Set>(std::move(parts[k + 1]))}});
    if (parts.size() % 2 == 1) next.push_back(std::move(parts.back()));
    parts = std::move(next);
  }
  return std::move(parts.front());
}

}  // namespace bq::compiler
