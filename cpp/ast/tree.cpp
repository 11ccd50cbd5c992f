// The Variants set and which typed nodes keep a dictionary; the members of the tree's
// templates are compiled per phase (tree_impl.h, tree_<phase>.cpp).
#include <algorithm>
#include <functional>
#include <vector>

#include "ast/expr.h"
#include "ast/type.h"
#include "support/interrupt.h"

namespace bq::ast {

// ---- Variants ----

namespace {

std::size_t name_hash(support::Symbol name) { return std::hash<support::Symbol>{}(name); }

}  // namespace

bool Variants::Names::contains(support::Symbol name) const {
  if (keys.size() <= kSearchedInOrder)
    return std::find(keys.begin(), keys.end(), name) != keys.end();
  return index.find(name_hash(name), [&](std::size_t i) { return keys[i] == name; }) !=
         support::HashIndex::npos;
}

bool Variants::Names::insert(support::Symbol name) {
  if (keys.size() < kSearchedInOrder) {
    if (std::find(keys.begin(), keys.end(), name) != keys.end()) return false;
    keys.push_back(name);
    return true;
  }
  if (keys.size() == kSearchedInOrder) {
    if (contains(name)) return false;
    for (support::Symbol key : keys)
      index.find_or_append(name_hash(key), [](std::size_t) { return false; });
  }
  const bool fresh =
      index.find_or_append(name_hash(name), [&](std::size_t i) { return keys[i] == name; }).second;
  if (fresh) keys.push_back(name);
  return fresh;
}

void Variants::Names::insert_all(std::span<const support::Symbol> names) {
  // Into an empty set, many names (10^6 labels) that are all distinct are indexed in parts at
  // once: a name's hash is its symbol's own number, so distinct hashes are distinct names. The
  // index says when two are the same, and is left empty for the search below.
  if (keys.empty() && names.size() >= kIndexedAtOnce) {
    std::vector<std::size_t> hashes(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) hashes[i] = name_hash(names[i]);
    if (index.index_distinct_at_once(hashes)) {
      keys.assign(names.begin(), names.end());
      return;
    }
  }
  support::InterruptCountdown countdown;
  std::size_t k = 0;
  // Up to the size that has an index, one at a time (insert builds the index at the end).
  for (; k < names.size() && keys.size() <= kSearchedInOrder; ++k) {
    countdown.tick();
    insert(names[k]);
  }
  const std::span<const support::Symbol> rest = names.subspan(k);
  if (rest.empty()) return;
  keys.reserve(keys.size() + rest.size());
  index.find_or_append_all(
      rest.size(), [&](std::size_t i) { return name_hash(rest[i]); },
      [&](std::size_t i, std::size_t at) { return keys[at] == rest[i]; },
      [&](std::size_t i, std::size_t, bool fresh) {
        if (fresh) keys.push_back(rest[i]);
      },
      [&] { countdown.tick(); });
}

void Variants::Names::reserve(std::size_t n) {
  keys.reserve(n);
  if (n > kSearchedInOrder) index.reserve(n);
}

Variants::Variants(const std::vector<support::Symbol>& names) { insert_all(names); }

void Variants::insert_all(std::span<const support::Symbol> names) {
  if (names.size() == 1) {
    insert(names[0]);
  } else if (!names.empty()) {
    writable().insert_all(names);
  }
}

bool Variants::insert(support::Symbol name) {
  if (!names_ && !single_.valid()) {
    single_ = name;
    return true;
  }
  if (!names_ && single_ == name) return false;
  return writable().insert(name);
}

std::span<const support::Symbol> Variants::names() const {
  if (names_) return names_->keys;
  if (single_.valid()) return {&single_, 1};
  return {};
}

bool Variants::equal_names(const Variants& a, const Variants& b) {
  const std::span<const support::Symbol> left = a.names();
  const std::span<const support::Symbol> right = b.names();
  support::InterruptCountdown countdown;
  for (std::size_t i = 0; i < left.size(); ++i) {
    countdown.tick();
    if (left[i] != right[i]) return false;
  }
  return true;
}

bool listed_alike(const Variants& a, const Variants& b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  const std::span<const support::Symbol> x = a.names();
  const std::span<const support::Symbol> y = b.names();
  support::InterruptCountdown countdown;
  for (std::size_t i = 0, n = x.size(); i < n; ++i) {
    countdown.tick();
    if (x[i] != y[n - 1 - i]) return false;
  }
  return true;
}

void Variants::unshare() {
  if (names_) {
    names_ = std::make_shared<Names>(*names_);
    return;
  }
  names_ = std::make_shared<Names>();
  if (single_.valid()) names_->insert(single_);
  single_ = support::Symbol();
}

bool typed_tag_has_dictionary(std::size_t tag) {
  // Lam, the overloaded operators and folds, Map and the stream nodes, Subscript and GenDict.
  static constexpr bool kHasDictionary[kAstExprVariantCount] = {
      false, false, false, false, false, false, false, false, true,  false, false, false, true,
      true,  true,  true,  true,  true,  true,  true,  true,  false, true,  true,  true,  true,
      true,  true,  true,  true,  true,  false, false, false, true,  true,  false};
  return tag < kAstExprVariantCount && kHasDictionary[tag];
}

}  // namespace bq::ast
