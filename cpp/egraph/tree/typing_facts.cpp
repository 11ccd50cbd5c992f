/*
 * Keeps a table of typing facts, each tying an interned expression to its type, and turns them
 * into `type_of` settings in the engine. A walk records facts by term id, and literal data already
 * converted is remembered with the facts it touched. The facts then reach the engine by one of two
 * paths: as a list of actions, with `let` definitions ahead of the sets that use them, or straight
 * from the term store through a TermInsertion. Both paths rely on the ids in the facts belonging
 * to the table's own store. On both, the expressions are defined or inserted before the first type
 * is set.
 */
#include "egraph/tree/typing_facts.h"

#include <algorithm>
#include <utility>

#include "egraph/commands.h"
#include "egraph/engine_call.h"
#include "eqsat/term_insertion.h"
#include "support/background_release.h"
#include "support/interrupt.h"

namespace bq::egraph {

// index_ holds a fact's position plus one, with 0 for no fact. If the first fact recorded has key
// 5, index_[5] is 1 and find(5) returns 0. A key past the end of index_ has no fact either.
template <class X>
std::optional<std::size_t> TypingFacts<X>::find(eqsat::TermId key) const {
  if (key >= index_.size() || index_[key] == 0) return std::nullopt;
  return index_[key] - 1;
}

// Adds a fact, or replaces the one with the same key in its old position, so positions handed out
// earlier stay valid. Recording keys 7, 3 and 7 again leaves two facts, with touched_ holding 0,
// 1, 0.
template <class X>
void TypingFacts<X>::record(eqsat::TermId key, ast::Rc<typing::Type> type, BQType<X> engine_type) {
  // Interned before engine_type is moved into the fact below.
  const eqsat::TermId type_term = terms_.intern(engine_type);
  Fact fact{key, std::move(type), std::move(engine_type), type_term};
  if (index_.size() <= key) index_.resize(key + 1, 0);
  // This reference must be taken after the resize, which may move the elements of index_.
  std::uint32_t& slot = index_[key];
  if (slot == 0) {
    facts_.push_back(std::move(fact));
    // The size after the push is the new position plus one, which is just what index_ stores.
    slot = static_cast<std::uint32_t>(facts_.size());
  } else {
    facts_[slot - 1] = std::move(fact);
  }
  touched_.push_back(slot - 1);
}

// Returns null for a cell not remembered. Otherwise the pointer leads into the table, which keeps
// ownership.
template <class X>
auto TypingFacts<X>::converted_literal_data(const void* cell) const -> const LiteralData* {
  auto it = literal_data_.find(cell);
  return it == literal_data_.end() ? nullptr : &it->second;
}

// mark is a length touched_ had earlier, so the facts kept are those touched since then, repeats
// included. The entry holds the shared pointer itself: while it stands, the cell's address cannot
// be reused by another cell and match this key by mistake.
template <class X>
void TypingFacts<X>::remember_literal_data(std::shared_ptr<const void> cell, BQExpr<X> expression,
                                           std::size_t mark) {
  std::vector<std::size_t> facts(touched_.begin() + static_cast<std::ptrdiff_t>(mark),
                                 touched_.end());
  // Read before cell is moved into the entry, which would leave it null.
  const void* key = cell.get();
  literal_data_.insert_or_assign(
      key, LiteralData{std::move(cell), std::move(expression), std::move(facts)});
}

// Gives each position once, in ascending order. With touched_ at 0, 2, 1, 2 and a mark of 1, the
// result is 1, 2.
template <class X>
std::vector<std::size_t> TypingFacts<X>::facts_since(std::size_t mark) const {
  std::vector<std::size_t> out(touched_.begin() + static_cast<std::ptrdiff_t>(mark),
                               touched_.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// A fact's expression and engine type defined by `let` where not yet (the definitions its set
// action names), and that action.
template <class X>
void define_fact(TermLetWriter<X>& writer, const typename TypingFacts<X>::Fact& fact,
                 std::vector<eqsat::Action>& out) {
  writer.define_reachable(fact.expression, out);
  writer.define_reachable(fact.engine_type_term, out);
}
template <class X>
eqsat::Action type_of_set_action(const TermLetWriter<X>& writer,
                                 const typename TypingFacts<X>::Fact& fact) {
  return eqsat::action_set(engine_call("type_of", writer.expr(fact.expression)),
                           writer.expr(fact.engine_type_term));
}

}  // namespace

// The positions in which index into facts and must be in range. Sets come out in the order given,
// and an empty list gives no actions.
template <class X>
std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<X>& facts,
                                                const std::vector<std::size_t>& which) {
  // One writer serves all the facts, so a term shared by several is defined by the first that
  // needs it and only named by the rest.
  TermLetWriter<X> writer(facts.terms());
  std::vector<eqsat::Action> lets;
  std::vector<eqsat::Action> sets;
  // Stopped by Ctrl-C, the actions of a large expression die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(lets, sets);
  sets.reserve(which.size());
  support::InterruptCountdown countdown;  // a fact a node of a long sum
  for (std::size_t i : which) {
    countdown.tick();
    define_fact(writer, facts[i], lets);
    sets.push_back(type_of_set_action(writer, facts[i]));
  }
  // The sets go after every definition, since they refer to terms by the names the lets bind.
  for (eqsat::Action& set : sets) lets.push_back(std::move(set));
  return lets;
}

template <class X>
std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<X>& facts) {
  std::vector<std::size_t> all(facts.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return type_of_seed_actions(facts, all);
}

namespace {

Declared engine_declared(std::expected<void, eqsat::Error> r) {
  if (!r) return std::unexpected(egglog_error_from_engine_error(std::move(r.error())));
  return {};
}

// The database of type_of_seed_actions run as a program: every expression a fact names
// inserted first (each fact's, in ascending order), then the types set in the table's order.
// The terms go in straight from the store, each once.
template <class X>
Declared insert_facts(eqsat::TermInsertion& insertion, const TypingFacts<X>& facts) {
  const InternedTerms<X>& terms = facts.terms();
  // Shared by all calls of the lambda below, so a term reached from one fact is not walked again
  // for a later one.
  std::vector<bool> walked;
  support::InterruptCountdown countdown;
  auto insert_reachable = [&](eqsat::TermId id) -> Declared {
    for (eqsat::TermId t : unwalked_reachable_expressions(terms, id, walked, countdown))
      if (auto r = insertion.insert(t); !r)
        return std::unexpected(egglog_error_from_engine_error(std::move(r.error())));
    return {};
  };
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (Declared r = insert_reachable(facts[i].expression); !r) return r;
    if (Declared r = insert_reachable(facts[i].engine_type_term); !r) return r;
  }
  // A second loop, so that no type is set until the terms of all the facts are in. The first error
  // ends it.
  for (std::size_t i = 0; i < facts.size(); ++i) {
    countdown.tick();
    const eqsat::TermId expression[] = {facts[i].expression};
    if (Declared r =
            engine_declared(insertion.set("type_of", expression, facts[i].engine_type_term));
        !r)
      return r;
  }
  return {};
}

}  // namespace

