// One constraint's instances gathered into a CompiledFamily as they are evaluated: each
// instance's subscript, then the function of its two sides (straight from their records where
// the record difference applies, by the general conversion otherwise), then the registration
// of all subscripts under the constraint's name. The errors keep their order: an evaluation
// failure ends the gathering at once, a namespace refusal comes next, and a function the
// conversion refuses (the first one) only after the registration.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compiler/problem/compiled_family.h"
#include "compiler/state/label_texts.h"
#include "containers/subscript.h"
#include "evaluation/comparison_family.h"
#include "values/function_arith.h"

namespace bq::compiler {

// The equality of the constraints of a sense, whose difference it orients.
inline ommx::v1::Equality sense_equality(values::ConstraintSense sense) {
  switch (sense) {
    case values::ConstraintSense::Equal:
      return ommx::v1::Equality::EqualToZero;
    case values::ConstraintSense::LessThanEqual:
    case values::ConstraintSense::GreaterThanEqual:
      break;
  }
  return ommx::v1::Equality::LessThanOrEqualToZero;
}

class FamilyBuilder {
 public:
  // With the texts of the instance's category labels, an element of a product of labels is
  // kept as its labels' positions.
  FamilyBuilder(std::string name, values::ConstraintSense sense,
                const LabelTextTable* label_texts = nullptr)
      : name_(std::move(name)), sense_(sense), label_texts_(label_texts) {}

  // The next instance's subscript: a domain element's (one item per component of a tuple, else
  // the element; a product of labels' labels by position), the integers of a grid element, or
  // an array index; none for a single comparison. A component that is no subscript item fails.
  values::EvalResult<void> element_subscript(const evaluation::FamilyElement& element);
  void integer_subscript(std::span<const std::int64_t> integers);
  void index_subscript(std::span<const std::size_t> index);
  void empty_subscript();

  // The next instance's function, from its sides.
  void add_sides(evaluation::FamilySide left, evaluation::FamilySide right);
  // The same from the sides' records, when the record difference takes them; false, adding
  // nothing, when it does not (the sides are then to be given as functions).
  bool add_record_sides(values::RecordSide left, values::RecordSide right);
  // An instance of an array index and its sides' records, when the record difference takes
  // them; false, adding nothing (no subscript either), when it does not.
  bool add_indexed_record_sides(std::span<const std::size_t> index, values::RecordSide left,
                                values::RecordSide right);
  // `left.size()` instances along a grid's last factor, each of two lone records: instance t's
  // subscript is `first` with its last integer t more, its sides left[t] and right[t].
  void add_record_run(std::span<const std::int64_t> first,
                      std::span<const values::FunctionRepr::SumTerm> left,
                      std::span<const values::FunctionRepr::SumTerm> right, bool distinct);
  // `left.size()` instances along a product of category labels' last label, each of two lone
  // records: instance t's labels are `first`'s with its last label's position t more, its sides
  // left[t] and right[t]. False, adding nothing, when the subscripts are not kept as their
  // labels' positions (label_subscript).
  bool add_label_record_run(const evaluation::FamilyElement& first,
                            std::span<const values::FunctionRepr::SumTerm> left,
                            std::span<const values::FunctionRepr::SumTerm> right);
  // `count` instances along a grid's last factor of any records: instance t's subscript is
  // `first` with its last integer t more, its sides left.at(t) and right.at(t) (by the general
  // conversion where the record difference does not take them).
  void add_record_side_run(std::span<const std::int64_t> first, std::size_t count,
                           evaluation::RecordSideRun left, evaluation::RecordSideRun right,
                           bool distinct);
  // Instances of an array of sums along its last axis against one side repeated for each:
  // instance t's index is `first` with its last entry t more, its sum the `per` records
  // sums[t * per, (t + 1) * per) (the left side when `sums_left`). Returns how many from the
  // first it took: it stops at the first the record difference does not take, adding nothing
  // for that one.
  std::size_t add_indexed_sum_run(std::span<const std::size_t> first,
                                  std::span<const values::FunctionRepr::SumTerm> sums,
                                  std::size_t per, values::RecordSide repeated, bool sums_left);

  // A builder of the same constraint for a part of its instances gathered at once with these;
  // `append` takes its instances after these (of several parts, each in turn).
  std::unique_ptr<FamilyBuilder> part_builder() const;
  void append(FamilyBuilder& part);
  void append(std::span<FamilyBuilder* const> parts);

  // Registers the subscripts under the name and gives the family with its ids.
  values::EvalResult<std::shared_ptr<CompiledFamily>> finish(ConstraintNamespace& constraints,
                                                             const SharedDefinition& definition);

