// The evaluation of compact sums (ast/term_sum.h): from their records where that gives the
// general evaluation's function, else generally, over the tree they stand for.
#pragma once

#include <cstdint>

#include "compiler_ir/ir_node.h"
#include "evaluation/eval_context.h"
#include "values/value.h"

namespace bq::evaluation::detail {

values::EvalResult<values::Value> eval_term_sum(const EvalContextRef& ctx,
                                                const compiler_ir::IrNode& node,
                                                compiler_ir::OccurrenceId occurrence,
                                                const EvalEnv& env);

// Whether compact sums are evaluated from their records (the default). Turned off, every sum
// goes through the general evaluation, which tests compare the records with.
bool term_sum_records_enabled();
void set_term_sum_records_enabled(bool enabled);
// How many sums were evaluated over their expanded trees so far (tests read it).
std::uint64_t term_sums_expanded();

}  // namespace bq::evaluation::detail
