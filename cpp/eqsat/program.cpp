/*
 * Implements the lifetime and equality of expression trees and the builders for facts, actions,
 * schedules, commands and errors. Expressions are copied, compared and destroyed without a
 * recursive call per level, so deep trees do not exhaust the machine stack. Each builder takes its
 * parts by value, moves them into a fresh object and sets the kind; fields the kind does not use
 * keep their defaults. The printer reads the same fields back by kind, so the two must agree on
 * where each part is stored.
 */
#include "eqsat/program.h"

#include <bit>
#include <tuple>
#include <utility>

#include "eqsat/error.h"
#include "eqsat/internal/tree_teardown.h"

namespace eqsat {

Expr::~Expr() {
  // Destroying args the ordinary way would nest one destructor call per level of the tree. Leaves
  // have nothing to take apart and skip the call.
  if (!args.empty()) tear_down(args, &Expr::args);
}

namespace {

// Copies a node without its arguments into a fresh one. The literal means something only in
// a literal node, so only there is it copied (the variant copy is the costly part).
void copy_node(const Expr& from, Expr& to) {
  to.kind = from.kind;
  if (from.kind == Expr::Kind::Lit) to.lit = from.lit;
  to.name = from.name;
}

}  // namespace

// The initialiser list copies the root's own fields and leaves args empty: copying that list here
// would call this constructor again for every level.
Expr::Expr(const Expr& other) : kind(other.kind), lit(other.lit), name(other.name) {
  // Level by level: each pending pair is a source node and its copy, whose arguments are still
  // to be filled. A filled argument list is never resized again, so the pointers stay valid.
  // The list allocates only when an argument has arguments of its own.
  std::vector<std::pair<const Expr*, Expr*>> pending;
  const Expr* src = &other;
  Expr* dst = this;
  for (;;) {
    // Room for all arguments is made first, since the loop keeps addresses of elements that a
    // later emplace_back would otherwise move.
    dst->args.reserve(src->args.size());
    for (const Expr& a : src->args) {
      copy_node(a, dst->args.emplace_back());
      // A leaf is complete after copy_node. For (f x (g y)) only (g y) is queued, and its turn
      // then fills in y.
      if (!a.args.empty()) pending.emplace_back(&a, &dst->args.back());
    }
    if (pending.empty()) return;
    // Taking the newest pair first is fine, as each pair fills only its own argument list and the
    // order does not affect the result.
    std::tie(src, dst) = pending.back();
    pending.pop_back();
  }
}

Expr& Expr::operator=(const Expr& other) {
  // The full copy exists before the old value is replaced, so assigning a node from its own
  // subtree, as in e = e.args[0], reads the source while it is still alive. If the copy throws,
  // *this is unchanged.
  if (this != &other) *this = Expr(other);
  return *this;
}

namespace {

// Compares two nodes without descending. Literals and variables are taken to have no arguments.
bool same_node(const Expr& a, const Expr& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Expr::Kind::Lit: {
      // Floats compare by bit pattern so that NaN literals equal themselves.
      if (auto* x = std::get_if<double>(&a.lit)) {
        auto* y = std::get_if<double>(&b.lit);
        // A literal of another type gives a null y and so false. By bits 0.0 and -0.0 differ here,
        // although ValueStore gives them one handle.
        return y && std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(*y);
      }
      // Variant equality compares the held type first, so the integer 1 never equals the boolean
      // true.
      return a.lit == b.lit;
    }
    case Expr::Kind::Var:
      return a.name == b.name;
    case Expr::Kind::Call:
      // The equal argument count is what lets operator== index both lists with one counter.
      return a.name == b.name && a.args.size() == b.args.size();
  }
  return false;
}

}  // namespace

bool Expr::operator==(const Expr& other) const {
  // Pairs of nodes still to be compared, held by address so that nothing is copied. The first
  // mismatch ends the walk, and the trees are equal once no pair is left.
  std::vector<std::pair<const Expr*, const Expr*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (!same_node(*a, *b)) return false;
    for (size_t i = 0; i < a->args.size(); ++i) pending.emplace_back(&a->args[i], &b->args[i]);
  }
  return true;
}

