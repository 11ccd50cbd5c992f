// The terms of a sum evaluated straight into arithmetic functions, without the values,
// lambdas and lazy containers the general evaluator builds on the way. A term is built only
// where the result is certainly the general evaluation's own: numbers, bound and free
// scalars, elements of tensors read in place, and the scalar arithmetic of those, combined by
// the same function arithmetic. Any other node is evaluated by the general evaluator and taken
// when it gives a number or a function. Anything else (an error, a stuck or container value)
// gives up: the caller then evaluates the whole term generally, which yields the exact value or
// error with its full call stack (evaluation is free of side effects, so doing it again is
// sound).
#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "compiler_ir/ids.h"
#include "evaluation/eval_context.h"
#include "values/function_repr.h"

namespace bq::evaluation::detail {

// A term's function: one of a simple shape (a constant, a variable, a constant times a
// variable) as the record a sum keeps of it, any other as a tree.
using DirectTerm = std::variant<values::FunctionRepr::SumTerm, values::FunctionRepr>;

class DirectTerms;
class DirectTermPlan;
class RecordSumPlan;
struct TermRecords;
struct TermRecordBlock;

// Evaluates the terms of one sum, one after the other, in one evaluation context.
class DirectTermEvaluator {
 public:
  explicit DirectTermEvaluator(const EvalContextRef& ctx);
  ~DirectTermEvaluator();
  DirectTermEvaluator(const DirectTermEvaluator&) = delete;
  DirectTermEvaluator& operator=(const DirectTermEvaluator&) = delete;

  // The function the general evaluation of `node` at `occurrence` in `env` would give, or
  // nothing when this evaluation gives up (see above).
  std::optional<DirectTerm> eval(compiler_ir::NodeId node, compiler_ir::OccurrenceId occurrence,
                                 const EvalEnv& env);
  // The fast case of `eval`: a simple term written into `out`. False when the term is not
  // simple or cannot be told so cheaply; `eval` then gives it.
  bool eval_simple(compiler_ir::NodeId node, const EvalEnv& env,
                   values::FunctionRepr::SumTerm& out);
  // The simple terms of `node` for the innermost frame's first slot holding each of the
  // integers first, first + 1, ... (`count` of them, at most kMaxBlockTerms), appended to
  // `out`; false, with `out` as it was, when they cannot be had that way (`eval` then gives
  // them one by one).
  bool eval_block(compiler_ir::NodeId node, const EvalEnv& env, std::int64_t first,
                  std::size_t count, std::vector<values::FunctionRepr::SumTerm>& out);
  static const std::size_t kMaxBlockTerms;
  // The same with the block's integers in the innermost frame's slot `slot`.
  bool eval_block_in_slot(compiler_ir::NodeId node, const EvalEnv& env, std::uint64_t slot,
                          std::int64_t first, std::size_t count,
                          std::vector<values::FunctionRepr::SumTerm>& out) {
    return eval_block_at(node, env, 0, slot, first, count, out);
  }
  // The same with the block's integers in the slot `slot` of the frame `depth` frames out.
  bool eval_block_at(compiler_ir::NodeId node, const EvalEnv& env, std::uint64_t depth,
                     std::uint64_t slot, std::int64_t first, std::size_t count,
                     std::vector<values::FunctionRepr::SumTerm>& out);
  // The simple terms of `node` for the innermost frame's first slot holding the labels at
  // positions first, first + 1, ... of the label set `order` (DirectTermPlan::run_label_block),
  // appended to `out`; false, with `out` as it was, when they cannot be had that way.
  bool eval_label_block(compiler_ir::NodeId node, const EvalEnv& env, const void* order,
                        std::size_t first, std::size_t count,
                        std::vector<values::FunctionRepr::SumTerm>& out);
  // The innermost frame's first slot holds the label at `position` of the label set `order`
  // for the terms evaluated from now on (DirectTermPlan::set_label); a null `order` says
  // nothing of the slot.
  void set_label(const void* order, std::size_t position) {
    label_order_ = order;
    label_position_ = position;
  }
  // A copy of the plan of `node` (made at its first use) for another thread, when its reads are
  // safe at once (DirectTermPlan::reads_at_once); null otherwise. The check alone first.
  bool plan_copies_for_thread(compiler_ir::NodeId node) const;
  std::unique_ptr<DirectTermPlan> plan_for_thread(compiler_ir::NodeId node) const;

  // The records of `node` in `env`: its simple term, else those of a body that adds, subtracts
  // and negates simple terms (record_sum_plan.h, which says what they stand for). False when
  // neither gives them.
  bool eval_records(compiler_ir::NodeId node, const EvalEnv& env, TermRecords& out);
  // The same for a block as eval_block_at takes it, the records appended to `out`, as many for
  // each term (one when they are simple terms); false, with `out` as it was, when they cannot be
  // had that way.
  bool eval_record_block_at(compiler_ir::NodeId node, const EvalEnv& env, std::uint64_t depth,
                            std::uint64_t slot, std::int64_t first, std::size_t count,
                            std::vector<values::FunctionRepr::SumTerm>& out,
                            TermRecordBlock& block);
  // A copy of the record plan of `node` (made by eval_records or eval_record_block_at) for
  // another thread, when its reads are safe at once; null otherwise. The check alone first.
  bool record_plan_copies_for_thread(compiler_ir::NodeId node) const;
  std::unique_ptr<RecordSumPlan> record_plan_for_thread(compiler_ir::NodeId node) const;

 private:
  // The plan of `node`, made at its first use; null when the node has none (any more).
  DirectTermPlan* plan_of(compiler_ir::NodeId node);
  // The record plan of `node`, made at its first use; null when the node has none.
  RecordSumPlan* record_plan_of(compiler_ir::NodeId node);

  EvalContextRef ctx_;
  std::unique_ptr<DirectTerms> terms_;
  std::unique_ptr<DirectTermPlan> plan_;
  bool planned_ = false;
  compiler_ir::NodeId plan_node_ = 0;
  std::unique_ptr<RecordSumPlan> record_plan_;
  bool record_planned_ = false;
  compiler_ir::NodeId record_node_ = 0;
  // The label the innermost frame's first slot holds (set_label).
  const void* label_order_ = nullptr;
  std::size_t label_position_ = 0;
  // The record eval_records gives of a simple term.
  values::FunctionRepr::SumTerm simple_{.shape = values::FunctionRepr::SumTerm::Shape::Constant,
                                        .second = 0,
                                        .index = 0,
                                        .number = numbers::Number::integer(0)};
  // Whether the body last evaluated holds a shared sub-expression (then the general
  // evaluation takes it).
  bool checked_shared_ = false;
  bool holds_shared_ = false;
  compiler_ir::OccurrenceId checked_occurrence_ = 0;
};

// Whether sums evaluate their terms directly (the default). Turned off, every term goes
// through the general evaluator, which tests compare the direct evaluation with.
bool direct_terms_enabled();
void set_direct_terms_enabled(bool enabled);

}  // namespace bq::evaluation::detail
