/*
 * Makes map and roll results that defer the work to the moment an element is read. Both functions
 * begin with neutral operands: the operand that is known is still converted, so its error shows
 * early, and the pair becomes a neutral term. Otherwise the operands are converted and wrapped in
 * a stream form, a mapped container or a rolled array. When the rolled array can give its elements
 * as simple terms, RolledTermsProducer keeps that ability by translating positions and asking the
 * source.
 */
#include "values/value_map_roll.h"

#include <memory>
#include <utility>

#include "containers/array_axes.h"
#include "containers/jagged_transforms.h"
#include "values/simple_term_source.h"
#include "values/term_array_producer.h"
#include "values/value_conversion.h"
#include "values/value_streams.h"

namespace bq::values {
namespace {

using Functor = typing::FunctorDict;
using SumTerm = FunctionRepr::SumTerm;

// An array of records rolled along an axis: element i along it is element (i - shift) mod n of
// the source, and its record is the source's, read without making the element's value (so that
// `x - roll(x, 1)` compiles from records as `x - y` does).
class RolledTermsProducer final : public containers::ArrayProducer<Value>, public SimpleTermSource {
 public:
  // The axis must be below the rank and its length nonzero, since positions are taken modulo that
  // length; eval_roll checks both. The terms are held by plain pointer, so they must live as long
  // as this producer: either the source keeps them alive or `owned` does.
  RolledTermsProducer(containers::DelayedArray<Value> source, const SimpleTermSource& terms,
                      std::size_t axis, std::int64_t shift,
                      std::shared_ptr<const SimpleTermSource> owned = nullptr)
      : source_(std::move(source)),
        terms_(&terms),
        owned_(std::move(owned)),
        axis_(axis),
        shift_(shift),
        length_(source_.shape()[axis]) {
    // For shape (2, 3, 4) and axis 1 this gives 4, the row-major distance between neighbours along
    // the axis.
    for (std::size_t a = axis + 1; a < source_.ndim(); ++a) inner_ *= source_.shape()[a];
    set_chain_depth(containers::depth_over(source_.producer()));
  }

  Value call(containers::Index index) const override {
    // Only the coordinate along the axis changes, in a copy of the index. With length 5 and shift
    // 1, position 0 reads position 4 of the source.
    containers::IndexBuffer moved(index);
    moved[axis_] = containers::rolled_position(moved[axis_], shift_, length_);
    return source_.producer()->call(moved.span());
  }

  bool simple_term_at(containers::Index index, SumTerm& out) const override {
    containers::IndexBuffer moved(index);
    moved[axis_] = containers::rolled_position(moved[axis_], shift_, length_);
    return terms_->simple_term_at(moved.span(), out);
  }
  // The run's elements read as the source's runs they fall into (a run breaks where the roll
  // wraps and where the axis's position changes).
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       SumTerm* out) const override {
    // Each round finds the longest stretch that is evenly spaced in the source too, and asks for
    // it in one call. With one axis of length 4, shift 1 and a run over offsets 0 to 3, the source
    // offsets are 3, 0, 1, 2, read as a run of one and a run of three.
    std::size_t k = 0;
    while (k < count) {
      const std::size_t from = source_offset(first + k * stride);
      std::size_t n = 1;
      while (k + n < count && source_offset(first + (k + n) * stride) == from + n * stride) ++n;
      // Earlier stretches may already be written when this fails, so after false the contents of
      // `out` are not a result.
      if (!terms_->simple_term_run(from, stride, n, out + k)) return false;
      k += n;
    }
    return true;
  }
  bool variable_id_run(std::size_t first, std::size_t count,
                       std::uint64_t& first_id) const override {
    // The answer is a single first id, so the run cannot be split here: it must fall on
    // consecutive source offsets. With length 4 and shift 1, offsets 1 to 3 read 0 to 2 and are
    // passed on, while offsets 0 and 1 read 3 and 0 and give false.
    const std::size_t from = source_offset(first);
    for (std::size_t k = 1; k < count; ++k)
      if (source_offset(first + k) != from + k) return false;
    return terms_->variable_id_run(from, count, first_id);
  }
  bool reads_at_once() const override { return terms_->reads_at_once(); }
  std::shared_ptr<const SimpleTermSource> copy_for_thread() const override {
    // If the source gives no copy, this producer has none to give either.
    std::shared_ptr<const SimpleTermSource> copy = terms_->copy_for_thread();
    if (!copy) return nullptr;
    // The reference is to the object and not to the pointer, so it stays good when ownership moves
    // into the new producer.
    const SimpleTermSource& terms = *copy;
    return std::make_shared<RolledTermsProducer>(source_, terms, axis_, shift_, std::move(copy));
  }