template <class X>
Declared assert_type_facts(eqsat::EGraph& egraph, const TypingFacts<X>& facts) {
  eqsat::TermInsertion insertion(egraph, facts.terms().dag());
  return insert_facts(insertion, facts);
}

// The insertion reads the dag of the same store that facts_ takes its ids from, so an id from
// facts_ can be passed to insertion_ as it is.
template <class X>
FactWriter<X>::FactWriter(eqsat::EGraph& egraph, TypingFacts<X>& facts)
    : facts_(facts), insertion_(egraph, facts.terms().dag()) {}

template <class X>
std::expected<void, eqsat::Error> FactWriter<X>::set_type_of(const BQExpr<X>& item,
                                                             const BQType<X>& type) {
  const eqsat::TermId args[] = {facts_.key_of(item)};
  return insertion_.set("type_of", args, facts_.type_term(type));
}

template <class X>
std::expected<void, eqsat::Error> FactWriter<X>::let(const std::string& name, const BQExpr<X>& e) {
  return insertion_.let(name, facts_.key_of(e));
}

// value must already be an id of this table's store; only the key is looked up here.
template <class X>
std::expected<void, eqsat::Error> FactWriter<X>::set(std::string_view function,
                                                     const BQExpr<X>& key, eqsat::TermId value) {
  const eqsat::TermId args[] = {facts_.key_of(key)};
  return insertion_.set(function, args, value);
}

