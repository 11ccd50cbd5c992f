// Span-blind equality and hashing of type terms, expressions and patterns, the Dict entry
// map, and the explicit instantiations of the three phases.
#include <unordered_map>
#include <unordered_set>

#include "ast/deep_recursion.h"
#include "ast/expr.h"
#include "ast/hash_impl.h"
#include "ast/type.h"

namespace bq::ast {

// ---- Variants ----

Variants::Variants(const std::vector<support::Symbol>& names) {
  std::unordered_set<support::Symbol> seen;
  seen.reserve(names.size());
  names_.reserve(names.size());
  for (support::Symbol name : names) {
    if (seen.insert(name).second) names_.push_back(name);
  }
}

bool Variants::insert(support::Symbol name) {
  if (contains(name)) return false;
  names_.push_back(name);
  return true;
}

bool Variants::contains(support::Symbol name) const {
  for (support::Symbol n : names_) {
    if (n == name) return true;
  }
  return false;
}

// ---- Type ----

template <class P>
bool Type<P>::operator==(const Type& other) const {
  return node == other.node;
}

template <class P>
std::size_t hash_value(const Type<P>& type) {
  return detail::hash_field(type.node);
}

// ---- Pattern ----

template <class P>
const typename Pattern<P>::Ext& Pattern<P>::ext() const {
  return std::visit([](const auto& n) -> const Ext& { return n.ext; }, node);
}

template <class P>
std::size_t hash_value(const Pattern<P>& pattern) {
  return detail::hash_field(pattern.node);
}

// ---- AstExpr ----

template <class P>
bool AstExpr<P>::operator==(const AstExpr& other) const {
  return run_guarded([&] {
    RecursionStep step;
    return node == other.node;
  });
}

template <class P>
const typename AstExpr<P>::Ext& AstExpr<P>::ext() const {
  return std::visit(
      [](const auto& n) -> const Ext& {
        if constexpr (requires { n.ext; }) {
          return n.ext;
        } else {
          return n.comparison.ext;
        }
      },
      node);
}

template <class P>
std::size_t hash_value(const AstExpr<P>& expr) {
  return detail::hash_field(expr);
}

// ---- DictEntries ----

template <class P>
DictEntries<P>::DictEntries(std::vector<Entry> entries) {
  entries_.reserve(entries.size());
  std::unordered_multimap<std::size_t, std::size_t> by_hash;
  by_hash.reserve(entries.size());
  for (Entry& entry : entries) {
    const std::size_t h = hash_value(entry.first->inner);
    bool merged = false;
    auto [lo, hi] = by_hash.equal_range(h);
    for (auto it = lo; it != hi; ++it) {
      Entry& existing = entries_[it->second];
      if (existing.first->inner == entry.first->inner) {
        existing.second = std::move(entry.second);  // earlier key and position stay
        merged = true;
        break;
      }
    }
    if (!merged) {
      by_hash.emplace(h, entries_.size());
      entries_.push_back(std::move(entry));
    }
  }
}

template <class P>
const ExprRef<P>* DictEntries<P>::find(const AstExpr<P>& key) const {
  for (const Entry& entry : entries_) {
    if (entry.first->inner == key) return &entry.second;
  }
  return nullptr;
}

template <class P>
bool DictEntries<P>::operator==(const DictEntries& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  std::unordered_multimap<std::size_t, std::size_t> by_hash;
  by_hash.reserve(other.entries_.size());
  for (std::size_t i = 0; i < other.entries_.size(); ++i) {
    by_hash.emplace(hash_value(other.entries_[i].first->inner), i);
  }
  for (const Entry& entry : entries_) {
    bool found = false;
    auto [lo, hi] = by_hash.equal_range(hash_value(entry.first->inner));
    for (auto it = lo; it != hi; ++it) {
      const Entry& candidate = other.entries_[it->second];
      if (candidate.first->inner == entry.first->inner) {
        if (!(candidate.second->inner == entry.second->inner)) return false;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool typed_tag_has_dictionary(std::size_t tag) {
  // Lam, the overloaded operators and folds, Map and the stream nodes, Subscript and GenDict.
  static constexpr bool kHasDictionary[kAstExprVariantCount] = {
      false, false, false, false, false, false, false, false, true,  false, false, false,
      true,  true,  true,  true,  true,  true,  true,  true,  true,  false, true,  true,
      true,  true,  true,  true,  true,  true,  true,  false, false, false, true};
  return tag < kAstExprVariantCount && kHasDictionary[tag];
}

// ---- instantiations ----

#define BQ_INSTANTIATE_PHASE(P)                                  \
  template struct Type<P>;                                       \
  template struct AstExpr<P>;                                    \
  template struct Pattern<P>;                                    \
  template class DictEntries<P>;                                 \
  template std::size_t hash_value<P>(const Type<P>&);            \
  template std::size_t hash_value<P>(const AstExpr<P>&);         \
  template std::size_t hash_value<P>(const Pattern<P>&);

BQ_INSTANTIATE_PHASE(LatexPhase)
BQ_INSTANTIATE_PHASE(TypedPhase)
BQ_INSTANTIATE_PHASE(PlainPhase)

#undef BQ_INSTANTIATE_PHASE

}  // namespace bq::ast
