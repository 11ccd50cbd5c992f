/*
 * Collects the instances of one constraint into a single compact family instead of one message
 * each. An instance has two halves, a subscript and a function, kept in step by order: the k-th
 * subscript belongs to the k-th function. Functions try the cheapest form first, with records
 * written straight into the family's term list, then a linear difference, then a general OMMX
 * message. The family is created by the first subscript, so a subscript or family_for must come
 * before code that adds a function. FamilySink feeds evaluated elements in, and finish registers
 * the subscripts and gives the family its ids.
 */
#include "compiler/problem/family_builder.h"

#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "compiler/namespace/constraint/value_subscript.h"
#include "compiler/problem/linear_sides.h"
#include "diagnostics/records/compiler_error.h"
#include "numbers/number.h"
#include "ommx/function.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "values/function_to_ommx.h"
#include "values/sum_chain.h"

namespace bq::compiler {

namespace {

using diagnostics::CompilerErrorMessage;
using evaluation::FamilySide;
using values::EvalResult;
using values::FunctionRepr;

// A side as records: a lone record, or the records of a function that is one or a sum of them.
EvalResult<void> namespace_refusal(diagnostics::ConstraintNamespaceErrorMessage error) {
  return std::unexpected(values::eval_error(
      CompilerErrorMessage{CompilerErrorMessage::ConstraintNamespaceError{std::move(error)}}));
}

}  // namespace

// The first call fixes the arity; later calls return the same family whatever arity they pass.
// Callers therefore compare compact.arity() with their own length before writing items.
CompiledFamily& FamilyBuilder::family_for(std::size_t arity) {
  if (!family_) {
    family_ = std::make_shared<CompiledFamily>(name_, sense_equality(sense_),
                                               std::make_shared<CompactSubscripts>(arity));
    family_->reserve(reserved_);
  }
  return *family_;
}

void FamilyBuilder::reserve(std::size_t instances) {
  // Up to two terms per instance are planned for, so the bound is half of what a vector of terms
  // can hold, and a count beyond it fails here before any room is asked for.
  if (instances > std::vector<ommx::v1::LinearTerm>().max_size() / 2) throw std::bad_alloc();
  // Remembered for a family that does not exist yet; family_for applies it on creation.
  reserved_ = instances;
  // Room for the rows' equalities, should their senses come to differ.
  row_equalities_.reserve(instances);
  // More room than the family was made with: the parts of a long family about to be taken.
  if (family_ && instances > family_->instance_count()) family_->reserve(instances);
}

// Switches to full subscripts once one does not fit the compact form. The first call rebuilds
// those already stored: after two subscripts of length 2, one of length 1 leaves three entries in
// whole_. From then on each new subscript must come here too, which is why callers test whole_
// first. The family must exist, and the caller must not yet have ended the current instance, or it
// would be counted twice.
void FamilyBuilder::keep_whole(ConstraintSubscript subscript) {
  if (!whole_) {
    whole_.emplace();
    const CompactSubscripts& compact = family_->subscripts();
    whole_->reserve(compact.size() + 1);
    for (std::size_t k = 0; k < compact.size(); ++k) whole_->push_back(compact.subscript(k));
  }
  whole_->push_back(std::move(subscript));
}

namespace {

// Whether the labels of an element of a product of labels and of the `count` - 1 next ones
// along its last label are all texts.
bool texts_only(const evaluation::FamilyElement& element, std::size_t count) {
  // Needs at least one label set, since the subtraction would wrap around on none; label_subscript
  // turns away an arity of zero beforehand.
  const std::size_t last = element.label_sets.size() - 1;
  for (std::size_t i = 0; i < last; ++i)
    if ((*element.label_sets[i])[element.label_positions[i]].is_integer()) return false;
  const model::CategoryLabelValues& labels = *element.label_sets[last];
  for (std::size_t t = 0; t < count; ++t)
    if (labels[element.label_positions[last] + t].is_integer()) return false;
  return true;
}

}  // namespace

// Adds the subscripts of `count` neighbouring elements, or returns false without having written a
// subscript, so the caller can take another road with the same element. It declines when there are
// no label texts, when a label set has none, or when the family has another arity or already keeps
// whole subscripts.
bool FamilyBuilder::label_subscript(const evaluation::FamilyElement& element, std::size_t count) {
  const std::size_t arity = element.label_sets.size();
  if (label_texts_ == nullptr || arity == 0) return false;
  if (position_texts_.size() != arity) position_texts_.assign(arity, nullptr);
  for (std::size_t i = 0; i < arity; ++i) {
    std::shared_ptr<const LabelTexts>& texts = position_texts_[i];
    // Found once per position and then reused without comparing label sets, so the elements given
    // to one builder must keep the same set at a given position.
    if (!texts) texts = label_texts_->find(element.label_sets[i]);
    if (!texts) return false;
  }
  CompactSubscripts& compact = family_for(arity).subscripts();
  if (whole_ || compact.arity() != arity) return false;
  // With no integer among the labels, the whole run goes in with one call; otherwise the labels
  // are added one by one below.
  if (texts_only(element, count)) {
    compact.add_label_run(position_texts_, element.label_positions, count);
    return true;
  }
  for (std::size_t t = 0; t < count; ++t) {
    for (std::size_t i = 0; i < arity; ++i) {
      // Only the last position advances along the run: from positions (2, 5), the element at t = 3
      // has positions (2, 8).
      const std::size_t position = element.label_positions[i] + (i + 1 == arity ? t : 0);
      // An integer label is its integer, as its value's item would be.
      const model::CategoryLabelValue& label = (*element.label_sets[i])[position];
      if (label.is_integer())
        compact.add_integer(label.as_integer());
      else
        compact.add_label(i, position_texts_[i], position);
    }
    compact.end_instance();
  }
  return true;
}

bool FamilyBuilder::add_label_record_run(const evaluation::FamilyElement& first,
                                         std::span<const FunctionRepr::SumTerm> left,
                                         std::span<const FunctionRepr::SumTerm> right) {
  if (!label_subscript(first, left.size())) return false;
  // Updated after the subscripts are accepted, because a declined run is added again by the caller
  // through another road.
  distinct_ = distinct_ && first.distinct;
  add_lone_record_functions(left, right);
  return true;
}

// Takes the first form the element offers: plain integers, then labels with known texts, then its
// value, a tuple or a single component. Success adds exactly one subscript, and the matching
// function must follow. An item that cannot be converted returns its error with no subscript
// added.
EvalResult<void> FamilyBuilder::element_subscript(const evaluation::FamilyElement& element) {
  if (!element.integers.empty()) {
    distinct_ = distinct_ && element.distinct;
    integer_subscript(element.integers);
    return {};
  }
  // One element not known to be distinct clears the flag for the whole family, and only clear()
  // sets it again.
  distinct_ = distinct_ && element.distinct;
  if (label_subscript(element)) return {};
  std::optional<values::Value> made;  // the tuple of an element evaluated without it
  if (element.value == nullptr) made = evaluation::label_tuple(element);
  const values::Value& value = element.value != nullptr ? *element.value : *made;
  if (!value.is<values::Tuple>()) {
    // One component (a label, a number): kept without a subscript list of its own.
    auto item = value_into_constraint_subscript_item(value);
    if (!item) return std::unexpected(std::move(item.error()));
    CompactSubscripts& compact = family_for(1).subscripts();
    if (whole_ || compact.arity() != 1)
      keep_whole(ConstraintSubscript{std::move(*item)});
    else
      add_compact_item(compact, std::move(*item));
    compact.end_instance();
    return {};
  }
  // The items are gathered before the family is touched: the arity is known only at the end, and a
  // failed conversion midway must not leave half a subscript in the compact form.
  ConstraintSubscript subscript;
  for (const values::Value& component : value.as<values::Tuple>().items) {
    auto item = value_into_constraint_subscript_item(component);
    if (!item) return std::unexpected(std::move(item.error()));
    subscript.push_back(std::move(*item));
  }
  CompiledFamily& family = family_for(subscript.size());
  CompactSubscripts& compact = family.subscripts();
  if (whole_ || subscript.size() != compact.arity()) {
    keep_whole(std::move(subscript));
    // The instance is ended even though its items went to whole_, so the compact subscripts keep
    // counting one instance per function.
    compact.end_instance();
    return {};
  }
  for (SubscriptItem& item : subscript) add_compact_item(compact, std::move(item));
  compact.end_instance();
  return {};
}

void FamilyBuilder::add_compact_item(CompactSubscripts& compact, SubscriptItem item) {
  // An integer constant is stored the way integer_subscript stores it, so the same integer has one
  // form whether it came from a value or from a grid.
  const auto* constant = std::get_if<SubscriptItem::Constant>(&item.value);
  if (constant != nullptr && constant->value.is_integer())
    compact.add_integer(constant->value.as_integer());
  else
    compact.add_item(std::move(item));
}

// An empty span is valid: it adds no items and just ends an instance, which is how empty_subscript
// works.
void FamilyBuilder::integer_subscript(std::span<const std::int64_t> integers) {
  CompactSubscripts& compact = family_for(integers.size()).subscripts();
  if (whole_ || integers.size() != compact.arity()) {
    ConstraintSubscript subscript;
    for (std::int64_t i : integers) subscript.push_back(SubscriptItem::integer(i));
    keep_whole(std::move(subscript));
  } else {
    for (std::int64_t i : integers) compact.add_integer(i);
  }
  compact.end_instance();
}

void FamilyBuilder::index_subscript(std::span<const std::size_t> index) {
  CompactSubscripts& compact = family_for(index.size()).subscripts();
  if (whole_ || index.size() != compact.arity()) {
    ConstraintSubscript subscript;
    for (std::size_t i : index)
      subscript.push_back(SubscriptItem::integer(static_cast<std::int64_t>(i)));
    keep_whole(std::move(subscript));
  } else {
    for (std::size_t i : index) compact.add_integer(static_cast<std::int64_t>(i));
  }
  compact.end_instance();
}

void FamilyBuilder::empty_subscript() { integer_subscript({}); }

// Orients the difference so that a "greater or equal" constraint has its sides swapped: x >= 3
// becomes 3 - x, while x <= 3 becomes x - 3. Terms go directly into the family's list, so the
// caller must close a successful result with add_function before writing others. The family must
// already exist.
std::optional<values::RecordDifference> FamilyBuilder::difference_of(values::RecordSide left,
                                                                     values::RecordSide right) {
  values::TermList& terms = family_->terms();
  return sense_ == values::ConstraintSense::GreaterThanEqual
             ? values::record_difference(right, left, terms)
             : values::record_difference(left, right, terms);
}

// False means that no instance was added and the caller has to use add_sides for the same sides.
// The subscript is expected to be in place already.
bool FamilyBuilder::add_record_sides(values::RecordSide left, values::RecordSide right) {
  const auto difference = difference_of(left, right);
  if (!difference) return false;
  family_->add_function(*difference);
  return true;
}

bool FamilyBuilder::add_indexed_record_sides(std::span<const std::size_t> index,
                                             values::RecordSide left, values::RecordSide right) {
  // Creates the family before its subscript is known to be wanted, because difference_of writes
  // into the family's terms.
  family_for(index.size());
  const auto difference = difference_of(left, right);
  if (!difference) return false;
  // Added after the difference has succeeded, so a false return leaves no subscript without a
  // function.
  index_subscript(index);
  family_->add_function(*difference);
  return true;
}

namespace {

// Whether the instance just added from `sum` and `other` opens a run of sums of plain
// variables against one constant (values::variable_sum_terms).
bool opens_variable_sums(const values::RecordDifference& difference, values::RecordSide sum,
                         values::RecordSide other) {
  // The constant has to be a lone record, since the instances that follow reuse the constant of
  // this difference.
  return difference.kind == values::DifferenceKind::Linear && other.lone &&
         other.records.front().shape == FunctionRepr::SumTerm::Shape::Constant &&
         values::plain_variable_sum(sum);
}

}  // namespace

// Adds as many sums as variable_sum_terms accepts from the front and returns their number, which
// may be less than offered. The sums must share the constant of `difference`, because its constant
// is written for all of them.
std::size_t FamilyBuilder::add_variable_sums(std::span<const FunctionRepr::SumTerm> sums,
                                             std::size_t per, bool sums_minuend,
                                             const values::RecordDifference& difference) {
  CompiledFamily& family = *family_;
  values::TermList& terms = family.terms();
  const std::size_t base = terms.size();
  // Room is made for every sum and then cut to what was taken: 4 sums of 3 variables grow the list
  // by 12, and if 2 are taken it shrinks to 6 more than before. The resize comes before data(), as
  // growing may move the storage.
  terms.resize(base + sums.size());
  const std::size_t taken =
      values::variable_sum_terms(sums, per, sums_minuend ? 1.0 : -1.0, terms.data() + base);
  terms.resize(base + taken * per);
  family.close_linear_instances(taken, per, difference.constant);
  return taken;
}

void FamilyBuilder::add_record_run(std::span<const std::int64_t> first,
                                   std::span<const FunctionRepr::SumTerm> left,
                                   std::span<const FunctionRepr::SumTerm> right, bool distinct) {
  family_for(first.size());
  integer_subscript_run(first, left.size());
  add_lone_record_functions(left, right);
  distinct_ = distinct_ && distinct;
}

// Adds functions only; the subscripts of the whole run must already be there. Both spans have the
// same length, pair i being left[i] against right[i]. Each pass takes the longest stretch one of
// the bulk forms accepts, or else a single pair, so `done` moves forward every time.
void FamilyBuilder::add_lone_record_functions(std::span<const FunctionRepr::SumTerm> left,
                                              std::span<const FunctionRepr::SumTerm> right) {
  CompiledFamily& family = *family_;
  const bool reversed = sense_ == values::ConstraintSense::GreaterThanEqual;
  // Swapped here for the bulk forms alone. The single-pair road below gets the sides in their
  // written order, because add_record_sides orients them itself.
  const std::span<const FunctionRepr::SumTerm> minuends = reversed ? right : left;
  const std::span<const FunctionRepr::SumTerm> subtrahends = reversed ? left : right;
  const std::size_t n = left.size();
  for (std::size_t done = 0; done < n;) {
    // The pairs from `done` on of a variable against a variable, or against a constant, their
    // terms straight into the family's.
    values::TermList& terms = family.terms();
    const std::size_t base = terms.size();
    terms.resize(base + 2 * (n - done));
    std::size_t taken = values::variable_differences(
        minuends.subspan(done), subtrahends.subspan(done), terms.data() + base);
    // Two terms per pair and no constant: if the first 3 of 5 pairs are variable against variable,
    // 6 terms stay and the next pass begins at pair 3.
    if (taken > 0) {
      terms.resize(base + 2 * taken);
      family.close_linear_instances(taken, 2, 0.0);
      done += taken;
      continue;
    }
    // The room made above is used again, now with one term per pair and the constants kept in a
    // separate buffer.
    run_constants_.resize(n - done);
    taken = values::variable_constant_differences(minuends.subspan(done), subtrahends.subspan(done),
                                                  terms.data() + base, run_constants_.data());
    // Done even when nothing was taken: the unused room must be gone before the single-pair road
    // appends its own terms.
    terms.resize(base + taken);
    if (taken > 0) {
      family.close_linear_instances(1, std::span(run_constants_).first(taken));
      done += taken;
      continue;
    }
    // A pair of other records: as one instance.
    if (!add_record_sides(values::RecordSide{left.subspan(done, 1), true},
                          values::RecordSide{right.subspan(done, 1), true}))
      add_sides(left[done], right[done]);
    ++done;
  }
}

// The last integer counts up and the others stay: first (4, 7) with count 3 gives (4, 7), (4, 8)
// and (4, 9). The slower road increments element.back(), so `first` must hold at least one
// integer.
void FamilyBuilder::integer_subscript_run(std::span<const std::int64_t> first, std::size_t count) {
  CompactSubscripts& compact = family_for(first.size()).subscripts();
  if (!whole_ && first.size() == compact.arity()) {
    compact.add_integer_run(first, count);
    return;
  }
  std::vector<std::int64_t> element(first.begin(), first.end());
  for (std::size_t t = 0; t < count; ++t, ++element.back()) integer_subscript(element);
}

// Adds all subscripts at once, then the functions from the front. An instance goes in on its own,
// and if it turns out to be a sum of plain variables against a constant, the following ones with
// that same constant are taken in bulk.
void FamilyBuilder::add_record_side_run(std::span<const std::int64_t> first, std::size_t count,
                                        evaluation::RecordSideRun left,
                                        evaluation::RecordSideRun right, bool distinct) {
  integer_subscript_run(first, count);
  const bool reversed = sense_ == values::ConstraintSense::GreaterThanEqual;
  for (std::size_t t = 0; t < count;) {
    const values::RecordSide a = left.at(t);
    const values::RecordSide b = right.at(t);
    const auto difference = difference_of(a, b);
    if (!difference) {
      add_sides(evaluation::family_side_of_records(a), evaluation::family_side_of_records(b));
      ++t;
      continue;
    }
    family_->add_function(*difference);
    // Advanced before looking ahead, so t is the next instance to add and constants[t - 1] is the
    // constant of the one just added.
    ++t;
    // Sums of plain variables against one constant: the next ones against the same constant
    // at once.
    const bool sums_left = left.per_element > 0 && right.lone();
    const bool sums_right = right.per_element > 0 && left.lone();
    if (!(sums_left && opens_variable_sums(*difference, a, b)) &&
        !(sums_right && opens_variable_sums(*difference, b, a)))
      continue;
    const evaluation::RecordSideRun& sums = sums_left ? left : right;
    const std::span<const FunctionRepr::SumTerm> constants = (sums_left ? right : left).records;
    const numbers::Number constant = constants[t - 1].number;
    // Finds the end of the stretch with an identical constant. With constants 5, 5, 5, 8 and t =
    // 1, `end` stops at 3, so two more sums are offered together.
    std::size_t end = t;
    while (end < count && constants[end].shape == FunctionRepr::SumTerm::Shape::Constant &&
           numbers::identical(constants[end].number, constant))
      ++end;
    const std::size_t per = sums.per_element;
    // The sum is the minuend when it is on the left of an unswapped difference or on the right of
    // a swapped one. For x + y >= 3 the sum is on the left but the sides swap, so its variables
    // get -1. Sums not taken are handled by the next pass.
    t += add_variable_sums(sums.records.subspan(t * per, (end - t) * per), per,
                           sums_left != reversed, *difference);
  }
  distinct_ = distinct_ && distinct;
}

// Adds sums against one repeated side, from the front, and returns how many instances were added.
// A result below the number of sums means the next one has no record difference, and the caller
// must continue from there.
std::size_t FamilyBuilder::add_indexed_sum_run(std::span<const std::size_t> first,
                                               std::span<const FunctionRepr::SumTerm> sums,
                                               std::size_t per, values::RecordSide repeated,
                                               bool sums_left) {
  // Guards the division below.
  if (per == 0) return 0;
  family_for(first.size());
  const std::size_t count = sums.size() / per;
  const bool sums_minuend = sums_left != (sense_ == values::ConstraintSense::GreaterThanEqual);
  std::vector<std::size_t> index(first.begin(), first.end());
  std::size_t t = 0;
  while (t < count) {
    index.back() = first.back() + t;
    const values::RecordSide sum{sums.subspan(t * per, per), false};
    const auto difference = sums_left ? difference_of(sum, repeated) : difference_of(repeated, sum);
    // Leaves before the subscript is added, so the family holds exactly t complete instances from
    // this call.
    if (!difference) break;
    index_subscript(index);
    family_->add_function(*difference);
    ++t;
    if (!opens_variable_sums(*difference, sum, repeated)) continue;
    // Here the functions go in before their subscripts, because how many subscripts are needed is
    // known only once the sums have been taken.
    const std::size_t taken =
        add_variable_sums(sums.subspan(t * per), per, sums_minuend, *difference);
    run_element_.assign(first.begin(), first.end());
    // t already counts the instance added singly above, so the run starts right after it: with
    // first (2, 0) and t = 1 it begins at (2, 1).
    run_element_.back() += static_cast<std::int64_t>(t);
    integer_subscript_run(run_element_, taken);
    t += taken;
  }
  return t;
}

// A part shares the name, the sense and the label texts but has a family of its own, which append
// later joins to this one.
std::unique_ptr<FamilyBuilder> FamilyBuilder::part_builder() const {
  return std::make_unique<FamilyBuilder>(name_, sense_, label_texts_);
}

void FamilyBuilder::append(FamilyBuilder& part) {
  FamilyBuilder* const parts[] = {&part};
  append(parts);
}

// Joins the parts in the order given, which becomes the order of their instances. Parts that
// received nothing are skipped, and the first part with a family sets the arity if this builder
// has none yet. The parts' refusals are moved out, so a part is not to be finished by itself
// afterwards.
void FamilyBuilder::append(std::span<FamilyBuilder* const> parts) {
  std::vector<CompiledFamily*> families;
  for (FamilyBuilder* part : parts) {
    if (!part->family_) continue;
    CompiledFamily& family = family_for(part->family_->subscripts().arity());
    // The parts of one family are elements of one grid: subscripts of one length.
    support::check_invariant(!whole_ && !part->whole_ &&
                                 family.subscripts().arity() == part->family_->subscripts().arity(),
                             "the parts of a family have subscripts of two lengths");
    distinct_ = distinct_ && part->distinct_;
    // The earliest refusal wins, in part order, just as add_sides keeps the first one within a
    // builder.
    if (!refused_ && part->refused_) refused_ = std::move(part->refused_);
    families.push_back(part->family_.get());
  }
  if (!families.empty()) family_->append(families);
}

// Adds exactly one function for the subscript already in place, whatever form the sides have.
// Records are tried first, then a linear difference, then full function arithmetic with conversion
// to OMMX.
void FamilyBuilder::add_sides(FamilySide left, FamilySide right) {
  CompiledFamily& family = *family_;
  // Storage for a side that is a lone record; declared here so that it outlives the record views a
  // and b.
  FunctionRepr::SumTerm scratch_left = values::var_sum_term(0);
  FunctionRepr::SumTerm scratch_right = values::var_sum_term(0);
  const auto a = evaluation::family_side_records(left, scratch_left);
  const auto b = evaluation::family_side_records(right, scratch_right);
  if (a && b && add_record_sides(*a, *b)) return;
  // The sides are moved from here on, so a and b must not be used any more.
  values::FunctionRepr lhs = evaluation::family_side_function(std::move(left));
  values::FunctionRepr rhs = evaluation::family_side_function(std::move(right));
  // This switch skips the linear shortcut and sends the sides through the general arithmetic.
  if (!support::general_road_only()) {
    if (const auto difference = linear_difference(sense_, lhs, rhs, family.terms())) {
      support::count_fast_road(support::FastRoad::kLinearSides);
      family.add_function(*difference);
      return;
    }
  }
  // The equality is the family's, made from the same sense.
  auto converted = values::function_to_ommx(
      values::oriented_difference(sense_, std::move(lhs), std::move(rhs)).second);
  if (!converted) {
    // The error is kept for finish instead of being returned, since this method returns nothing.
    // The zero function takes the instance's place so that later functions still line up with
    // their subscripts.
    if (!refused_) refused_ = values::conversion_error(std::move(converted.error()));
    family.add_message(ommx::v1::Function{0.0});
    return;
  }
  family.add_message(ommx::to_message(std::move(*converted)));
}

// Registers the subscripts, stores the ids and returns the shared family. A namespace refusal is
// reported ahead of a conversion error, because conversion errors are looked at only after
// registration. After an error or a success the builder needs clear() before it is used for
// another family.
EvalResult<std::shared_ptr<CompiledFamily>> FamilyBuilder::finish(
    ConstraintNamespace& constraints, const SharedDefinition& definition) {
  // With no instance added this creates an empty family, so a constraint over an empty domain is
  // registered like the others.
  CompiledFamily& family = family_for(0);
  if (whole_) {
    // Whole subscripts exist because two lengths were met, so the namespace is expected to refuse
    // them; the call is made to obtain its error.
    auto refused = constraints.register_instances(name_, std::move(*whole_), definition);
    support::check_invariant(!refused, "subscripts of two lengths were registered");
    return std::unexpected(namespace_refusal(std::move(refused.error())).error());
  }
  // Set before the shared subscripts are passed to the namespace, so the registration can see it.
  family.subscripts().set_known_distinct(distinct_);
  auto ids = constraints.register_compact(name_, family.shared_subscripts(), definition);
  if (!ids) return std::unexpected(namespace_refusal(std::move(ids.error())).error());
  family.set_ids(std::move(*ids));
  if (refused_) return std::unexpected(std::move(*refused_));
  return family_;
}

// Gives the family ids from first_id without going through a constraint namespace, and names its
// instances individually. It accepts just empty subscripts, which the check enforces.
std::shared_ptr<CompiledFamily> FamilyBuilder::rows_family(std::uint64_t first_id,
                                                           support::PackedNames names) {
  CompiledFamily& family = family_for(0);
  support::check_invariant(!whole_ && family.subscripts().arity() == 0,
                           "rows of a family of their own are of empty subscripts");
  RegisteredIds ids;
  ids.first = first_id;
  family.set_ids(std::move(ids));
  family.set_instance_names(std::move(names));
  // The exchange hands the equalities over and leaves an empty list behind, so they cannot be
  // carried into a later family.
  family.set_instance_equalities(std::exchange(row_equalities_, {}));
  return family_;
}

// Makes the builder ready for another family with the same name and sense. A family already
// returned stays alive through its own shared pointer. distinct_ starts at true because elements
// can only lower it.
void FamilyBuilder::clear() {
  family_.reset();
  distinct_ = true;
  reserved_ = 0;
  whole_.reset();
  refused_.reset();
  row_equalities_ = {};
}

EvalResult<void> FamilySink::add(const evaluation::FamilyElement& element,
                                 evaluation::FamilySide left, evaluation::FamilySide right) {
  // The subscript comes first: it creates the family that add_sides writes to, and an error here
  // returns before a function is added.
  if (auto subscript = builder_.element_subscript(element); !subscript) return subscript;
  builder_.add_sides(std::move(left), std::move(right));
  return {};
}

EvalResult<void> FamilySink::add_record_run(const evaluation::FamilyElement& first,
                                            std::span<const FunctionRepr::SumTerm> left,
                                            std::span<const FunctionRepr::SumTerm> right) {
  builder_.add_record_run(first.integers, left, right, first.distinct);
  return {};
}

// When the builder declines the run, it has written no subscript, so the base class can take the
// same elements from the start.
EvalResult<void> FamilySink::add_label_record_run(const evaluation::FamilyElement& first,
                                                  std::span<const FunctionRepr::SumTerm> left,
                                                  std::span<const FunctionRepr::SumTerm> right) {
  if (builder_.add_label_record_run(first, left, right)) return {};
  return FamilyInstanceSink::add_label_record_run(first, left, right);
}

std::unique_ptr<evaluation::FamilyInstanceSink> FamilySink::part_sink() {
  return std::unique_ptr<FamilySink>(new FamilySink(builder_.part_builder()));
}

// The cast requires sinks made by part_sink, which own their builders; the order of `parts`
// decides the order of the instances.
void FamilySink::append_parts(std::span<evaluation::FamilyInstanceSink* const> parts) {
  std::vector<FamilyBuilder*> builders;
  for (evaluation::FamilyInstanceSink* part : parts)
    builders.push_back(static_cast<FamilySink*>(part)->owned_.get());
  builder_.append(builders);
}

EvalResult<void> FamilySink::add_records(const evaluation::FamilyElement& element,
                                         const FunctionRepr::SumTerm& left,
                                         const FunctionRepr::SumTerm& right) {
  if (auto subscript = builder_.element_subscript(element); !subscript) return subscript;
  // As add_sides takes two lone records, without making the sides first.
  if (!builder_.add_record_sides(values::RecordSide{std::span(&left, 1), true},
                                 values::RecordSide{std::span(&right, 1), true}))
    builder_.add_sides(left, right);
  return {};
}

EvalResult<void> FamilySink::add_record_side_run(const evaluation::FamilyElement& first,
                                                 std::size_t count, evaluation::RecordSideRun left,
                                                 evaluation::RecordSideRun right) {
  builder_.add_record_side_run(first.integers, count, left, right, first.distinct);
  return {};
}

EvalResult<void> FamilySink::add_record_sides(const evaluation::FamilyElement& element,
                                              values::RecordSide left, values::RecordSide right) {
  if (auto subscript = builder_.element_subscript(element); !subscript) return subscript;
  // Falls back to add_sides when the records have no direct difference, so the subscript added
  // above always gets its function.
  if (!builder_.add_record_sides(left, right))
    builder_.add_sides(evaluation::family_side_of_records(left),
                       evaluation::family_side_of_records(right));
  return {};
}

}  // namespace bq::compiler
