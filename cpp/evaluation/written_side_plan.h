// A constraint side written in a Python loop (`c[i] * x[i] + x[i + 1]`), evaluated row after
// row from a plan of the kept module's nodes (family_body_memo.h): the rows' modules are the
// kept one with other literal values, so the plan, made once, reads each row's literals from
// its module and combines the functions as the evaluator's rules do, without the evaluator's
// frames, values and call-stack items. It covers sides of integer and float literals, element
// reads of a free name by integer and text literals (a tensor's element at integers, a
// dictionary's entry at a key of texts and integers), scalar arithmetic, and sums and products
// of scalars over a list literal (`bq.sum([c[i] * x[i], x[i + 1]])`); it gives up (to the
// general evaluation of the row) on anything else and on any failure, which the general road
// then reports (a key missing from a dictionary among them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compiler_ir/module.h"
#include "containers/delayed_array.h"
#include "evaluation/eval_context.h"
#include "evaluation/record_slice_join.h"
#include "numbers/number.h"
#include "support/subscript_key.h"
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
  // An element read's subscripts, or its dictionary key, kept from one read to the next.
  struct ReadScratch {
    std::vector<values::Value> subscripts;
    support::Subscript key;
  };

  // The record sources of the last few arrays read (values/simple_term_source.h), their
  // producers held so that another producer is never taken for one: rows read the same arrays
  // row after row, often two or three in turn (`s[t - 1] + m[t] - s[t]`).
  class RecordSourceCache {
   public:
    const values::SimpleTermSource* of(const containers::DelayedArray<values::Value>& array);

   private:
    static constexpr std::size_t kArrays = 4;
    std::array<containers::ArrayProducerRef<values::Value>, kArrays> producers_;
    std::array<const values::SimpleTermSource*, kArrays> sources_{};
    std::size_t next_ = 0;  // the entry the next array not kept replaces
  };

  // The plan of the side at `root` in `module`, none when a node reached is not of the kinds
  // covered or is reached twice (a merged operand is doubled by the evaluator, `x + x`). A side
  // is an element read or arithmetic; a lone literal is left to the memo's kept value.
  static std::optional<WrittenSidePlan> of(const compiler_ir::IrModule& module,
                                           compiler_ir::NodeId root);

  // The side's value in `ctx` (whose module has the plan's nodes, literals aside): none when
  // the general evaluation is to give it. Given `sum`, a side read as a sum of records, or as a
  // lone element that is a variable or a number, is given there instead, and no value: a row's
  // side read so makes no value at all.
  std::optional<values::Value> evaluate(const EvalContextRef& ctx, SumRecordsOut* sum = nullptr);

  // Whether the side is one element read that an evaluation in `ctx` found to read a tensor's
  // element in place: `lone_record_at` may then read a row's element at its integers.
  bool reads_lone_tensor_in(const EvalContextRef& ctx) const;
  // The record `evaluate` gives in `sum` for a row whose subscript items are the integer literal
  // nodes `items` (each node with the row's value, each once), read at those values without a
  // module holding them; false when `evaluate` is to read the row (reads_lone_tensor_in false,
  // an item not among `items`, an index past its axis, or an element that is no variable or
  // number).
  bool lone_record_at(const EvalContextRef& ctx,
                      std::span<const std::pair<compiler_ir::NodeId, std::int64_t>> items,
                      SumRecordsOut& sum);
  // As lone_record_at, for a row whose items have the values `values`, in axis order.
  bool lone_record_of(const EvalContextRef& ctx, std::span<const std::int64_t> values,
                      SumRecordsOut& sum);

  // A row's module described without being made: the kept module `kept` with the literal nodes
  // listed set to their values (each node's values equal where it is listed twice). Given
  // `slots`, each node's entry in the lists by node (LiteralPlaces::slots_by_node, the lists as
  // that body's places were read into them), a node is found there rather than searched for.
  struct RowLiterals {
    const compiler_ir::IrModule& kept;
    std::span<const std::pair<compiler_ir::NodeId, std::int64_t>> integers;
    std::span<const std::pair<compiler_ir::NodeId, double>> floats;
    std::span<const std::uint32_t> slots = {};
    std::optional<std::int64_t> integer(compiler_ir::NodeId id, const compiler_ir::IrNode&) const;
    numbers::Number number(compiler_ir::NodeId id, const compiler_ir::IrNode&) const;
  };
  // Whether the side is arithmetic the records road takes whose every element read an
  // evaluation in `ctx` found to read a tensor's element in place: `records_of_row` may then
  // read a row.
  bool reads_records_in(const EvalContextRef& ctx) const;
  // What `evaluate` gives in `ctx` for the row's module `literals` describes, read at its values
  // without that module, when its records road takes it: the records in `sum`, or the function
  // in `out`. False when `evaluate` is to read the row (reads_records_in false, an index past
  // its axis, an operand or operation the records road gives up on).
  bool records_of_row(const EvalContextRef& ctx, const RowLiterals& literals,
                      std::optional<values::Value>& out, SumRecordsOut& sum);

 private:
  // The side's records, where every operation is a sum, a difference, a negation or a product
  // (of two records, or of linear factors each of whose variables has one record) and every
  // operand a number, a variable or a product of them with at most one number
  // (values/simple_term_arithmetic.h), numbers folded as the evaluator folds them. A side of sums
  // and products of records is the function made of its records, given in `out` (or its records
  // in `sum`); one with a tree is given only in `sum`, as records that convert as the tree does
  // (each subtrahend, and each tree added after other terms, with one record a variable, pair or
  // constant). False when an operand or an operation takes the functions' road (`evaluate`'s
  // steps).
  bool evaluate_records(const EvalContextRef& ctx, std::optional<values::Value>& out,
                        SumRecordsOut* sum);
  // evaluate_records' steps over the nodes of `m`, the literals' values from `literals`, each
  // element read's record from `read`.
  template <class Literals, class Read>
  bool records_of(const compiler_ir::IrModule& m, const Literals& literals, const Read& read,
                  std::optional<values::Value>& out, SumRecordsOut* sum);

  // The nodes in the order the evaluator finishes them, each operand before its operation; a
  // fold over a list is its list's node (the fold's start) and each element followed by the
  // fold's node (a step of the fold).
  std::vector<compiler_ir::NodeId> order_;
  std::size_t reads_ = 0;  // the element reads among them, when arithmetic_records_
  // Then the item nodes of each read in turn, and where each read's end.
  std::vector<compiler_ir::NodeId> read_items_;
  std::vector<std::uint32_t> read_items_end_;
  std::vector<numbers::Number> starts_;        // the folds' starts, in the order of their lists
  bool arithmetic_records_ = false;            // every operation is one evaluate_records joins
  std::vector<detail::RecordJoin> joins_;      // then the operations' joins, in their order
  std::vector<detail::RecordSlice> operands_;  // kept from one row to the next
  detail::RecordSliceJoin records_;            // the operands' records, kept likewise
  std::vector<values::FunctionRepr> stack_;    // kept from one row to the next
  ReadScratch scratch_;                        // the element reads', kept likewise
  bool lone_read_ = false;                     // the side is one element read
  RecordSourceCache sources_;                  // of the element reads' records
  // The record lone_record_of read last, which its `sum` gives.
  values::FunctionRepr::SumTerm lone_record_{values::FunctionRepr::SumTerm::Shape::Constant, 0, 0,
                                             numbers::Number::integer(0)};

  // An element read's tensor as found in the context `reads_in_`, when its element is read in
  // place at integer positions, with the source of its records (none when it has none): the
  // free name's value and the subscript's plan are cells of the context, which hold for every
  // row evaluated in it (the same nodes), so a row reads its positions and the record alone.
  struct KnownRead {
    const containers::DelayedArray<values::Value>* array = nullptr;  // none: read in full
    const values::SimpleTermSource* source = nullptr;
    // Whether the source's elements are plain variables from `first_id` on (plain_variables):
    // a row's record is then its position's id, no source asked.
    bool plain = false;
    std::uint64_t first_id = 0;
    // The record of the element at `index` (within the array, one position per axis), as
    // read_element_record reads it.
    bool record_at(std::span<const std::size_t> index, values::FunctionRepr::SumTerm& out) const;
  };
  // The record of the read at `n`, the `read`-th of the side's, as read_element_record gives it.
  bool read_record(const EvalContextRef& ctx, const compiler_ir::IrNode& n, std::size_t read,
                   values::FunctionRepr::SumTerm& out);
  std::vector<KnownRead> known_reads_;  // by read, in the plan's order
  // The record of the `read`-th read as read_record gives it, for a row `literals` describes.
  bool read_known_record(std::size_t read, const RowLiterals& literals,
                         values::FunctionRepr::SumTerm& out);
  // Its control block held (not the context), so that no later context is taken for it.
  std::weak_ptr<IrEvalContext> reads_in_;
};

}  // namespace bq::evaluation
