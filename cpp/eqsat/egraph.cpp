// The public face of an instance: construction, programs, evaluation, extraction, extension.

#include "eqsat/egraph.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "eqsat/internal/built_rules.h"
#include "eqsat/internal/compile.h"
#include "eqsat/internal/commands.h"
#include "eqsat/internal/deferred_rules.h"
#include "eqsat/internal/guarded.h"
#include "eqsat/internal/join_plans.h"
#include "eqsat/internal/state.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace eqsat {

using State = EGraph::State;

namespace {

// Declared ahead because the member below calls it and its definition comes later. Both stand in
// an unnamed namespace, so the signatures must stay identical or the call has no definition to
// link to.
std::expected<SortId, Error> add_base_sort_to(State& st, const BaseSortSpec& spec);

}  // namespace

// The state holds a plain pointer back to its instance, through which primitive bodies and sort
// callbacks reach the public interface. Each constructor and move must therefore point it at the
// new address.
EGraph::EGraph() : state_(std::make_unique<State>()) { state_->owner = this; }
// Takes over a state already filled, as `clone` makes it. The pointer must not be null, since it
// is dereferenced at once.
EGraph::EGraph(std::unique_ptr<State> state) : state_(std::move(state)) { state_->owner = this; }
EGraph::~EGraph() = default;

// Copies the whole state, then drops what the copy must not carry over. Until the private
// constructor runs, the copied `owner` still names this instance, so nothing that goes through it
// may be called on the copy before the return.
EGraph EGraph::clone() const {
  auto copy = std::make_unique<State>(*state_);
  // The cache of the last extraction is shared by pointer; the copy prices on its own.
  copy->extract_cache.reset();
  copy->match_buffers.clear();
  copy->stopped_prints.clear();
  return EGraph(std::move(copy));
}
// The source is left with a null state: it may be destroyed or assigned to, but the other members
// dereference the state without a check. The test here covers moving from an instance that was
// itself moved from.
EGraph::EGraph(EGraph&& other) noexcept : state_(std::move(other.state_)) {
  if (state_) state_->owner = this;
}
// The state held before is destroyed by this assignment, so references got from `string_value` on
// the target end here.
EGraph& EGraph::operator=(EGraph&& other) noexcept {
  state_ = std::move(other.state_);
  if (state_) state_->owner = this;
  return *this;
}

std::expected<SortId, Error> EGraph::add_base_sort(const BaseSortSpec& spec) {
  return guarded(*state_, [&] { return add_base_sort_to(*state_, spec); });
}

namespace {

// The refusals come before the first change to the sort list. The sort is then added and completed
// with its value type and its store of values, and only after that handed to the callback. A value
// type already carried by a built-in sort, such as "i64", is refused like one registered twice.
std::expected<SortId, Error> add_base_sort_to(State& st, const BaseSortSpec& spec) {
  // Sorts are found by the type of their values, so a value type names one sort.
  if (spec.value_type.empty() ||
      std::any_of(st.sorts.begin(), st.sorts.end(),
                  [&](const SortInfo& s) { return s.value_type == spec.value_type; }))
    return std::unexpected(make_error(
        spec.value_type.empty() ? Error::Kind::Type : Error::Kind::AlreadyBound,
        spec.value_type.empty() ? "the base sort " + spec.name + " needs a value type"
                                : "the value type " + spec.value_type + " already has a sort",
        spec.value_type));
  // Binding comes after the check of the value type, so a spec refused for its type leaves the
  // name free for another declaration.
  if (auto r = st.bind_name(spec.name); !r) return std::unexpected(r.error());
  SortId id = st.add_sort(spec.name, SortKind::Custom);
  st.sorts[id].value_type = spec.value_type;
  st.sorts[id].custom = st.values.add_custom(spec);
  // Must stay last: the callback receives the public instance and will normally pass `id` to
  // `add_primitive`, which accepts only ids already in `sorts`. An empty function means a sort
  // without primitives.
  if (spec.register_primitives) spec.register_primitives(*st.owner, id);
  return id;
}

}  // namespace

