// The program runner: declarations, rules, actions, schedules, checks and extraction.

#include "eqsat/egraph.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "eqsat/internal/compile.h"
#include "eqsat/internal/state.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace eqsat {

using State = EGraph::State;

namespace {

Error unbound(const std::string& what, const std::string& name) {
  return make_error(Error::Kind::Unbound, "unknown " + what + " " + name, name);
}

Res<SortId> sort_named(State& st, const std::string& name) {
  auto s = st.find_sort(name);
  if (!s) return std::unexpected(unbound("sort", name));
  return *s;
}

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
    t.output = kUnit;
  } else {
    auto s = sort_named(st, output);
    if (!s) return std::unexpected(s.error());
    t.output = *s;
  }
  if (kind == Table::Kind::Constructor && !st.is_eq(t.output))
    return std::unexpected(make_error(Error::Kind::Type,
                                      "constructor " + name + " must build an equality sort, not " +
                                          output,
                                      name));
  if (cost && *cost < 0)
    return std::unexpected(make_error(Error::Kind::Type, "the cost of " + name + " is negative", name));
  t.cost = cost.value_or(1);
  t.unextractable = unextractable;
  if (merge) {
    auto m = compile_merge(st, *merge, t.output);
    if (!m) return std::unexpected(m.error());
    t.merge = std::move(*m);
  }
  if (st.table_ids.contains(name) || st.bound_names.contains(name) || st.prim_ids.contains(name))
    return std::unexpected(make_error(Error::Kind::AlreadyBound,
                                      "the name " + name + " is already bound", name));
  t.arity = static_cast<uint32_t>(t.inputs.size());
  for (SortId s : t.inputs) t.col_is_eq.push_back(st.is_eq(s) ? 1 : 0);
  t.col_is_eq.push_back(st.is_eq(t.output) ? 1 : 0);
  st.bound_names.insert(name);
  st.table_ids.emplace(name, static_cast<uint32_t>(st.tables.size()));
  st.tables.push_back(std::move(t));
  return {};
}

Res<uint32_t> ruleset_named(State& st, const std::string& name) {
  auto it = st.ruleset_ids.find(name);
  if (it == st.ruleset_ids.end()) return std::unexpected(unbound("rule set", name));
  return it->second;
}

Res<void> add_rule(State& st, std::string name, const std::string& ruleset,
                   const std::vector<Fact>& body, const std::vector<Action>& head) {
  auto rs = ruleset_named(st, ruleset);
  if (!rs) return std::unexpected(rs.error());
  auto compiled = compile_rule(st, body, head);
  if (!compiled) return std::unexpected(compiled.error());
  Rule r;
  r.name = std::move(name);
  r.ruleset = *rs;
  r.query = std::move(compiled->query);
  r.actions = std::move(compiled->actions);
  r.nregs = compiled->nregs;
  st.rulesets[*rs].rules.push_back(static_cast<uint32_t>(st.rules.size()));
  st.rules.push_back(std::move(r));
  return {};
}

Res<void> add_rewrite(State& st, const Command& c, const Expr& lhs, const Expr& rhs,
                      bool subsume, const std::string& name) {
  static const std::string root = "__rewrite_root";
  std::vector<Fact> body;
  body.push_back(fact_eq(var(root), lhs));
  body.insert(body.end(), c.facts.begin(), c.facts.end());
  std::vector<Action> head;
  head.push_back(action_union(var(root), rhs));
  if (subsume) {
    if (lhs.kind != Expr::Kind::Call)
      return std::unexpected(make_error(Error::Kind::Type, "a subsuming rewrite needs a call on its left"));
    head.push_back(action_subsume(lhs));
  }
  return add_rule(st, name, c.ruleset, body, head);
}

// Runs a query that has no actions and reports whether it has a match.
Res<bool> holds(State& st, const std::vector<Fact>& facts) {
  auto q = compile_rule(st, facts, {});
  if (!q) return std::unexpected(q.error());
  bool found = false;
  st.match(q->query, false, 0, [&](const Val*) { found = true; });
  return found;
}