Expr var(std::string name) {
  Expr e;
  e.kind = Expr::Kind::Var;
  e.name = std::move(name);
  return e;
}
Expr call(std::string head, std::vector<Expr> args) {
  Expr e;
  e.kind = Expr::Kind::Call;
  e.name = std::move(head);
  e.args = std::move(args);
  return e;
}
Expr lit(Literal value) {
  Expr e;
  e.kind = Expr::Kind::Lit;
  e.lit = std::move(value);
  return e;
}
Expr int_lit(int64_t value) { return lit(Literal(value)); }
Expr float_lit(double value) { return lit(Literal(value)); }
Expr string_lit(std::string value) { return lit(Literal(std::move(value))); }
Expr bool_lit(bool value) { return lit(Literal(value)); }
Expr unit_lit() { return lit(Literal(Unit{})); }

Fact fact_eq(Expr lhs, Expr rhs) { return Fact{true, std::move(lhs), std::move(rhs)}; }
// The right side is a default expression that only fills the slot; is_eq being false tells readers
// to ignore it.
Fact fact(Expr e) { return Fact{false, std::move(e), Expr{}}; }

// Actions share two operand slots: a holds the value of a let, the call of a set, subsume or
// delete and the left side of a union, while b is used by set and union alone.
Action action_let(std::string name, Expr value) {
  return Action{Action::Kind::Let, std::move(name), std::move(value), {}};
}
Action action_set(Expr c, Expr value) {
  return Action{Action::Kind::Set, {}, std::move(c), std::move(value)};
}
Action action_union(Expr a, Expr b) {
  return Action{Action::Kind::Union, {}, std::move(a), std::move(b)};
}
Action action_subsume(Expr c) { return Action{Action::Kind::Subsume, {}, std::move(c), {}}; }
Action action_delete(Expr c) { return Action{Action::Kind::Delete, {}, std::move(c), {}}; }
Action action_expr(Expr e) { return Action{Action::Kind::Expr, {}, std::move(e), {}}; }

Schedule sched_run(std::string ruleset, std::vector<Fact> until) {
  Schedule s;
  s.kind = Schedule::Kind::Run;
  s.ruleset = std::move(ruleset);
  s.until = std::move(until);
  return s;
}
Schedule sched_run_with(std::string scheduler, std::string ruleset, std::vector<Fact> until) {
  // Takes the ruleset and conditions through sched_run, then overwrites the kind it set.
  Schedule s = sched_run(std::move(ruleset), std::move(until));
  s.kind = Schedule::Kind::RunWith;
  s.scheduler = std::move(scheduler);
  return s;
}
Schedule sched_seq(std::vector<Schedule> children) {
  Schedule s;
  s.kind = Schedule::Kind::Seq;
  s.children = std::move(children);
  return s;
}
Schedule sched_repeat(uint64_t count, Schedule child) {
  Schedule s;
  s.kind = Schedule::Kind::Repeat;
  s.count = count;
  // A single child still goes into the children list, so the printer can loop over it as it does
  // for a sequence.
  s.children.push_back(std::move(child));
  return s;
}
Schedule sched_saturate(Schedule child) {
  Schedule s;
  s.kind = Schedule::Kind::Saturate;
  s.children.push_back(std::move(child));
  return s;
}
// An option passed as nullopt stays unset and is left out of the printed form.
Schedule sched_let_back_off(std::string name, std::optional<uint64_t> match_limit,
                            std::optional<uint64_t> ban_length) {
  Schedule s;
  s.kind = Schedule::Kind::LetScheduler;
  s.scheduler = std::move(name);
  s.match_limit = match_limit;
  s.ban_length = ban_length;
  return s;
}

static Command with_kind(Command::Kind kind) {
  Command c;
  c.kind = kind;
  return c;
}

