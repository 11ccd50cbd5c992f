// A sum written in a loop (`e = e + c[i] * d * d`, d a small difference) adds a product of
// small sums per level of its left spine: each such term's records, as a record plan gives them
// (record_sum_plan.h), joined to the sum below instead of the term's value, which the
// conversion would otherwise take apart tree by tree. Records stand for the term only where
// they convert as its tree does (add_term_records); else the level is evaluated generally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "compiler_ir/ids.h"
#include "compiler_ir/module.h"
#include "evaluation/record_slice_join.h"
#include "evaluation/eval_context.h"
#include "values/function_repr.h"
#include "values/simple_term_source.h"
#include "values/value.h"

namespace bq::evaluation::detail {

struct TermRecords;

// A body's records added to the sum as its function would be (its Add chain's terms spliced
// in): records that are the chain itself, or that convert as the body's tree does wherever it
// stands in the chain. False, adding nothing, for records that convert alike only as a chain's
// first term.
bool add_term_records(values::FunctionRepr& sum, const TermRecords& term);

// A term's records read straight from its nodes, as a record plan would give them for this one
// term without compiling steps that a written sum, a new term per level, would never run again:
// number literals and elements of tensors held by free names at integer literals (a variable's
// record, or a number's), joined by sums, differences, negations, products and squares
// (record_slice_join.h) in the order the plan joins them. A product whose right factor is a
// product too is refused: its function is one chain of the factors, multiplied from the left.
class TermRecordReader {
 public:
  explicit TermRecordReader(const EvalContextRef& ctx) : ctx_(ctx) {}

  // The term's records in `out`, valid until the next read; false when a node is of another
  // kind or a join gives up.
  bool read(compiler_ir::NodeId term, TermRecords& out);

 private:
  // How a node was read: refused, or its records atop entries_, its function there a chain of
  // factors (a product that is no record) or not.
  enum class Read : std::uint8_t { Refused, Operand, FactorChain };
  Read node(compiler_ir::NodeId id);
  // An operation's node: a binary one (is_scalar_binary_node) or a unary one.
  Read compound(const compiler_ir::IrNode& n, bool binary);
  bool part(const compiler_ir::IrNode& n);
  bool element(const compiler_ir::IrNode& n, values::FunctionRepr::SumTerm& out);
  // A compound operand read before in this term, its records put atop entries_ again.
  std::optional<Read> read_again(compiler_ir::NodeId id);
  void keep_read(compiler_ir::NodeId id, Read read, std::size_t nodes);

  EvalContextRef ctx_;
  RecordSliceJoin records_;
  std::vector<RecordSlice> entries_;
  std::size_t visited_ = 0;
  // The compound operands read in this term (a difference `d` met twice in `c * d * d`, one node
  // of the module): how each was read, its slice in kept_records_ and the nodes it counts for.
  struct KeptRead {
    compiler_ir::NodeId id;
    Read read;
    RecordSlice slice;
    std::size_t nodes;
  };
  std::vector<KeptRead> kept_;
  std::vector<values::FunctionRepr::SumTerm> kept_records_;
  // The subscript read last (its operand's free name and its plan's record) and its tensor's
  // record source, found again without their lookups for the next read of the same tensor.
  compiler_ir::NodeId operand_ = compiler_ir::kAbsentNode;
  compiler_ir::TableId plan_record_ = 0;
  const containers::DelayedArray<values::Value>* tensor_ = nullptr;
  const values::SimpleTermSource* source_ = nullptr;
};

class SpineTermRecords {
 public:
  explicit SpineTermRecords(const EvalContextRef& ctx) : ctx_(ctx) {}

  // Whether the level `n` (an addition whose left operand evaluated to `sum`) took its right
  // operand's records into `sum`; false, `sum` as it was, when the level is to be evaluated
  // generally.
  bool add_right_operand(const compiler_ir::IrNode& n, values::Value& sum, const EvalEnv& env);

 private:
  EvalContextRef ctx_;
  std::optional<TermRecordReader> reader_;
  // After this many levels in a row whose records were refused, the rest of the spine goes the
  // general way, which would otherwise pay for a read per level on top of its own.
  static constexpr int kRefusalsInARow = 16;
  int refusals_ = 0;
  bool given_up_ = false;
};

}  // namespace bq::evaluation::detail
