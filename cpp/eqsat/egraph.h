#pragma once
// An e-graph instance: declarations, terms and rules, driven by commands.
// Instances are independent and cheap to create; there is no global state.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eqsat/error.h"
#include "eqsat/output.h"
#include "eqsat/program.h"

namespace eqsat {

using SortId = uint32_t;

// A value of the e-graph together with its sort. For equality sorts `bits` is an e-class id,
// for base and container sorts a handle of the interned value.
struct TypedValue {
  SortId sort = 0;
  uint64_t bits = 0;
  bool operator==(const TypedValue&) const = default;
};

// Deterministic bounds on the work and memory of a command, so that a schedule that never
// saturates, a join that explodes or a value that keeps growing ends with an error of kind
// LimitReached naming the limit, instead of running forever or exhausting memory. The same
// program reaches the same limit on every machine. After such an error the instance stays
// consistent: what was derived before the stop can be read and run further.
struct RunLimits {
  uint64_t iterations = 10'000;    // rule-set iterations per run-schedule command
  uint64_t rows = 10'000'000;      // live entries of all tables together
  uint64_t matches = 100'000'000;  // rows visited by the joins of one command
  uint64_t memory = 1ull << 30;    // bytes of interned strings and containers, and of matches
                                   // buffered within an iteration
  uint64_t output = 64ull << 20;   // bytes of the text of one extract or print-function
};

struct Extraction {
  TermDag dag;
  TermId root = 0;
  uint64_t cost = 0;
};

using Outputs = std::vector<Output>;

struct BaseSortSpec;     // extension.h
struct PrimitiveSpec;    // extension.h
struct UserCommandSpec;  // extension.h
class TermInsertion;     // term_insertion.h

class EGraph {
 public:
  EGraph();
  // The extended constructor: an instance that also has the extension commands, among them
  // "run-schedule", which runs schedules written as expressions (extension.h).
  static EGraph extended();
  ~EGraph();
  EGraph(EGraph&&) noexcept;
  EGraph& operator=(EGraph&&) noexcept;
  EGraph(const EGraph&) = delete;
  EGraph& operator=(const EGraph&) = delete;
  // An independent instance with everything this one holds: declarations, rules (with their
  // matching progress), terms, limits and schedulers. Running either leaves the other as it
  // was, and the copy behaves exactly as this instance would from here on. Only reads this
  // instance, so several threads may clone one instance that nobody changes.
  EGraph clone() const;

  // Runs the commands in order; stops at the first error. Commands that ran before the error
  // stay in effect.
  std::expected<Outputs, Error> run_program(std::vector<Command> commands);
  // The same, moving each command out as it runs: what an error leaves (the commands not run)
  // stays with the caller, who may free it where it likes.
  std::expected<Outputs, Error> run_program(std::span<Command> commands);
  std::expected<Outputs, Error> run_program_text(std::string_view text);

  // One-command helpers.
  std::expected<Outputs, Error> run_command(const Command& command);
  // The same for a command the instance may keep: a rule without a name is then named by
  // its text only when a report needs the name.
  std::expected<Outputs, Error> run_command(Command&& command);
  std::expected<Outputs, Error> declare_sort(std::string name);
  std::expected<Outputs, Error> declare_ruleset(std::string name);
  std::expected<Outputs, Error> declare_constructor(std::string name,
                                                    std::vector<std::string> inputs,
                                                    std::string output,
                                                    std::optional<int64_t> cost = std::nullopt,
                                                    bool unextractable = false);
  // Declares the rules `build` makes: rule, rewrite and birewrite commands of `ruleset`, which
  // are run at once, in order, unless rule compiles are put off (set_deferred_rule_compiles).
  // Then the commands are built when a run of the set first needs them (or
  // `compile_deferred_rules`), once for the instance and all its clones, which take the rules
  // into the set in the builder's place (their ids after those declared before the build); the
  // strings and floats they hold are interned now as `literals` lists them (each once, in the
  // order compiling the rules meets them first), so that every value is numbered as by rules
  // declared at once. Rules whose literals are not those listed are refused, at once or at the
  // build, as a rule refused when compiled is.
  std::expected<Outputs, Error> add_rule_builder(std::string_view ruleset,
                                                 std::vector<Literal> literals,
                                                 std::vector<Command> (*build)());

