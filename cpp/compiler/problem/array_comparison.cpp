#include "compiler/problem/array_comparison.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "ast/deep_recursion.h"
#include "containers/jagged_structure.h"
#include "diagnostics/records/compiler_error.h"
#include "evaluation/entry_points.h"
#include "evaluation/family_batch.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/sum_records_source.h"
#include "values/term_array_producer.h"
#include "values/value_conversion.h"

namespace bq::compiler {

namespace {

using diagnostics::CompilerErrorMessage;
using evaluation::FamilySide;
using values::EvalResult;
using values::FunctionRepr;
using values::Value;

// The elements of an array in row-major order, each as a side.
class ArrayElements {
 public:
  explicit ArrayElements(containers::DelayedArray<Value> array)
      : array_(std::move(array)),
        source_(values::term_arrays_enabled() ? values::simple_term_source(array_) : nullptr),
        sums_(values::term_arrays_enabled() ? values::sum_records_source(array_) : nullptr),
        count_(containers::materialized_count(array_.shape())),
        index_(array_.shape().size(), 0) {}

  const containers::Dims& shape() const { return array_.shape(); }
  containers::OpenAxes open_axes() const { return array_.open_axes(); }
  std::size_t size() const { return count_; }
  bool done() const { return next_ == count_; }
  // The index of the element the next `next()` reads.
  std::span<const std::size_t> index() const { return index_; }

  // The next element as a side: its record, or its value as a function (which fails for an
  // element that is none).
  EvalResult<FamilySide> next() {
    if (block_next_ == block_.size()) fill_block();
    EvalResult<FamilySide> out =
        records_ ? EvalResult<FamilySide>(block_[block_next_]) : element_function();
    ++block_next_;
    ++next_;
    step_index();
    return out;
  }

  // The next element's record, when its block was read as records (reading it does not pass
  // the element: `skip` does).
  const FunctionRepr::SumTerm* peek_record() {
    if (block_next_ == block_.size()) fill_block();
    return records_ ? &block_[block_next_] : nullptr;
  }

  // The records of the next elements of the block being read, when it was read as records,
  // up to the end of the row (the elements whose index differs only in the last axis); empty
  // otherwise. Reading them does not pass them: `skip` does.
  std::span<const FunctionRepr::SumTerm> peek_row_records() {
    if (block_next_ == block_.size()) fill_block();
    if (!records_ || index_.empty()) return {};
    const std::size_t in_row = array_.shape()[index_.size() - 1] - index_.back();
    return std::span(block_).subspan(block_next_, std::min(in_row, block_.size() - block_next_));
  }
  // Passes the next `n` elements of the row `peek_row_records` gave.
  void skip_in_row(std::size_t n) {
    block_next_ += n;
    next_ += n;
    index_.back() += n;
    if (index_.back() == array_.shape()[index_.size() - 1]) {
      index_.back() -= 1;
      step_index();
    }
  }

  // Goes to the element of row-major position `flat`: the next read starts there.
  void seek(std::size_t flat) {
    next_ = flat;
    for (std::size_t axis = index_.size(); axis-- > 0;) {
      index_[axis] = flat % array_.shape()[axis];
      flat /= array_.shape()[axis];
    }
    block_.clear();
    block_next_ = 0;
    records_ = false;
    sum_block_end_ = 0;
    sum_block_read_ = false;
  }
  // The array's sums as records, when it gives them.
  const values::SumRecordsSource* sums() const { return sums_; }
  // The array as a record source for one of several threads reading at once (`copy` keeps a
  // copy made for it); null when it has none.
  const values::SimpleTermSource* source_for_thread(
      std::shared_ptr<const values::SimpleTermSource>& copy) const {
    return source_ == nullptr ? nullptr : values::source_for_thread(*source_, copy);
  }