  // The sense of the next row of such a family of rows, given before its sides: its difference
  // is oriented by it and its equality is its own, so that rows alike but for their sense (`<=`,
  // `>=` and `==` in turn) are one family.
  void row_sense(values::ConstraintSense sense) {
    sense_ = sense;
    row_equalities_.push_back(sense_equality(sense));
  }
  // The instances as the family of rows each a constraint of its own (one empty subscript each,
  // registered apart, each given its sense by row_sense), named `names` in turn, with the ids
  // first_id, first_id + 1, ...
  std::shared_ptr<CompiledFamily> rows_family(std::uint64_t first_id, support::PackedNames names);
  // Whether the conversion refused a function; the first refusal, which finish gives after
  // registering, taken out.
  bool refused() const { return refused_.has_value(); }
  values::EvalError take_refusal() { return *std::exchange(refused_, std::nullopt); }

  // Forgets every instance.
  void clear();
  // Room for about this many instances in all, made with the family (or at once, for a family
  // made before); a count no vector holds is std::bad_alloc at once.
  void reserve(std::size_t instances);

 private:
  // The family, made at the first subscript (whose length is the family's).
  CompiledFamily& family_for(std::size_t arity);
  // The subscripts of `count` instances along a grid's last factor from `first` on.
  void integer_subscript_run(std::span<const std::int64_t> first, std::size_t count);
  // A subscript of another length than the first: from then on the subscripts are kept whole,
  // for the namespace to refuse.
  void keep_whole(ConstraintSubscript subscript);
  // The element of a product of labels as its labels' positions, and the `count` - 1 next
  // ones along its last label; false, adding nothing, when a label set has no texts or the
  // subscripts are kept whole.
  bool label_subscript(const evaluation::FamilyElement& element, std::size_t count = 1);
  // An item of a compact subscript: an integral constant as its integer, anything else as an item.
  static void add_compact_item(CompactSubscripts& compact, SubscriptItem item);
  // The record difference of two sides in the family's orientation, its terms appended.
  std::optional<values::RecordDifference> difference_of(values::RecordSide left,
                                                        values::RecordSide right);
  // After an instance the record difference gave `difference` for, of a sum of plain variables
  // against a lone constant (values::variable_sum_terms): the instances of the next sums
  // against the same constant, `per` records each, their terms written at once, for as long
  // as each sum is plain. Returns how many it took; their subscripts are the caller's.
  std::size_t add_variable_sums(std::span<const values::FunctionRepr::SumTerm> sums,
                                std::size_t per, bool sums_minuend,
                                const values::RecordDifference& difference);

  std::string name_;
  values::ConstraintSense sense_;
  const LabelTextTable* label_texts_;
  // The texts of the label sets met, by position, looked up once.
  std::vector<std::shared_ptr<const LabelTexts>> position_texts_;
  std::shared_ptr<CompiledFamily> family_;
  bool distinct_ = true;
  std::size_t reserved_ = 0;
  std::optional<std::vector<ConstraintSubscript>> whole_;
  std::optional<values::EvalError> refused_;
  UniformColumn<ommx::v1::Equality> row_equalities_;  // each row's, given by row_sense
  // The functions of instances of two lone records each, in order.
  void add_lone_record_functions(std::span<const values::FunctionRepr::SumTerm> left,
                                 std::span<const values::FunctionRepr::SumTerm> right);

  std::vector<std::int64_t> run_element_;  // an element of a run, taken one by one
  std::vector<double> run_constants_;      // the constants of a run's instances
};

// The instance sink of a family's evaluation: each instance into the builder.
class FamilySink final : public evaluation::FamilyInstanceSink {
 public:
  explicit FamilySink(FamilyBuilder& builder) : builder_(builder) {}
  values::EvalResult<void> add(const evaluation::FamilyElement& element,
                               evaluation::FamilySide left, evaluation::FamilySide right) override;
  values::EvalResult<void> add_records(const evaluation::FamilyElement& element,
                                       const values::FunctionRepr::SumTerm& left,
                                       const values::FunctionRepr::SumTerm& right) override;
  values::EvalResult<void> add_record_run(
      const evaluation::FamilyElement& first, std::span<const values::FunctionRepr::SumTerm> left,
      std::span<const values::FunctionRepr::SumTerm> right) override;
  values::EvalResult<void> add_label_record_run(
      const evaluation::FamilyElement& first, std::span<const values::FunctionRepr::SumTerm> left,
      std::span<const values::FunctionRepr::SumTerm> right) override;
  values::EvalResult<void> add_record_sides(const evaluation::FamilyElement& element,
                                            values::RecordSide left,
                                            values::RecordSide right) override;
  values::EvalResult<void> add_record_side_run(const evaluation::FamilyElement& first,
                                               std::size_t count, evaluation::RecordSideRun left,
                                               evaluation::RecordSideRun right) override;
  void restart() override { builder_.clear(); }
  void reserve(std::size_t instances) override { builder_.reserve(instances); }
  std::unique_ptr<evaluation::FamilyInstanceSink> part_sink() override;
  void append_parts(std::span<evaluation::FamilyInstanceSink* const> parts) override;

 private:
  explicit FamilySink(std::unique_ptr<FamilyBuilder> owned)
      : builder_(*owned), owned_(std::move(owned)) {}

  FamilyBuilder& builder_;
  std::unique_ptr<FamilyBuilder> owned_;  // a part's builder
};

}  // namespace bq::compiler
