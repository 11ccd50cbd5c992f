// A body that adds, subtracts and negates simple terms (`x[i] - x[i + 1]`, `s[t] - d[t]`,
// `x[i, j] + x[j, i]`, `-x[i] + c[i] * y[i]`), compiled once: each simple part into its own steps
// (direct_term_plan.h), joined by the additions, subtractions and negations between them, which
// give several records a term (joined as record_slice_join.h joins slices of records). Two
// numbers fold as the function arithmetic folds them.
//
// The records of an addition are the Add chain the general evaluation builds (`exact`). A
// subtraction or a negation builds a tree there; its records (the subtrahend's or operand's
// negated, in the written order) stand for it only where it is converted: their sum converts to
// the function the tree converts to, field for field. That holds because negating a coefficient
// is exact and because each variable (each pair of variables, the constant) the tree merges
// before adding it elsewhere has one record there: a run gives up on a subtrahend of several
// records, or a subtraction or negation added after other terms, in which a variable repeats
// (the caller then evaluates the term the slower way). Numbers that are no coefficient (NaN) give
// up. A product or a square of such values (`(x[i] - x[i + 1]) ** 2`, `c[i] * (x[i] + y[i])`),
// each factor's variables once in it, is a tree too: its records are those of the OMMX function
// the conversion makes of it (values/record_product.h), which stand for it the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compiler_ir/ids.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/eval_context.h"
#include "evaluation/record_slice_join.h"
#include "values/function_repr.h"

namespace bq::evaluation::detail {

// One term's records, valid until the next run.
struct TermRecords {
  std::span<const values::FunctionRepr::SumTerm> records;
  // Whether the records are the term as the general evaluation builds it: one record is the
  // term itself, several the terms of its Add chain. Otherwise they only convert alike.
  bool exact = false;
  // Whether the records, added after other terms of a chain, convert as the term added there
  // does: each variable (pair, the constant) that a tree of the term merges before adding it has
  // one record. A sum of such terms converts as the sum of their trees.
  bool spliced = false;
};

// What a block of terms gave: as many records for each term (`width`), exact or not, spliced
// or not for every term of the block (as TermRecords::exact and TermRecords::spliced).
struct TermRecordBlock {
  std::size_t width = 0;
  bool exact = false;
  bool spliced = false;
};

class RecordSumPlan {
 public:
  // Nothing when the body is no addition, subtraction or negation, or a part has no steps.
  static std::optional<RecordSumPlan> compile(const EvalContextRef& ctx, compiler_ir::NodeId body);

  // The term's records in `out`; false when the run gives up.
  bool run(const EvalEnv& env, TermRecords& out);

  // The innermost frame's first slot holds the label at `position` of `order`, for every
  // part's steps (DirectTermPlan::set_label).
  void set_label(const void* order, std::size_t position) {
    for (DirectTermPlan& part : parts_) part.set_label(order, position);
  }

  // The records of `count` terms (at most DirectTermPlan::kBlockTerms) for the slot `slot` of
  // the frame `depth` frames out holding the integers first, first + 1, ...: the same number
  // for each term, appended to `out` one term's after the other. False, with `out` as it was,
  // when a part's steps do not give the block or the terms do not take as many records each:
  // the terms are then run one at a time.
  bool run_block_at(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot, std::int64_t first,
                    std::size_t count, std::vector<values::FunctionRepr::SumTerm>& out,
                    TermRecordBlock& block);

  // Whether copies may run at once on several threads (DirectTermPlan::reads_at_once).
  bool reads_at_once() const;

 private:
  struct Step {
    std::optional<RecordJoin> join;  // none for a part
    std::uint32_t part = 0;          // a part: its steps in `parts_`
  };
  class Compiler;

  // The joins run over the parts' records (`part(k, record)` writes part k's), the result atop
  // `entries_`.
  template <class PartRecord>
  bool combine(PartRecord part);

  std::vector<DirectTermPlan> parts_;
  std::vector<Step> steps_;  // in postfix order
  RecordSliceJoin records_;
  // The values on the stack: their records, and what they are in the general evaluation.
  std::vector<RecordSlice> entries_;
  std::vector<std::vector<values::FunctionRepr::SumTerm>> part_blocks_;
};

}  // namespace bq::evaluation::detail