Error limit_error(const char* what, uint64_t limit) {
  return make_error(Error::Kind::LimitReached,
                    std::string("run stopped: the ") + what + " limit of " + std::to_string(limit) +
                        " was reached",
                    what);
}

Res<bool> run_iteration(State& st, uint32_t ruleset, BackOff* bo) {
  if (++st.run_iterations > st.limits.iterations) return std::unexpected(limit_error("iteration", st.limits.iterations));
  const uint64_t before = st.changes;
  const std::vector<uint32_t> rule_ids = st.rulesets[ruleset].rules;
  std::vector<std::vector<Val>> found(rule_ids.size());
  std::vector<uint64_t> counts(rule_ids.size(), 0);
  if (st.run_matches.size() < st.rules.size()) st.run_matches.resize(st.rules.size(), 0);
  for (size_t k = 0; k < rule_ids.size(); ++k) {
    Rule& r = st.rules[rule_ids[k]];
    BackOff::RuleState* ban = nullptr;
    if (bo) {
      ban = &bo->rules[rule_ids[k]];
      if (ban->banned_until > bo->iteration) continue;
    }
    const uint32_t nvars = r.query.nvars;
    st.match(r.query, !st.naive, r.since, [&](const Val* regs) {
      found[k].insert(found[k].end(), regs, regs + nvars);
      ++counts[k];
    });
    if (ban) {
      uint64_t shift = std::min<uint64_t>(ban->times_banned, 32);
      uint64_t limit = bo->match_limit << shift;
      if (counts[k] > limit) {
        ban->banned_until = bo->iteration + (bo->ban_length << shift);
        ++ban->times_banned;
        found[k].clear();
        counts[k] = 0;
        continue;
      }
    }
    r.since = st.clock + 1;
    st.run_matches[rule_ids[k]] += counts[k];
  }
  ++st.clock;
  std::vector<Val> regs;
  for (size_t k = 0; k < rule_ids.size(); ++k) {
    const Rule& r = st.rules[rule_ids[k]];
    const uint32_t nvars = r.query.nvars;
    regs.assign(r.nregs, 0);
    for (uint64_t m = 0; m < counts[k]; ++m) {
      std::copy_n(found[k].begin() + static_cast<ptrdiff_t>(m * nvars), nvars, regs.begin());
      if (auto res = st.run_actions(r.actions, regs); !res) {
        (void)st.rebuild();  // leave a canonical database behind the error
        return std::unexpected(res.error());
      }
    }
    found[k] = {};
    if (st.total_rows() > st.limits.rows) {
      (void)st.rebuild();
      return std::unexpected(limit_error("database size", st.limits.rows));
    }
  }
  if (auto res = st.rebuild(); !res) return std::unexpected(res.error());
  if (st.total_rows() > st.limits.rows) return std::unexpected(limit_error("database size", st.limits.rows));
  bool changed = st.changes != before;
  if (bo) {
    ++bo->iteration;
    if (!changed) {
      // Nothing changed: banned rules get another chance before a saturating loop may end.
      for (uint32_t id : rule_ids) {
        auto it = bo->rules.find(id);
        if (it != bo->rules.end() && it->second.banned_until > bo->iteration - 1) {
          it->second.banned_until = 0;
          changed = true;
        }
      }
    }
  }
  return changed;
}

Res<void> validate_schedule(State& st, const Schedule& s, std::vector<std::string>& schedulers) {
  switch (s.kind) {
    case Schedule::Kind::Run:
    case Schedule::Kind::RunWith: {
      if (auto rs = ruleset_named(st, s.ruleset); !rs) return std::unexpected(rs.error());
      if (s.kind == Schedule::Kind::RunWith && !st.schedulers.contains(s.scheduler) &&
          std::find(schedulers.begin(), schedulers.end(), s.scheduler) == schedulers.end())
        return std::unexpected(unbound("scheduler", s.scheduler));
      if (!s.until.empty()) {
        auto q = compile_rule(st, s.until, {});
        if (!q) return std::unexpected(q.error());
      }
      return {};
    }
    case Schedule::Kind::LetScheduler:
      if (st.schedulers.contains(s.scheduler) ||
          std::find(schedulers.begin(), schedulers.end(), s.scheduler) != schedulers.end())
        return std::unexpected(make_error(Error::Kind::AlreadyBound,
                                          "the name " + s.scheduler + " is already bound",
                                          s.scheduler));
      schedulers.push_back(s.scheduler);
      return {};
    default:
      for (const Schedule& c : s.children)
        if (auto r = validate_schedule(st, c, schedulers); !r) return r;
      return {};
  }
}