 private:
  // The source's row-major offset of the element at this array's offset.
  std::size_t source_offset(std::size_t offset) const {
    // The position along the axis is cut out of the offset and replaced by the rolled one. For
    // shape (2, 3), axis 0 and shift 1, offset 1 has position 0, which rolls to 1, giving 1 - 0 +
    // 3 = 4.
    const std::size_t position = (offset / inner_) % length_;
    const std::size_t rolled = containers::rolled_position(position, shift_, length_);
    return offset - position * inner_ + rolled * inner_;
  }

  containers::DelayedArray<Value> source_;
  const SimpleTermSource* terms_;
  std::shared_ptr<const SimpleTermSource> owned_;  // a thread's copy `terms_` points into
  std::size_t axis_;
  std::int64_t shift_;
  std::size_t length_;
  std::size_t inner_ = 1;  // elements a step along the axis moves over
};

// The collection converted to what the evidence says it is, kept as a value of that kind; a
// collection read as a stream is kept as it is (an Error value gives its error).
EvalResult<Value> prepare_collection(const Functor& dict, Value collection) {
  if (collection.is<Error>())
    return std::unexpected(clone_eval_error(*collection.as<Error>().error));
  if (const auto* array = std::get_if<Functor::TensorLike>(&dict.node)) {
    // Alternative 1 of the spec is the jagged one; the test goes by position, so it depends on the
    // order of the variant's alternatives.
    if (array->spec.node.index() == 1) {
      auto j = value_into_jagged_array(std::move(collection));
      if (!j) return std::unexpected(std::move(j.error()));
      return jagged_value(std::move(*j));
    }
    auto t = value_into_tensor(std::move(collection));
    if (!t) return std::unexpected(std::move(t.error()));
    return tensor_value(std::move(*t));
  }
  // eval_map reaches this only with a neutral function, as it coerces streams itself when the
  // function is known.
  if (std::holds_alternative<Functor::Stream>(dict.node)) return collection;
  auto d = value_into_dict(std::move(collection));
  if (!d) return std::unexpected(std::move(d.error()));
  return dict_value(std::move(*d));
}

}  // namespace

