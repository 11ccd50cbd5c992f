// Rows written one by one in a Python loop (`p.Constraint(f"pair{i}", x[i] + x[i + 1] <= 1)`),
// each a constraint of its own, loaded into a detection run as one family. Converting a row
// into engine terms and inserting them costs some 30 us; at 10^5 rows the loaded database
// passes the run's row limit and the first pass stops at its first match, where the same rows
// written as one family over a range find every hint at once.
//
// A group is a run of single comparisons of scalars loaded one after the other (one loaded
// definition under each name, none loaded between them) whose typed trees are the same but for
// the integer literals they subscript with, 64 rows or more; or, in a run of such rows of
// several templates in turn, each template's rows, when each template has 64 rows or more. When the
// literals, rows sorted by them, step alike from row to row (slot j of the k-th row `b_j + k * d`
// for the slots that vary, one step d > 0 for all), the group is the family `lambda i: <row with
// each varying literal i + (b_j - b_0)>` over `range(b_0, b_0 + m * d, d)`; a run whose rows keep
// other offsets between their literals in stretches is split into those stretches when each steps
// alike; otherwise the run is one family over the sorted list of its varying literals (a tuple of
// them for two or more), each a binder, slots equal in every row sharing one (two rows with the
// same literals: no group). Listed rows that pair every value of the other varying literals with
// every value of one of them (a graph colouring's conflicts `x[u, c] + x[v, c] <= 1`, every edge
// with every colour) are the family over the product of the two sets, `lambda (u, v), c: ...` over
// the list of pairs and `range(5)`: a listing that many times shorter to type and load. The family
// has a name no constraint has and is typed by the namespace's own typing (one that fails to type
// is no group); each list its domain is written with then stands in the family as a name of its own
// (equal lists one name) typed as the list: the run reads no element of a family's domain, only its
// type, and a listing of 200,000 edges goes in as some 800,000 rows, past the run's row limit.
// Trees of other nodes than literals, names, subscripts and numeric operators go in one by one.
//
// A hint naming a group's family names the family whole: a one-hot set or the binaries of an
// SOS1 hint without big-M constraints, whose records are each instance's own side; it is
// mapped to the group's rows as sources of their own (in name order, their loading order).
// Any other mention of a group's family (an instance of it, a big-M set naming it or tied to
// its binaries) cannot be mapped exactly, and the run is then made the general way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "constraint_detection/detection_records.h"
#include "constraint_detection/hintless_definitions.h"
#include "model/constraint.h"
#include "model/problem.h"

namespace bq::constraint_detection {

struct WrittenRowGroup {
  std::uint64_t first = 0;          // the number of its first definition, in loading order
  std::vector<std::uint64_t> rows;  // the numbers of its definitions, ascending
  // Their constraint names, in the same order: the problem's own, which outlive the group.
  std::vector<const model::ConstraintName*> names;
  model::Constraint family;  // the rows as one family, under a name of its own
  // Whether a row compares a literal with a sum adding a product (`0.5 * x[i] + 0.5 * x[i] +
  // x[i + 1] <= 1`; a product by a literal 1 is its other factor's terms, one by a literal 0
  // none): the first pass, which rewrites nothing, describes no such sum as one of variables, so it
  // finds the family no side (the schedule's rewriting may).
  bool adds_a_product = false;
  // Of a run of rows of several templates in turn, each template's rows a group: the number of
  // the run's first definition, which its groups share. Their hints name rows of several
  // groups in turn, and are merged in the rows' order.
  std::optional<std::uint64_t> interleaved_from;
};

// The groups of a problem's loaded definitions, in loading order; none when the problem has
// no name to give a family, or has none.
std::vector<WrittenRowGroup> written_row_groups(const model::Problem& problem,
                                                const HintlessDefinitions& hintless);

// Whether a first pass over the groups' families could be final: false when a group whose rows
// must each be a side of a hint found (an equality with one-hot hints asked for, an inequality
// with SOS1 ones) adds a product, which that pass never reads as a side.
bool first_pass_may_cover(std::span<const WrittenRowGroup> groups,
                          const HintlessDefinitions& hintless, bool one_hot, bool sos1);

// Each group's family in the hints replaced by its rows, in place; false (the hints then half
// mapped) when a hint mentions a group's family in a way that does not map to its rows one
// by one. The hints of one kind naming groups of one run of rows in turn are one hint, in the
// first one's place, its sources the rows in their order: as each row's own hint would come.
bool map_hints_to_written_rows(std::vector<ConstraintHint>& hints,
                               std::span<const WrittenRowGroup> groups);

}  // namespace bq::constraint_detection
