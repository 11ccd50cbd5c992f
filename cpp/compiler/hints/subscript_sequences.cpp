/*
 * Produces the subscript lists that name a source's instances, one per call of next(), with the
 * domain element each came from. One class hands out a single given list; the others own a domain
 * stream and pull one element per call, which they convert, number or split into tuple items. The
 * factory functions at the end choose the class and its mode.
 */
#include "compiler/hints/subscript_sequences.h"

#include <utility>
#include <vector>

#include "compiler/namespace/constraint/value_subscript.h"
#include "support/interrupt.h"
#include "values/value_conversion.h"

namespace bq::compiler {

namespace {

using values::Value;

class SingleSubscriptSequence final : public SubscriptSequence {
 public:
  explicit SingleSubscriptSequence(ConstraintSubscript subscript)
      : subscript_(std::move(subscript)) {}
  SubscriptSequenceItem next() override {
    if (!subscript_) return std::nullopt;
    SubscriptedElement item{std::move(*subscript_), std::nullopt};
    // Moving from an optional leaves it engaged, so this reset is what ends the sequence; without
    // it the next call would return a moved-from list.
    subscript_.reset();
    return item;
  }
  containers::SizeHint size_hint() const override {
    const std::uint64_t left = subscript_ ? 1 : 0;
    return {left, left};
  }

 private:
  std::optional<ConstraintSubscript> subscript_;
};

// The domain stream's elements are not counted up front: the hint is 0 with no upper bound.
class ElementSubscriptSequence : public SubscriptSequence {
 public:
  explicit ElementSubscriptSequence(values::ValueStreamBox elements)
      : elements_(std::move(elements)) {}
  containers::SizeHint size_hint() const override { return {0, std::nullopt}; }

 protected:
  values::ValueStreamBox elements_;
};

class PositionalSubscriptSequence final : public ElementSubscriptSequence {
 public:
  PositionalSubscriptSequence(values::ValueStreamBox elements, bool by_position)
      : ElementSubscriptSequence(std::move(elements)), by_position_(by_position) {}
  SubscriptSequenceItem next() override {
    std::optional<Value> element = elements_->next();
    if (!element) return std::nullopt;
    // Advances for converted elements too, so a position is the index in the domain and not a
    // count of fallbacks: 7, f, 9, where f is no subscript value, give [7], [1], [9].
    const std::int64_t position = position_++;
    if (!by_position_) {
      // Works on the element without moving it, as it is still returned beside the subscript. A
      // failed conversion is dropped and the position used.
      auto item = value_into_constraint_subscript_item(*element);
      if (item)
        return SubscriptedElement{ConstraintSubscript{std::move(*item)}, std::move(element)};
    }
    return SubscriptedElement{ConstraintSubscript{SubscriptItem::integer(position)},
                              std::move(element)};
  }

 private:
  bool by_position_;
  std::int64_t position_ = 0;
};

class TupleSubscriptSequence final : public ElementSubscriptSequence {
 public:
  using ElementSubscriptSequence::ElementSubscriptSequence;
  SubscriptSequenceItem next() override {
    std::optional<Value> element = elements_->next();
    if (!element) return std::nullopt;
    // The element (2, 5) gives the list [2, 5] and is itself returned whole for the pattern.
    auto parts = values::value_into_tuple(*element);
    if (!parts) return std::unexpected(std::move(parts.error()));
    ConstraintSubscript subscript;
    subscript.reserve(parts->size());
    for (Value& part : *parts) {
      auto item = value_into_constraint_subscript_item(std::move(part));
      // One bad item fails the whole element, with no fallback to its position; the stream has
      // already moved on, so a further call takes the next element.
      if (!item) return std::unexpected(std::move(item.error()));
      subscript.push_back(std::move(*item));
    }
    return SubscriptedElement{std::move(subscript), std::move(element)};
  }
};

}  // namespace

// An error item counts as skipped, since only an empty item marks the end.
std::uint64_t SubscriptSequence::skip(std::uint64_t n) {
  for (; n > 0; --n) {
    support::poll_interrupt();
    if (!next()) return n;
  }
  return 0;
}

SubscriptSequenceBox single_subscript_sequence(ConstraintSubscript subscript) {
  return std::make_unique<SingleSubscriptSequence>(std::move(subscript));
}

SubscriptSequenceBox positional_subscript_sequence(values::ValueStreamBox elements) {
  return std::make_unique<PositionalSubscriptSequence>(std::move(elements), false);
}

SubscriptSequenceBox position_subscript_sequence(values::ValueStreamBox elements) {
  return std::make_unique<PositionalSubscriptSequence>(std::move(elements), true);
}

SubscriptSequenceBox tuple_subscript_sequence(values::ValueStreamBox elements) {
  return std::make_unique<TupleSubscriptSequence>(std::move(elements));
}

}  // namespace bq::compiler
