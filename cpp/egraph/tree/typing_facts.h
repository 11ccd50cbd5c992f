// The typing facts of a conversion into `BQExpr`: every distinct converted subexpression with
// the type the checker gave its tree node (joined over the nodes that converted to it) and
// that type as a `BQType`, in the order the subexpressions were first recorded (children
// before their parents). Keys compare whole, nonces included. Constraint detection shares
// one table over the model and all its constraints; the binder conversion hands the facts of
// a comprehension's own subexpressions to its stream optimisation.
//
// Keys are held as interned terms (interned_terms.h): recording costs the node's own size,
// and the facts go to an engine instance as `type_of` actions in linear time, the shared
// subexpressions defined once by `let`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/rc.h"
#include "egraph/conversion.h"
#include "egraph/records.h"
#include "egraph/tree/interned_terms.h"
#include "egraph/tree/listed_labels.h"
#include "eqsat/program.h"
#include "eqsat/term_insertion.h"
#include "typing/type_terms.h"

namespace bq::egraph {

template <class X>
class TypingFacts {
 public:
  struct Fact {
    eqsat::TermId expression;
    ast::Rc<typing::Type> type;
    BQType<X> engine_type;
    eqsat::TermId engine_type_term;
  };

  std::size_t size() const { return facts_.size(); }
  bool empty() const { return facts_.empty(); }
  const Fact& operator[](std::size_t i) const { return facts_[i]; }
  // The key of fact i, written out (a LaTeX `Ext` comes back as `Raw`).
  BQExpr<X> expression(std::size_t i) const { return terms_.expression(facts_[i].expression); }
  // The index of the fact whose key equals `e`, if any.
  std::optional<std::size_t> find(const BQExpr<X>& e) { return find(key_of(e)); }
  // `e` interned as a key: a conversion that looks a node up and then records it interns once.
  eqsat::TermId key_of(const BQExpr<X>& e) { return terms_.intern(e); }
  // A type interned in the same store (a type set on an item outside the table).
  eqsat::TermId type_term(const BQType<X>& t) { return terms_.intern(t); }
  // A ground engine value interned in the same store, or nothing when it holds a variable.
  std::optional<eqsat::TermId> ground_term(const eqsat::Expr& e) { return terms_.intern_ground(e); }
  // The same, variables standing for the terms `bound` names them by.
  std::optional<eqsat::TermId> ground_term(const eqsat::Expr& e,
                                           typename InternedTerms<X>::BoundTerms bound) {
    return terms_.intern_ground(e, bound);
  }
  std::optional<std::size_t> find(eqsat::TermId key) const;
  // The key of `e` if it is interned here already (interning nothing).
  std::optional<eqsat::TermId> interned_key(const BQExpr<X>& e) const { return terms_.interned(e); }

  // Inserts or replaces the fact of `e`: a new key goes last, an existing one keeps its place.
  void record(const BQExpr<X>& e, ast::Rc<typing::Type> type, BQType<X> engine_type) {
    record(key_of(e), std::move(type), std::move(engine_type));
  }
  void record(eqsat::TermId key, ast::Rc<typing::Type> type, BQType<X> engine_type);
  // Counts fact i, unchanged, among those converted since a mark.
  void touch(std::size_t i) { touched_.push_back(i); }
  void touch(const std::vector<std::size_t>& facts) {
    touched_.insert(touched_.end(), facts.begin(), facts.end());
  }

  // Literal data converted once, by its tree cell (kept alive here, so that no other cell
  // takes its address), with the facts its conversion recorded or touched since `mark`.
  struct LiteralData {
    std::shared_ptr<const void> cell;
    BQExpr<X> expression;
    std::vector<std::size_t> facts;
  };
  const LiteralData* converted_literal_data(const void* cell) const;
  void remember_literal_data(std::shared_ptr<const void> cell, BQExpr<X> expression,
                             std::size_t mark);

  // Every fact recorded or replaced since the mark belongs to what was converted since then.
  std::size_t mark() const { return touched_.size(); }
  // The facts recorded or replaced since the mark, in table order.
  std::vector<std::size_t> facts_since(std::size_t mark) const;

