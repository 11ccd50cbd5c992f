#include "egraph/tree/interned_terms.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <variant>
#include <unordered_set>
#include <utility>

#include "ast/deep_recursion.h"
#include "egraph/engine_call.h"
#include "egraph/expr_decoding.h"
#include "egraph/expr_encoding.h"
#include "egraph/list_terms.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::egraph {

namespace {

// Serials of stores and prefixes of writers: unique in the process, never 0.
std::uint32_t next_store_serial() {
  static std::atomic<std::uint32_t> counter{0};
  return ++counter;
}
std::uint64_t next_writer_serial() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

}  // namespace

// Interns every child expression of a shallow encoding and stands in for it with the
// variable named by its position in `children`.
template <class X>
class InternedTerms<X>::ChildInterner final : public ExprChildEncoder<X> {
 public:
  explicit ChildInterner(InternedTerms& store) : store_(store) {}
  eqsat::Expr encode_child(const BQExpr<X>& child) override {
    return child_term(store_.intern(child));
  }
  std::optional<eqsat::Expr> encode_strings(std::span<const std::string> texts) override {
    constexpr std::size_t kWorthRemembering = 64;
    if (texts.size() < kWorthRemembering) return std::nullopt;
    return child_term(store_.intern_strings(texts));
  }
  std::vector<eqsat::TermId> children;

 private:
  eqsat::Expr child_term(eqsat::TermId id) {
    children.push_back(id);
    return eqsat::var(std::to_string(children.size() - 1));
  }
  InternedTerms& store_;
};

// Walks an expression's encoding node by node, each part interned in the store answered by
// its term's flag; a child stands in as a call of no name.
template <class X>
class InternedTerms<X>::LetFinder final : public ExprChildEncoder<X> {
 public:
  explicit LetFinder(const InternedTerms& store) : store_(store) {}
  void visit(const BQExpr<X>& e) {
    if (found) return;
    if (std::optional<eqsat::TermId> term = store_.interned(e)) {
      found = store_.reaches_let(*term);
      return;
    }
    ast::RecursionStep step;
    // A comparison or a tuple is never a `Let` itself: only its operands are looked at (a
    // constraint family's pair of parameters and body is built afresh, not interned).
    if (const auto* bin = std::get_if<typename BQExpr<X>::Bin>(&e.node)) {
      visit(*bin->lhs);
      visit(*bin->rhs);
      return;
    }
    if (const auto* tuple = std::get_if<typename BQExpr<X>::Tuple>(&e.node)) {
      for (const BQExpr<X>& item : tuple->items) visit(item);
      return;
    }
    const eqsat::Expr shallow = encode_shallow(e, *this);
    found = found || mentions_call(shallow, "Let");
  }
  eqsat::Expr encode_child(const BQExpr<X>& child) override {
    visit(child);
    return eqsat::call("");
  }
  bool found = false;

 private:
  const InternedTerms& store_;
};

template <class X>
bool InternedTerms<X>::mentions_let(const BQExpr<X>& e) const {
  return ast::run_guarded([&] {
    LetFinder finder(*this);
    finder.visit(e);
    return finder.found;
  });
}

template <class X>
InternedTerms<X>::InternedTerms() : serial_(next_store_serial()) {}

template <class X>
InternedTerms<X>::InternedTerms(InternedTerms&& other) noexcept
    : serial_(other.serial_),
      dag_(std::move(other.dag_)),
      expression_terms_(std::move(other.expression_terms_)),
      let_terms_(std::move(other.let_terms_)),
      string_lists_(std::move(other.string_lists_)) {
  other.serial_ = next_store_serial();
  other.dag_ = eqsat::TermDag();
  other.expression_terms_.clear();
  other.let_terms_.clear();
  other.string_lists_.clear();
}