Res<bool> run_schedule(State& st, const Schedule& s) {
  switch (s.kind) {
    case Schedule::Kind::Run:
    case Schedule::Kind::RunWith: {
      if (!s.until.empty()) {
        auto h = holds(st, s.until);
        if (!h) return std::unexpected(h.error());
        if (*h) return false;
      }
      BackOff* bo = nullptr;
      if (s.kind == Schedule::Kind::RunWith) bo = &st.schedulers.at(s.scheduler);
      return run_iteration(st, st.ruleset_ids.at(s.ruleset), bo);
    }
    case Schedule::Kind::Seq: {
      bool any = false;
      for (const Schedule& c : s.children) {
        auto r = run_schedule(st, c);
        if (!r) return r;
        any |= *r;
      }
      return any;
    }
    case Schedule::Kind::Repeat: {
      bool any = false;
      for (uint64_t k = 0; k < s.count; ++k) {
        auto r = run_schedule(st, s.children.at(0));
        if (!r) return r;
        any |= *r;
      }
      return any;
    }
    case Schedule::Kind::Saturate: {
      bool any = false;
      for (;;) {
        auto r = run_schedule(st, s.children.at(0));
        if (!r) return r;
        if (!*r) return any;
        any = true;
      }
    }
    case Schedule::Kind::LetScheduler: {
      BackOff bo;
      if (s.match_limit) bo.match_limit = *s.match_limit;
      if (s.ban_length) bo.ban_length = *s.ban_length;
      st.schedulers[s.scheduler] = std::move(bo);
      return false;
    }
  }
  return false;
}

Res<Outputs> execute(State& st, const Command& c);

Res<void> run_ground_action(State& st, const Action& a) {
  if (a.kind == Action::Kind::Let) {
    if (st.bound_names.contains(a.name) || st.prim_ids.contains(a.name))
      return std::unexpected(make_error(Error::Kind::AlreadyBound,
                                        "the name " + a.name + " is already bound", a.name));
    SortId sort = kNoSort;
    auto e = compile_ground_expr(st, a.a, sort);
    if (!e) return std::unexpected(e.error());
    std::vector<Val> regs;
    auto v = st.eval(*e, regs);
    if (!v) return std::unexpected(v.error());
    if (auto r = st.rebuild(); !r) return r;
    st.bound_names.insert(a.name);
    st.globals[a.name] = TypedValue{sort, st.canon(sort, *v)};
    return {};
  }
  auto compiled = compile_rule(st, {}, {a});
  if (!compiled) return std::unexpected(compiled.error());
  std::vector<Val> regs(compiled->nregs, 0);
  auto res = st.run_actions(compiled->actions, regs);
  auto rb = st.rebuild();
  if (!res) return res;
  return rb;
}

// Commands built in code rather than read from text may miss parts the runner relies on.
Res<void> check_schedule_shape(const Schedule& s) {
  if ((s.kind == Schedule::Kind::Repeat || s.kind == Schedule::Kind::Saturate) &&
      s.children.size() != 1)
    return std::unexpected(make_error(Error::Kind::Type, "malformed schedule: repeat and saturate hold one schedule"));
  for (const Schedule& c : s.children)
    if (auto r = check_schedule_shape(c); !r) return r;
  return {};
}

