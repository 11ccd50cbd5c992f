// Schedules: the engine's own schedule values (run, saturate, sequence), and the scheduler
// language of nodes that can also declare a back-off scheduler, run as the extended
// instance's user command "run-schedule".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "egraph/conversion.h"
#include "eqsat/program.h"
#include "support/interner.h"

namespace bq::egraph {

eqsat::Schedule run_ruleset_schedule(std::string_view name);
eqsat::Schedule saturate_schedule(eqsat::Schedule schedule);
eqsat::Schedule sequence_schedule_of_two(eqsat::Schedule a, eqsat::Schedule b);
eqsat::Schedule sequence_schedule_of_three(eqsat::Schedule a, eqsat::Schedule b, eqsat::Schedule c);
eqsat::Schedule sequence_schedule_from_vec(std::vector<eqsat::Schedule> schedules);

struct BackOffConfig {
  std::optional<std::uint64_t> match_limit;
  std::optional<std::uint64_t> ban_length;
};

// A node of the scheduler language; it owns its children.
struct CustomSchedule {
  enum class Kind : std::uint8_t { LetScheduler, Run, RunWith, Saturate, Seq, Repeat };
  Kind kind = Kind::Run;
  BackOffConfig config;                  // LetScheduler
  std::string name;                      // LetScheduler: the scheduler's name
  support::Symbol scheduler;             // RunWith
  std::string ruleset;                   // Run, RunWith
  std::optional<eqsat::Fact> until;      // Run, RunWith
  std::vector<CustomSchedule> children;  // Seq; Saturate and Repeat hold exactly one
  std::uint64_t count = 0;               // Repeat
};

CustomSchedule let_scheduler_sched(BackOffConfig config, std::string name);
CustomSchedule run_sched(std::string ruleset, std::optional<eqsat::Fact> until = std::nullopt);
CustomSchedule run_with_sched(support::Symbol scheduler, std::string ruleset,
                              std::optional<eqsat::Fact> until = std::nullopt);
CustomSchedule saturate_sched(CustomSchedule node);
CustomSchedule seq_sched(std::vector<CustomSchedule> children);
CustomSchedule repeat_sched(std::uint64_t count, CustomSchedule node);
// A Repeat of `limit` when present (0 included), otherwise a Saturate.
CustomSchedule repeat_or_saturate_sched(std::optional<std::uint64_t> limit, CustomSchedule node);

// The nodes reached from the root through Seq nodes only, left to right, depth first.
std::vector<CustomSchedule> flatten_custom_schedule(const CustomSchedule& root);
eqsat::Expr custom_schedule_to_expr(const CustomSchedule& node);
eqsat::Expr back_off_scheduler_expr(const BackOffConfig& config);
// Runs the flattened nodes as the arguments of one "run-schedule" command.
EngineResult run_custom_schedule(const CustomSchedule& root, eqsat::EGraph& egraph);

}  // namespace bq::egraph