template <class X>
InternedTerms<X>& InternedTerms<X>::operator=(InternedTerms&& other) noexcept {
  if (this != &other) {
    serial_ = other.serial_;
    dag_ = std::move(other.dag_);
    expression_terms_ = std::move(other.expression_terms_);
    let_terms_ = std::move(other.let_terms_);
    string_lists_ = std::move(other.string_lists_);
    other.serial_ = next_store_serial();
    other.dag_ = eqsat::TermDag();
    other.expression_terms_.clear();
    other.let_terms_.clear();
    other.string_lists_.clear();
  }
  return *this;
}

template <class X>
eqsat::TermId InternedTerms<X>::intern(const BQExpr<X>& e) {
  if (e.interned.store == serial_) return e.interned.term;
  auto remember = [&](eqsat::TermId id) {
    if (expression_terms_.size() <= id) expression_terms_.resize(id + 1, false);
    expression_terms_[id] = true;
    e.interned = InternSlot{serial_, id};
    return id;
  };
  if (const auto* str = std::get_if<typename BQExpr<X>::Str>(&e.node))
    return remember(add_str(str->value));
  // Interning only adds terms that equal values would add: a walk abandoned and run again on
  // the large stack leaves nothing wrong behind.
  return ast::run_guarded([&] {
    ast::RecursionStep step;
    if (const auto* list = std::get_if<typename BQExpr<X>::List>(&e.node))
      return remember(add_exprs_call("List", list->items));
    if (const auto* tuple = std::get_if<typename BQExpr<X>::Tuple>(&e.node))
      return remember(add_exprs_call("Tuple", tuple->items));
    ChildInterner children(*this);
    const eqsat::Expr shallow = encode_shallow(e, children);
    return remember(add_shallow(shallow, children.children));
  });
}

template <class X>
eqsat::TermId InternedTerms<X>::intern(const BQType<X>& t) {
  if (const auto* strings = std::get_if<typename BQType<X>::LiteralString>(&t.node);
      strings != nullptr && strings->literals.size() == 1)
    return add_one_literal_type(strings->literals.front());
  return ast::run_guarded([&] {
    ast::RecursionStep step;
    ChildInterner children(*this);
    const eqsat::Expr shallow = encode_shallow(t, children);
    return add_shallow(shallow, children.children);
  });
}

template <class X>
std::optional<eqsat::TermId> InternedTerms<X>::intern_ground(const eqsat::Expr& e) {
  std::vector<const eqsat::Expr*> pending{&e};
  while (!pending.empty()) {
    const eqsat::Expr* next = pending.back();
    pending.pop_back();
    if (next->kind == eqsat::Expr::Kind::Var) return std::nullopt;
    for (const eqsat::Expr& arg : next->args) pending.push_back(&arg);
  }
  return add_shallow(e, {});
}

template <class X>
std::optional<eqsat::TermId> InternedTerms<X>::intern_ground(const eqsat::Expr& e,
                                                             BoundTerms bound) {
  auto bound_term = [&](const std::string& name) -> const eqsat::TermId* {
    for (const auto& [bound_name, term] : bound)
      if (bound_name == name) return &term;
    return nullptr;
  };
  std::vector<const eqsat::Expr*> pending{&e};
  while (!pending.empty()) {
    const eqsat::Expr* next = pending.back();
    pending.pop_back();
    if (next->kind == eqsat::Expr::Kind::Var && bound_term(next->name) == nullptr)
      return std::nullopt;
    for (const eqsat::Expr& arg : next->args) pending.push_back(&arg);
  }
  return add_shallow_with(e, [&](const std::string& name) { return *bound_term(name); });
}

// The shallow expression's calls and literals become terms bottom up (without recursion: a
// long cons list nests once per element); a variable stands for the child term it numbers.
template <class X>
eqsat::TermId InternedTerms<X>::add_shallow(const eqsat::Expr& shallow,
                                            std::span<const eqsat::TermId> children) {
  return add_shallow_with(shallow,
                          [&](const std::string& name) { return children[std::stoul(name)]; });
}