  // The records of the next element's sum, when the array gives them (reading them does not
  // pass the element: `skip` does): a block of elements' records at once, else the element's.
  std::optional<values::RecordSide> peek_sum_records() {
    if (sums_ == nullptr) return std::nullopt;
    if (next_ >= sum_block_end_) fill_sum_block();
    if (sum_block_read_) {
      const std::size_t per = sums_->records_per_element();
      return values::RecordSide{std::span<const FunctionRepr::SumTerm>(sum_records_)
                                    .subspan((next_ - sum_block_) * per, per),
                                false};
    }
    if (!sums_->sum_records_at(next_, sum_records_)) return std::nullopt;
    return values::RecordSide{sum_records_, false};
  }
  // The next element's records as a side, as its blocks were read: its lone record, else its
  // sum's records; none when the element is to be read as a value (reading them does not pass
  // the element: `skip` does).
  std::optional<values::RecordSide> peek_side() {
    if (const FunctionRepr::SumTerm* record = peek_record())
      return values::RecordSide{std::span(record, 1), true};
    return peek_sum_records();
  }
  void skip() {
    if (block_next_ == block_.size()) fill_block();
    ++block_next_;
    ++next_;
    step_index();
  }

  // The failure of the first element from the next one on that fails, if any.
  std::optional<values::EvalError> first_failure() {
    while (!done()) {
      support::poll_interrupt();
      auto element = next();
      if (!element) return std::move(element.error());
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kBlock = 256;
  static constexpr std::size_t kSumBlockRecords = 8192;

  // The records of the next elements, when the array gives them all; else none (the block's
  // elements are then read one by one as values).
  void fill_block() {
    const std::size_t n = std::min(kBlock, count_ - next_);
    block_.resize(n, values::var_sum_term(0));
    block_next_ = 0;
    records_ = source_ != nullptr && source_->simple_term_run(next_, 1, n, block_.data());
  }

  // The sums' records of the next elements, as many as a block of records holds; a block the
  // array does not give so is read element by element.
  void fill_sum_block() {
    const std::size_t per = sums_->records_per_element();
    const std::size_t n = std::min(
        {kBlock, count_ - next_, per == 0 ? 1 : std::max<std::size_t>(kSumBlockRecords / per, 1)});
    sum_block_ = next_;
    sum_block_end_ = next_ + n;
    sum_block_read_ = n > 1 && sums_->sum_records_run(next_, n, sum_records_);
  }

  EvalResult<FamilySide> element_function() {
    auto function = values::value_into_arithmetic_function(array_.at(index_));
    if (!function) return std::unexpected(std::move(function.error()));
    return FamilySide(std::move(*function));
  }

  void step_index() {
    for (std::size_t axis = index_.size(); axis-- > 0;) {
      if (++index_[axis] < array_.shape()[axis]) return;
      index_[axis] = 0;
    }
  }

  containers::DelayedArray<Value> array_;
  const values::SimpleTermSource* source_;
  const values::SumRecordsSource* sums_;
  std::vector<FunctionRepr::SumTerm> sum_records_;
  // The elements from `sum_block_` to `sum_block_end_`, whose records `sum_records_` holds
  // when `sum_block_read_`.
  std::size_t sum_block_ = 0;
  std::size_t sum_block_end_ = 0;
  bool sum_block_read_ = false;
  std::size_t count_;
  std::size_t next_ = 0;
  std::vector<std::size_t> index_;
  std::vector<FunctionRepr::SumTerm> block_;
  std::size_t block_next_ = 0;
  bool records_ = false;
};

// The side repeated for every element: a record when it is one.
FamilySide repeated_side(const FunctionRepr& f) {
  switch (f.kind()) {
    case FunctionRepr::Kind::DecVar:
      return values::var_sum_term(f.dec_var_id());
    case FunctionRepr::Kind::Constant:
      return values::constant_sum_term(f.number());
    case FunctionRepr::Kind::Unary:
    case FunctionRepr::Kind::NonAssocBinary:
    case FunctionRepr::Kind::AssocOp:
    case FunctionRepr::Kind::Sum:
      break;
  }
  return f.clone();
}

// The instances of the parts (after the first, the builder's own) up to the first part that
// stopped, taken at once; where that part stopped, or `total`.
template <class Part>
std::size_t take_parts(std::vector<Part>& runs, std::size_t total, FamilyBuilder& builder) {
  std::vector<FamilyBuilder*> taken;
  std::size_t stopped = total;
  for (Part& part : runs) {
    if (part.own_builder) taken.push_back(part.own_builder.get());
    if (part.stopped < part.end) {
      stopped = part.stopped;
      break;
    }
  }
  builder.append(taken);
  return stopped;
}

// One piece of an array of sums read at once with the others: the positions [begin, end).
// A cache line each: a part steps its `stopped` at every instance, which beside another part's
// would bounce their line between the threads.
struct alignas(64) SumsPart {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t stopped = 0;  // where a block gave no records or an instance no difference
  std::unique_ptr<FamilyBuilder> own_builder;  // null for the first part: the family's builder
};

// A part's instances a block of sums at a time, each against the repeated side; stops at the
// first block the array does not give or the first instance the record difference leaves to
// the general conversion.
void run_sums_part(const values::SumRecordsSource& sums, const containers::Dims& shape,
                   values::RecordSide repeated, bool array_left, FamilyBuilder& builder,
                   SumsPart& part) {
  const std::size_t per = sums.records_per_element();
  const std::size_t block = std::clamp<std::size_t>(8192 / per, 1, 256);
  std::vector<FunctionRepr::SumTerm> records;
  std::vector<std::size_t> index(shape.size(), 0);
  for (part.stopped = part.begin; part.stopped < part.end;) {
    support::poll_interrupt();
    const std::size_t n = std::min(block, part.end - part.stopped);
    if (!sums.sum_records_run(part.stopped, n, records)) return;
    // The block's instances a stretch along the last axis at a time.
    for (std::size_t t = 0; t < n;) {
      std::size_t flat = part.stopped;
      for (std::size_t axis = shape.size(); axis-- > 0;) {
        index[axis] = flat % shape[axis];
        flat /= shape[axis];
      }
      const std::size_t along = std::min(n - t, shape[shape.size() - 1] - index.back());
      const std::size_t taken = builder.add_indexed_sum_run(
          index, std::span(records).subspan(t * per, along * per), per, repeated, array_left);
      t += taken;
      part.stopped += taken;
      if (taken < along) return;
    }
  }
}

// A long array of sums against a side repeated for each, in parts at once when its sums read
// at once, each part's instances into a builder of its own appended in order. Returns how many
// elements from the first were taken that way (the rest is read as one thread reads it);
// nothing, having added nothing, when the array is not read in parts.
std::optional<std::size_t> sums_in_parts(const ArrayElements& elements, values::RecordSide repeated,
                                         bool array_left, FamilyBuilder& builder) {
  const values::SumRecordsSource* sums = elements.sums();
  const std::size_t total = elements.size();
  const std::size_t parts = support::parallel_parts(total, evaluation::kFamilyElementsPerPart);
  if (sums == nullptr || parts <= 1 || elements.shape().empty() || !sums->reads_at_once() ||
      sums->records_per_element() == 0 || sums->records_per_element() > 4096)
    return std::nullopt;
  // Pieces, a few for each part, taken by the parts as they come free: a part the shared
  // machine holds back holds back one piece.
  const std::size_t pieces = parts * support::kPiecesPerPart;
  std::vector<SumsPart> runs(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    runs[p].begin = support::part_begin(total, pieces, p);
    runs[p].end = support::part_begin(total, pieces, p + 1);
    if (p > 0) runs[p].own_builder = builder.part_builder();
  }
  support::run_items(pieces, parts, [&](std::size_t p, std::size_t /*worker*/) {
    SumsPart& part = runs[p];
    if (part.own_builder) part.own_builder->reserve(part.end - part.begin);
    run_sums_part(*sums, elements.shape(), repeated, array_left,
                  part.own_builder ? *part.own_builder : builder, part);
  });
  return take_parts(runs, total, builder);
}

// A side of a comparison read in parts: an array's elements, or a record repeated for each.
struct PartSide {
  const ArrayElements* array = nullptr;
  const values::SimpleTermSource* repeated = nullptr;

  // The side's records for one of several threads (`copy` keeps a copy made for it); null when
  // it has none.
  const values::SimpleTermSource* for_thread(
      std::shared_ptr<const values::SimpleTermSource>& copy) const {
    return array != nullptr ? array->source_for_thread(copy) : repeated;
  }
};

std::optional<std::size_t> arrays_in_parts(const containers::Dims& shape, PartSide left,
                                           PartSide right, FamilyBuilder& builder);

// One record for every element, as a source of records.
class RepeatedRecord final : public values::SimpleTermSource {
 public:
  explicit RepeatedRecord(const FunctionRepr::SumTerm& record) : record_(record) {}
  bool simple_term_at(containers::Index /*index*/, FunctionRepr::SumTerm& out) const override {
    out = record_;
    return true;
  }
  bool simple_term_run(std::size_t /*first*/, std::size_t /*stride*/, std::size_t count,
                       FunctionRepr::SumTerm* out) const override {
    std::fill_n(out, count, record_);
    return true;
  }
  bool reads_at_once() const override { return true; }

 private:
  FunctionRepr::SumTerm record_;
};

// An instance of an array's element against the side repeated for every element, the element
// on the left when `array_left`.
void add_against_repeated(FamilyBuilder& builder, FamilySide element, const FamilySide& repeated,
                          bool array_left) {
  if (array_left)
    builder.add_sides(std::move(element), evaluation::copy_family_side(repeated));
  else
    builder.add_sides(evaluation::copy_family_side(repeated), std::move(element));
}

EvalResult<void> scalar_instances(ArrayElements& elements, const FunctionRepr& scalar,
                                  bool array_left, FamilyBuilder& builder) {
  const FamilySide repeated = repeated_side(scalar);
  FunctionRepr::SumTerm scratch = values::var_sum_term(0);
  const std::optional<values::RecordSide> repeated_records =
      evaluation::family_side_records(repeated, scratch);
  if (repeated_records) {
    std::optional<std::size_t> taken =
        sums_in_parts(elements, *repeated_records, array_left, builder);
    // An array of records against a lone record: as two arrays of records.
    if (const auto* record = std::get_if<FunctionRepr::SumTerm>(&repeated);
        !taken && record != nullptr && elements.sums() == nullptr) {
      const RepeatedRecord source(*record);
      const PartSide array{&elements, nullptr};
      const PartSide other{nullptr, &source};
      taken = array_left ? arrays_in_parts(elements.shape(), array, other, builder)
                         : arrays_in_parts(elements.shape(), other, array, builder);
    }
    if (taken) elements.seek(*taken);
  }
  while (!elements.done()) {
    support::poll_interrupt();
    builder.index_subscript(elements.index());
    if (repeated_records) {
      if (auto records = elements.peek_sum_records()) {
        if (array_left ? builder.add_record_sides(*records, *repeated_records)
                       : builder.add_record_sides(*repeated_records, *records)) {
          elements.skip();
          continue;
        }
      } else if (const FunctionRepr::SumTerm* record = elements.peek_record()) {
        const values::RecordSide element{std::span(record, 1), true};
        if (array_left ? builder.add_record_sides(element, *repeated_records)
                       : builder.add_record_sides(*repeated_records, element)) {
          elements.skip();
          continue;
        }
      }
    }
    auto element = elements.next();
    if (!element) return std::unexpected(std::move(element.error()));
    add_against_repeated(builder, std::move(*element), repeated, array_left);
  }
  return {};
}

// The leaves of a jagged array in its order (depth-first, smaller positions first), each with
// its path.
class JaggedElements {
 public:
  explicit JaggedElements(containers::DelayedJaggedArray<Value> array)
      : array_(std::move(array)), paths_(array_.length_producer()) {}

  // The next leaf's path, valid until the next call; none after the last leaf.
  std::optional<containers::PathView> next_path() { return paths_.next(); }
  // The leaf at `path` as a side (which fails for an element that is no function).
  EvalResult<FamilySide> side_at(containers::PathView path) const {
    auto function = values::value_into_arithmetic_function(array_.element_at(path));
    if (!function) return std::unexpected(std::move(function.error()));
    return FamilySide(std::move(*function));
  }

  // The failure of the first leaf from the next one on that fails, if any.
  std::optional<values::EvalError> first_failure() {
    while (const std::optional<containers::PathView> path = next_path()) {
      support::poll_interrupt();
      auto side = side_at(*path);
      if (!side) return std::move(side.error());
    }
    return std::nullopt;
  }

 private:
  containers::DelayedJaggedArray<Value> array_;
  containers::LeafPaths paths_;
};

// A jagged array against a scalar: one instance per leaf, its path the subscript, as the
// family over the array's `indices` gives them.
EvalResult<void> jagged_instances(JaggedElements& elements, const FunctionRepr& scalar,
                                  bool array_left, FamilyBuilder& builder) {
  const FamilySide repeated = repeated_side(scalar);
  while (const std::optional<containers::PathView> path = elements.next_path()) {
    support::poll_interrupt();
    builder.index_subscript(*path);
    auto element = elements.side_at(*path);
    if (!element) return std::unexpected(std::move(element.error()));
    add_against_repeated(builder, std::move(*element), repeated, array_left);
  }
  return {};
}

EvalResult<void> array_and_scalar(const evaluation::SharedNameResolver& resolver,
                                  const typing::ExprRef& array_side,
                                  const typing::ExprRef& scalar_side, bool array_left,
                                  FamilyBuilder& builder) {
  builder.clear();
  std::optional<FunctionRepr> scalar;
  if (!array_left) {
    auto f = evaluation::eval_as_function(resolver, *scalar_side);
    if (!f) return std::unexpected(std::move(f.error()));
    scalar = std::move(*f);
  }
  auto tensor_like = evaluation::lower_and_evaluate_tensor_like(resolver, *array_side);
  if (!tensor_like) return std::unexpected(std::move(tensor_like.error()));
  if (auto* jagged = std::get_if<containers::DelayedJaggedArray<Value>>(&*tensor_like)) {
    JaggedElements elements(std::move(*jagged));
    if (array_left) {
      auto f = evaluation::eval_as_function(resolver, *scalar_side);
      if (!f) {
        if (auto failure = elements.first_failure()) return std::unexpected(std::move(*failure));
        return std::unexpected(std::move(f.error()));
      }
      scalar = std::move(*f);
    }
    return jagged_instances(elements, *scalar, array_left, builder);
  }
  auto* array = &std::get<containers::DelayedArray<Value>>(*tensor_like);
  // Room for every element first: a count beyond memory is a MemoryError before anything else.
  builder.reserve(containers::materialized_count(array->shape()));
  if (array_left) {
    auto f = evaluation::eval_as_function(resolver, *scalar_side);
    if (!f) {
      ArrayElements elements(*array);
      if (auto failure = elements.first_failure()) return std::unexpected(std::move(*failure));
      return std::unexpected(std::move(f.error()));
    }
    scalar = std::move(*f);
  }
  ArrayElements elements(std::move(*array));
  return scalar_instances(elements, *scalar, array_left, builder);
}

values::EvalError shape_mismatch(const containers::Dims& left, const containers::Dims& right) {
  return values::eval_error(CompilerErrorMessage{CompilerErrorMessage::TensorError{
      diagnostics::DelayedArrayError{diagnostics::DelayedArrayError::ShapeMismatch{
          std::vector<std::uint64_t>(left.begin(), left.end()),
          std::vector<std::uint64_t>(right.begin(), right.end())}}}});
}

// One part of two arrays' elements read at once with the others: the positions [begin, end).
struct ArrayPart {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t stopped = 0;  // where a block of either array gave no records, else `end`
  std::unique_ptr<FamilyBuilder> own_builder;  // null for the first part: the family's builder
  std::shared_ptr<const values::SimpleTermSource> left_copy;
  std::shared_ptr<const values::SimpleTermSource> right_copy;
  const values::SimpleTermSource* left = nullptr;
  const values::SimpleTermSource* right = nullptr;
};

// The `parts` parts of two sides' `total` elements, each with the sides' record sources for its
// thread and, after the first, a builder of its own; nothing when a side whose records are
// `needed` has none for a thread.
std::optional<std::vector<ArrayPart>> array_parts(std::size_t total, std::size_t parts,
                                                  PartSide left, PartSide right, bool left_needed,
                                                  bool right_needed, FamilyBuilder& builder) {
  std::vector<ArrayPart> runs(parts);
  for (std::size_t p = 0; p < parts; ++p) {
    ArrayPart& part = runs[p];
    part.begin = support::part_begin(total, parts, p);
    part.end = support::part_begin(total, parts, p + 1);
    part.left = left.for_thread(part.left_copy);
    part.right = right.for_thread(part.right_copy);
    if ((part.left == nullptr && left_needed) || (part.right == nullptr && right_needed))
      return std::nullopt;
    if (p > 0) part.own_builder = builder.part_builder();
  }
  return runs;
}

// A part's instances a run of records at a time within each row of `shape`, as both arrays'
// sources give them; stops at the first run either does not give.
void run_array_part(const containers::Dims& shape, FamilyBuilder& builder, ArrayPart& part) {
  constexpr std::size_t kRun = 256;
  std::vector<FunctionRepr::SumTerm> left(kRun, values::var_sum_term(0));
  std::vector<FunctionRepr::SumTerm> right(kRun, values::var_sum_term(0));
  std::vector<std::int64_t> first(shape.size(), 0);
  const std::size_t row = shape[shape.size() - 1];
  for (part.stopped = part.begin; part.stopped < part.end;) {
    support::poll_interrupt();
    const std::size_t at = part.stopped;
    const std::size_t n = std::min({kRun, part.end - at, row - at % row});
    if (!part.left->simple_term_run(at, 1, n, left.data()) ||
        !part.right->simple_term_run(at, 1, n, right.data()))
      return;
    std::size_t flat = at;
    for (std::size_t axis = shape.size(); axis-- > 0;) {
      first[axis] = static_cast<std::int64_t>(flat % shape[axis]);
      flat /= shape[axis];
    }
    builder.add_record_run(first, std::span(left).first(n), std::span(right).first(n), true);
    part.stopped += n;
  }
}

// Two sides of `shape` (arrays, or an array and a record repeated for each element), long
// enough to be worth it, read in parts at once (support/parallel_parts.h) from sources that
// read at once or copies of them, each part's
// instances into a builder of its own appended in order. Returns how many elements from the
// first were taken that way (the rest is read as one thread reads it); nothing, having added
// nothing, when the arrays are not read in parts.
std::optional<std::size_t> arrays_in_parts(const containers::Dims& shape, PartSide left,
                                           PartSide right, FamilyBuilder& builder) {
  const std::size_t total = containers::materialized_count(shape);
  const std::size_t parts = support::parallel_parts(total, evaluation::kFamilyElementsPerPart);
  if (parts <= 1 || shape.empty() || shape[shape.size() - 1] == 0) return std::nullopt;
  std::optional<std::vector<ArrayPart>> made =
      array_parts(total, parts, left, right, true, true, builder);
  if (!made) return std::nullopt;
  std::vector<ArrayPart>& runs = *made;
  support::run_parts(parts, [&](std::size_t p) {
    ArrayPart& part = runs[p];
    if (part.own_builder) part.own_builder->reserve(part.end - part.begin);
    run_array_part(shape, part.own_builder ? *part.own_builder : builder, part);
  });
  return take_parts(runs, total, builder);
}

// One side's records of a block of elements, as its array gives them: a lone record each, or
// each element's sum records.
struct BlockSide {
  const values::SimpleTermSource* simple = nullptr;
  const values::SumRecordsSource* sums = nullptr;
  std::vector<FunctionRepr::SumTerm> records;
  std::size_t per = 1;
  bool lone = true;

  // False when the array gives the block neither way.
  bool read(std::size_t first, std::size_t count) {
    records.resize(count, values::var_sum_term(0));
    if (simple != nullptr && simple->simple_term_run(first, 1, count, records.data())) {
      per = 1;
      lone = true;
      return true;
    }
    if (sums == nullptr || !sums->sum_records_run(first, count, records)) return false;
    per = sums->records_per_element();
    lone = false;
    return per > 0;
  }
  values::RecordSide at(std::size_t t) const {
    return values::RecordSide{std::span(records).subspan(t * per, per), lone};
  }
};

// Two arrays' instances from their sides' records, read in parts at once, a part one of
// `ArrayPart`'s (its sums the arrays' own, which read at once); stops at the first block either
// array does not give as records or the first instance the record difference does not take.
void run_record_sides_part(const containers::Dims& shape, const values::SumRecordsSource* left_sums,
                           const values::SumRecordsSource* right_sums, FamilyBuilder& builder,
                           ArrayPart& part) {
  BlockSide left{.simple = part.left, .sums = left_sums, .records = {}};
  BlockSide right{.simple = part.right, .sums = right_sums, .records = {}};
  std::size_t most = 1;
  if (left_sums != nullptr) most = std::max(most, left_sums->records_per_element());
  if (right_sums != nullptr) most = std::max(most, right_sums->records_per_element());
  const std::size_t block = std::clamp<std::size_t>(8192 / most, 1, 256);
  std::vector<std::size_t> index(shape.size(), 0);
  for (part.stopped = part.begin; part.stopped < part.end;) {
    support::poll_interrupt();
    const std::size_t n = std::min(block, part.end - part.stopped);
    if (!left.read(part.stopped, n) || !right.read(part.stopped, n)) return;
    std::size_t flat = part.stopped;
    for (std::size_t axis = shape.size(); axis-- > 0;) {
      index[axis] = flat % shape[axis];
      flat /= shape[axis];
    }
    for (std::size_t t = 0; t < n; ++t) {
      if (!builder.add_indexed_record_sides(index, left.at(t), right.at(t))) return;
      ++part.stopped;
      for (std::size_t axis = index.size(); axis-- > 0;) {
        if (++index[axis] < shape[axis]) break;
        index[axis] = 0;
      }
    }
  }
}

// Two arrays of one shape, one of them giving several records an element (`x + y <= u`, `(a *
// x).sum(axis=1) <= b`), long enough to be worth it, read in parts at once when both read at
// once, each part's instances into a builder of its own appended in order. Returns how many
// elements from the first were taken that way; nothing, having added nothing, when the arrays
// are not read in parts.
std::optional<std::size_t> record_sides_in_parts(const containers::Dims& shape,
                                                 const ArrayElements& left,
                                                 const ArrayElements& right,
                                                 FamilyBuilder& builder) {
  const std::size_t total = containers::materialized_count(shape);
  const std::size_t parts = support::parallel_parts(total, evaluation::kFamilyElementsPerPart);
  if (parts <= 1 || shape.empty()) return std::nullopt;
  for (const values::SumRecordsSource* sums : {left.sums(), right.sums()})
    if (sums != nullptr && (!sums->reads_at_once() || sums->records_per_element() > 4096))
      return std::nullopt;
  std::optional<std::vector<ArrayPart>> made =
      array_parts(total, parts, {&left, nullptr}, {&right, nullptr}, left.sums() == nullptr,
                  right.sums() == nullptr, builder);
  if (!made) return std::nullopt;
  std::vector<ArrayPart>& runs = *made;
  support::run_parts(parts, [&](std::size_t p) {
    ArrayPart& part = runs[p];
    if (part.own_builder) part.own_builder->reserve(part.end - part.begin);
    run_record_sides_part(shape, left.sums(), right.sums(),
                          part.own_builder ? *part.own_builder : builder, part);
  });
  return take_parts(runs, total, builder);
}

// Two arrays' instances from the elements both are at on, as one thread reads them: runs of
// records where both give them, else element by element.
EvalResult<void> remaining_pairs(ArrayElements& left, ArrayElements& right,
                                 FamilyBuilder& builder) {
  std::vector<std::int64_t> first;
  while (!left.done()) {
    support::poll_interrupt();
    // Records of both, as the arrays' blocks give them: the instances of a row's run straight
    // from them.
    if (const auto left_run = left.peek_row_records(); !left_run.empty()) {
      const auto right_run = right.peek_row_records();
      const std::size_t n = std::min(left_run.size(), right_run.size());
      if (n > 0) {
        first.clear();
        for (std::size_t i : left.index()) first.push_back(static_cast<std::int64_t>(i));
        builder.add_record_run(first, left_run.first(n), right_run.first(n), true);
        left.skip_in_row(n);
        right.skip_in_row(n);
        continue;
      }
    }
    // Two sides of records, as the arrays' blocks give them: the instance straight from them.
    if (const std::optional<values::RecordSide> a = left.peek_side()) {
      if (const std::optional<values::RecordSide> b = right.peek_side();
          b && builder.add_indexed_record_sides(left.index(), *a, *b)) {
        left.skip();
        right.skip();
        continue;
      }
    }
    builder.index_subscript(left.index());
    auto a = left.next();
    if (!a) return std::unexpected(std::move(a.error()));
    auto b = right.next();
    if (!b) {
      // The left array's later failures come before the right one's.
      if (auto failure = left.first_failure()) return std::unexpected(std::move(*failure));
      return std::unexpected(std::move(b.error()));
    }
    builder.add_sides(std::move(*a), std::move(*b));
  }
  return {};
}

// Two arrays left to a batch (evaluation/family_batch.h), with what reading them takes: the
// elements the run leaves are read as one thread reads them.
struct BatchedPairs {
  ArrayElements left;
  ArrayElements right;
  containers::Dims shape;
  ArrayPart part;
  FamilyBuilder* builder;

  // The arrays die with the batch on the compiling thread that made them: freed on another
  // thread, their memory held the allocator's locks against the compiling thread.
  void run() { run_array_part(shape, *builder, part); }
  EvalResult<void> rest() {
    if (part.stopped >= part.end) return {};
    bool again = false;  // run again on the large stack: every element from the first
    return ast::run_guarded([&] {
      if (again) builder->clear();
      left.seek(again ? 0 : part.stopped);
      right.seek(again ? 0 : part.stopped);
      again = true;
      return remaining_pairs(left, right, *builder);
    });
  }
};

// Two arrays of one shape too short for parts of their own, left to `batch`: their records read
// by a thread's copies of their sources when the batch is taken. False, having added nothing,
// when the batch does not take them or either array has no source for a thread.
bool batch_pairs(evaluation::FamilyBatch& batch, ArrayElements& left, ArrayElements& right,
                 FamilyBuilder& builder) {
  const containers::Dims shape = left.shape();
  const std::size_t total = left.size();
  if (shape.empty() || shape[shape.size() - 1] == 0 || !evaluation::FamilyBatch::takes(total))
    return false;
  std::optional<std::vector<ArrayPart>> made =
      array_parts(total, 1, {&left, nullptr}, {&right, nullptr}, true, true, builder);
  if (!made) return false;
  // The sources read for the thread are the arrays' producers or copies of them, which stay
  // where they are as the arrays move.
  auto batched = std::make_shared<BatchedPairs>(
      BatchedPairs{std::move(left), std::move(right), shape, std::move(made->front()), &builder});
  batch.add({[batched] { batched->run(); }, [batched] { return batched->rest(); }}, total);
  return true;
}

EvalResult<void> both_arrays(const evaluation::SharedNameResolver& resolver,
                             const model::SimpleComparison& comparison, FamilyBuilder& builder,
                             evaluation::FamilyBatch* batch) {
  builder.clear();
  auto left_array = evaluation::lower_and_evaluate_array(resolver, *comparison.left());
  if (!left_array) return std::unexpected(std::move(left_array.error()));
  ArrayElements left(std::move(*left_array));
  builder.reserve(left.size());  // a count beyond memory is a MemoryError before anything else
  auto right_array = evaluation::lower_and_evaluate_array(resolver, *comparison.right());
  if (!right_array) {
    if (auto failure = left.first_failure()) return std::unexpected(std::move(*failure));
    return std::unexpected(std::move(right_array.error()));
  }
  ArrayElements right(std::move(*right_array));
  if (right.size() > std::vector<FunctionRepr::SumTerm>().max_size()) throw std::bad_alloc();
  if (!containers::combined_shape(left.shape(), left.open_axes(), right.shape(),
                                  right.open_axes())) {
    if (auto failure = left.first_failure()) return std::unexpected(std::move(*failure));
    if (auto failure = right.first_failure()) return std::unexpected(std::move(*failure));
    return std::unexpected(shape_mismatch(left.shape(), right.shape()));
  }
  std::optional<std::size_t> taken;
  if (right.size() == left.size()) {
    if (left.sums() != nullptr || right.sums() != nullptr)
      taken = record_sides_in_parts(left.shape(), left, right, builder);
    if (!taken) taken = arrays_in_parts(left.shape(), {&left, nullptr}, {&right, nullptr}, builder);
    if (!taken && batch != nullptr && left.sums() == nullptr && right.sums() == nullptr &&
        batch_pairs(*batch, left, right, builder))
      return {};
  }
  if (taken) {
    left.seek(*taken);
    right.seek(*taken);
  }
  return remaining_pairs(left, right, builder);
}

}  // namespace

// Reading planned arrays evaluates their bodies, which may be deep: the reads run guarded, and
// start over (from a cleared builder) on the large stack when they need it.
EvalResult<void> array_vs_scalar(const evaluation::SharedNameResolver& resolver,
                                 const typing::ExprRef& array_side,
                                 const typing::ExprRef& scalar_side, bool array_left,
                                 FamilyBuilder& builder) {
  return ast::run_guarded(
      [&] { return array_and_scalar(resolver, array_side, scalar_side, array_left, builder); });
}

EvalResult<void> array_vs_array(const evaluation::SharedNameResolver& resolver,
                                const model::SimpleComparison& comparison, FamilyBuilder& builder,
                                evaluation::FamilyBatch* batch) {
  return ast::run_guarded([&] { return both_arrays(resolver, comparison, builder, batch); });
}

}  // namespace bq::compiler