// Checks the whole spec before building anything, so a refused primitive leaves the instance as it
// was. A name may be shared with other primitives but not with a table. The output sort does not
// tell overloads apart: the same inputs with another output are refused. Variadic and same-sort
// primitives are passed over in that comparison, as their `inputs` are not a full signature to
// compare.
std::expected<void, Error> EGraph::add_primitive(const PrimitiveSpec& spec) {
  State& st = *state_;
  auto refuse = [&](const std::string& why) {
    return std::unexpected(
        make_error(Error::Kind::Type, "cannot add primitive " + spec.name + ": " + why, spec.name));
  };
  if (spec.name.empty()) return refuse("a primitive needs a name");
  if (!spec.body) return refuse("a primitive needs a body");
  // Sort ids index `sorts`, so with 8 sorts the ids 0 to 7 are accepted and 8 is refused. The
  // sorts of a signature must be declared before the primitive.
  for (SortId s : spec.inputs)
    if (s >= st.sorts.size()) return refuse("unknown sort id " + std::to_string(s));
  if (spec.output >= st.sorts.size())
    return refuse("unknown sort id " + std::to_string(spec.output));
  if (st.table_ids.contains(spec.name))
    return std::unexpected(make_error(Error::Kind::AlreadyBound,
                                      "the name " + spec.name + " is already bound", spec.name));
  // Overloads are told apart by their argument sorts, so a second body for the same
  // signature would make calls ambiguous.
  if (auto it = st.prim_ids.find(spec.name); it != st.prim_ids.end())
    for (uint32_t id : it->second)
      if (!st.prims[id].variadic && !st.prims[id].same_sort && st.prims[id].inputs == spec.inputs)
        return std::unexpected(make_error(
            Error::Kind::AlreadyBound,
            "primitive " + spec.name + " already has an overload for these argument sorts",
            spec.name));
  Primitive p;
  p.name = spec.name;
  p.inputs = spec.inputs;
  p.output = spec.output;
  // The public body is copied, as the spec belongs to the caller. The instance is taken from the
  // state passed at each call and not captured: after a clone or a move, a captured `this` would
  // name the wrong instance or a dead one.
  p.body = [body = spec.body](State& st, const Val* args, size_t n) -> std::optional<Val> {
    return body(*st.owner, args, n);
  };
  st.add_primitive(std::move(p));
  return {};
}

// The spec is copied into the table of commands, so the caller need not keep it. A second command
// of the same name is refused and the first body stays in force.
std::expected<void, Error> EGraph::add_user_command(const UserCommandSpec& spec) {
  State& st = *state_;
  if (spec.name.empty() || !spec.body)
    return std::unexpected(make_error(Error::Kind::Type, "a user command needs a name and a body"));
  if (st.user_commands.contains(spec.name))
    return std::unexpected(make_error(
        Error::Kind::AlreadyBound, "the command " + spec.name + " is already defined", spec.name));
  st.user_commands.emplace(spec.name, spec);
  return {};
}

// The scan goes on after a match, because a second one turns the answer into nothing: matches at
// ids 2 and 7 set `found` to 2 and then return empty at 7.
std::optional<SortId> EGraph::sort_by_value_type(std::string_view value_type) const {
  std::optional<SortId> found;
  for (SortId s = 0; s < state_->sorts.size(); ++s) {
    if (state_->sorts[s].value_type != value_type) continue;
    if (found) return std::nullopt;
    found = s;
  }
  return found;
}