template <class X>
template <class VariableTerm>
eqsat::TermId InternedTerms<X>::add_shallow_with(const eqsat::Expr& shallow,
                                                 const VariableTerm& variable_term) {
  // Never reentered (children are interned before their parent's shallow encoding is
  // added), so the work lists are the store's, kept from one call to the next.
  std::vector<ShallowFrame>& stack = shallow_stack_;
  std::vector<eqsat::TermId>& done = shallow_done_;
  stack.clear();
  done.clear();
  stack.push_back({&shallow, 0});
  while (!stack.empty()) {
    ShallowFrame& frame = stack.back();
    const eqsat::Expr& e = *frame.expr;
    if (e.kind == eqsat::Expr::Kind::Var) {
      done.push_back(variable_term(e.name));
      stack.pop_back();
    } else if (e.kind == eqsat::Expr::Kind::Lit) {
      done.push_back(dag_.add_lit(e.lit));
      stack.pop_back();
    } else if (frame.next < e.args.size()) {
      stack.push_back({&e.args[frame.next++], 0});
    } else {
      const std::size_t first = done.size() - e.args.size();
      const eqsat::TermId id = add_app(e.name, std::span<const eqsat::TermId>(done).subspan(first));
      done.resize(first);
      done.push_back(id);
      stack.pop_back();
    }
  }
  return done.back();
}

template <class X>
eqsat::TermId InternedTerms<X>::add_app(std::string_view head,
                                        std::span<const eqsat::TermId> args) {
  bool binds = head == "Let";
  for (eqsat::TermId a : args) binds = binds || reaches_let(a);
  const eqsat::TermId id = dag_.intern_app(head, args);
  if (let_terms_.size() <= id) let_terms_.resize(id + 1, false);
  if (binds) let_terms_[id] = true;
  return id;
}

// The terms of `Str` and of the one-literal `LiteralString` type, in the order their shallow
// encodings add them: a listed domain of 10^6 labels interns both for every label, and
// writing the encoding out first would cost more than the terms.
template <class X>
eqsat::TermId InternedTerms<X>::add_str(const std::string& text) {
  const eqsat::TermId literal[] = {dag_.add_lit(eqsat::Literal{text})};
  return add_app("Str", literal);
}
// A call on a cons list of expressions, as the shallow encoding adds it: the items interned
// from the last (the list is built backwards), then the cells from the nil up.
template <class X>
eqsat::TermId InternedTerms<X>::add_exprs_call(const std::string& head,
                                               std::span<const BQExpr<X>> items) {
  // A listed domain holds a million items: Ctrl-C is answered on the way.
  support::InterruptCountdown countdown;
  std::vector<eqsat::TermId> ids(items.size());
  for (std::size_t i = items.size(); i-- > 0;) {
    countdown.tick();
    ids[i] = intern(items[i]);
  }
  eqsat::TermId list = add_app(kExprsEncoding.nil, {});
  for (std::size_t i = items.size(); i-- > 0;) {
    countdown.tick();
    const eqsat::TermId cell[] = {ids[i], list};
    list = add_app(kExprsEncoding.cons, cell);
  }
  const eqsat::TermId call[] = {list};
  return add_app(head, call);
}

// The container of literals build_vec_list_expr_of_strs writes (for one literal or more).
template <class X>
eqsat::TermId InternedTerms<X>::add_strs(std::vector<eqsat::TermId> literals) {
  const eqsat::TermId vec[] = {add_app("vec-of", literals)};
  return add_app("MkStrs", vec);
}
template <class X>
eqsat::TermId InternedTerms<X>::add_one_literal_type(const std::string& text) {
  const eqsat::TermId strs[] = {add_strs({dag_.add_lit(eqsat::Literal{text})})};
  return add_app("LiteralStringTy", strs);
}