Command cmd_sort(std::string name) {
  Command c = with_kind(Command::Kind::Sort);
  c.name = std::move(name);
  return c;
}
Command cmd_container_sort(std::string name, std::string container, std::string element) {
  Command c = cmd_sort(std::move(name));
  c.container = std::move(container);
  // The element sort is stored as inputs[0], where the printer looks for it; the non-empty
  // container name is what sets this apart from a plain sort.
  c.inputs.push_back(std::move(element));
  return c;
}
Command cmd_datatype(std::string name, std::vector<Variant> variants) {
  Command c = with_kind(Command::Kind::Datatype);
  c.name = std::move(name);
  c.variants = std::move(variants);
  return c;
}
Command cmd_constructor(std::string name, std::vector<std::string> inputs, std::string output,
                        std::optional<int64_t> cost, bool unextractable) {
  Command c = with_kind(Command::Kind::Constructor);
  c.name = std::move(name);
  c.inputs = std::move(inputs);
  c.output = std::move(output);
  // An absent cost stays absent here and is not replaced by a number.
  c.cost = cost;
  c.unextractable = unextractable;
  return c;
}
Command cmd_function(std::string name, std::vector<std::string> inputs, std::string output,
                     std::optional<Expr> merge) {
  Command c = with_kind(Command::Kind::Function);
  c.name = std::move(name);
  c.inputs = std::move(inputs);
  c.output = std::move(output);
  c.merge = std::move(merge);
  return c;
}
Command cmd_relation(std::string name, std::vector<std::string> inputs) {
  Command c = with_kind(Command::Kind::Relation);
  c.name = std::move(name);
  c.inputs = std::move(inputs);
  return c;
}
Command cmd_ruleset(std::string name) {
  Command c = with_kind(Command::Kind::Ruleset);
  c.name = std::move(name);
  return c;
}
Command cmd_rule(std::string name, std::string ruleset, std::vector<Fact> body,
                 std::vector<Action> head) {
  Command c = with_kind(Command::Kind::Rule);
  c.name = std::move(name);
  c.ruleset = std::move(ruleset);
  // The body becomes the facts and the head the actions. An empty name or ruleset counts as not
  // given and is omitted from the text.
  c.facts = std::move(body);
  c.actions = std::move(head);
  return c;
}
Command cmd_rewrite(std::string ruleset, Expr lhs, Expr rhs, std::vector<Fact> conditions,
                    bool subsume) {
  Command c = with_kind(Command::Kind::Rewrite);
  c.ruleset = std::move(ruleset);
  c.lhs = std::move(lhs);
  c.rhs = std::move(rhs);
  // Conditions share the facts field with rule bodies and print after :when. The name stays empty,
  // since this builder takes none.
  c.facts = std::move(conditions);
  c.subsume = subsume;
  return c;
}
Command cmd_birewrite(std::string ruleset, Expr lhs, Expr rhs, std::vector<Fact> conditions) {
  Command c =
      cmd_rewrite(std::move(ruleset), std::move(lhs), std::move(rhs), std::move(conditions));
  // Built as a rewrite and then relabelled; subsume gets the default argument of cmd_rewrite.
  c.kind = Command::Kind::Birewrite;
  return c;
}
Command cmd_action(Action action) {
  Command c = with_kind(Command::Kind::Action);
  c.actions.push_back(std::move(action));
  return c;
}
Command cmd_run_schedule(std::vector<Schedule> schedules) {
  Command c = with_kind(Command::Kind::RunSchedule);
  c.schedules = std::move(schedules);
  return c;
}
Command cmd_check(std::vector<Fact> facts) {
  Command c = with_kind(Command::Kind::Check);
  c.facts = std::move(facts);
  return c;
}
Command cmd_fail(Command inner) {
  Command c = with_kind(Command::Kind::Fail);
  // A Command cannot contain another by value, so the wrapped one is held in a one-element vector.
  c.inner.push_back(std::move(inner));
  return c;
}
Command cmd_extract(Expr e) {
  Command c = with_kind(Command::Kind::Extract);
  // The expression uses the lhs field that rewrites also use, and limit stays unset, so the text
  // has no trailing number.
  c.lhs = std::move(e);
  return c;
}
Command cmd_print_function(std::string name, std::optional<uint64_t> limit) {
  Command c = with_kind(Command::Kind::PrintFunction);
  c.name = std::move(name);
  c.limit = limit;
  return c;
}
Command cmd_function_rows(std::string name, std::optional<uint64_t> limit) {
  Command c = cmd_print_function(std::move(name), limit);
  // The kind stays PrintFunction and only this flag tells the two commands apart; to_string prints
  // both alike.
  c.rows_only = true;
  return c;
}

Command cmd_user(std::string name, std::vector<Expr> args) {
  Command c = with_kind(Command::Kind::User);
  c.name = std::move(name);
  // Arguments of a user command are expressions and go to args, unlike inputs, which holds sort
  // names.
  c.args = std::move(args);
  return c;
}

Error make_error(Error::Kind kind, std::string message, std::string name) {
  Error e;
  e.kind = kind;
  e.message = std::move(message);
  e.name = std::move(name);
  return e;
}

}  // namespace eqsat
