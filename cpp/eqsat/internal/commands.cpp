// The command runner: declarations, rules, actions, checks, extraction and printing.

#include <algorithm>
#include <array>
#include <span>

#include "eqsat/internal/compile.h"
#include "eqsat/internal/commands.h"
#include "eqsat/internal/deferred_rules.h"
#include "eqsat/internal/direct_insertion.h"
#include "eqsat/printer.h"

namespace eqsat {

using State = EGraph::State;

namespace {

Res<SortId> sort_named(State& st, const std::string& name) {
  auto s = st.find_sort(name);
  if (!s) return std::unexpected(unbound("sort", name));
  return *s;
}

// Fills a table of its own and adds it to `st` only after the last check, so a refused declaration
// leaves neither a table nor a bound name.
Res<void> declare_table(State& st, const std::string& name, const std::vector<std::string>& inputs,
                        const std::string& output, Table::Kind kind, std::optional<int64_t> cost,
                        bool unextractable, const std::optional<Expr>& merge) {
  Table t;
  t.name = name;
  t.kind = kind;
  for (const std::string& in : inputs) {
    auto s = sort_named(st, in);
    if (!s) return std::unexpected(s.error());
    t.inputs.push_back(*s);
  }
  if (kind == Table::Kind::Relation) {
    // A relation's `output` argument is not looked up.
    t.output = kUnit;
  } else {
    auto s = sort_named(st, output);
    if (!s) return std::unexpected(s.error());
    t.output = *s;
  }
  if (kind == Table::Kind::Constructor && !st.is_eq(t.output))
    return std::unexpected(
        make_error(Error::Kind::Type,
                   "constructor " + name + " must build an equality sort, not " + output, name));
  // Zero is accepted, and a table given no cost gets 1.
  if (cost && *cost < 0)
    return std::unexpected(
        make_error(Error::Kind::Type, "the cost of " + name + " is negative", name));
  t.cost = cost.value_or(1);
  t.unextractable = unextractable;
  if (merge) {
    // Compiled against what is declared so far; `name` itself is not among the tables yet.
    auto m = compile_merge(st, *merge, t.output);
    if (!m) return std::unexpected(m.error());
    t.merge = std::move(*m);
  }
  // Tables, other bound names and primitives are kept in three places, and a new name must be free
  // in all of them.
  if (st.table_ids.contains(name) || st.bound_names.contains(name) || st.prim_ids.contains(name))
    return std::unexpected(
        make_error(Error::Kind::AlreadyBound, "the name " + name + " is already bound", name));
  // The two column lists hold arity + 1 entries, the output last. For inputs (Math, i64) and
  // output Math, where Math is an equality sort, col_is_eq is 1, 0, 1 and arity is 2.
  t.arity = static_cast<uint32_t>(t.inputs.size());
  for (SortId s : t.inputs) t.col_is_eq.push_back(st.is_eq(s) ? 1 : 0);
  t.col_is_eq.push_back(st.is_eq(t.output) ? 1 : 0);
  for (SortId s : t.inputs) t.col_holds_classes.push_back(st.sorts[s].holds_classes ? 1 : 0);
  t.col_holds_classes.push_back(st.sorts[t.output].holds_classes ? 1 : 0);
  st.bound_names.insert(name);
  // The id is the index the table is about to get, so it is taken before the push.
  st.table_ids.emplace(name, static_cast<uint32_t>(st.tables.size()));
  st.tables.push_back(std::move(t));
  return {};
}

// How a new rule is named: by `text`, or (text empty) by the parts of its command in
// `source`, written when a report needs the name.
struct RuleName {
  std::string text;
  std::shared_ptr<const RuleText> source;
  // Marks the second rule of a birewrite. A ready `text` already ends in " (reversed)"; for an
  // empty one rule_name adds it when it writes the name.
  bool reversed = false;
};

// Appends the rule to the database and its id, the index it gets there, to its set. Callers pass
// either `compiled` or `deferred` and null for the other.
void push_rule(State& st, RuleName name, uint32_t ruleset,
               std::shared_ptr<const CompiledRule> compiled,
               std::shared_ptr<DeferredRule> deferred) {
  Rule r;
  r.name = std::move(name.text);
  // The source serves only to write a missing name, so a named rule does not keep it here.
  if (r.name.empty()) r.text = std::move(name.source);
  r.reversed = name.reversed;
  r.ruleset = ruleset;
  r.compiled = std::move(compiled);
  r.deferred = std::move(deferred);
  st.rulesets[ruleset].rules.push_back(static_cast<uint32_t>(st.rules.size()));
  st.rules.push_back(std::move(r));
}

// The rule compiled, `compile` called once the rule set is known to exist.
template <class Compile>
Res<void> add_compiled_rule(State& st, RuleName name, const std::string& ruleset,
                            const Compile& compile) {
  // Looked up first, so an unknown rule set is reported ahead of any error in the rule itself.
  auto rs = ruleset_named(st, ruleset);
  if (!rs) return std::unexpected(rs.error());
  auto compiled = compile();
  if (!compiled) return std::unexpected(compiled.error());
  push_rule(st, std::move(name), *rs, std::make_shared<const CompiledRule>(std::move(*compiled)),
            nullptr);
  return {};
}

std::shared_ptr<RuleText> take_text(const Command& c, Command* movable);

// The parts a deferred rule of a rule or rewrite command compiles from, moved out of the
// command when given away, and the name of its first rule (that of a birewrite's second is
// `reversed_name`).
Res<RuleName> deferred_parts(const Command& c, Command* movable) {
  const bool rewrite = c.kind != Command::Kind::Rule;
  // The same refusal as in add_rewrite, made at the declaration so that it does not wait for the
  // run that compiles the rule.
  if (rewrite && c.subsume && c.lhs.kind != Expr::Kind::Call)
    return std::unexpected(
        make_error(Error::Kind::Type, "a subsuming rewrite needs a call on its left"));
  std::shared_ptr<const RuleText> source = take_text(c, movable);
  if (!source) {  // a named rule: its parts taken, or copied from a command still the caller's
    // An unnamed command that is still the caller's comes here too: its RuleName then has an empty
    // text, and the copied parts give the name later.
    auto parts = std::make_shared<RuleText>();
    parts->kind = c.kind;
    parts->subsume = c.subsume;
    // `movable` points to `c` itself, so from here on only the fields not moved, such as the name,
    // may be read from `c`.
    if (movable) {
      parts->facts = std::move(movable->facts);
      parts->actions = std::move(movable->actions);
      parts->lhs = std::move(movable->lhs);
      parts->rhs = std::move(movable->rhs);
    } else {
      parts->facts = c.facts;
      parts->actions = c.actions;
      parts->lhs = c.lhs;
      parts->rhs = c.rhs;
    }
    return RuleName{c.name, std::move(parts)};
  }
  return RuleName{"", std::move(source)};
}

RuleName reversed_name(const RuleName& name) {
  RuleName reversed = name;
  reversed.reversed = true;
  // An empty text must stay empty: the suffix alone would pass for a name, and rule_name would
  // never write the real one.
  if (!reversed.text.empty()) reversed.text += " (reversed)";
  return reversed;
}

// The rule (or the two of a birewrite) of a rule or rewrite command, compiled when a run first
// needs it (deferred_rules.h).
Res<void> add_deferred_rules(State& st, const Command& c, Command* movable) {
  auto rs = ruleset_named(st, c.ruleset);
  if (!rs) return std::unexpected(rs.error());
  auto name = deferred_parts(c, movable);
  if (!name) return std::unexpected(name.error());
  // This and the reversed name are taken before `*name` is moved from below. The two rules of a
  // birewrite share one source and differ in the direction flag.
  std::shared_ptr<const RuleText> source = name->source;
  RuleName reversed = reversed_name(*name);
  push_rule(st, std::move(*name), *rs, nullptr, defer_rule(st, source, false));
  if (c.kind == Command::Kind::Birewrite)
    push_rule(st, std::move(reversed), *rs, nullptr, defer_rule(st, source, true));
  return {};
}

Res<void> add_rule(State& st, RuleName name, const std::string& ruleset,
                   const std::vector<Fact>& body, const std::vector<Action>& head) {
  // The lambda refers to `body` and `head` where they are, which holds because it is called before
  // this returns.
  return add_compiled_rule(st, std::move(name), ruleset,
                           [&] { return compile_rule(st, body, head); });
}

// The rule `lhs => rhs`: the root's equation with the left side, then the conditions, and the
// union of the root with the right side, read from the command's parts where they are (a
// rewrite's sides are most of its rule, and copies of them were made and freed at every one).
Res<void> add_rewrite(State& st, const std::string& ruleset, const std::vector<Fact>& conditions,
                      const Expr& lhs, const Expr& rhs, bool subsume, RuleName name) {
  if (subsume && lhs.kind != Expr::Kind::Call)
    return std::unexpected(
        make_error(Error::Kind::Type, "a subsuming rewrite needs a call on its left"));
  return add_compiled_rule(st, std::move(name), ruleset,
                           [&] { return compile_rewrite(st, conditions, lhs, rhs, subsume); });
}

// Runs a query that has no actions and reports whether it has a match.
// Commands built in code rather than read from text may miss parts the runner relies on.
// Schedules nest no deeper than this, so that running them cannot exhaust the stack.
constexpr int kMaxScheduleDepth = 1000;

Res<void> check_schedule_shape(const Schedule& s, int depth = 0) {
  // The outermost schedule has depth 0, so 1000 passes and 1001 is refused. Testing before going
  // down to the children bounds the recursion of this check as well.
  if (depth > kMaxScheduleDepth)
    return std::unexpected(make_error(
        Error::Kind::Type,
        "malformed schedule: nested more than " + std::to_string(kMaxScheduleDepth) + " deep"));
  // A schedule of another kind may have any number of children, none included.
  if ((s.kind == Schedule::Kind::Repeat || s.kind == Schedule::Kind::Saturate) &&
      s.children.size() != 1)
    return std::unexpected(
        make_error(Error::Kind::Type, "malformed schedule: repeat and saturate hold one schedule"));
  for (const Schedule& c : s.children)
    if (auto r = check_schedule_shape(c, depth + 1); !r) return r;
  return {};
}

// Lets execute take the first input, action or inner command without testing for it. The command
// inside a fail is checked in its turn, when execute is called on it.
Res<void> check_shape(const Command& c) {
  using K = Command::Kind;
  auto malformed = [](const char* what) {
    return std::unexpected(
        make_error(Error::Kind::Type, std::string("malformed command: ") + what));
  };
  if (c.kind == K::Sort && !c.container.empty() && c.inputs.size() != 1)
    return malformed("a container sort has one element sort");
  if (c.kind == K::Action && c.actions.size() != 1)
    return malformed("an action command holds one action");
  if (c.kind == K::Fail && c.inner.size() != 1) return malformed("fail holds one command");
  for (const Schedule& s : c.schedules)
    if (auto r = check_schedule_shape(s); !r) return r;
  return {};
}

}  // namespace

Error unbound(const std::string& what, const std::string& name) {
  return make_error(Error::Kind::Unbound, "unknown " + what + " " + name, name);
}

Res<uint32_t> ruleset_named(State& st, const std::string& name) {
  auto it = st.ruleset_ids.find(name);
  if (it == st.ruleset_ids.end()) return std::unexpected(unbound("rule set", name));
  return it->second;
}

// Compiles the facts as the body of a rule without actions, and the callback only notes that it
// was called. A search that fails gives the stop the runner recorded or, where there is none, a
// report that the match limit was reached.
Res<bool> holds(State& st, const std::vector<Fact>& facts) {
  auto q = compile_rule(st, facts, {});
  if (!q) return std::unexpected(q.error());
  bool found = false;
  // The first match is enough.
  if (!st.match(
          q->query, false, 0,
          [&](const Val*) {
            found = true;
            return true;
          },
          1))
    return std::unexpected(
        st.runner.stopped().value_or(st.runner.reached("match", st.runner.limits().matches)));
  return found;
}

namespace {

// The name a limit message gives to the work of a command.
const char* activity_of(Command::Kind kind) {
  using K = Command::Kind;
  // Kinds without a word of their own share "command". They are listed rather than left to a
  // default, so that a compiler can warn when a new kind is missing.
  switch (kind) {
    case K::RunSchedule:
      return "run";
    case K::Check:
      return "check";
    case K::Extract:
      return "extract";
    case K::PrintFunction:
      return "print-function";
    case K::Sort:
    case K::Datatype:
    case K::Constructor:
    case K::Function:
    case K::Relation:
    case K::Ruleset:
    case K::Rule:
    case K::Rewrite:
    case K::Birewrite:
    case K::Action:
    case K::Fail:
    case K::SetRunLimits:
    case K::User:
      break;
  }
  return "command";
}

}  // namespace

namespace {

// The parts of an unnamed rule's command that its name is written from, moved out of the
// command when the caller gave it away (`movable`), else none: the name is then written now.
std::shared_ptr<RuleText> take_text(const Command& c, Command* movable) {
  // Null means that nothing was moved: the command has a name, or it is still the caller's.
  // Otherwise its facts, actions and sides are left empty, and callers must read them from the
  // result.
  if (!movable || !c.name.empty()) return nullptr;
  auto text = std::make_shared<RuleText>();
  text->kind = c.kind;
  text->facts = std::move(movable->facts);
  text->actions = std::move(movable->actions);
  text->lhs = std::move(movable->lhs);
  text->rhs = std::move(movable->rhs);
  text->subsume = c.subsume;
  return text;
}

RuleName name_of(const Command& c, std::shared_ptr<const RuleText> text) {
  if (text) return RuleName{"", std::move(text)};
  // No parts were kept, so an unnamed command is written out while it is still whole.
  return RuleName{c.name.empty() ? to_string(c) : c.name, nullptr};
}

}  // namespace

// Always treats the command as given away, so its parts must not be read afterwards. A birewrite
// appends two rules, forward then reversed, over one shared source; a refusal appends none.
Res<void> built_rules_of(Command& c, TypingHorizon horizon, std::vector<BuiltRule>& out) {
  auto name = deferred_parts(c, &c);
  if (!name) return std::unexpected(name.error());
  const RuleName reversed = reversed_name(*name);
  out.push_back(BuiltRule{name->text, defer_built_rule(name->source, false, horizon)});
  if (c.kind == Command::Kind::Birewrite)
    out.push_back(BuiltRule{reversed.text, defer_built_rule(name->source, true, horizon)});
  return {};
}

// Replaces a global already of that name: refusing a bound name is left to the caller, as
// run_ground_action does.
void bind_global(State& st, const std::string& name, TypedValue value) {
  st.bound_names.insert(name);
  st.globals[name] = value;
}

// Compiles and evaluates an expression without variables, which may insert its terms, and gives
// its value with the sort found by compiling.
Res<TypedValue> eval_ground_expr(State& st, const Expr& e) {
  SortId sort = kNoSort;
  auto c = compile_ground_expr(st, e, sort);
  if (!c) return std::unexpected(c.error());
  std::vector<Val> regs;
  auto v = st.eval(*c, regs);
  if (!v) {
    st.runner.release_if_interrupted(std::move(*c), std::move(regs));
    return std::unexpected(v.error());
  }
  // The rebuild may merge classes, so the value is made canonical after it; taken before, it could
  // name a class that has since joined another.
  if (auto r = st.rebuild(); !r) return std::unexpected(r.error());
  return TypedValue{sort, st.canon(sort, *v)};
}

namespace {

// The action inserted without compiling it, when every node is typed by its place: true
// when done (see direct_insertion.h).
Res<bool> run_directly(State& st, const Action& a) {
  // There are three outcomes: an error, true when the action is done, and false when the caller
  // must take the compiled road.
  ExprSource source;
  DirectInsertion<ExprSource> direct(st, source);
  switch (a.kind) {
    case Action::Kind::Let:
    case Action::Kind::Expr: {
      auto v = direct.value(&a.a, kNoSort);
      if (!v) return std::unexpected(v.error());
      // An empty value without an error means that the places of the nodes do not settle their
      // types.
      if (!*v) return false;
      if (auto r = st.rebuild(); !r) return std::unexpected(r.error());
      // Both kinds insert the expression and rebuild; a let also binds the value, in its form
      // after the rebuild.
      if (a.kind == Action::Kind::Let)
        bind_global(st, a.name, TypedValue{(*v)->sort, st.canon((*v)->sort, (*v)->bits)});
      return true;
    }
    case Action::Kind::Set: {
      // A target that is no call, or a call of something that is no table, goes to the compiled
      // road, which also reports what is wrong with it.
      if (a.a.kind != Expr::Kind::Call) return false;
      auto t = st.table_ids.find(a.a.name);
      if (t == st.table_ids.end()) return false;
      // Only pointers are gathered: the arguments stay in the action, which outlives the call.
      std::vector<const Expr*> args;
      args.reserve(a.a.args.size());
      for (const Expr& arg : a.a.args) args.push_back(&arg);
      return set_directly<ExprSource>(st, direct, t->second, args, &a.b);
    }
    case Action::Kind::Union:
    case Action::Kind::Subsume:
    case Action::Kind::Delete:
      break;
  }
  return false;
}

}  // namespace

Res<void> run_ground_action(State& st, const Action& a) {
  // Tested before anything is evaluated, so that a refused let inserts no terms.
  if (a.kind == Action::Kind::Let &&
      (st.bound_names.contains(a.name) || st.prim_ids.contains(a.name)))
    return std::unexpected(
        make_error(Error::Kind::AlreadyBound, "the name " + a.name + " is already bound", a.name));
  // With `compiled_actions` set, each action takes the road below, even one that could be inserted
  // directly.
  if (!st.compiled_actions) {
    auto direct = run_directly(st, a);
    if (!direct) return std::unexpected(direct.error());
    if (*direct) return {};
  }
  // A let is evaluated as an expression because its value must outlast the action as a global; a
  // let among a rule's actions only fills a register.
  if (a.kind == Action::Kind::Let) {
    auto v = eval_ground_expr(st, a.a);
    if (!v) return std::unexpected(v.error());
    bind_global(st, a.name, *v);
    return {};
  }
  // The other actions run as the head of a rule with an empty body. No match fills the registers,
  // so they start at zero and the actions write those they use.
  auto compiled = compile_rule(st, {}, {a});
  if (!compiled) return std::unexpected(compiled.error());
  std::vector<Val> regs(compiled->nregs, 0);
  auto res = st.run_actions(compiled->actions, regs);
  // Rebuilds even when the action failed, since it may have changed the database by then: a set
  // whose second argument fails has already inserted the terms of its first. The action's error is
  // returned ahead of one from the rebuild.
  auto rb = st.rebuild();
  if (!res) return res;
  return rb;
}

// Tells whether execute would move parts out of a command given away to it: those of an unnamed
// rule for its name, and those of any rule when compiles are put off. It must agree with take_text
// and deferred_parts.
bool keeps_parts_of(const State& st, const Command& c) {
  using K = Command::Kind;
  const bool declares_rules = c.kind == K::Rule || c.kind == K::Rewrite || c.kind == K::Birewrite;
  return declares_rules && (c.name.empty() || defers_rule_compiles(st));
}

// Writes a missing name the first time it is asked for and keeps it, so rules that are never
// reported cost no printing. A rule with neither name nor parts gives an empty string.
const std::string& rule_name(State& st, Rule& r) {
  if (r.name.empty() && r.text) {
    Command c;
    c.kind = r.text->kind;
    c.ruleset = st.rulesets[r.ruleset].name;
    // Copied, not moved: the parts may be shared with the other rule of a birewrite, with a
    // deferred rule or with other instances.
    c.facts = r.text->facts;
    c.actions = r.text->actions;
    c.lhs = r.text->lhs;
    c.rhs = r.text->rhs;
    c.subsume = r.text->subsume;
    r.name = to_string(c);
    if (r.reversed) r.name += " (reversed)";
    // Gives up this rule's share only; other holders keep the parts.
    r.text.reset();
  }
  return r.name;
}

// Checks the command's shape, starts its budgets, then puts off a rule or carries out the command
// by kind. `movable` is null when the caller keeps the command; otherwise it points to `c` itself,
// whose facts, actions and sides may be left empty. An error does not undo what the command had
// done by then.
Res<Outputs> execute(State& st, const Command& c, Command* movable) {
  using K = Command::Kind;
  Outputs out;
  if (auto r = check_shape(c); !r) return std::unexpected(r.error());
  // Budgets count per command; a command nested in fail or a user command starts its own.
  st.runner.begin(activity_of(c.kind));
  const bool declares_rules = c.kind == K::Rule || c.kind == K::Rewrite || c.kind == K::Birewrite;
  // Taken before the switch, so the rule and rewrite cases below run only when rules are compiled
  // at once.
  if (declares_rules && defers_rule_compiles(st)) {
    if (auto r = add_deferred_rules(st, c, movable); !r) return std::unexpected(r.error());
    return out;
  }
  switch (c.kind) {
    case K::Sort: {
      if (c.container.empty()) {
        if (auto r = st.bind_name(c.name); !r) return std::unexpected(r.error());
        st.add_sort(c.name, SortKind::Eq);
        return out;
      }
      SortKind kind;
      if (c.container == "Vec")
        kind = SortKind::Vec;
      else if (c.container == "Set")
        kind = SortKind::Set;
      else
        return std::unexpected(make_error(Error::Kind::Unsupported,
                                          "unknown container sort " + c.container, c.container));
      // An unknown container or element sort is refused before the name is bound, which leaves the
      // name free for another try.
      auto elem = sort_named(st, c.inputs.at(0));
      if (!elem) return std::unexpected(elem.error());
      if (auto r = st.bind_name(c.name); !r) return std::unexpected(r.error());
      SortId s = st.add_sort(c.name, kind, *elem);
      st.register_container_primitives(s);
      return out;
    }
    case K::Datatype: {
      if (auto r = st.bind_name(c.name); !r) return std::unexpected(r.error());
      // The sort exists before its variants are declared, so that they can take it as an input, as
      // in Add(Math, Math), and build it. If a variant is refused, the sort and the variants
      // before it stay.
      st.add_sort(c.name, SortKind::Eq);
      for (const Variant& v : c.variants)
        if (auto r = declare_table(st, v.name, v.inputs, c.name, Table::Kind::Constructor, v.cost,
                                   v.unextractable, std::nullopt);
            !r)
          return std::unexpected(r.error());
      return out;
    }
    case K::Constructor:
      if (auto r = declare_table(st, c.name, c.inputs, c.output, Table::Kind::Constructor, c.cost,
                                 c.unextractable, std::nullopt);
          !r)
        return std::unexpected(r.error());
      return out;
    case K::Function:
      if (auto r = declare_table(st, c.name, c.inputs, c.output, Table::Kind::Function,
                                 std::nullopt, false, c.merge);
          !r)
        return std::unexpected(r.error());
      return out;
    case K::Relation:
      if (auto r = declare_table(st, c.name, c.inputs, "Unit", Table::Kind::Relation, std::nullopt,
                                 false, std::nullopt);
          !r)
        return std::unexpected(r.error());
      return out;
    case K::Ruleset: {
      if (auto r = st.bind_name(c.name); !r) return std::unexpected(r.error());
      // As with tables, the id is the index of the entry pushed next.
      st.ruleset_ids.emplace(c.name, static_cast<uint32_t>(st.rulesets.size()));
      st.rulesets.push_back(Ruleset{c.name, {}, {}});
      return out;
    }
    case K::Rule: {
      // Compiled from the parts kept for the name, when they were moved out of the command.
      std::shared_ptr<RuleText> text = take_text(c, movable);
      // When `text` is set, the fields of `c` have been emptied, so the body and head must come
      // from it. It lives to the end of the case, and the rule keeps its own share for the name.
      const std::vector<Fact>& body = text ? text->facts : c.facts;
      const std::vector<Action>& head = text ? text->actions : c.actions;
      if (auto r = add_rule(st, name_of(c, text), c.ruleset, body, head); !r)
        return std::unexpected(r.error());
      return out;
    }
    case K::Rewrite:
    case K::Birewrite: {
      std::shared_ptr<RuleText> text = take_text(c, movable);
      const std::vector<Fact>& conditions = text ? text->facts : c.facts;
      const Expr& lhs = text ? text->lhs : c.lhs;
      const Expr& rhs = text ? text->rhs : c.rhs;
      RuleName name = name_of(c, text);
      // Copied before `name` is moved into the first rule.
      RuleName reversed = name;
      reversed.reversed = true;
      if (!reversed.text.empty()) reversed.text += " (reversed)";
      if (auto r = add_rewrite(st, c.ruleset, conditions, lhs, rhs, c.subsume, std::move(name)); !r)
        return std::unexpected(r.error());
      // The second rule swaps the sides, keeps the conditions and does not subsume, even if the
      // command does. It is reached only once the first has been added.
      if (c.kind == K::Birewrite)
        if (auto r = add_rewrite(st, c.ruleset, conditions, rhs, lhs, false, std::move(reversed));
            !r)
          return std::unexpected(r.error());
      return out;
    }
    case K::Action:
      if (auto r = run_ground_action(st, c.actions.at(0)); !r) return std::unexpected(r.error());
      return out;
    case K::RunSchedule: {
      // All the schedules are validated, with one list of schedulers between them, before any
      // runs: a mistake in the last one is reported with nothing run.
      std::vector<std::string> schedulers;
      for (const Schedule& s : c.schedules)
        if (auto r = validate_schedule(st, s, schedulers); !r) return std::unexpected(r.error());
      st.runner.begin_run(st.rules.size());
      // A pass that only released banned rules counts as progress for the loops, but the
      // report says whether the database itself changed.
      const uint64_t before = st.changes;
      for (const Schedule& s : c.schedules) {
        auto r = run_schedule(st, s);
        if (!r) {
          // The buffers are let go on failure as well, so an abandoned run does not hold their
          // memory.
          st.match_buffers = {};
          return std::unexpected(r.error());
        }
      }
      st.match_buffers = {};  // kept between the iterations of a run, not past it
      Output report;
      report.kind = Output::Kind::RunReport;
      report.updated = st.changes != before;
      // Indexed by rule id, as st.rules is. Only rules with a match are reported, so only their
      // names need writing.
      const std::vector<uint64_t>& matches = st.runner.rule_matches();
      for (size_t i = 0; i < matches.size(); ++i)
        if (matches[i] > 0)
          report.report.push_back(RuleReport{rule_name(st, st.rules[i]), matches[i]});
      out.push_back(std::move(report));
      return out;
    }
    case K::Check: {
      auto h = holds(st, c.facts);
      // A search that could not finish returns its own error, which keeps it apart from a check
      // whose facts do not hold.
      if (!h) return std::unexpected(h.error());
      if (!*h)
        return std::unexpected(
            make_error(Error::Kind::CheckFailed, "Check failed: " + to_string(c)));
      return out;
    }
    case K::Fail: {
      // Run without giving the inner command away, because the message below prints it if it
      // succeeds. Any error satisfies the fail, a limit reached as much as a failed check, and the
      // inner error and outputs are dropped.
      auto r = execute(st, c.inner.at(0));
      if (r)
        return std::unexpected(
            make_error(Error::Kind::ExpectedFailure,
                       "the command was expected to fail: " + to_string(c.inner.at(0))));
      return out;
    }
    case K::Extract: {
      // Evaluating can insert the expression's terms, so extracting may change the database.
      auto value = eval_ground_expr(st, c.lhs);
      if (!value) return std::unexpected(value.error());
      if (c.limit) {
        if (*c.limit == 0)
          return std::unexpected(make_error(
              Error::Kind::Type, "extract needs a number of variants of at least 1, got 0"));
        // (extract e n): up to n variants, one per node of the class, listed in `rows`.
        auto variants = st.extract_variants(value->sort, value->bits, *c.limit);
        if (!variants) return std::unexpected(variants.error());
        out.push_back(std::move(*variants));
        return out;
      }
      auto x = st.extract(value->sort, value->bits);
      if (!x) return std::unexpected(x.error());
      Output o;
      o.kind = Output::Kind::Extracted;
      // The text is written from the dag before the dag is moved into the output.
      if (auto r = st.append_term_text(o.text, x->dag, x->root); !r)
        return std::unexpected(r.error());
      o.dag = std::move(x->dag);
      o.root = x->root;
      o.cost = x->cost;
      out.push_back(std::move(o));
      return out;
    }
    case K::PrintFunction: {
      auto it = st.table_ids.find(c.name);
      if (it == st.table_ids.end()) return std::unexpected(unbound("function", c.name));
      auto rows = st.function_rows(it->second, c.limit, !c.rows_only);
      if (!rows) return std::unexpected(rows.error());
      out.push_back(std::move(*rows));
      return out;
    }
    case K::User: {
      auto it = st.user_commands.find(c.name);
      if (it == st.user_commands.end()) return std::unexpected(unbound("command", c.name));
      // The body may add commands, so it runs from a copy.
      const auto body = it->second.body;
      // The body works on the owning e-graph, and its outputs, or its error, become those of this
      // command.
      return body(*st.owner, c.args);
    }
    case K::SetRunLimits: {
      // Starts from the limits in force, so a command that gives only a match limit leaves the
      // others as they were.
      RunLimits limits = st.runner.limits();
      if (c.limit) limits.iterations = *c.limit;
      if (c.row_limit) limits.rows = *c.row_limit;
      if (c.match_limit) limits.matches = *c.match_limit;
      if (c.memory_limit) limits.memory = *c.memory_limit;
      if (c.output_limit) limits.output = *c.output_limit;
      st.runner.set_limits(limits);
      return out;
    }
  }
  // Each case above returns, so only a kind outside the enumeration gets here.
  return out;
}

}  // namespace eqsat