namespace {

std::uint64_t strings_hash(std::span<const std::string> texts) {
  std::uint64_t h = texts.size();
  for (const std::string& text : texts)
    h = (h ^ std::hash<std::string_view>{}(text)) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  return h;
}

// Whether the term is the list of the texts as build_vec_list_expr_of_strs writes it.
bool spells_strings(const eqsat::TermDag& dag, eqsat::TermId id,
                    std::span<const std::string> texts) {
  const eqsat::Term& outer = dag.get(id);
  if (outer.kind != eqsat::Term::Kind::App || outer.name != "MkStrs" || outer.children.size() != 1)
    return false;
  const eqsat::Term& vec = dag.get(outer.children[0]);
  if (vec.kind != eqsat::Term::Kind::App || vec.name != "vec-of" ||
      vec.children.size() != texts.size())
    return false;
  support::InterruptCountdown countdown;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    countdown.tick();
    const eqsat::Term& item = dag.get(vec.children[i]);
    const auto* text = std::get_if<std::string>(&item.lit);
    if (item.kind != eqsat::Term::Kind::Lit || text == nullptr || *text != texts[i]) return false;
  }
  return true;
}

}  // namespace

template <class X>
eqsat::TermId InternedTerms<X>::intern_strings(std::span<const std::string> texts) {
  const std::uint64_t hash = strings_hash(texts);
  auto [first, last] = string_lists_.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (spells_strings(dag_, it->second, texts)) return it->second;
  std::vector<eqsat::TermId> literals;
  literals.reserve(texts.size());
  support::InterruptCountdown countdown;
  for (const std::string& text : texts) {
    countdown.tick();
    literals.push_back(dag_.add_lit(eqsat::Literal{text}));
  }
  const eqsat::TermId id = add_strs(std::move(literals));
  string_lists_.emplace(hash, id);
  return id;
}

template <class X>
BQExpr<X> InternedTerms<X>::expression(eqsat::TermId id) const {
  Converted<BQExpr<X>> decoded = decode_term<BQExpr<X>>(dag_, id);
  if (!decoded)
    support::throw_internal_error("internal error: an interned expression does not decode");
  return std::move(*decoded);
}

template <class X>
TermLetWriter<X>::TermLetWriter(const InternedTerms<X>& store)
    : store_(&store), prefix_("__bq_term_" + std::to_string(next_writer_serial()) + "_") {}

template <class X>
std::vector<eqsat::TermId> new_reachable_expressions(const InternedTerms<X>& store,
                                                     eqsat::TermId id, std::vector<bool>& done,
                                                     support::InterruptCountdown& countdown) {
  // Children have smaller ids than their parents, so ascending order puts every child
  // before its users.
  std::vector<eqsat::TermId> found;
  // Most terms reach a handful of others (a fact about one literal): those are told apart in
  // a short list, the rest in a set.
  constexpr std::size_t kFewSeen = 32;
  std::vector<eqsat::TermId> few_seen;
  std::unordered_set<eqsat::TermId> seen;
  auto first_sight = [&](eqsat::TermId t) {
    if (seen.empty()) {
      if (std::find(few_seen.begin(), few_seen.end(), t) != few_seen.end()) return false;
      if (few_seen.size() < kFewSeen) {
        few_seen.push_back(t);
        return true;
      }
      seen.insert(few_seen.begin(), few_seen.end());
    }
    return seen.insert(t).second;
  };
  std::vector<eqsat::TermId> todo{id};
  const eqsat::TermDag& dag = store.dag();
  auto is_done = [&](eqsat::TermId t) { return t < done.size() && done[t]; };
  while (!todo.empty()) {
    countdown.tick();
    const eqsat::TermId t = todo.back();
    todo.pop_back();
    if (is_done(t) || !first_sight(t)) continue;
    if (store.is_expression(t)) found.push_back(t);
    for (eqsat::TermId c : dag.get(t).children) todo.push_back(c);
  }
  std::sort(found.begin(), found.end());
  if (!found.empty() && done.size() <= found.back()) done.resize(found.back() + 1, false);
  for (eqsat::TermId t : found) done[t] = true;
  return found;
}

