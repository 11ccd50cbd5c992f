// An element read of an array that gives its elements' records (`w[i]` with `w = x + y`, and
// `(x - y)[i]`, `(2 * x)[i]`, `X.sum(axis=1)[i]` written in place), where the array is the same
// for every element around it: its expression holds no bound variable, so it is evaluated
// once, and each read takes the element's records from the array's producer
// (values/sum_records_source.h, values/simple_term_source.h) instead of making the element's
// function. The positions are read by steps of their own (direct_term_plan.h). The records are
// those an array comparison of the same array takes, a lone record or a sum's; a position the
// steps do not give (outside the array, of another kind) or an element the producer gives no
// records of gives up, and the caller evaluates that read the general way, which gives the same
// function or the error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "compiler_ir/ids.h"
#include "evaluation/direct_term_plan.h"
#include "evaluation/eval_context.h"
#include "values/function_repr.h"
#include "values/record_difference.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/sum_records_source.h"
#include "values/value.h"

namespace bq::evaluation::detail {

class ElementRecords {
 public:
  // Null when the node is no element read of such an array (or the array's expression fails:
  // the general evaluation then gives the failure).
  static std::unique_ptr<ElementRecords> of(const EvalContextRef& ctx, compiler_ir::NodeId node,
                                            compiler_ir::OccurrenceId occurrence);

  // The element's records in `env`, valid until the next call; nothing when the read gives up.
  std::optional<values::RecordSide> read(const EvalEnv& env);

  // The most elements a block takes (fewer for long sums, whose records a block holds).
  std::size_t block_elements() const;
  // The records of `count` elements (at most block_elements() and kBlockTerms) for the slot
  // `slot` of the frame `depth` frames out holding first, first + 1, ..., appended to `out`,
  // `width` for each: a lone record (1) or a sum's (more). False, with `out` as it was, when
  // the block does not read consecutive elements the producer gives as a run.
  bool read_block_at(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot,
                     std::int64_t first, std::size_t count,
                     std::vector<values::FunctionRepr::SumTerm>& out, std::size_t& width);

  // Whether an element's records are the Add chain its function is (a lone record, or the sum
  // of arrays of records); false for differences, whose records only convert as it does.
  bool records_are_chains() const { return sums_ == nullptr || sums_->records_are_chains(); }

  // Whether the positions' steps and the producer read at once: then a copy for another thread
  // is had; null otherwise.
  bool copies_for_thread() const;
  std::unique_ptr<ElementRecords> copy_for_thread() const;

 private:
  ElementRecords() = default;
  ElementRecords(const ElementRecords&) = default;

  // The row-major offset of the element the positions give in `env`; nothing when they give none
  // within the array.
  std::optional<std::size_t> offset(const EvalEnv& env);

  std::optional<values::Value> array_;  // the array, which keeps its producer
  const values::SimpleTermSource* simple_ = nullptr;
  const values::SumRecordsSource* sums_ = nullptr;
  containers::Dims shape_;
  std::vector<DirectTermPlan> positions_;  // one for each axis
  std::vector<std::size_t> index_;
  std::vector<values::FunctionRepr::SumTerm> records_;
  std::vector<values::FunctionRepr::SumTerm> block_positions_;
  std::vector<std::size_t> block_offsets_;
  values::FunctionRepr::SumTerm lone_ = values::var_sum_term(0);
};

}  // namespace bq::evaluation::detail
