// A problem: its name, sense, objective, constraints grouped by name and the namespace of its
// declared items. The objective grows by `+=` and `-=` one typed term at a time; constraints
// are only ever appended under their names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/located.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/held_record.h"
#include "model/constraint.h"
#include "model/constraint_definitions.h"
#include "model/constraint_map.h"
#include "model/constraint_name_order.h"
#include "model/namespace.h"
#include "model/part_identifiers.h"
#include "support/chunked_text.h"
#include "typing/views/scalar_views.h"

namespace bq::model {

enum class ProblemSense : std::uint8_t { MINIMIZE = 0, MAXIMIZE = 1 };

// The entries of the names `add_constraint` met last, most recent first. The names of a loop's
// constraints (`f"c{i}"`) mostly sort right after the name before of their run, or a few entries
// on or back, so the next one is looked for among the neighbours of a kept entry before the search
// from the root of a tree whose lower levels the loop has long left cold. A loop writing a few
// constraints a step (`f"balance{t}"` and `f"setup{t}"`) meets its names' runs in turn: one entry
// is kept per run, the one at the place of the entry that served last tried first, then the one
// sharing the longest start with the name. A copy or a move starts without any (they would point
// into the other problem's map), and a move leaves its source without any.
class LastConstraintName {
 public:
  LastConstraintName() = default;
  LastConstraintName(const LastConstraintName&) noexcept {}
  LastConstraintName(LastConstraintName&& other) noexcept { other.forget(); }
  LastConstraintName& operator=(const LastConstraintName&) noexcept {
    forget();
    return *this;
  }
  LastConstraintName& operator=(LastConstraintName&& other) noexcept {
    forget();
    other.forget();
    return *this;
  }
  ~LastConstraintName() = default;

  // The entry for `name` in `map`, made empty when it is new (what `map[name]` gives). A new
  // entry's key views `name`, which must outlive it: the name of the definition it will hold.
  ConstraintDefinitions& entry(ConstraintMap& map, std::string_view name);

  // The runs of names told apart at once: more than a loop body writes, few enough that looking
  // at each costs less than the search it spares.
  static constexpr std::size_t kKeptEntries = 4;

 private:
  // The entry for `name` when it is no neighbour of the kept entry tried first; `served` set
  // to where in `at_` the entry it was found beside stood, or the place of a new one. Out of
  // line: a loop of one run of names rarely needs it.
  [[gnu::noinline]] ConstraintMap::iterator entry_elsewhere(ConstraintMap& map,
                                                            std::string_view name,
                                                            std::size_t& served);
  void forget() noexcept {
    held_ = 0;
    guess_ = 0;
  }

  std::array<ConstraintMap::iterator, kKeptEntries> at_{};
  std::size_t held_ = 0;   // the first `held_` of `at_` are entries of the map
  std::size_t guess_ = 0;  // where in `at_` the entry that served last stood
};

struct Problem {
  std::string name;
  ProblemSense sense = ProblemSense::MINIMIZE;
  typing::FloatExpression objective;
  Namespace namespace_;
  // By name in byte order; the definitions under a name in registration order. Entries are
  // only ever added (by `add_constraint`), never taken out.
  ConstraintMap constraint_map;
  std::optional<std::string> description;
  LastConstraintName last_constraint_name{};
};

// The objective starts as the literal 0.
Problem problem_new(std::string name, ProblemSense sense, std::optional<std::string> description);

// The expression checked as a float; the checker's error is returned unchanged.
std::optional<typing::TypingError> problem_set_objective(Problem& problem,
                                                         const typing::LatexExprRef& expr);
// problem_set_objective for an objective whose tree the caller gives up (`expr` its only
// holder), typed as it is taken apart (typing::new_float_expression_taking) when it is a chain
// on the left, else as problem_set_objective types it: whether it was set, or its error. False,
// no objective set, when the tree was taken apart and did not type: the caller sets the
// objective again from a tree read afresh to have its error.
std::expected<bool, typing::TypingError> problem_take_objective(Problem& problem,
                                                                typing::LatexExprRef& expr);
// Names unknown to the namespace first (MD 100 for the first in symbol order), then the float
// check of the new term alone; the problem is unchanged on failure.
std::optional<diagnostics::ModelError> problem_iadd(Problem& problem,
                                                    const typing::LatexExprRef& expr);
std::optional<diagnostics::ModelError> problem_isub(Problem& problem,
                                                    const typing::LatexExprRef& expr);

// Appends under the constraint's name; a second definition must agree with the first (MD 5,
// MD 6), with the call stack item AddConstraint at `call`; a refused definition leaves the
// problem as it was. A definition held elsewhere (a `Constraint` object) is shared, not copied.
std::optional<diagnostics::ModelError> add_constraint(Problem& problem,
                                                      const SharedConstraint& constraint,
                                                      ast::SrcSpan call);
std::optional<diagnostics::ModelError> add_constraint(Problem& problem,
                                                      ast::Located<Constraint>&& constraint,
                                                      ast::SrcSpan call);

// The names a constraint definition uses: both sides, or the domain then the function.
PartIdentifiers placeholder_keys_list(const Constraint& constraint);

// `Problem(name="p", sense=MINIMIZE, objective=0, constraints=[])`.
std::string fmt_problem(const Problem& problem);
// The same text, for a long one that becomes a Python string: its start in `head`, the rest in
// `tail` (either may be empty). The constraints' texts are moved into the chunks as they are
// printed, so that the whole is never copied into room twice as large.
struct ProblemText {
  support::ChunkedText head;
  std::string tail;
};
ProblemText problem_text(const Problem& problem);

void debug_fmt(support::DebugWriter& w, const Problem& problem);

// The problem as errors hold it: printed by `fmt_problem`, with its own debug form.
diagnostics::HeldRef problem_record(const Problem& problem);

}  // namespace bq::model
