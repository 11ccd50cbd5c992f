// The form the fused folds take (fused_fold.cpp): sum, prod, min or max of a lambda mapped over
// a collection iterated as a stream, the fold a scalar one. Read from the node once, for the
// evaluator's rule and for a caller folding such a sum its own way (nested_sum.h).
#pragma once

#include <optional>

#include "compiler_ir/ids.h"
#include "compiler_ir/module.h"
#include "evaluation/ir_lambda.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/stream_dicts.h"

namespace bq::evaluation::detail {

struct FusedFold {
  ast::OverloadedFoldOp op;
  const typing::NumericFoldDict* fold = nullptr;
  const typing::FunctorDict* functor = nullptr;
  const typing::FunctorDict::Stream* over_stream = nullptr;  // how the collection is iterated
  compiler_ir::NodeId map = 0;
  compiler_ir::OccurrenceId map_at = 0;
  compiler_ir::NodeId collection = 0;  // the map's argument, its child 1
  LambdaBody body;
};

// The fold's parts; nothing when the node is a fold of another form.
std::optional<FusedFold> fused_fold_of(const compiler_ir::IrModule& m, const compiler_ir::IrNode& n,
                                       compiler_ir::OccurrenceId occurrence);

// Whether the lambda binds its argument to one variable, the frame's only slot.
bool binds_one_variable(const LambdaBody& body);

}  // namespace bq::evaluation::detail
