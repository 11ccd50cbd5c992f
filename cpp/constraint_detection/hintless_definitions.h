// The constraint definitions that can take part in no hint, found before anything is loaded.
//
// Every hint starts from a side: an equality `sum of binaries == 1` (one-hot) or an inequality
// `sum of binaries <= 1` (SOS1, to which big-M inequalities are then tied), in the e-class of
// a constraint's comparison. The rules rewrite a comparison only into equivalent ones and keep
// its kind, so a comparison of two different binary variables (`x[i, j] <= y[j]`, a link of a
// facility-location model) is never a side: over {0, 1} no sum of binaries bounded by 1 has
// its feasible points. When no inequality of a model may be a side there is no SOS1 hint, and
// such inequalities (which could only be big-M ties) take part in none: they are not loaded.
// Beside inequalities that may be sides, a link `a <= b` could be a tie of a to b only, in a
// record over a side among whose binaries b is: a link whose b no other definition names
// (directly or through named expressions) takes part in none, and is not loaded either (a graph
// colouring's `x[v, c] <= w[c]`), unless the compile fixes variables.
// Nor is a definition that repeats an earlier one under its name (model/repeated_definitions.h):
// its hints are the first one's, and a compile holds the constraint once.
// And when no definition of a model may be a side, read off the difference of its sides
// (side_constant_term.h), none is loaded: the model has no hint. Otherwise a definition that
// is read off the same way to be neither a side nor a big-M tie (a knapsack row
// `sum(w[i] * x[i]) <= 25000`, a row `c * x[i] + x[i + 1] <= 1` with c 2) takes part in no
// record, and is not loaded either; but with a limit on the hints read (`hints_limited`), which
// the run's hints of such a definition may take up. `variables_fixed`: whether the compile
// fixes some decision variable (side_constant_term.h). `row_templates`: whether to write each
// definition's template, for the grouping of written rows. `first_side`, when given, is called
// once, as the walk meets the first definition that may be a side: a model with none loads
// nothing, and a run over it needs no engine instance. `repeats`, when given, answers which
// definitions repeat an earlier one, for the compile beside the walk as well.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "constraint_detection/row_templates.h"
#include "model/problem.h"

namespace bq::model {
class SharedRepeatedFlags;
}  // namespace bq::model

namespace bq::constraint_detection {

// By definition, in loading order (the names in order, then each name's definitions).
struct HintlessDefinitions {
  // The problem's names with their definitions, in order: walked here once, since each step
  // from one name of the map to the next waits for memory on a model of 10^5 rows.
  std::vector<const model::ConstraintMap::value_type*> names;
  // Where each name's definitions start (the names in order), then how many there are.
  std::vector<std::uint64_t> name_starts;
  // The names with a definition not skipped, by their place in `names`, in order: what reads
  // the loaded definitions walks these alone, where most names of a loop's rows left out on
  // their own would be reached through an entry each, cold by then, for nothing.
  std::vector<std::uint64_t> names_loaded;
  // Whether some name holds two definitions that do not repeat one another.
  bool repeated_name = false;
  // Pushed a definition at a time, and read a definition at a time by the passes that follow:
  // a byte each, where a bit each costs a shift and a mask.
  std::vector<std::uint8_t> inequality;  // a comparison other than an equality
  std::vector<std::uint8_t>
      repeated;                       // the same constraint as an earlier definition under its name
  std::vector<std::uint8_t> skipped;  // hintless or repeated
  // Not known to be no side by its difference of sides (read on the fast road only).
  std::vector<std::uint8_t> may_be_side;
  std::uint64_t loaded = 0;  // definitions left to load
  // The definitions the schedule's budget counts: those loaded and those left out on their own
  // (a run loading them has the budget a run leaving them out has).
  std::uint64_t budgeted = 0;
  // Whether a named expression's body or a definition's expression expands far beyond its cells
  // (model/shared_expansion.h): the run, which writes trees out, then finds nothing. Measured
  // here, a definition at a time, while each is read anyway.
  bool expands_far = false;
  // With `row_templates`, each definition's template (row_templates.h): none for those that
  // are no scalar comparison or are left out on their own, written while each is read anyway.
  RowTemplates templates;

  bool skips(std::uint64_t definition) const { return skipped[definition]; }
  // The definitions of the name at `place` in `names`: [first, end).
  std::uint64_t first_of(std::uint64_t place) const { return name_starts[place]; }
  std::uint64_t end_of(std::uint64_t place) const { return name_starts[place + 1]; }
};

HintlessDefinitions hintless_definitions(const model::Problem& problem, bool hints_limited,
                                         bool variables_fixed, bool row_templates = false,
                                         const std::function<void()>& first_side = {},
                                         model::SharedRepeatedFlags* repeats = nullptr);

}  // namespace bq::constraint_detection