  const InternedTerms<X>& terms() const { return terms_; }

  // The long list of labels a detection run converts as a category (listed_labels.h), if any;
  // it must outlive the conversions.
  void set_listed_labels(ListedLabels* listed) { listed_labels_ = listed; }
  ListedLabels* listed_labels() const { return listed_labels_; }
  // Whether the expression or type of one of the facts holds a `Let` call.
  bool mention_let(const std::vector<std::size_t>& which) const {
    for (std::size_t i : which)
      if (terms_.reaches_let(facts_[i].expression) ||
          terms_.reaches_let(facts_[i].engine_type_term))
        return true;
    return false;
  }

 private:
  InternedTerms<X> terms_;
  std::vector<Fact> facts_;
  // By key term (terms are numbered densely): its fact's index plus one, 0 for none.
  std::vector<std::uint32_t> index_;
  std::vector<std::size_t> touched_;
  std::unordered_map<const void*, LiteralData> literal_data_;
  ListedLabels* listed_labels_ = nullptr;
};

using PlainTypingFacts = TypingFacts<PlainExtension>;
using LatexTypingFacts = TypingFacts<LatexExtension>;

// The actions that set `type_of` of every fact's expression to its engine type, in the
// table's order, preceded by the `let` definitions of the expressions they name. Running
// them has the effect of one (set (type_of e) t) per fact.
template <class X>
std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<X>& facts);
// The same for some of the facts (indices in table order), as the stream optimisation of one
// comprehension receives them.
template <class X>
std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<X>& facts,
                                                const std::vector<std::size_t>& which);
// Runs the seed actions of every fact on the instance, in the same order, a slice at a time:
// a model's millions of facts never stand as one program, nor wait to be freed when Ctrl-C
// stops the writing.
template <class X>
Declared assert_type_facts(eqsat::EGraph& egraph, const TypingFacts<X>& facts);
// Writes into one instance, through one term insertion, types set on items (a model's
// declarations) and then the facts of the table: a term they share, such as the category
// keys in the type of every expression over them, goes in once.
template <class X>
class FactWriter {
 public:
  // Both must outlive the writer.
  FactWriter(eqsat::EGraph& egraph, TypingFacts<X>& facts);
  // (set (type_of item) type), the item and the type interned in the facts' store; the
  // error is the engine's, as running that action gives it.
  std::expected<void, eqsat::Error> set_type_of(const BQExpr<X>& item, const BQType<X>& type);
  // (let name e), `e` interned in the facts' store: a large expression (a listed domain)
  // bound once, for actions and queries to name.
  std::expected<void, eqsat::Error> let(const std::string& name, const BQExpr<X>& e);
  // (set (function key) value), `key` interned in the facts' store and `value` a term of it:
  // what the store holds already (the converted sides of a constraint) is not spelled again.
  std::expected<void, eqsat::Error> set(std::string_view function, const BQExpr<X>& key,
                                        eqsat::TermId value);
  // A program of ground actions (`let`, an expression, `set`), each term interned in the
  // facts' store and inserted once: what the store holds already is not spelled again. A name
  // let-bound stands for its term in the later actions of the program, and is bound to no
  // global (each row of a model names its own). False, with nothing run, when an action is of
  // another kind or names a variable no earlier `let` binds; the error is the engine's, as
  // running the actions gives it.
  std::expected<bool, eqsat::Error> run_ground_actions(std::span<const eqsat::Action> actions);
  // What assert_type_facts does, sharing the terms inserted so far.
  Declared assert_facts();
  TypingFacts<X>& facts() { return facts_; }

 private:
  TypingFacts<X>& facts_;
  eqsat::TermInsertion insertion_;
};
using PlainFactWriter = FactWriter<PlainExtension>;

// One fact as a single self-contained action, the expression written out in full.
template <class X>
eqsat::Action typing_fact_to_action(const TypingFacts<X>& facts, std::size_t i);

}  // namespace bq::egraph