// Turns a payload into the handle the tables store. An f64 payload is the bit pattern of the
// double, so 1.0 is passed as 0x3FF0000000000000. For the other built-in kinds the payload is
// returned unchanged, so a String payload must already be a handle from `string_handle`. An
// unknown sort id throws from `at`.
uint64_t EGraph::base_handle(SortId sort, uint64_t payload) {
  State& st = *state_;
  switch (st.sorts.at(sort).kind) {
    case SortKind::Custom:
      return st.values.intern_custom(st.sorts[sort].custom, payload);
    case SortKind::F64:
      return st.values.intern_float(std::bit_cast<double>(payload));
    case SortKind::I64:
    case SortKind::String:
    case SortKind::Bool:
    case SortKind::Unit:
    case SortKind::Eq:
    case SortKind::Vec:
    case SortKind::Set:
      break;
  }
  return payload;
}

// The inverse of `base_handle`, except that payloads with equal keys share a handle: if 5 was
// stored first and 9 has the same key, the handle got for 9 gives back 5. An unknown f64 handle
// throws from `f64_value`.
uint64_t EGraph::base_payload(SortId sort, uint64_t handle) const {
  const State& st = *state_;
  switch (st.sorts.at(sort).kind) {
    case SortKind::Custom:
      return st.values.payload(st.sorts[sort].custom, handle);
    case SortKind::F64:
      return std::bit_cast<uint64_t>(f64_value(handle));
    case SortKind::I64:
    case SortKind::String:
    case SortKind::Bool:
    case SortKind::Unit:
    case SortKind::Eq:
    case SortKind::Vec:
    case SortKind::Set:
      break;
  }
  return handle;
}

uint64_t EGraph::f64_handle(double value) { return state_->values.intern_float(value); }
// Throws where other members return an error value, as the result type has no room for one;
// callers outside `guarded` must expect the exception.
double EGraph::f64_value(uint64_t handle) const {
  if (!state_->values.has_float(handle)) throw std::out_of_range("f64_value: unknown handle");
  return state_->values.float_of(handle);
}
uint64_t EGraph::string_handle(std::string_view text) { return state_->values.intern_string(text); }
// The reference points into the store of this instance, so it must not be used after the instance
// is gone.
const std::string& EGraph::string_value(uint64_t handle) const {
  if (!state_->values.has_string(handle)) throw std::out_of_range("string_value: unknown handle");
  return state_->values.string(handle);
}

// The vector dies with this call, and with it the commands an error left unrun. Callers who want
// to keep those use the span overload.
std::expected<Outputs, Error> EGraph::run_program(std::vector<Command> commands) {
  return run_program(std::span<Command>(commands));
}

// An error returns alone: the outputs gathered from earlier commands are dropped, although their
// effects on the database stay.
std::expected<Outputs, Error> EGraph::run_program(std::span<Command> commands) {
  Outputs all;
  for (Command& c : commands) {
    // A program of many small commands (one action each) is checked now and then as well.
    if (state_->runner.interrupted_now_and_then())
      return std::unexpected(make_error(Error::Kind::Interrupted, "program stopped: interrupted"));
    // The interrupt check comes before this move, so a program stopped there leaves the current
    // command whole. A command that fails in here may already have given up its parts.
    auto r = run_command(std::move(c));
    if (!r) return std::unexpected(r.error());
    for (Output& o : *r) all.push_back(std::move(o));
  }
  return all;
}

// The whole text is parsed before the first command runs, so a syntax error at the end means that
// nothing was executed.
std::expected<Outputs, Error> EGraph::run_program_text(std::string_view text) {
  auto commands = guarded(*state_, [&] { return parse_program(text); });
  if (!commands) return std::unexpected(commands.error());
  return run_program(std::move(*commands));
}

std::expected<Outputs, Error> EGraph::run_command(const Command& command) {
  return guarded(*state_, [&] { return execute(*state_, command); });
}

// Passing the command's address as the third argument lets `execute` take parts out of it, so the
// caller must not rely on its contents afterwards. Commands with nothing to keep take the const
// road.
std::expected<Outputs, Error> EGraph::run_command(Command&& command) {
  if (!keeps_parts_of(*state_, command)) return run_command(std::as_const(command));
  return guarded(*state_, [&] { return execute(*state_, command, &command); });
}

