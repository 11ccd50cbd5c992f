// Shared sub-expressions are typed once. A node that several parents hold (`e = e + e` in
// Python, a node a decoded message refers to more than once) would otherwise be typed once per
// path, and 40 doublings are 2^40 paths. Inference without pending arguments is a function of
// the node and of the binders open around it, so its result is kept per (node, innermost open
// binder) for as long as the outermost typing call runs, and the node's typed cell is shared
// the same way its input was. Only nodes whose cell has more than one holder are looked up: a
// node held once is reached once per visit of its holder, which is itself kept when shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "typing/inference/failure.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {

class SharedNodeMemo {
 public:
  struct Key {
    const void* node;
    std::uint64_t scope;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };

  // The key of `expr` under the binders open in `env`, or nothing when the node is not worth
  // keeping (held once, or a leaf that types in constant time). Inline: the operand road asks
  // it at every node.
  static std::optional<Key> key_of(const TypingEnv& env, const LatexExprRef& expr) {
    if (expr.shared().use_count() < 2) return std::nullopt;
    switch (expr->inner.tag()) {
      case 0:   // Literal
      case 1:   // FVar
      case 2:   // BVar
      case 10:  // IterCategoryLabels
      case 11:  // CategoryLabelCount
        return std::nullopt;
      default:
        break;
    }
    const std::uint64_t scope = env.open_binder_scopes.empty() ? 0 : env.open_binder_scopes.back();
    return Key{expr.get(), scope};
  }

  // Inline: the operand road asks it at every node of two holders, most of which (a squared
  // difference's second holder met in the same term) the memo has never kept.
  const ExprRef* find(const Key& key) const {
    if ((filter_ & filter_bit(key.node)) == 0) return nullptr;
    return find_kept(key);
  }
  // Keeps `typed` for `key`, unless the key has a result already.
  void keep(const Key& key, const ExprRef& typed);
  // Drops what is kept for `node` outside every binder, as the node is about to go (a typing
  // that lets its input go as it types it): a node made later at its address is not it.
  void forget(const void* node);
  // Whether a node is kept under a binder: forget does not drop those.
  bool keeps_bound() const { return bound_ != 0; }
  // For a typing that lets its input go: true when `node` has no holder but the caller beside
  // the memo (its kept typing is forgotten then, as forget does). Otherwise the memo holds the
  // node, when it keeps a typing of it outside every binder, until it is let go again: once the
  // first of its parents went, each later one would hold it alone, take it for a node held once
  // (never looked up) and type it anew instead of sharing its typed cell.
  bool let_go(const LatexExprRef& node);
  // Holds `node` until the memo is emptied: a node typed by a nested call that its caller made
  // for that call alone (a compact sum's term written out) may be kept here by its address,
  // which no node made later must take while the memo lives.
  void hold_until_cleared(std::shared_ptr<const void> node) { held_.push_back(std::move(node)); }
  // Empties the memo, polling for Ctrl-C along the way.
  void clear_polling();

 private:
  // Open addressing in one array, a power of two long and at most half full: a memo of a
  // million nodes is one allocation, not a million that the allocator then merges for a
  // quarter of a second when the memo goes. An empty slot has no node.
  struct Slot {
    Key key{nullptr, 0};
    std::optional<ExprRef> typed;
    std::shared_ptr<const void> held;  // the node, once let_go met it with other holders
  };
  std::size_t slot_of(const Key& key) const;  // where `key` is, or the empty slot it would take
  void grow();
  const ExprRef* find_kept(const Key& key) const;
  // A bit of the node's address: the bits of every node kept are set in filter_, so a node
  // whose bit is unset is not kept. Never unset but when the memo is emptied.
  static std::uint64_t filter_bit(const void* node) {
    return std::uint64_t{1} << (reinterpret_cast<std::uintptr_t>(node) >> 4 & 63);
  }

  std::vector<Slot> slots_;
  std::vector<std::shared_ptr<const void>> held_;  // hold_until_cleared's
  std::size_t used_ = 0;
  std::size_t bound_ = 0;  // the slots whose key has a binder's scope
  std::uint64_t filter_ = 0;
};

// Installs a memo for the outermost typing call on `env` and removes it when that call ends;
// nested calls find it in place. Also polls for Ctrl-C every few thousand typing steps.
// A memo of a million nodes (a sum of squared differences written in a loop keeps each
// difference) takes a tenth of a second and more to free: the outermost call empties it
// through `done`, polling, before its result leaves, so that the typed cells' counts are
// settled when the caller reads them; a memo that an exception (Ctrl-C) leaves holds the last
// count of what was typed, and dies on another thread.
class SharedNodeScope {
 public:
  explicit SharedNodeScope(TypingEnv& env);
  ~SharedNodeScope();
  SharedNodeScope(const SharedNodeScope&) = delete;
  SharedNodeScope& operator=(const SharedNodeScope&) = delete;

  // The typing call's result, once the memo this scope owns (if any) is emptied.
  ExprRef done(ExprRef typed);

 private:
  TypingEnv& env_;
  std::optional<SharedNodeMemo> own_;
  int exceptions_ = 0;  // uncaught when this scope was entered
};

// A fresh identity for a binder being opened (never reused within the process).
std::uint64_t next_binder_scope();

}  // namespace bq::typing