Res<void> check_shape(const Command& c) {
  using K = Command::Kind;
  auto malformed = [](const char* what) {
    return std::unexpected(make_error(Error::Kind::Type, std::string("malformed command: ") + what));
  };
  if (c.kind == K::Sort && !c.container.empty() && c.inputs.size() != 1)
    return malformed("a container sort has one element sort");
  if (c.kind == K::Action && c.actions.size() != 1) return malformed("an action command holds one action");
  if (c.kind == K::Fail && c.inner.size() != 1) return malformed("fail holds one command");
  for (const Schedule& s : c.schedules)
    if (auto r = check_schedule_shape(s); !r) return r;
  return {};
}

Res<Outputs> execute(State& st, const Command& c) {
  using K = Command::Kind;
  Outputs out;
  if (auto r = check_shape(c); !r) return std::unexpected(r.error());
  switch (c.kind) {
    case K::Sort: {
      if (c.container.empty()) {
        if (auto r = st.bind_name(c.name); !r) return std::unexpected(r.error());
        st.add_sort(c.name, SortKind::Eq);
        return out;
      }
      SortKind kind;
      if (c.container == "Vec") kind = SortKind::Vec;
      else if (c.container == "Set") kind = SortKind::Set;
      else
        return std::unexpected(make_error(Error::Kind::Unsupported,
                                          "unknown container sort " + c.container, c.container));
      auto elem = sort_named(st, c.inputs.at(0));
      if (!elem) return std::unexpected(elem.error());
      if (auto r = st.bind_name(c.name); !r) return std::unexpected(r.error());
      SortId s = st.add_sort(c.name, kind, *elem);
      st.register_container_primitives(s);
      return out;
    }
    case K::Datatype: {
      if (auto r = st.bind_name(c.name); !r) return std::unexpected(r.error());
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
      st.ruleset_ids.emplace(c.name, static_cast<uint32_t>(st.rulesets.size()));
      st.rulesets.push_back(Ruleset{c.name, {}});
      return out;
    }
    case K::Rule:
      if (auto r = add_rule(st, c.name.empty() ? to_string(c) : c.name, c.ruleset, c.facts, c.actions); !r)
        return std::unexpected(r.error());
      return out;
    case K::Rewrite:
    case K::Birewrite: {
      std::string name = c.name.empty() ? to_string(c) : c.name;
      if (auto r = add_rewrite(st, c, c.lhs, c.rhs, c.subsume, name); !r) return std::unexpected(r.error());
      if (c.kind == K::Birewrite)
        if (auto r = add_rewrite(st, c, c.rhs, c.lhs, false, name + " (reversed)"); !r)
          return std::unexpected(r.error());
      return out;
    }
    case K::Action:
      if (auto r = run_ground_action(st, c.actions.at(0)); !r) return std::unexpected(r.error());
      return out;
    case K::RunSchedule: {
      std::vector<std::string> schedulers;
      for (const Schedule& s : c.schedules)
        if (auto r = validate_schedule(st, s, schedulers); !r) return std::unexpected(r.error());
      st.run_iterations = 0;
      st.run_matches.assign(st.rules.size(), 0);
      bool updated = false;
      for (const Schedule& s : c.schedules) {
        auto r = run_schedule(st, s);
        if (!r) return std::unexpected(r.error());
        updated |= *r;
      }
      Output report;
      report.kind = Output::Kind::RunReport;
      report.updated = updated;
      for (size_t i = 0; i < st.run_matches.size(); ++i)
        if (st.run_matches[i] > 0) report.report.push_back(RuleReport{st.rules[i].name, st.run_matches[i]});
      out.push_back(std::move(report));
      return out;
    }
    case K::Check: {
      auto h = holds(st, c.facts);
      if (!h) return std::unexpected(h.error());
      if (!*h) return std::unexpected(make_error(Error::Kind::CheckFailed, "Check failed: " + to_string(c)));
      return out;
    }
    case K::Fail: {
      auto r = execute(st, c.inner.at(0));
      if (r)
        return std::unexpected(make_error(Error::Kind::ExpectedFailure,
                                          "the command was expected to fail: " + to_string(c.inner.at(0))));
      return out;
    }
    case K::Extract: {
      if (c.limit && *c.limit != 1)
        return std::unexpected(make_error(Error::Kind::Unsupported,
                                          "extracting more than one variant is not supported"));
      SortId sort = kNoSort;
      auto e = compile_ground_expr(st, c.lhs, sort);
      if (!e) return std::unexpected(e.error());
      std::vector<Val> regs;
      auto v = st.eval(*e, regs);
      if (!v) return std::unexpected(v.error());
      if (auto r = st.rebuild(); !r) return std::unexpected(r.error());
      auto x = st.extract(sort, *v);
      if (!x) return std::unexpected(x.error());
      Output o;
      o.kind = Output::Kind::Extracted;
      o.text = x->dag.to_string(x->root);
      o.dag = std::move(x->dag);
      o.root = x->root;
      o.cost = x->cost;
      out.push_back(std::move(o));
      return out;
    }
    case K::PrintFunction: {
      auto it = st.table_ids.find(c.name);
      if (it == st.table_ids.end()) return std::unexpected(unbound("function", c.name));
      auto rows = st.function_rows(it->second, c.limit);
      if (!rows) return std::unexpected(rows.error());
      out.push_back(std::move(*rows));
      return out;
    }
    case K::SetRunLimits:
      if (c.limit) st.limits.iterations = *c.limit;
      if (c.row_limit) st.limits.rows = *c.row_limit;
      return out;
  }
  return out;
}

}  // namespace

