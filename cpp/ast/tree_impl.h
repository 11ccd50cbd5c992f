// Template bodies of the tree's members (expr.h, type.h): span-blind equality and hashing of
// type terms, expressions and patterns, their copies and moves, and the Dict entry map;
// instantiated per phase by tree_<phase>.cpp (not a public header).
#pragma once

#include <type_traits>

#include "ast/deep_recursion.h"
#include "ast/expr.h"
#include "ast/hash_impl.h"
#include "ast/term_sum.h"
#include "ast/text_list.h"
#include "ast/type.h"

namespace bq::ast {

// ---- Type ----

template <class P>
Type<P>::Type(const Type&) = default;
template <class P>
Type<P>::Type(Type&&) noexcept = default;
// The destructor is in drop.cpp (non-recursive teardown).

template <class P>
bool Type<P>::operator==(const Type& other) const {
  return run_guarded([&] {
    RecursionStep step;
    return node == other.node;
  });
}

template <class P>
std::size_t hash_value(const Type<P>& type) {
  return detail::hash_tree_level(type);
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
AstExpr<P>::AstExpr(const AstExpr&) = default;
template <class P>
AstExpr<P>::AstExpr(AstExpr&&) noexcept = default;

template <class P>
bool AstExpr<P>::operator==(const AstExpr& other) const {
  return run_guarded([&] {
    RecursionStep step;
    // A compact sum equals the tree it stands for.
    const auto* sum = std::get_if<TermSum>(&node);
    const auto* other_sum = std::get_if<TermSum>(&other.node);
    if ((sum == nullptr) != (other_sum == nullptr)) {
      return sum != nullptr ? expanded_term_sum_root<P>(*sum) == other
                            : *this == expanded_term_sum_root<P>(*other_sum);
    }
    // So does a compact list of texts the List it stands for.
    const auto* list = std::get_if<TextList>(&node);
    const auto* other_list = std::get_if<TextList>(&other.node);
    if ((list == nullptr) != (other_list == nullptr)) {
      return list != nullptr ? expanded_text_list<P>(*list) == other
                             : *this == expanded_text_list<P>(*other_list);
    }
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
  return detail::hash_tree_level(expr);
}

// ---- DictEntries ----

template <class P>
DictEntries<P>::DictEntries(std::vector<Entry> entries) {
  if (entries.empty()) return;
  map_ = std::make_unique<Map>();
  std::vector<Entry>& kept = map_->entries;
  kept.reserve(entries.size());
  map_->index.reserve(entries.size());
  for (Entry& entry : entries) {
    const AstExpr<P>& key = entry.first->inner;
    const auto [position, added] = map_->index.find_or_append(
        hash_value(key), [&](std::size_t i) { return kept[i].first->inner == key; });
    if (added) {
      kept.push_back(std::move(entry));
    } else {
      kept[position].second = std::move(entry.second);  // earlier key and position stay
    }
  }
}

template <class P>
std::size_t DictEntries<P>::position_of(const AstExpr<P>& key, std::size_t key_hash) const {
  if (map_ == nullptr) return support::HashIndex::npos;
  const std::vector<Entry>& kept = map_->entries;
  return map_->index.find(key_hash, [&](std::size_t i) { return kept[i].first->inner == key; });
}

template <class P>
const ExprRef<P>* DictEntries<P>::find(const AstExpr<P>& key) const {
  const std::size_t i = position_of(key, hash_value(key));
  return i == support::HashIndex::npos ? nullptr : &map_->entries[i].second;
}

template <class P>
bool DictEntries<P>::operator==(const DictEntries& other) const {
  const std::vector<Entry>& mine = entries();
  const std::vector<Entry>& theirs = other.entries();
  if (mine.size() != theirs.size()) return false;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Entry& entry = mine[i];
    const std::size_t j = other.position_of(entry.first->inner, map_->index.hash_at(i));
    if (j == support::HashIndex::npos) return false;
    if (!(theirs[j].second->inner == entry.second->inner)) return false;
  }
  return true;
}

// The move constructors are declared noexcept in the headers (so that containers move nodes
// rather than copy them); the variants must agree. `node_bytes` is what a located node of the
// phase takes in its cell (its widest kind sets it): a change that widens it is seen here. A
// Python loop keeps one cell per node it writes, so rare kinds keep what is larger than the
// common nodes need behind one word.
#define BQ_INSTANTIATE_TREE(P, node_bytes)                                                         \
  static_assert(std::is_nothrow_move_constructible_v<typename Type<P>::Variant> &&                 \
                std::is_nothrow_move_constructible_v<typename AstExpr<P>::Variant>);               \
  static_assert(sizeof(Located<AstExpr<P>>) <= (node_bytes), "every node of the phase got wider"); \
  template struct Type<P>;                                                                         \
  template struct AstExpr<P>;                                                                      \
  template struct Pattern<P>;                                                                      \
  template class DictEntries<P>;                                                                   \
  template std::size_t hash_value<P>(const Type<P>&);                                              \
  template std::size_t hash_value<P>(const AstExpr<P>&);                                           \
  template std::size_t hash_value<P>(const Pattern<P>&);

}  // namespace bq::ast