std::expected<Outputs, Error> EGraph::declare_sort(std::string name) {
  return run_command(cmd_sort(std::move(name)));
}

std::expected<Outputs, Error> EGraph::declare_ruleset(std::string name) {
  return run_command(cmd_ruleset(std::move(name)));
}

std::expected<Outputs, Error> EGraph::add_rule_builder(std::string_view ruleset,
                                                       std::vector<Literal> literals,
                                                       std::vector<Command> (*build)()) {
  return guarded(*state_, [&]() -> std::expected<Outputs, Error> {
    // The `eqsat::` is needed: inside the class the plain name finds this member and hides the
    // free function. The same holds in `compile_deferred_rules`.
    if (auto r = eqsat::add_rule_builder(*state_, std::string(ruleset), std::move(literals), build);
        !r)
      return std::unexpected(std::move(r.error()));
    return Outputs{};
  });
}

std::expected<Outputs, Error> EGraph::declare_constructor(std::string name,
                                                          std::vector<std::string> inputs,
                                                          std::string output,
                                                          std::optional<int64_t> cost,
                                                          bool unextractable) {
  return run_command(
      cmd_constructor(std::move(name), std::move(inputs), std::move(output), cost, unextractable));
}

std::expected<TypedValue, Error> EGraph::eval_expr(const Expr& e) {
  return guarded(*state_, [&]() -> std::expected<TypedValue, Error> {
    // This call does not pass through `execute`, so it opens its own piece of work with the runner
    // before evaluating; `extract_value` does the same.
    state_->runner.begin("eval");
    return eval_ground_expr(*state_, e);
  });
}

namespace {}  // namespace

// Only the sort id is checked here, not whether `bits` is a value of that sort; the caller must
// pass a pair that belongs together, from this instance.
std::expected<Extraction, Error> EGraph::extract_value(TypedValue value) {
  if (value.sort >= state_->sorts.size())
    return std::unexpected(
        make_error(Error::Kind::Unbound, "unknown sort id " + std::to_string(value.sort)));
  return guarded(*state_, [&] {
    state_->runner.begin("extract");
    return state_->extract(value.sort, value.bits);
  });
}

std::optional<SortId> EGraph::sort_by_name(std::string_view name) const {
  return state_->find_sort(name);
}

// An unknown id gives an empty string, unlike `base_handle`, which throws for one.
std::string EGraph::sort_name(SortId sort) const {
  return sort < state_->sorts.size() ? state_->sorts[sort].name : std::string();
}

// An unknown name gives nothing, while a declared table without live entries gives 0.
std::optional<size_t> EGraph::table_size(std::string_view name) const {
  auto it = state_->table_ids.find(name);
  if (it == state_->table_ids.end()) return std::nullopt;
  return state_->tables[it->second].live();
}

bool EGraph::is_constructor(std::string_view name) const {
  auto it = state_->table_ids.find(name);
  return it != state_->table_ids.end() &&
         state_->tables[it->second].kind == Table::Kind::Constructor;
}

size_t EGraph::row_count() const { return state_->total_rows(); }

// Each class has one root among its ids, so counting roots counts classes. With ids 0 to 4, after
// merging 1 into 0 and 3 into 2, the roots 0, 2 and 4 give 3. The cost is linear in all ids ever
// made, not in the classes left.
size_t EGraph::class_count() const {
  size_t n = 0;
  for (uint32_t i = 0; i < state_->classes.size(); ++i) n += state_->classes.is_root(i) ? 1 : 0;
  return n;
}