EGraph::EGraph() : state_(std::make_unique<State>()) { state_->owner = this; }
EGraph::~EGraph() = default;
EGraph::EGraph(EGraph&& other) noexcept : state_(std::move(other.state_)) {
  if (state_) state_->owner = this;
}
EGraph& EGraph::operator=(EGraph&& other) noexcept {
  state_ = std::move(other.state_);
  if (state_) state_->owner = this;
  return *this;
}

std::expected<SortId, Error> EGraph::add_base_sort(const BaseSortSpec& spec) {
  State& st = *state_;
  if (auto r = st.bind_name(spec.name); !r) return std::unexpected(r.error());
  SortId id = st.add_sort(spec.name, SortKind::Custom);
  st.sorts[id].value_type = spec.value_type;
  st.sorts[id].custom = static_cast<uint32_t>(st.customs.size());
  st.customs.push_back(State::CustomStore{spec, {}, {}});
  if (spec.register_primitives) spec.register_primitives(*this, id);
  return id;
}

void EGraph::add_primitive(const PrimitiveSpec& spec) {
  Primitive p;
  p.name = spec.name;
  p.inputs = spec.inputs;
  p.output = spec.output;
  p.body = [body = spec.body](State& st, const Val* args, size_t n) -> std::optional<Val> {
    return body(*st.owner, args, n);
  };
  state_->add_primitive(std::move(p));
}

std::optional<SortId> EGraph::sort_by_value_type(std::string_view value_type) const {
  std::optional<SortId> found;
  for (SortId s = 0; s < state_->sorts.size(); ++s) {
    if (state_->sorts[s].value_type != value_type) continue;
    if (found) return std::nullopt;
    found = s;
  }
  return found;
}

uint64_t EGraph::base_handle(SortId sort, uint64_t payload) {
  State& st = *state_;
  switch (st.sorts.at(sort).kind) {
    case SortKind::Custom: return st.intern_custom(sort, payload);
    case SortKind::F64: return st.intern_float(std::bit_cast<double>(payload));
    default: return payload;
  }
}

uint64_t EGraph::base_payload(SortId sort, uint64_t handle) const {
  const State& st = *state_;
  switch (st.sorts.at(sort).kind) {
    case SortKind::Custom: return st.customs[st.sorts[sort].custom].payloads.at(handle);
    case SortKind::F64: return std::bit_cast<uint64_t>(st.floats.at(handle));
    default: return handle;
  }
}

uint64_t EGraph::f64_handle(double value) { return state_->intern_float(value); }
double EGraph::f64_value(uint64_t handle) const { return state_->floats.at(handle); }
uint64_t EGraph::string_handle(std::string_view text) { return state_->intern_string(text); }
const std::string& EGraph::string_value(uint64_t handle) const { return state_->strings.at(handle); }