EvalResult<Value> eval_map(const Functor& dict, Value fun, Value collection) {
  const bool fun_stuck = fun.is<Neutral>();
  const bool collection_stuck = collection.is<Neutral>();
  if (fun_stuck || collection_stuck) {
    if (fun_stuck && !collection_stuck) {
      EvalResult<Value> prepared = prepare_collection(dict, std::move(collection));
      if (!prepared) return prepared;
      // The converted collection replaces the original, so the neutral term holds a value of the
      // kind the evidence names.
      collection = std::move(*prepared);
    } else if (!fun_stuck) {
      EvalResult<Lam> lam = value_into_lambda(std::move(fun));
      if (!lam) return std::unexpected(std::move(lam.error()));
      fun = std::move(*lam);
    }
    return neutral_value(NeutralTerm{NeutralTerm::Map{{*neutral_pair(fun, collection)}}});
  }
  // Neither operand is neutral from here on. The function is converted before the collection is
  // looked at, so its error comes first.
  EvalResult<Lam> lam = value_into_lambda(std::move(fun));
  if (!lam) return std::unexpected(std::move(lam.error()));
  if (const auto* stream = std::get_if<Functor::Stream>(&dict.node)) {
    if (collection.is<Error>())
      return std::unexpected(clone_eval_error(*collection.as<Error>().error));
    EvalResult<StreamForm> inner = coerce_value_to_type(*stream->set_dict, std::move(collection));
    if (!inner) return std::unexpected(std::move(inner.error()));
    return stream_value(
        StreamForm{StreamForm::Map{*lam, std::make_shared<const StreamForm>(std::move(*inner))}});
  }
  EvalResult<Value> prepared = prepare_collection(dict, std::move(collection));
  if (!prepared) return prepared;
  const Lam f = *lam;
  auto apply = [f](Value element) { return f(std::move(element)); };
  if (prepared->is<Tensor>())
    return tensor_value(containers::map_array(prepared->as<Tensor>().array, apply));
  if (prepared->is<JaggedArray>())
    return jagged_value(containers::map_elements(prepared->as<JaggedArray>().array, apply));
  // The source is shared, never copied: a copy of a dictionary copies its functions, and with
  // them every function they captured down its chain.
  auto d =
      std::make_shared<const containers::DelayedDict<Value>>(std::move(prepared->as<Dict>().dict));
  // Keys and membership come from the source, so asking whether a key is present does not call the
  // function; only reading a value does.
  return dict_value(containers::derived_dict<Value>(
      d->keys, [d](const containers::Subscript& k) { return d->contains(k); },
      [f, d](const containers::Subscript& k) { return f(d->get(k)); },
      containers::dict_depth_over(*d)));
}

EvalResult<Value> eval_roll(Value array, Value offset, std::optional<std::uint64_t> axis) {
  const bool array_stuck = array.is<Neutral>();
  const bool offset_stuck = offset.is<Neutral>();
  if (array_stuck || offset_stuck) {
    if (array_stuck && !offset_stuck) {
      // The offset is brought to an integer even though the array is unknown, so a value that is
      // not integral fails now.
      EvalResult<std::int64_t> shift = value_into_i64(std::move(offset));
      if (!shift) return std::unexpected(std::move(shift.error()));
      offset = integer_value(*shift);
    } else if (!array_stuck) {
      auto t = value_into_tensor(std::move(array));
      if (!t) return std::unexpected(std::move(t.error()));
      array = tensor_value(std::move(*t));
    }
    // The axis goes in as given, absent or not, because the default needs the rank, which a
    // neutral array does not show.
    return neutral_value(NeutralTerm{NeutralTerm::Roll{{*neutral_pair(array, offset)}, axis}});
  }
  EvalResult<containers::DelayedArray<Value>> t = value_into_tensor(std::move(array));
  if (!t) return std::unexpected(std::move(t.error()));
  EvalResult<std::int64_t> shift = value_into_i64(std::move(offset));
  if (!shift) return std::unexpected(std::move(shift.error()));
  // A scalar has no axis to roll and is returned unchanged. Without this return, the unsigned
  // ndim() - 1 below would wrap around to a huge axis. The offset has been converted by then, so a
  // bad one is an error for a scalar too.
  if (t->ndim() == 0) return tensor_value(std::move(*t));
  const std::uint64_t along = axis.value_or(t->ndim() - 1);
  // An axis out of range or of length zero must not reach the producer, which indexes the shape by
  // it and divides by its length; such arrays go to the general roll, as do those without simple
  // terms.
  if (along < t->ndim() && t->shape()[along] != 0)
    if (const SimpleTermSource* terms = term_arrays_enabled() ? simple_term_source(*t) : nullptr) {
      // Rolling moves elements but keeps the shape, so the result takes the source's.
      containers::Dims shape = t->shape();
      auto producer = std::make_shared<const RolledTermsProducer>(*t, *terms, along, *shift);
      return tensor_value(containers::DelayedArray<Value>(std::move(shape), std::move(producer)));
    }
  return tensor_value(containers::roll(std::move(*t), along, *shift));
}

}  // namespace bq::values
