// A constraint side written in a Python loop (`c[i] * x[i] + x[i + 1]`), evaluated row after
// row from a plan of the kept module's nodes (family_body_memo.h): the rows' modules are the
// kept one with other literal values, so the plan, made once, reads each row's literals from
// its module and combines the functions as the evaluator's rules do, without the evaluator's
// frames, values and call-stack items. It covers sides of integer and float literals, element
// reads of a free name by integer literals, and scalar arithmetic; it gives up (to the general
// evaluation of the row) on anything else and on any failure, which the general road then
// reports.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "compiler_ir/module.h"
#include "containers/delayed_array.h"
#include "evaluation/eval_context.h"
#include "values/function_repr.h"
#include "values/simple_term_source.h"
#include "values/value.h"

namespace bq::evaluation {

// A side's records when its plan read it as a sum of them (the records of the function
// `FunctionRepr::sum` makes of them) or as one element that is a variable or a number (the
// record of that function), held by the plan until it evaluates again.
using SumRecordsOut = std::optional<std::span<const values::FunctionRepr::SumTerm>>;

class WrittenSidePlan {
 public:
  // The record source of the array read last (values/simple_term_source.h), its producer held
  // so that another producer is never taken for it: rows read the same arrays row after row.
  class RecordSourceCache {
   public:
    const values::SimpleTermSource* of(const containers::DelayedArray<values::Value>& array);

   private:
    containers::ArrayProducerRef<values::Value> producer_;
    const values::SimpleTermSource* source_ = nullptr;
  };

  // The plan of the side at `root` in `module`, none when a node reached is not of the kinds
  // covered or is reached twice (a merged operand is doubled by the evaluator, `x + x`). A side
  // is an element read or arithmetic; a lone literal is left to the memo's kept value.
  static std::optional<WrittenSidePlan> of(const compiler_ir::IrModule& module,
                                           compiler_ir::NodeId root);

  // The side's value in `ctx` (whose module has the plan's nodes, literals aside): none when
  // the general evaluation is to give it. Given `sum`, a side read as a sum of records, or as a
  // lone element that is a variable or a number, is given there instead, the value then a number
  // that stands for none.
  std::optional<values::Value> evaluate(const EvalContextRef& ctx, SumRecordsOut* sum = nullptr);

 private:
  // A slice of `records_`: an operand's one record (a number, a variable, a number times a
  // variable) or a sum's records.
  struct Operand {
    std::size_t begin = 0;
    std::size_t count = 0;
    bool sum = false;
  };

  // The side's function from the records of its operands, where every operation is a sum or a
  // product and every operand a number, a variable or a product of them with at most one number
  // (values/simple_term_arithmetic.h): the records are those the evaluator's functions would be
  // read as, and the function made of them is the one it makes. False when an operand or an
  // operation takes the functions' road (`evaluate`'s steps).
  bool evaluate_records(const EvalContextRef& ctx, values::Value& out, SumRecordsOut* sum);

  // The nodes in the order the evaluator finishes them, each operand before its operation.
  std::vector<compiler_ir::NodeId> order_;
  bool sums_and_products_ = false;  // every operation is an addition or a multiplication
  std::vector<values::FunctionRepr::SumTerm> records_;  // kept from one row to the next
  std::vector<Operand> operands_;                       // kept likewise
  std::vector<values::FunctionRepr> stack_;             // kept from one row to the next
  std::vector<values::Value> subscripts_;               // an element read's, kept likewise
  bool lone_read_ = false;                              // the side is one element read
  RecordSourceCache sources_;                           // of the element reads' records
};

}  // namespace bq::evaluation
