#pragma once
// Commands, expressions, facts, actions and schedules of the engine as plain values.
// Programs are built from these directly or read from the s-expression syntax (reader.h).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace eqsat {

struct Unit {
  bool operator==(const Unit&) const = default;
};

// A literal of a built-in base sort: i64, f64, String, bool or Unit.
using Literal = std::variant<int64_t, double, std::string, bool, Unit>;

struct Expr {
  enum class Kind : uint8_t { Lit, Var, Call };
  Kind kind = Kind::Var;
  Literal lit;       // meaningful in literal nodes only
  std::string name;  // variable name, or the head of a call
  std::vector<Expr> args;

  Expr() = default;
  // Copying, comparing and destroying work without recursion, so that very deep expressions
  // (built by loops in code) cannot overflow the stack.
  Expr(const Expr& other);
  Expr(Expr&&) noexcept = default;
  Expr& operator=(const Expr& other);
  Expr& operator=(Expr&&) noexcept = default;
  ~Expr();

  bool operator==(const Expr& other) const;
};

Expr var(std::string name);
Expr call(std::string head, std::vector<Expr> args = {});
Expr lit(Literal value);
Expr int_lit(int64_t value);
Expr float_lit(double value);
Expr string_lit(std::string value);
Expr bool_lit(bool value);
Expr unit_lit();

// A query fact: an equation between two expressions, or one expression that must hold.
struct Fact {
  bool is_eq = false;
  Expr lhs;
  Expr rhs;  // only for equations
};
Fact fact_eq(Expr lhs, Expr rhs);
Fact fact(Expr e);

struct Action {
  enum class Kind : uint8_t { Let, Set, Union, Subsume, Delete, Expr };
  Kind kind = Kind::Expr;
  std::string name;  // Let: the bound name
  Expr a;            // Let: value; Set/Subsume/Delete: the call; Union: left; Expr: the expression
  Expr b;            // Set: the value; Union: right
};
Action action_let(std::string name, Expr value);
Action action_set(Expr call, Expr value);
Action action_union(Expr a, Expr b);
Action action_subsume(Expr call);
Action action_delete(Expr call);
Action action_expr(Expr e);

struct Schedule {
  enum class Kind : uint8_t { Run, RunWith, Seq, Repeat, Saturate, LetScheduler };
  Kind kind = Kind::Run;
  std::string ruleset;    // Run, RunWith
  std::string scheduler;  // RunWith, LetScheduler
  std::vector<Fact> until;
  std::vector<Schedule> children;       // Seq; Repeat and Saturate hold exactly one
  uint64_t count = 0;                   // Repeat
  std::optional<uint64_t> match_limit;  // LetScheduler (back-off)
  std::optional<uint64_t> ban_length;
};
Schedule sched_run(std::string ruleset, std::vector<Fact> until = {});
Schedule sched_run_with(std::string scheduler, std::string ruleset, std::vector<Fact> until = {});
Schedule sched_seq(std::vector<Schedule> children);
Schedule sched_repeat(uint64_t count, Schedule child);
Schedule sched_saturate(Schedule child);
Schedule sched_let_back_off(std::string name, std::optional<uint64_t> match_limit,
                            std::optional<uint64_t> ban_length);

// One constructor of a datatype declaration.
struct Variant {
  std::string name;
  std::vector<std::string> inputs;
  std::optional<int64_t> cost;
  bool unextractable = false;
};

struct Command {
  enum class Kind : uint8_t {
    Sort,           // name; with container: (sort name (Vec elem))
    Datatype,       // name, variants
    Constructor,    // name, inputs, output, cost, unextractable
    Function,       // name, inputs, output, merge
    Relation,       // name, inputs
    Ruleset,        // name
    Rule,           // name, ruleset, facts (body), actions (head)
    Rewrite,        // ruleset, name, lhs, rhs, facts (conditions), subsume
    Birewrite,      // ruleset, name, lhs, rhs, facts (conditions)
    Action,         // actions[0]
    RunSchedule,    // schedules
    Check,          // facts
    Fail,           // inner[0]
    Extract,        // lhs
    PrintFunction,  // name, limit
    SetRunLimits,   // limit (iterations), row_limit
    User,           // name, args: a command added to the instance (EGraph::add_user_command)
  };
  Kind kind = Kind::Action;
  std::string name;
  std::string ruleset;
  std::string container;            // Sort: "Vec" or "Set", empty for a plain sort
  std::vector<std::string> inputs;  // input sorts; for a container sort its element sort
  std::string output;
  std::optional<int64_t> cost;
  bool unextractable = false;
  std::optional<Expr> merge;
  std::vector<Variant> variants;
  std::vector<Fact> facts;
  std::vector<Action> actions;
  Expr lhs;
  Expr rhs;
  bool subsume = false;
  std::vector<Schedule> schedules;
  std::vector<Command> inner;
  std::optional<uint64_t> limit;
  std::optional<uint64_t> row_limit;
  // SetRunLimits: the further budgets (see RunLimits in egraph.h).
  std::optional<uint64_t> match_limit;
  std::optional<uint64_t> memory_limit;
  std::optional<uint64_t> output_limit;
  std::vector<Expr> args;  // User
  // PrintFunction: the rows as terms only, their text left empty (see cmd_function_rows).
  bool rows_only = false;
};

Command cmd_sort(std::string name);
Command cmd_container_sort(std::string name, std::string container, std::string element);
Command cmd_datatype(std::string name, std::vector<Variant> variants);
Command cmd_constructor(std::string name, std::vector<std::string> inputs, std::string output,
                        std::optional<int64_t> cost = std::nullopt, bool unextractable = false);
Command cmd_function(std::string name, std::vector<std::string> inputs, std::string output,
                     std::optional<Expr> merge = std::nullopt);
Command cmd_relation(std::string name, std::vector<std::string> inputs);
Command cmd_ruleset(std::string name);
Command cmd_rule(std::string name, std::string ruleset, std::vector<Fact> body,
                 std::vector<Action> head);
Command cmd_rewrite(std::string ruleset, Expr lhs, Expr rhs, std::vector<Fact> conditions = {},
                    bool subsume = false);
Command cmd_birewrite(std::string ruleset, Expr lhs, Expr rhs, std::vector<Fact> conditions = {});
Command cmd_action(Action action);
Command cmd_run_schedule(std::vector<Schedule> schedules);
Command cmd_check(std::vector<Fact> facts);
Command cmd_fail(Command inner);
Command cmd_extract(Expr e);
Command cmd_print_function(std::string name, std::optional<uint64_t> limit = std::nullopt);
// The same rows for a reader of terms: the output's text is left empty, but the output limit
// holds as if it were written (the command fails where print-function would). Printed, and
// read back, as print-function.
Command cmd_function_rows(std::string name, std::optional<uint64_t> limit = std::nullopt);
// A command added to the instance, such as "run-schedule" of an extended instance, with its
// arguments as expressions.
Command cmd_user(std::string name, std::vector<Expr> args);

}  // namespace eqsat
