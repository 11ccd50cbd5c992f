#pragma once
// Sort inference for expressions of rules, actions and merges: every variable and call gets a
// sort, and every call its table or (overloaded) primitive.

#include <memory_resource>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "eqsat/internal/name_table.h"
#include "eqsat/internal/state.h"

namespace eqsat {

Error type_error(std::string message);

// An expression annotated with a sort slot and its resolved table or primitive. Its lists
// live in the typer's working memory (an arena) and a node owns nothing, so trees of any
// depth are dropped with the arena, without destructors or recursion.
struct TNode {
  const Expr* expr = nullptr;
  int slot = -1;
  bool is_table = false;
  bool resolved = false;
  uint32_t target = 0;
  std::span<uint32_t> candidates;  // primitives still possible
  bool is_global = false;
  TypedValue global;
  std::span<TNode> args;
};
static_assert(std::is_trivially_destructible_v<TNode>);

class Typer {
 public:
  // Working memory comes from `memory`, an arena that outlives the typed nodes and releases
  // them at once (compile_rule passes one on its stack).
  Typer(EGraph::State& st, std::pmr::monotonic_buffer_resource* memory)
      : vars(memory),
        st_(st),
        memory_(memory),
        build_stack_(memory),
        parent_(memory),
        sort_(memory) {
    parent_.reserve(32);
    sort_.reserve(32);
    build_stack_.reserve(16);
  }
  int new_slot(SortId s = kNoSort);
  size_t slot_count() const { return parent_.size(); }
  int root(int s);
  SortId sort_of(int slot) { return sort_[root(slot)]; }
  Res<void> assign(int slot, SortId s, const Expr& where);
  Res<void> unify(int a, int b, const std::string& where);
  // The same without building the text of an error: false (nothing changed) on a mismatch.
  bool try_unify(int a, int b);
  // Variables: in a query, an unknown name introduces a variable; elsewhere it is an error.
  bool query_mode = true;
  // Names are views of the expressions being typed, which outlive the typer; in the order
  // they were bound.
  NameTable<int> vars;
  Res<int> define(const std::string& name, int slot);
  // Annotates an expression of any depth (an explicit stack, children before their call).
  Res<TNode> build(const Expr& e);
  Res<void> leaf(TNode& n);
  Res<void> resolve_call(TNode& n);
  // Resolves overloaded primitives until every sort is known.
  Res<void> solve(std::pmr::vector<TNode*>& roots);
  Res<void> check_vars();

 private:
  bool compatible(const Primitive& p, TNode& n);
  // A deferred rule was declared when there was no global (rules.h: TypingHorizon).
  bool globals_visible() const { return st_.typing_horizon == nullptr; }
  template <class T>
  std::span<T> allocate(size_t n) {
    if (n == 0) return {};
    return {static_cast<T*>(memory_->allocate(n * sizeof(T), alignof(T))), n};
  }
  Res<void> fix(TNode& n, uint32_t id);
  EGraph::State& st_;
  std::pmr::memory_resource* memory_;
  std::pmr::vector<std::pair<TNode*, size_t>> build_stack_;  // reused by every build
  std::pmr::vector<int> parent_;
  std::pmr::vector<SortId> sort_;
};

}  // namespace eqsat
