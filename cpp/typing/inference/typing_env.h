// The state every typing step shares: the typing environment (declared names, category
// labels, and the binders whose bodies are being typed) and the pending argument types of the
// enclosing applications.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/dictionary.h"
#include "diagnostics/records/term_refs.h"
#include "support/interner.h"
#include "support/persistent_map.h"
#include "typing/type_terms.h"

namespace bq::typing {

using SharedType = ast::Rc<Type>;
class SharedNodeMemo;

// The environment of one typing request. Both tables are persistent, so a snapshot is O(1):
// building the environment for a check copies no namespace, and a binder restores the table
// it found by putting its snapshot back.
struct TypingEnv {
  // Declared type of every placeholder, decision variable and named expression.
  support::PersistentMap<support::Symbol, SharedType> types;
  // The declared category-label names (the values are unused).
  support::PersistentMap<support::Symbol, bool> category_labels;
  // The variables of the binders whose bodies are being typed, innermost last: a bound
  // variable of binder index i is a variable of entry size-1-i. Bodies are typed without being
  // rewritten, which keeps deep nests of lambdas linear; the fresh names serve the texts of
  // errors, which show a body as opened with them.
  struct OpenVar {
    SharedType type;
    std::string base;  // the name hint, or "x" and the position
    // The fresh name, drawn when a text first shows the variable: only failures need it.
    mutable std::optional<support::Symbol> fresh;
    support::Symbol name(const TypingEnv& env) const;
  };
  std::vector<std::vector<OpenVar>> open_binders;
  // One identity per open binder, in the same order: what a shared node is typed under.
  std::vector<std::uint64_t> open_binder_scopes;
  // The shared nodes typed so far by the running typing call (shared_nodes.h); set only
  // while one runs.
  SharedNodeMemo* shared_nodes = nullptr;
  // The axis type last found to hold naturals: an array's axes are met again at every
  // subscript of it, and comparing the same cell's type again cost more than the subscript.
  std::optional<TypeRef> natural_axis;
  // The outcomes of the last few subscripts of a declared array by number literals
  // (infer_subscript.cpp): `x[i]` written in a Python loop meets the same few again and again.
  struct KnownSubscript {
    // The declared type's cell, held so that no other type takes its address; none in a slot
    // not filled yet.
    std::optional<SharedType> array;
    std::array<const Type*, 4> indices{};  // the literals' type cells (one per kind of number)
    std::uint8_t count = 0;
    std::optional<SharedType> element;
    ast::DictionaryRef evidence;
    // The name typed at the last subscript served (`x` of `x[i]`), held for the next one of
    // the same name, span and LaTeX record: a cell for every term's `x` is most of a term's
    // typed bytes past its operators.
    std::optional<ExprRef> typed_name;
    // The name looked up for `array` and the table it was looked up in (held, so that no other
    // version takes its root's address): a subscript of that name under that very table finds
    // the same declared cell, without the look-up.
    support::Symbol name;
    std::optional<support::PersistentMap<support::Symbol, SharedType>> types;
  };
  // Made at the first one kept: many environments type no such subscript, and four empty slots
  // made and dropped with each cost more than nothing.
  std::optional<std::array<KnownSubscript, 4>> known_subscripts;
  std::uint8_t next_known_subscript = 0;
  std::uint8_t last_known_subscript = 0;  // the slot a look-up found last
  // The typed cells of number literals that several nodes hold (a loop's coefficients: the
  // binding gives the same number written at one site one cell), by the written cell, which a
  // slot holds so that no other cell takes its address (infer_operands.cpp). Sized at the first
  // one kept, once a request has typed many operand nodes.
  struct SharedLiteral {
    std::optional<ast::ExprRef<ast::LatexPhase>> source;
    std::optional<ExprRef> typed;
  };
  std::vector<SharedLiteral> shared_literals;
  // The nodes the operand road (infer_operands.cpp) typed for use, and those it typed in vain
  // (in attempts that failed, whose operands the entry typed afresh): the road is left for the
  // rest of the request once the second pass the first by a margin. Shut while a failed operand
  // is typed afresh.
  struct OperandRoad {
    std::uint64_t used = 0;
    std::uint64_t wasted = 0;
    bool shut = false;
  };
  OperandRoad operand_road;

  // Out of line (typing_env.cpp): the tables' insertion is compiled once, not by every caller.
  void declare(support::Symbol name, Type type);
  void declare_category_label(support::Symbol name);
  const SharedType* lookup(support::Symbol name) const { return types.find(name); }
};

// The argument types of the enclosing applications, head first: a persistent singly linked
// list, so pushing and taking the rest are O(1) and never disturb a list a caller holds.
class PendingArgs {
 public:
  PendingArgs() = default;
  PendingArgs(const PendingArgs&) = default;
  PendingArgs(PendingArgs&&) = default;
  PendingArgs& operator=(const PendingArgs&) = default;
  PendingArgs& operator=(PendingArgs&&) = default;
  // Unlinks iteratively: a list may be as long as the deepest chain of applications. Most
  // lists are empty (every node typed outside an application) and end here at once.
  ~PendingArgs() {
    if (head_ != nullptr) unlink();
  }

  bool empty() const { return head_ == nullptr; }
  std::size_t size() const { return head_ ? head_->length : 0; }
  const SharedType& front() const { return head_->type; }
  PendingArgs rest() const { return PendingArgs(head_ ? head_->next : nullptr); }
  PendingArgs push(SharedType type) const;
  // The types from the head to the end, as error fields hold them.
  std::vector<diagnostics::TypeRef> to_refs() const;

 private:
  struct Node {
    SharedType type;
    mutable std::shared_ptr<const Node> next;
    std::size_t length;
  };
  explicit PendingArgs(std::shared_ptr<const Node> head) : head_(std::move(head)) {}
  void unlink();
  std::shared_ptr<const Node> head_;
};

// Restores the environment's tables and open binders on every way out of a binder body,
// failures and abandoned deep traversals included.
class EnvRestore {
 public:
  explicit EnvRestore(TypingEnv& env)
      : env_(env), types_(env.types), binders_(env.open_binders.size()) {}
  ~EnvRestore() {
    env_.types = std::move(types_);
    env_.open_binders.erase(env_.open_binders.begin() + static_cast<std::ptrdiff_t>(binders_),
                            env_.open_binders.end());
    env_.open_binder_scopes.resize(std::min(env_.open_binder_scopes.size(), binders_));
  }
  EnvRestore(const EnvRestore&) = delete;
  EnvRestore& operator=(const EnvRestore&) = delete;

 private:
  TypingEnv& env_;
  support::PersistentMap<support::Symbol, SharedType> types_;
  std::size_t binders_;
};

}  // namespace bq::typing
