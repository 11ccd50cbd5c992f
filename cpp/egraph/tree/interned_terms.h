// A hash-consed store of engine-side expressions and types, held as their engine terms in one
// term DAG: equal values share one term, so a table keyed by expressions hashes and compares
// a key by its term id. An expression interned here remembers its term in its slot, so that
// interning a parent costs the parent's own node only, whatever the depth of its children:
// recording the type of every node of a chain of 10^4 additions stays linear.
//
// The store writes its terms back into an engine instance as top-level `let` definitions,
// one per expression term, each naming its child expressions by their definitions' names, so
// that the insertion is linear too (an expression written out in full at every fact would
// cost the square of a chain's length).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "egraph/records.h"
#include "eqsat/program.h"
#include "eqsat/term_dag.h"
#include "support/interrupt.h"

namespace bq::egraph {

template <class X>
class InternedTerms {
 public:
  InternedTerms();
  // A moved-from store starts afresh under a serial of its own (the slots of the expressions
  // it interned now name the store moved into).
  InternedTerms(InternedTerms&& other) noexcept;
  InternedTerms& operator=(InternedTerms&& other) noexcept;

  // The term of the value (its encoding as bq_expr_to_engine_expr writes it). Safe at any
  // depth; an expression keeps its term in its slot for this store.
  eqsat::TermId intern(const BQExpr<X>& e);
  eqsat::TermId intern(const BQType<X>& t);
  // The term of a ground engine expression (a value written beside the expressions, such as a
  // constraint's sources), or nothing when it holds a variable.
  std::optional<eqsat::TermId> intern_ground(const eqsat::Expr& e);
  // The same, each variable standing for the term `bound` names it by (a name let-bound by an
  // earlier action of a program), or nothing when it holds a variable `bound` does not name.
  using BoundTerms = std::span<const std::pair<std::string, eqsat::TermId>>;
  std::optional<eqsat::TermId> intern_ground(const eqsat::Expr& e, BoundTerms bound);
  // The term of an expression interned here already (its slot names this store), if it is.
  std::optional<eqsat::TermId> interned(const BQExpr<X>& e) const {
    if (e.interned.store != serial_) return std::nullopt;
    return e.interned.term;
  }

  const eqsat::TermDag& dag() const { return dag_; }
  bool is_expression(eqsat::TermId id) const {
    return id < expression_terms_.size() && expression_terms_[id];
  }
  // The expression of a term interned from one, decoded back (a LaTeX `Ext` as `Raw`).
  BQExpr<X> expression(eqsat::TermId id) const;
  // Whether the term holds a `Let` call (what a stream optimisation could simplify).
  bool reaches_let(eqsat::TermId id) const { return id < let_terms_.size() && let_terms_[id]; }
  // Whether the expression's engine encoding holds a `Let` call, the parts interned here read
  // from their terms instead of written out (a listed domain of 10^6 labels, say).
  bool mentions_let(const BQExpr<X>& e) const;

 private:
  class ChildInterner;
  class LetFinder;
  eqsat::TermId add_shallow(const eqsat::Expr& shallow, std::span<const eqsat::TermId> children);
  // `add_shallow` with each variable's term given by `variable_term(name)`.
  template <class VariableTerm>
  eqsat::TermId add_shallow_with(const eqsat::Expr& shallow, const VariableTerm& variable_term);
  eqsat::TermId add_app(std::string_view head, std::span<const eqsat::TermId> args);
  eqsat::TermId add_str(const std::string& text);
  eqsat::TermId add_exprs_call(const std::string& head, std::span<const BQExpr<X>> items);
  eqsat::TermId add_strs(std::vector<eqsat::TermId> literals);
  eqsat::TermId add_one_literal_type(const std::string& text);
  // The term of a `LiteralString` type's list of literals. A model's category keys recur in
  // the type of every expression over them; a long list is found again by a hash of its
  // texts instead of being spelled out and looked up literal by literal.
  eqsat::TermId intern_strings(std::span<const std::string> texts);

  std::uint32_t serial_;
  eqsat::TermDag dag_;
  std::vector<bool> expression_terms_;
  std::vector<bool> let_terms_;
  std::unordered_multimap<std::uint64_t, eqsat::TermId> string_lists_;
  struct ShallowFrame {
    const eqsat::Expr* expr;
    std::size_t next;
  };
  std::vector<ShallowFrame> shallow_stack_;
  std::vector<eqsat::TermId> shallow_done_;
};

// The expression terms reachable from `id` that `done` does not hold yet, in ascending order
// (every child before its users), marked in `done`.
template <class X>
std::vector<eqsat::TermId> new_reachable_expressions(const InternedTerms<X>& store,
                                                     eqsat::TermId id, std::vector<bool>& done,
                                                     support::InterruptCountdown& countdown);

// The same, with `walked` marking every term walked, not only the expressions: a term walked
// once is not walked again (the types of a model's facts share most of their terms). For a
// caller that only inserts what it is given.
template <class X>
std::vector<eqsat::TermId> unwalked_reachable_expressions(const InternedTerms<X>& store,
                                                          eqsat::TermId id,
                                                          std::vector<bool>& walked,
                                                          support::InterruptCountdown& countdown);

// Writes terms of a store into an engine instance: the expression terms that the given
// terms reach become `let` actions (children first, each once per writer), and `expr` spells
// a term with those names in place of its expressions. The names are unique in the process,
// so definitions of several writers can share one instance; they never clash with rule
// variables (which no rule program starts with "__"). A model's facts are written in one go,
// so the writer polls for an interrupt as it goes.
template <class X>
class TermLetWriter {
 public:
  explicit TermLetWriter(const InternedTerms<X>& store);

  // Defines (appending to `out`) every expression term reachable from `id` not defined yet.
  void define_reachable(eqsat::TermId id, std::vector<eqsat::Action>& out);
  // The term as an engine expression, its defined expressions by name (the term itself too,
  // when defined).
  eqsat::Expr expr(eqsat::TermId id) const;

 private:
  eqsat::Expr spelled(eqsat::TermId id, bool name_root) const;
  bool defined(eqsat::TermId id) const { return id < defined_.size() && defined_[id]; }
  std::string name_of(eqsat::TermId id) const { return prefix_ + std::to_string(id); }

  const InternedTerms<X>* store_;
  std::string prefix_;
  // By term id: whether a `let` names the term (its name is the prefix and the id, so no
  // name is kept: a model's facts define millions).
  std::vector<bool> defined_;
  support::InterruptCountdown countdown_;
};

}  // namespace bq::egraph