template <class X>
void TermLetWriter<X>::define_reachable(eqsat::TermId id, std::vector<eqsat::Action>& out) {
  for (eqsat::TermId t : new_reachable_expressions(*store_, id, defined_, countdown_)) {
    countdown_.tick();
    out.push_back(eqsat::action_let(name_of(t), spelled(t, false)));
  }
}

template <class X>
eqsat::Expr TermLetWriter<X>::expr(eqsat::TermId id) const {
  return spelled(id, true);
}

// The term written out down to its defined expressions (iteratively: cons lists are deep).
template <class X>
eqsat::Expr TermLetWriter<X>::spelled(eqsat::TermId id, bool name_root) const {
  const eqsat::TermDag& dag = store_->dag();
  auto named = [&](eqsat::TermId t, bool is_root) { return (!is_root || name_root) && defined(t); };
  struct Frame {
    eqsat::TermId id;
    std::size_t next;
  };
  std::vector<Frame> stack{{id, 0}};
  std::vector<eqsat::Expr> done;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const bool is_root = stack.size() == 1;
    const eqsat::Term& term = dag.get(frame.id);
    if (frame.next == 0) {
      if (named(frame.id, is_root)) {
        done.push_back(eqsat::var(name_of(frame.id)));
        stack.pop_back();
        continue;
      }
      if (term.kind == eqsat::Term::Kind::Lit) {
        done.push_back(eqsat::lit(term.lit));
        stack.pop_back();
        continue;
      }
      if (term.kind == eqsat::Term::Kind::Var) {
        done.push_back(eqsat::var(term.name));
        stack.pop_back();
        continue;
      }
    }
    if (frame.next < term.children.size()) {
      const eqsat::TermId child = term.children[frame.next++];
      stack.push_back({child, 0});
      continue;
    }
    const std::size_t n = term.children.size();
    std::vector<eqsat::Expr> args;
    args.reserve(n);
    for (std::size_t i = done.size() - n; i < done.size(); ++i) args.push_back(std::move(done[i]));
    done.resize(done.size() - n);
    done.push_back(eqsat::call(term.name, std::move(args)));
    stack.pop_back();
  }
  return std::move(done.back());
}

template class InternedTerms<PlainExtension>;
template class InternedTerms<LatexExtension>;
template <class X>
std::vector<eqsat::TermId> unwalked_reachable_expressions(const InternedTerms<X>& store,
                                                          eqsat::TermId id,
                                                          std::vector<bool>& walked,
                                                          support::InterruptCountdown& countdown) {
  const eqsat::TermDag& dag = store.dag();
  if (walked.size() < dag.size()) walked.resize(dag.size(), false);
  std::vector<eqsat::TermId> found;
  std::vector<eqsat::TermId> todo{id};
  while (!todo.empty()) {
    countdown.tick();
    const eqsat::TermId t = todo.back();
    todo.pop_back();
    if (walked[t]) continue;
    walked[t] = true;
    if (store.is_expression(t)) found.push_back(t);
    for (eqsat::TermId c : dag.get(t).children)
      if (!walked[c]) todo.push_back(c);
  }
  // Children have smaller ids than their parents: ascending order puts them first.
  std::sort(found.begin(), found.end());
  return found;
}

template std::vector<eqsat::TermId> new_reachable_expressions(const InternedTerms<PlainExtension>&,
                                                              eqsat::TermId, std::vector<bool>&,
                                                              support::InterruptCountdown&);
template std::vector<eqsat::TermId> new_reachable_expressions(const InternedTerms<LatexExtension>&,
                                                              eqsat::TermId, std::vector<bool>&,
                                                              support::InterruptCountdown&);
template std::vector<eqsat::TermId> unwalked_reachable_expressions(
    const InternedTerms<PlainExtension>&, eqsat::TermId, std::vector<bool>&,
    support::InterruptCountdown&);
template class TermLetWriter<PlainExtension>;
template class TermLetWriter<LatexExtension>;

}  // namespace bq::egraph
