// The extension commands of an extended instance: "run-schedule" over schedules written as
// expressions, as programs build them in code.

#include <string>

#include "eqsat/egraph.h"
#include "eqsat/extension.h"
#include "eqsat/internal/schedule_form.h"
#include "eqsat/printer.h"

namespace eqsat {

std::expected<Schedule, Error> schedule_from_expr(const Expr& e) {
  auto s = convert_schedule(e);
  if (s) return std::move(*s);
  const ScheduleIssue& issue = s.error();
  std::string message = "malformed schedule";
  if (issue.form) {
    message += ' ';
    message += to_string(*issue.form);
  }
  message += ": ";
  message += issue.why;
  return std::unexpected(make_error(Error::Kind::Type, std::move(message)));
}

EGraph EGraph::extended() {
  EGraph g;
  UserCommandSpec run_schedule;
  run_schedule.name = "run-schedule";
  // Every argument is read before anything runs, so a malformed one leaves the instance as it was.
  run_schedule.body = [](EGraph& egraph,
                         const std::vector<Expr>& args) -> std::expected<Outputs, Error> {
    std::vector<Schedule> schedules;
    schedules.reserve(args.size());
    for (const Expr& a : args) {
      auto s = schedule_from_expr(a);
      if (!s) return std::unexpected(s.error());
      schedules.push_back(std::move(*s));
    }
    return egraph.run_command(cmd_run_schedule(std::move(schedules)));
  };
  (void)g.add_user_command(run_schedule);
  return g;
}

}  // namespace eqsat
