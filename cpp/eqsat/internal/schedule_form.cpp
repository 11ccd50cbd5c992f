// Schedules as expressions: (run R), (run R :until fact…), (run-with S R …), (seq …),
// (repeat N …), (saturate …), (let-scheduler S (back-off :match-limit M :ban-length B)); a
// bare name runs that rule set.

#include "eqsat/internal/schedule_form.h"

#include "eqsat/printer.h"

namespace eqsat {
namespace {

using ScheduleResult = std::expected<Schedule, ScheduleIssue>;

// The issue points at e instead of copying it, so the expression has to outlive the issue.
ScheduleIssue malformed(const Expr& e, std::string why) {
  return ScheduleIssue{&e, std::move(why)};
}

// A variable with an empty name is no option, so is_name accepts it.
bool is_option(const Expr& e) {
  return e.kind == Expr::Kind::Var && !e.name.empty() && e.name[0] == ':';
}

bool is_name(const Expr& e) { return e.kind == Expr::Kind::Var && !is_option(e); }

// Errors blame whole, the enclosing form, rather than the argument e that was refused.
std::expected<uint64_t, ScheduleIssue> schedule_count(const Expr& whole, const Expr& e,
                                                      const char* what) {
  const int64_t* n = e.kind == Expr::Kind::Lit ? std::get_if<int64_t>(&e.lit) : nullptr;
  // Negative numbers are refused before the cast, which would turn -1 into 18446744073709551615.
  if (!n || *n < 0) return std::unexpected(malformed(whole, std::string(what) + " needs a count"));
  return static_cast<uint64_t>(*n);
}

Fact until_fact(const Expr& e) {
  // Only = with exactly two arguments is an equality; (= a b c) goes on as an ordinary fact.
  if (e.kind == Expr::Kind::Call && e.name == "=" && e.args.size() == 2)
    return fact_eq(e.args[0], e.args[1]);
  return fact(e);
}

// (run [R] [:until fact…]) and (run-with S [R] [:until fact…]).
ScheduleResult run_form(const Expr& e) {
  const bool with = e.name == "run-with";
  size_t i = 0;
  std::string scheduler, ruleset;
  if (with) {
    if (e.args.empty() || !is_name(e.args[0]))
      return std::unexpected(malformed(e, "run-with needs a scheduler name"));
    scheduler = e.args[i++].name;
  }
  // The rule set may be left out. In (run :until f) the option is not a name, so ruleset stays
  // empty, which is the name of the rule set that State's constructor registers.
  if (i < e.args.size() && is_name(e.args[i])) ruleset = e.args[i++].name;
  std::vector<Fact> until;
  if (i < e.args.size()) {
    if (!(is_option(e.args[i]) && e.args[i].name == ":until"))
      return std::unexpected(malformed(e, "unexpected " + to_string(e.args[i])));
    if (i + 1 == e.args.size()) return std::unexpected(malformed(e, ":until needs a fact"));
    // Everything after :until is read as a fact, so it has to come last in the form.
    for (size_t k = i + 1; k < e.args.size(); ++k) until.push_back(until_fact(e.args[k]));
  }
  return with ? sched_run_with(scheduler, ruleset, std::move(until))
              : sched_run(ruleset, std::move(until));
}

ScheduleResult convert(const Expr& e, int depth);

// Deeper schedules are refused rather than risking the stack.
constexpr int kMaxDepth = 1000;

// Converts the arguments from index from on, one level deeper than e, and gives up at the first
// that fails.
std::expected<std::vector<Schedule>, ScheduleIssue> children(const Expr& e, size_t from,
                                                             int depth) {
  std::vector<Schedule> out;
  for (size_t k = from; k < e.args.size(); ++k) {
    auto c = convert(e.args[k], depth + 1);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

// Repeat and saturate run only their first child, so several schedules are wrapped in one
// sequence: (saturate a b) runs a and then b in each pass. Callers check beforehand that there is
// at least one.
Schedule one_or_seq(std::vector<Schedule> items) {
  if (items.size() == 1) return std::move(items[0]);
  return sched_seq(std::move(items));
}

// (let-scheduler S (back-off [:match-limit M] [:ban-length B])).
ScheduleResult let_scheduler(const Expr& e) {
  if (e.args.size() != 2 || !is_name(e.args[0]))
    return std::unexpected(malformed(e, "let-scheduler takes a name and a scheduler"));
  const Expr& bo = e.args[1];
  if (bo.kind != Expr::Kind::Call || bo.name != "back-off")
    return std::unexpected(malformed(e, "the only scheduler is (back-off …)"));
  std::optional<uint64_t> match_limit, ban_length;
  // Options come as key and value pairs in either order, hence the step of two. A key given twice
  // keeps its last value.
  for (size_t k = 0; k < bo.args.size(); k += 2) {
    const Expr& key = bo.args[k];
    if (!is_option(key) || (key.name != ":match-limit" && key.name != ":ban-length"))
      return std::unexpected(malformed(e, "unknown back-off option " + to_string(key)));
    if (k + 1 == bo.args.size())
      return std::unexpected(malformed(e, "option " + key.name + " needs a value"));
    auto n = schedule_count(e, bo.args[k + 1], key.name.c_str());
    if (!n) return std::unexpected(n.error());
    (key.name == ":match-limit" ? match_limit : ban_length) = *n;
  }
  // An option left out stays empty, and run_schedule then keeps the default of BackOff for it.
  return sched_let_back_off(e.args[0].name, match_limit, ban_length);
}

ScheduleResult convert(const Expr& e, int depth) {
  // The outermost schedule has depth 0, so depth 1000 is still accepted and 1001 is refused. The
  // null form blames the schedule as a whole.
  if (depth > kMaxDepth)
    return std::unexpected(
        ScheduleIssue{nullptr, "nested more than " + std::to_string(kMaxDepth) + " deep"});
  // A bare option such as :until is not a name and ends in the error below.
  if (is_name(e)) return sched_run(e.name);
  if (e.kind != Expr::Kind::Call) return std::unexpected(malformed(e, "expected a schedule"));
  if (e.name == "run" || e.name == "run-with") return run_form(e);
  if (e.name == "let-scheduler") return let_scheduler(e);
  // An empty (seq) is allowed; running it reports no change.
  if (e.name == "seq") {
    auto c = children(e, 0, depth);
    if (!c) return std::unexpected(c.error());
    return sched_seq(std::move(*c));
  }
  if (e.name == "saturate") {
    if (e.args.empty()) return std::unexpected(malformed(e, "saturate needs a schedule"));
    auto c = children(e, 0, depth);
    if (!c) return std::unexpected(c.error());
    return sched_saturate(one_or_seq(std::move(*c)));
  }
  if (e.name == "repeat") {
    if (e.args.size() < 2)
      return std::unexpected(malformed(e, "repeat needs a count and a schedule"));
    // A count of 0 is valid: the schedule is still converted, but run_schedule never runs it.
    auto n = schedule_count(e, e.args[0], "repeat");
    if (!n) return std::unexpected(n.error());
    auto c = children(e, 1, depth);
    if (!c) return std::unexpected(c.error());
    return sched_repeat(*n, one_or_seq(std::move(*c)));
  }
  return std::unexpected(malformed(e, "unknown schedule " + e.name));
}

}  // namespace

std::expected<Schedule, ScheduleIssue> convert_schedule(const Expr& e) { return convert(e, 0); }

}  // namespace eqsat
