/*
 * Puts off making a rule set's rules until a run needs them, or declares them at once when rule
 * compiles are not deferred. add_rule_builder interns the listed literals and leaves a shared
 * builder in the set's pending list, with its place among the set's rules; take_built_rules later
 * builds it under its lock, if no instance has yet, and splices the rules in at that place. The
 * builder and its deferred rules are shared between instances, while the pending list, the Rule
 * entries and their ids belong to one instance. On both roads the listed literals must equal, in
 * order, those the rules hold.
 */
#include "eqsat/internal/built_rules.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "eqsat/internal/commands.h"
#include "eqsat/internal/deferred_rules.h"
#include "eqsat/printer.h"

namespace eqsat {

using State = EGraph::State;

namespace {

// Only strings and floats are interned: the other literals are their own handles.
bool interned_kind(const Literal& lit) {
  return std::holds_alternative<double>(lit) || std::holds_alternative<std::string>(lit);
}

// The interned literals rules meet, each once, in the order compiling them meets them first:
// the order a builder lists them in.
struct MetLiterals {
  // Pointers to the literals visited, which must stay alive and in place until the list is
  // compared or printed.
  std::vector<const Literal*> met;
  void operator()(const Literal& lit) {
    if (!interned_kind(lit)) return;
    for (const Literal* seen : met)
      if (*seen == lit) return;
    met.push_back(&lit);
  }
  // Order and length both count: with "a" then "b" met, the lists {"b", "a"}, {"a"} and {"a", "b",
  // "b"} are all refused.
  bool listed_as(const std::vector<Literal>& listed) const {
    return std::equal(met.begin(), met.end(), listed.begin(), listed.end(),
                      [](const Literal* a, const Literal& b) { return *a == b; });
  }
};

Error literals_differ(const std::string& ruleset, const MetLiterals& met) {
  std::string text = "the rule builder of rule set " + ruleset +
                     " lists other literals than its rules hold, first met in the order:";
  if (met.met.empty()) text.append(" none");
  for (const Literal* lit : met.met) text.append(" ").append(to_string(*lit));
  return make_error(Error::Kind::Type, std::move(text), ruleset);
}

Res<void> check_command(const Command& c, const std::string& ruleset) {
  using K = Command::Kind;
  if (c.kind != K::Rule && c.kind != K::Rewrite && c.kind != K::Birewrite)
    return std::unexpected(make_error(Error::Kind::Type,
                                      "the rule builder of rule set " + ruleset +
                                          " made a command other than a rule, rewrite or birewrite",
                                      ruleset));
  // take_built_rules files each rule under the set being taken without looking at its command's
  // own, so the two must agree here.
  if (c.ruleset != ruleset)
    return std::unexpected(make_error(
        Error::Kind::Type,
        "the rule builder of rule set " + ruleset + " made a rule of rule set " + c.ruleset,
        ruleset));
  return {};
}

// The builder's rules, built under its lock.
Res<void> build_rules(RuleBuilder& builder, const std::string& ruleset) {
  std::vector<Command> commands = builder.build();
  // Gathered apart from the builder, which is written only once every check has passed: a refusal
  // leaves `built` false.
  std::vector<BuiltRule> rules;
  rules.reserve(commands.size());
  for (Command& c : commands) {
    if (auto r = check_command(c, ruleset); !r) return r;
    if (auto r = built_rules_of(c, builder.horizon, rules); !r) return r;
  }
  MetLiterals met;
  std::vector<const Expr*> pending;
  // Read from the deferred sources, as built_rules_of has moved the parts out of the commands.
  for (const BuiltRule& rule : rules)
    visit_rule_literals(*rule.deferred->source, rule.deferred->reversed, pending, met);
  if (!met.listed_as(builder.literals)) return std::unexpected(literals_differ(ruleset, met));
  builder.rules = std::move(rules);
  builder.built = true;
  return {};
}

// Without rule compiles put off: the builder's commands run at once, in order.
Res<void> declare_built_rules(State& st, const std::string& ruleset,
                              const std::vector<Literal>& literals,
                              std::vector<Command> (*build)()) {
  std::vector<Command> commands = build();
  MetLiterals met;
  std::vector<const Expr*> pending;
  // Every command is checked and its literals compared before the first one runs, since running
  // moves its parts away.
  for (const Command& c : commands) {
    if (auto r = check_command(c, ruleset); !r) return r;
    visit_rule_literals(c, false, pending, met);
    if (c.kind == Command::Kind::Birewrite) visit_rule_literals(c, true, pending, met);
  }
  if (!met.listed_as(literals)) return std::unexpected(literals_differ(ruleset, met));
  for (Command& c : commands)
    if (auto r = execute(st, c, &c); !r) return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace

Res<void> add_rule_builder(State& st, const std::string& ruleset, std::vector<Literal> literals,
                           std::vector<Command> (*build)()) {
  auto rs = ruleset_named(st, ruleset);
  if (!rs) return std::unexpected(rs.error());
  if (!defers_rule_compiles(st)) return declare_built_rules(st, ruleset, literals, build);
  for (const Literal& lit : literals)
    if (!interned_kind(lit))
      return std::unexpected(make_error(
          Error::Kind::Type,
          "the rule builder of rule set " + ruleset + " lists a literal that is no string or float",
          ruleset));
  // Interned only after the whole list has passed, so a refused list interns nothing.
  for (const Literal& lit : literals) st.intern_literal(lit);
  auto builder = std::make_shared<RuleBuilder>();
  builder->build = build;
  builder->literals = std::move(literals);
  builder->horizon = TypingHorizon{static_cast<uint32_t>(st.tables.size()),
                                   static_cast<uint32_t>(st.prims.size())};
  Ruleset& set = st.rulesets[*rs];
  // The place is the count of rules the set holds now: rules declared later come after the
  // builder's.
  set.pending.push_back(Ruleset::Pending{set.rules.size(), std::move(builder)});
  return {};
}

Res<void> take_built_rules(State& st, uint32_t ruleset) {
  Ruleset& set = st.rulesets[ruleset];
  // Positions were recorded without the rules of earlier builders. With builders at 2 and 4 making
  // three rules each, the first goes in at 2 and the second at 4 + 3 = 7.
  size_t taken = 0;  // rules taken into the set so far
  size_t done = 0;
  Res<void> result;
  for (; done < set.pending.size(); ++done) {
    const Ruleset::Pending& p = set.pending[done];
    RuleBuilder& builder = *p.builder;
    // Held until the builder's rules have been copied below, so another instance waits for a
    // finished build.
    const std::lock_guard held(builder.building);
    if (!builder.built) {
      result = build_rules(builder, set.name);
      // Leaves the loop without returning, so that the builders already taken are still dropped
      // below.
      if (!result) break;
    }
    std::vector<uint32_t> ids;
    ids.reserve(builder.rules.size());
    for (const BuiltRule& built : builder.rules) {
      Rule r;
      r.name = built.name;
      if (r.name.empty()) r.text = built.deferred->source;
      r.reversed = built.deferred->reversed;
      r.ruleset = ruleset;
      r.deferred = built.deferred;
      ids.push_back(static_cast<uint32_t>(st.rules.size()));
      st.rules.push_back(std::move(r));
    }
    set.rules.insert(set.rules.begin() + static_cast<std::ptrdiff_t>(p.position + taken),
                     ids.begin(), ids.end());
    taken += ids.size();
  }
  set.pending.erase(set.pending.begin(), set.pending.begin() + static_cast<std::ptrdiff_t>(done));
  // After a refusal the builders left must allow for the rules just put in before them.
  for (Ruleset::Pending& p : set.pending) p.position += taken;
  return result;
}

}  // namespace eqsat
