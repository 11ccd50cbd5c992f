// A constraint family evaluated as a whole: its domain and its body (a lambda whose body is a
// comparison) are lowered and evaluated once, and the two sides of each instance are evaluated
// straight into functions, as the terms of a sum are (direct_terms.h): each side's steps are
// compiled at the first instance and run for every element, which is written into the body's
// frame in place (ranges and products of ranges give their integers without making tuples).
// An instance the direct evaluation gives up on is evaluated generally, as the lambda applied
// to the element, which gives the same sides or the exact error with its call stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "evaluation/entry_points.h"
#include "model/instance_data/category_label_values.h"
#include "values/record_difference.h"
#include "values/function_repr.h"
#include "values/value.h"

namespace bq::evaluation {

class FamilyBatch;
class FamilyBodyMemo;

// The records of a sum from the integer 0, that 0 left out (the chain the fused fold makes,
// after its start), held by the evaluation until its next instance.
struct SumRecords {
  std::span<const values::FunctionRepr::SumTerm> records;
};

// A side's function: a lone record (a constant, a variable, a constant times a variable), a
// sum's records, or any function.
using FamilySide = std::variant<values::FunctionRepr::SumTerm, values::FunctionRepr, SumRecords>;

// The side as records (`scratch` holds a lone one a function becomes); nothing for a function
// that is no lone record or sum of records.
std::optional<values::RecordSide> family_side_records(const FamilySide& side,
                                                      values::FunctionRepr::SumTerm& scratch);
// The side's function (a sum's records as the chain from 0 they stand for).
values::FunctionRepr family_side_function(FamilySide side);
// A copy of the side (a sum's records as they are, held by the same evaluation).
FamilySide copy_family_side(const FamilySide& side);
// The side of records: a lone one, or a sum's records from 0 with that 0 left out.
FamilySide family_side_of_records(values::RecordSide side);

// Below this many elements a part of a family's evaluation is not worth a thread of its own.
inline constexpr std::size_t kFamilyElementsPerPart = std::size_t{1} << 15;

// One domain element: the integers of an element of a range (one) or of a product of ranges
// (one per factor), or the element's value.
struct FamilyElement {
  std::span<const std::int64_t> integers;
  // When there are no integers; null for an element of a product of labels evaluated without
  // its tuple (label_tuple gives it).
  const values::Value* value = nullptr;
  // Whether the elements are known to be distinct (a range, a product of ranges, the labels of
  // a category label).
  bool distinct = false;
  // An element of a product of category labels (with its value): each component's label set
  // and the component's position in it, so that its subscript can name the labels by position.
  std::span<const model::CategoryLabelValues* const> label_sets;
  std::span<const std::size_t> label_positions;
};

// The tuple of the labels of an element of a product of labels: its value.
values::Value label_tuple(const FamilyElement& element);

// One side's records for a run of instances: instance t's lone record records[t] (`per_element`
// 0), or the `per_element` records of its sum from records[t * per_element] on, or (with
// `starts`, a filtered sum's) the records of its sum [starts[t], starts[t + 1]), a lone 0 when
// that is empty.
struct RecordSideRun {
  std::span<const values::FunctionRepr::SumTerm> records;
  std::size_t per_element = 0;
  std::span<const std::size_t> starts;

  // Whether every instance's side is a lone record.
  bool lone() const { return per_element == 0 && starts.empty(); }
  values::RecordSide at(std::size_t t) const {
    if (!starts.empty()) {
      if (starts[t] == starts[t + 1]) return {std::span(&zero_record(), 1), true};
      return {records.subspan(starts[t], starts[t + 1] - starts[t]), false};
    }
    if (per_element == 0) return {records.subspan(t, 1), true};
    return {records.subspan(t * per_element, per_element), false};
  }