// Has three outcomes: true when all actions ran, false when one is of a form not handled here, and
// an error when the engine reports one. On false nothing has been inserted, so the caller can
// still run the same actions another way.
template <class X>
std::expected<bool, eqsat::Error> FactWriter<X>::run_ground_actions(
    std::span<const eqsat::Action> actions) {
  using Kind = eqsat::Action::Kind;
  // Interned first, every action, so that one the store cannot take leaves the engine as it
  // was: the terms are only the store's until they are inserted below.
  std::vector<std::pair<std::string, eqsat::TermId>> bound;
  // function points at a name inside the caller's actions, so steps must not outlive the span. It
  // is null for a step that only inserts a term.
  struct Step {
    Kind kind;
    const std::string* function;
    std::vector<eqsat::TermId> args;
    eqsat::TermId value;
  };
  std::vector<Step> steps;
  steps.reserve(actions.size());
  for (const eqsat::Action& action : actions) {
    switch (action.kind) {
      case Kind::Let:
      case Kind::Expr: {
        std::optional<eqsat::TermId> term = facts_.ground_term(action.a, bound);
        if (!term) return false;
        // Bound after its own term is resolved, so only later actions can use the name. For a let
        // of x followed by a set on x, the set receives the term's id directly, and the name
        // itself is never given to the engine.
        if (action.kind == Kind::Let) bound.emplace_back(action.name, *term);
        steps.push_back(Step{Kind::Expr, nullptr, {}, *term});
        break;
      }
      case Kind::Set: {
        if (action.a.kind != eqsat::Expr::Kind::Call) return false;
        Step step{Kind::Set, &action.a.name, {}, 0};
        for (const eqsat::Expr& arg : action.a.args) {
          std::optional<eqsat::TermId> term = facts_.ground_term(arg, bound);
          if (!term) return false;
          step.args.push_back(*term);
        }
        std::optional<eqsat::TermId> value = facts_.ground_term(action.b, bound);
        if (!value) return false;
        step.value = *value;
        steps.push_back(std::move(step));
        break;
      }
      case Kind::Union:
      case Kind::Subsume:
      case Kind::Delete:
        return false;
    }
  }
  // Runs in the order of the actions. An error here can come after earlier steps have reached the
  // engine, unlike a false return.
  for (const Step& step : steps) {
    if (step.kind == Kind::Set) {
      if (auto r = insertion_.set(*step.function, step.args, step.value); !r)
        return std::unexpected(std::move(r.error()));
    } else if (auto r = insertion_.insert(step.value); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  return true;
}

// Uses the writer's own insertion, where assert_type_facts makes a new one for the call.
template <class X>
Declared FactWriter<X>::assert_facts() {
  return insert_facts(insertion_, facts_);
}

// Writes both terms out in full instead of naming them by `let`, so the action stands alone, at
// the cost of repeating shared parts.
template <class X>
eqsat::Action typing_fact_to_action(const TypingFacts<X>& facts, std::size_t i) {
  const auto& dag = facts.terms().dag();
  return eqsat::action_set(engine_call("type_of", dag.to_expr(facts[i].expression)),
                           dag.to_expr(facts[i].engine_type_term));
}

// The templates are defined in this source file, so other sources can link only to the instances
// listed here. A use with a new extension needs its own line.
template class TypingFacts<PlainExtension>;
template class TypingFacts<LatexExtension>;
template std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<PlainExtension>&);
template std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<LatexExtension>&);
template std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<PlainExtension>&,
                                                         const std::vector<std::size_t>&);
template std::vector<eqsat::Action> type_of_seed_actions(const TypingFacts<LatexExtension>&,
                                                         const std::vector<std::size_t>&);
template Declared assert_type_facts(eqsat::EGraph&, const TypingFacts<PlainExtension>&);
template class FactWriter<PlainExtension>;
template eqsat::Action typing_fact_to_action(const TypingFacts<PlainExtension>&, std::size_t);
template eqsat::Action typing_fact_to_action(const TypingFacts<LatexExtension>&, std::size_t);

}  // namespace bq::egraph