// Checks each live row in three ways: its values are canonical, no earlier row has its inputs, and
// the table's own lookup leads back to it. The order matters, since equal inputs can be recognized
// by plain comparison only once both rows are known to be canonical.
std::optional<std::string> EGraph::find_invariant_violation() const {
  State& st = *state_;
  for (const Table& t : st.tables) {
    std::unordered_map<uint64_t, std::vector<uint32_t>> seen;
    for (uint32_t r = 0; r < t.rows(); ++r) {
      if (!t.is_live(r)) continue;
      const Val* row = t.row(r);
      // A row holds its inputs followed by its output, hence the `<=`: with arity 2, columns 0 and
      // 1 are inputs and column 2 is the output.
      for (uint32_t c = 0; c <= t.arity; ++c) {
        SortId s = c < t.arity ? t.inputs[c] : t.output;
        if (st.canon(s, row[c]) != row[c])
          return t.name + ": entry " + std::to_string(r) + " is not canonical";
      }
      // The map is keyed by hash alone, so rows sharing a bucket may merely collide and are
      // compared value by value. With arity 0 the empty ranges count as equal, and a second live
      // row is reported.
      auto& same = seen[hash_values(row, t.arity)];
      for (uint32_t other : same)
        if (std::equal(row, row + t.arity, t.row(other)))
          return t.name + ": entries " + std::to_string(other) + " and " + std::to_string(r) +
                 " have equal inputs";
      same.push_back(r);
      // Asks for this very row: a lookup that misses, or that finds another row, means the table's
      // index disagrees with its rows.
      if (t.find(row) != r) return t.name + ": entry " + std::to_string(r) + " is not in the hash";
    }
  }
  return std::nullopt;
}

// True says only that the set exists. Rules not yet compiled are passed over, so to prepare a
// whole set call `compile_deferred_rules` first.
bool EGraph::make_join_plans(std::string_view ruleset) const {
  const auto set = state_->ruleset_ids.find(std::string(ruleset));
  if (set == state_->ruleset_ids.end()) return false;
  for (const uint32_t r : state_->rulesets[set->second].rules) {
    // A rule still to compile makes its plans when a run first matches it.
    if (!state_->rules[r].compiled) continue;
    const Query& q = state_->rules[r].compiled->query;
    // The semi-naive plans led by each table atom are made by the joins that find new rows in
    // its table: most never do.
    full_plan(q, state_->tables);
    // With 3 table atoms this makes the leads for 0, 1 and 2; with one atom or none the loop ends
    // at once and the full plan is all that is made. The results are dropped, as the calls are
    // made for what they prepare.
    for (uint32_t d = 0; q.table_atoms > 1 && d < q.table_atoms; ++d)
      delta_lead(q, d, state_->tables);
  }
  return true;
}

std::vector<std::string> EGraph::ruleset_names() const {
  std::vector<std::string> names;
  names.reserve(state_->rulesets.size());
  for (const Ruleset& set : state_->rulesets) names.push_back(set.name);
  return names;
}

void EGraph::set_run_limits(RunLimits limits) { state_->runner.set_limits(limits); }
RunLimits EGraph::run_limits() const { return state_->runner.limits(); }
void EGraph::set_leftover_release(LeftoverRelease release) {
  state_->runner.set_leftover_release(release);
}
void EGraph::set_interrupt_check(InterruptCheck check) {
  state_->runner.set_interrupt_check(check);
}
void EGraph::set_naive_matching(bool naive) { state_->runner.set_naive(naive); }
void EGraph::set_compiled_actions(bool compiled) { state_->compiled_actions = compiled; }
void EGraph::set_deferred_rule_compiles(bool deferred) { state_->defer_rule_compiles = deferred; }

// There are three outcomes: an error for a refused rule, a held false for an unknown set and a
// held true. Testing only whether the result holds a value would take an unknown set for success.
std::expected<bool, Error> EGraph::compile_deferred_rules(std::string_view ruleset) {
  const auto set = state_->ruleset_ids.find(std::string(ruleset));
  if (set == state_->ruleset_ids.end()) return false;
  return guarded(*state_, [&]() -> std::expected<bool, Error> {
    if (auto r = eqsat::compile_deferred_rules(*state_, set->second); !r)
      return std::unexpected(std::move(r.error()));
    return true;
  });
}

}  // namespace eqsat
