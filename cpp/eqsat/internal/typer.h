#pragma once
// Sort inference for expressions of rules, actions and merges: every variable and call gets a
// sort, and every call its table or (overloaded) primitive.

#include <string>
#include <unordered_map>
#include <vector>

#include "eqsat/internal/state.h"

namespace eqsat {

Error type_error(std::string message);

// An expression annotated with a sort slot and its resolved table or primitive.
struct TNode {
  const Expr* expr = nullptr;
  int slot = -1;
  bool is_table = false;
  bool resolved = false;
  uint32_t target = 0;
  std::vector<uint32_t> candidates;  // primitives still possible
  bool is_global = false;
  TypedValue global;
  std::vector<TNode> args;
};

class Typer {
 public:
  explicit Typer(EGraph::State& st) : st_(st) {}
  int new_slot(SortId s = kNoSort);
  int root(int s);
  SortId sort_of(int slot) { return sort_[root(slot)]; }
  Res<void> assign(int slot, SortId s, const Expr& where);
  Res<void> unify(int a, int b, const std::string& where);
  // Variables: in a query, an unknown name introduces a variable; elsewhere it is an error.
  bool query_mode = true;
  std::unordered_map<std::string, int> vars;
  std::vector<std::string> var_order;
  Res<int> define(const std::string& name, int slot);
  // Expressions deeper than this are refused rather than risking the stack.
  static constexpr int kMaxDepth = 3000;
  // The recursive walk keeps a small frame: leaves and call resolution live in helpers.
  Res<TNode> build(const Expr& e, int depth = 0);
  [[gnu::noinline]] static Error depth_error();
  [[gnu::noinline]] Res<void> leaf(TNode& n);
  [[gnu::noinline]] Res<void> resolve_call(TNode& n);
  // Resolves overloaded primitives until every sort is known.
  Res<void> solve(std::vector<TNode*>& roots);
  Res<void> check_vars();

 private:
  bool compatible(const Primitive& p, TNode& n);
  Res<void> fix(TNode& n, uint32_t id);
  EGraph::State& st_;
  std::vector<int> parent_;
  std::vector<SortId> sort_;
};

}  // namespace eqsat