std::expected<Outputs, Error> EGraph::run_program(std::vector<Command> commands) {
  Outputs all;
  for (const Command& c : commands) {
    auto r = execute(*state_, c);
    if (!r) return std::unexpected(r.error());
    for (Output& o : *r) all.push_back(std::move(o));
  }
  return all;
}

std::expected<Outputs, Error> EGraph::run_program_text(std::string_view text) {
  auto commands = parse_program(text);
  if (!commands) return std::unexpected(commands.error());
  return run_program(std::move(*commands));
}

std::expected<Outputs, Error> EGraph::run_command(const Command& command) {
  return execute(*state_, command);
}

std::expected<Outputs, Error> EGraph::declare_sort(std::string name) {
  return execute(*state_, cmd_sort(std::move(name)));
}

std::expected<Outputs, Error> EGraph::declare_ruleset(std::string name) {
  return execute(*state_, cmd_ruleset(std::move(name)));
}

std::expected<Outputs, Error> EGraph::declare_constructor(std::string name,
                                                          std::vector<std::string> inputs,
                                                          std::string output,
                                                          std::optional<int64_t> cost,
                                                          bool unextractable) {
  return execute(*state_, cmd_constructor(std::move(name), std::move(inputs),
                                              std::move(output), cost, unextractable));
}

std::expected<TypedValue, Error> EGraph::eval_expr(const Expr& e) {
  State& st = *state_;
  SortId sort = kNoSort;
  auto c = compile_ground_expr(st, e, sort);
  if (!c) return std::unexpected(c.error());
  std::vector<Val> regs;
  auto v = st.eval(*c, regs);
  if (!v) return std::unexpected(v.error());
  if (auto r = st.rebuild(); !r) return std::unexpected(r.error());
  return TypedValue{sort, st.canon(sort, *v)};
}

std::expected<Extraction, Error> EGraph::extract_value(TypedValue value) {
  if (value.sort >= state_->sorts.size())
    return std::unexpected(make_error(Error::Kind::Unbound, "unknown sort id " + std::to_string(value.sort)));
  return state_->extract(value.sort, value.bits);
}

std::optional<SortId> EGraph::sort_by_name(std::string_view name) const {
  return state_->find_sort(name);
}

std::string EGraph::sort_name(SortId sort) const {
  return sort < state_->sorts.size() ? state_->sorts[sort].name : std::string();
}

std::optional<size_t> EGraph::table_size(std::string_view name) const {
  auto it = state_->table_ids.find(name);
  if (it == state_->table_ids.end()) return std::nullopt;
  return state_->tables[it->second].live;
}

size_t EGraph::class_count() const {
  size_t n = 0;
  for (uint32_t i = 0; i < state_->parent.size(); ++i) n += state_->parent[i] == i ? 1 : 0;
  return n;
}

std::optional<std::string> EGraph::find_invariant_violation() const {
  State& st = *state_;
  for (const Table& t : st.tables) {
    std::unordered_map<uint64_t, std::vector<uint32_t>> seen;
    for (uint32_t r = 0; r < t.rows(); ++r) {
      if (!(t.flags[r] & kLive)) continue;
      const Val* row = t.row(r);
      for (uint32_t c = 0; c <= t.arity; ++c) {
        SortId s = c < t.arity ? t.inputs[c] : t.output;
        if (st.canon(s, row[c]) != row[c])
          return t.name + ": entry " + std::to_string(r) + " is not canonical";
      }
      auto& same = seen[hash_values(row, t.arity)];
      for (uint32_t other : same)
        if (std::equal(row, row + t.arity, t.row(other)))
          return t.name + ": entries " + std::to_string(other) + " and " + std::to_string(r) +
                 " have equal inputs";
      same.push_back(r);
      if (st.find_row(t, row) != r) return t.name + ": entry " + std::to_string(r) + " is not in the hash";
    }
  }
  return std::nullopt;
}

void EGraph::set_run_limits(RunLimits limits) { state_->limits = limits; }
void EGraph::set_naive_matching(bool naive) { state_->naive = naive; }

}  // namespace eqsat
