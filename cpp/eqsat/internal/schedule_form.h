#pragma once
// The one converter of the schedule language, from schedules written as expressions: the reader
// converts its lists to expressions first, and extension commands receive expressions.

#include <expected>
#include <string>

#include "eqsat/program.h"

namespace eqsat {

// Why a schedule is malformed, and the form that is (null when the whole schedule is).
struct ScheduleIssue {
  const Expr* form = nullptr;
  std::string why;
};

std::expected<Schedule, ScheduleIssue> convert_schedule(const Expr& e);

}  // namespace eqsat