 private:
  static const values::FunctionRepr::SumTerm& zero_record();
};

// Receives the instances in domain order; a failure it returns ends the evaluation with it.
class FamilyInstanceSink {
 public:
  virtual values::EvalResult<void> add(const FamilyElement& element, FamilySide left,
                                       FamilySide right) = 0;
  // The same for sides that are lone records (a block along a grid's last factor gives them).
  virtual values::EvalResult<void> add_records(const FamilyElement& element,
                                               const values::FunctionRepr::SumTerm& left,
                                               const values::FunctionRepr::SumTerm& right) {
    return add(element, left, right);
  }
  // `left.size()` instances of lone records along a grid's last factor: the element `first`
  // and the next ones (its last integer one more each time), their sides left[t], right[t].
  virtual values::EvalResult<void> add_record_run(
      const FamilyElement& first, std::span<const values::FunctionRepr::SumTerm> left,
      std::span<const values::FunctionRepr::SumTerm> right);
  // The same for sides given as records, a lone one or a sum's from 0 (as `SumRecords`; a
  // block of a sum's elements gives them), held only for the call.
  virtual values::EvalResult<void> add_record_sides(const FamilyElement& element,
                                                    values::RecordSide left,
                                                    values::RecordSide right) {
    return add(element, family_side_of_records(left), family_side_of_records(right));
  }
  // `count` instances along a grid's last factor, the element `first` and the next ones (its
  // last integer one more each time), instance t's sides left.at(t) and right.at(t), held only
  // for the call.
  virtual values::EvalResult<void> add_record_side_run(const FamilyElement& first,
                                                       std::size_t count, RecordSideRun left,
                                                       RecordSideRun right);
  // `left.size()` instances of lone records along a product of category labels' last label:
  // the element `first` and the next ones (its last label's position one more each time),
  // their sides left[t], right[t].
  virtual values::EvalResult<void> add_label_record_run(
      const FamilyElement& first, std::span<const values::FunctionRepr::SumTerm> left,
      std::span<const values::FunctionRepr::SumTerm> right);
  // Forgets every instance added: the evaluation starts over from the first element.
  virtual void restart() = 0;
  // About this many instances are to come (more or fewer: only a hint).
  virtual void reserve(std::size_t instances) = 0;
  // A sink of its own for a part of the elements evaluated on another thread at once with this
  // one's; null when this sink takes no parts.
  virtual std::unique_ptr<FamilyInstanceSink> part_sink() { return nullptr; }
  // The instances each of `parts` (made by part_sink) took, in turn, after those this one took.
  virtual void append_parts(std::span<FamilyInstanceSink* const> /*parts*/) {}

  virtual ~FamilyInstanceSink() = default;

 protected:
  FamilyInstanceSink() = default;
  FamilyInstanceSink(const FamilyInstanceSink&) = default;
  FamilyInstanceSink& operator=(const FamilyInstanceSink&) = default;
};

// The domain of the family evaluated last, kept while it is integers (a range or a product of
// ranges): the next family over an equal expression (one defined for each row in a loop) takes
// its elements without lowering and evaluating it again. For the families of one compile,
// against one resolver; it points into the model, which outlives it.
class FamilyDomainMemo {
 public:
  const values::StreamForm* find(const CheckedExpr& domain) const;
  void keep(const CheckedExpr& domain, const values::StreamForm& form);

 private:
  const CheckedExpr* domain_ = nullptr;
  std::optional<values::StreamForm> form_;
};

// The domain evaluated into a stream first (or taken from `domains`, which then keeps it),
// then the body (lowered by `bodies` when given) into a lambda (their failures, and each element's,
// are those of evaluating them generally); each element's result must be a comparison (else the
// conversion error), whose sides go to the sink. Polls for Ctrl-C at every element. The evaluation
// may start over (on a large stack for a deep body, or generally when a domain's filter cannot be
// read directly), after restarting the sink. Given a batch, a family too short for parts of its
// own may be left to it, having taken only its first instances (the batch then holds one
// family more): the sink takes the others, and the family fails, when the batch is taken.
values::EvalResult<void> evaluate_comparison_family(
    const SharedNameResolver& resolver, const CheckedExpr& domain, const CheckedExpr& body,
    FamilyInstanceSink& sink, FamilyDomainMemo* domains = nullptr, FamilyBodyMemo* bodies = nullptr,
    FamilyBatch* batch = nullptr);

}  // namespace bq::evaluation
