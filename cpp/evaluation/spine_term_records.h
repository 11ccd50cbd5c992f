// A sum written in a loop (`e = e + c[i] * d * d`, d a small difference) adds a product of
// small sums per level of its left spine: each such term's records, as a record plan gives them
// (record_sum_plan.h), joined to the sum below instead of the term's value, which the
// conversion would otherwise take apart tree by tree. Records stand for the term only where
// they convert as its tree does (add_term_records); else the level is evaluated generally.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compiler_ir/ids.h"
#include "compiler_ir/module.h"
#include "evaluation/record_slice_join.h"
#include "evaluation/eval_context.h"
#include "values/function_repr.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value.h"

namespace bq::evaluation::detail {

struct TermRecords;

// A literal's number; none for a literal of another kind (a bool, a text).
std::optional<numbers::Number> literal_number(const compiler_ir::IrNode& n);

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
//
// Term after term of a written sum has one shape (`c[i] * d * d`, d = `x[i] - x[i + 1]`): the
// steps of a term read node by node are kept as its shape, and the next term is matched against
// them (the same operations, the same tensors, a node met twice met twice again) and read by
// them without the walk's dispatch (spine_term_shape.cpp). A term that does not match, or whose
// values a step refuses, is read node by node, and its shape kept in place of the last one.
class TermRecordReader {
 public:
  explicit TermRecordReader(const EvalContextRef& ctx) : ctx_(ctx) {}

  // The term's records in `out`, valid until the next read; false when a node is of another
  // kind or a join gives up.
  bool read(compiler_ir::NodeId term, TermRecords& out);

 private:
  // Terms are small; a larger one is left to the general evaluation.
  static constexpr std::size_t kMostTermNodes = 64;

  // One node of a term's shape, in the order the walk reads them (postfix).
  enum class StepKind : std::uint8_t { Literal, Element, Binary, Negation, Again };
  struct ShapeStep {
    StepKind kind;
    RecordJoin join = RecordJoin::Add;                    // Binary
    ast::BinaryNumericOp op = ast::BinaryNumericOp::Add;  // Binary
    bool kept = false;  // met again later in the term (an Again step names it)
    // Binary, Negation: the (left) operand's step; Again: the step of the node met first.
    std::uint32_t first = 0;
    std::uint32_t second = 0;  // Binary: the right operand's step
    // Element: the subscript's operand and plan record, and their tensor and its record source.
    compiler_ir::NodeId operand = compiler_ir::kAbsentNode;
    compiler_ir::TableId plan_record = 0;
    const containers::DelayedArray<values::Value>* tensor = nullptr;
    const values::SimpleTermSource* source = nullptr;
  };
  bool read_node_by_node(compiler_ir::NodeId term, TermRecords& out);
  // The term read by the last shape's steps; false when it does not match or a step gives up.
  bool read_by_shape(compiler_ir::NodeId term, TermRecords& out);
  // The term's nodes, parents first, checked against the shape's steps into shape_nodes_.
  bool match_shape(compiler_ir::NodeId term);
  // The matched nodes' records, as the walk would read and join them.
  bool run_shape();
  // The records of the term read, as `read` hands them out.
  bool finish_read(TermRecords& out);

  // Shapes whose records are written straight, d a difference of two elements met twice:
  // `k * d * d` (k a literal or an element) and `d * d`.
  enum class ShapeKernel : std::uint8_t { None, ScaledSquare, Square };
  static ShapeKernel kernel_of(std::span<const ShapeStep> shape);
  // The term's records written straight by kernel_; false where the term does not match the
  // square's steps or its records are to be read by them (another kind of element, equal
  // variables, a product going another way).
  bool write_square(compiler_ir::NodeId term, TermRecords& out);
  // The record of the element at `id` matched against the element step `step`.
  bool element_of(std::size_t step, compiler_ir::NodeId id,
                  values::FunctionRepr::SumTerm& out) const;
  // A term read node by node has at most kMostTermNodes steps, one a node or a node met again.
  void record_step(const ShapeStep& step) { recording_.push_back(step); }
  std::uint32_t last_step() const { return static_cast<std::uint32_t>(recording_.size() - 1); }

  std::vector<ShapeStep> shape_;      // the last term read node by node
  std::vector<ShapeStep> recording_;  // the term being read node by node
  ShapeKernel kernel_ = ShapeKernel::None;
  // The nodes of the term read by shape (shape_nodes_[k] for shape_[k]).
  std::vector<compiler_ir::NodeId> shape_nodes_;
  std::array<values::FunctionRepr::SumTerm, 3> square_records_{
      // write_square's
      values::var_sum_term(0), values::var_sum_term(0), values::var_sum_term(0)};
  // How a node was read: refused, or its records atop entries_, its function there a chain of
  // factors (a product that is no record) or not.
  enum class Read : std::uint8_t { Refused, Operand, FactorChain };
  Read node(compiler_ir::NodeId id);
  // An operation's node: a binary one (is_scalar_binary_node) or a unary one.
  Read compound(const compiler_ir::IrNode& n, bool binary);
  bool part(const compiler_ir::IrNode& n);
  bool element(const compiler_ir::IrNode& n, values::FunctionRepr::SumTerm& out);
  // The element of `tensor` at the integer literals `items` (one an axis).
  bool element_at(const containers::DelayedArray<values::Value>* tensor,
                  const values::SimpleTermSource* source,
                  std::span<const compiler_ir::NodeId> items,
                  values::FunctionRepr::SumTerm& out) const;
  // A compound operand read before in this term, its records put atop entries_ again.
  std::optional<Read> read_again(compiler_ir::NodeId id);
  void keep_read(compiler_ir::NodeId id, Read read, std::size_t nodes, std::uint32_t step);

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
    std::uint32_t step;  // its step in recording_ (in the shape's run, its own)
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