  // Makes the join plans of the rules of a rule set now rather than on their first match (for
  // an instance prepared once and cloned, whose clones would each wait for them); false for an
  // unknown set. The plans are the same either way. A semi-naive plan led by a table atom is
  // left to the first join that finds new rows in its table (only its lead is made here).
  bool make_join_plans(std::string_view ruleset) const;
  // The names of the rule sets declared, in declaration order, the default set ("") first.
  std::vector<std::string> ruleset_names() const;

  // Inserts (or finds) the terms of `e` and returns its sort and value.
  std::expected<TypedValue, Error> eval_expr(const Expr& e);
  // The cheapest term of a value.
  std::expected<Extraction, Error> extract_value(TypedValue value);

  std::optional<SortId> sort_by_name(std::string_view name) const;
  std::string sort_name(SortId sort) const;
  // The number of live entries of a table, or nothing for an unknown name.
  std::optional<size_t> table_size(std::string_view name) const;
  // Whether `name` is a constructor of a datatype (a call of it never fails in an action).
  bool is_constructor(std::string_view name) const;
  // The number of e-classes (of every equality sort).
  size_t class_count() const;
  // The live entries of all tables together: what the database size limit counts.
  size_t row_count() const;
  // Verifies the database after a command: every entry canonical, no two live entries of a
  // table with equal inputs. Returns a description of the first violation found.
  std::optional<std::string> find_invariant_violation() const;

  // Extension point: a base sort from outside with its primitives (extension.h).
  std::expected<SortId, Error> add_base_sort(const BaseSortSpec& spec);
  std::expected<void, Error> add_primitive(const PrimitiveSpec& spec);
  // A command run by name through Command::Kind::User; a name is added once.
  std::expected<void, Error> add_user_command(const UserCommandSpec& spec);
  // The sort whose values have the given type: built-in "i64", "f64", "String", "bool",
  // "Unit", or the value type of a registered base sort. Nothing unless exactly one matches.
  std::optional<SortId> sort_by_value_type(std::string_view value_type) const;
  // Handles of base values: registered sorts store payloads, f64 stores floats, String text.
  uint64_t base_handle(SortId sort, uint64_t payload);
  uint64_t base_payload(SortId sort, uint64_t handle) const;
  uint64_t f64_handle(double value);
  double f64_value(uint64_t handle) const;
  uint64_t string_handle(std::string_view text);
  const std::string& string_value(uint64_t handle) const;

  void set_run_limits(RunLimits limits);
  RunLimits run_limits() const;
  // A check that a long command calls now and then (every few thousand rows a join visits,
  // every few thousand matches applied, every iteration, every few thousand nodes priced or
  // rows written by an extraction or print-function): when it returns true, the command
  // stops with an error of kind Interrupted and the instance stays consistent, as after a
  // limit. The embedding uses it for a user's request to stop (Ctrl-C). None by default.
  using InterruptCheck = bool (*)();
  void set_interrupt_check(InterruptCheck check);
  // What a command stopped by the interrupt check leaves to free (an expression of a million
  // nodes compiled for its evaluation) goes to `release`, which may drop it on another thread
  // so that the stop is answered at once; without one it dies where the command stopped.
  struct Leftover {
    virtual ~Leftover() = default;
  };
  using LeftoverRelease = void (*)(std::unique_ptr<Leftover> leftover) noexcept;
  void set_leftover_release(LeftoverRelease release);
  // Matching mode: semi-naive (default) or naive; both must give the same database.
  void set_naive_matching(bool naive);
  // Top-level actions (let, set, an inserted expression) are inserted node by node where
  // their declarations type every node by its place (default), or always compiled as a
  // rule's actions are; both must give the same database and errors.
  void set_compiled_actions(bool compiled);
  // Rules declared from now on (while the instance has no global) are compiled when a run of
  // their rule set first needs them rather than as they are declared, once for the instance
  // and all its clones: an instance prepared once and cloned for every use declares many rules
  // few uses run. Their literals are interned as they are declared and their typing sees only
  // what was declared before them, so the database, outputs and errors are those of rules
  // compiled at once, but for when a refusal comes: at the first run of the rule's set (or
  // `compile_deferred_rules`) instead of at the declaration.
  void set_deferred_rule_compiles(bool deferred);
  // Compiles the rules of a rule set still waiting to be; a refusal comes back as the
  // declaration's would have, and an unknown set is false.
  std::expected<bool, Error> compile_deferred_rules(std::string_view ruleset);

  struct State;

 private:
  friend class TermInsertion;
  explicit EGraph(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace eqsat
