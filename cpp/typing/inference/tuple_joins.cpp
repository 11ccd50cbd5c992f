#include "typing/inference/tuple_joins.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "support/interrupt.h"
#include "typing/subtyping.h"

namespace bq::typing {

// A component of a run's join: literal names gathered, a tuple's components each joined on its
// own, an array's element joined on its own beside its shape, or any other type joined whole by
// `join_types`. Every slot of a run takes a join at each element, from the element that started
// the run on.
class TupleJoins::Slot {
 public:
  explicit Slot(const Type& type) {
    if (const auto* literal = type.get_if<Type::LiteralString>();
        literal != nullptr && !literal->variants.inner.empty()) {
      kind_ = Kind::kNames;
      names_ = literal->variants;
    } else if (const auto* tuple = type.get_if<Type::Tuple>()) {
      kind_ = Kind::kTuple;
      whole_.emplace(type);
      components_.reserve(tuple->components.size());
      for (const TypeRef& component : tuple->components) components_.emplace_back(component->inner);
    } else if (const auto* array = type.get_if<Type::Tensor>()) {
      kind_ = Kind::kArray;
      whole_.emplace(type);
      shape_.emplace(Type::Tensor{TensorSpec{array->spec.shape, unlocated(bool_type())}});
      components_.emplace_back(array->spec.element->inner);
    } else {
      kind_ = Kind::kWhole;
      whole_.emplace(type);
    }
  }

  bool join(const Type& next) {
    switch (kind_) {
      case Kind::kNames:
        return join_names(next);
      case Kind::kTuple:
        return join_components(next);
      case Kind::kArray:
        return join_array(next);
      case Kind::kWhole:
        return join_whole(next);
    }
    return false;
  }

  // The join so far. A tuple's components and an array's element are results of joins, without
  // span.
  Type result() {
    switch (kind_) {
      case Kind::kNames:
        gather();
        return Type::LiteralString{names_};
      case Kind::kTuple: {
        if (!joined_) return *whole_;
        std::vector<TypeRef> components;
        components.reserve(components_.size());
        for (Slot& component : components_) components.push_back(unlocated(component.result()));
        return Type::Tuple{std::move(components)};
      }
      case Kind::kArray:
        if (!joined_) return *whole_;
        return Type::Tensor{TensorSpec{shape_->get_if<Type::Tensor>()->spec.shape,
                                       unlocated(components_.front().result())}};
      case Kind::kWhole:
        break;
    }
    return *whole_;
  }

 private:
  enum class Kind : std::uint8_t { kNames, kTuple, kArray, kWhole };

  // Names fewer than the set's (a single one, or those of a list of labels) are kept for later:
  // their join adds the new ones at the end in their order, and keeps the set's location only
  // while it adds nothing (the join of two literal strings is located nowhere, but where it
  // equals an operand it is that operand, the first one first: names fewer than the set's
  // never equal the join). Anything else is joined with the names gathered so far, whole.
  bool join_names(const Type& next) {
    const auto* literal = next.get_if<Type::LiteralString>();
    if (literal != nullptr && !literal->variants.inner.empty() &&
        (literal->variants.inner.size() == 1 ||
         literal->variants.inner.size() < names_.inner.size())) {
      for (support::Symbol name : literal->variants.inner) run_.push_back(name);
      return true;
    }
    gather();
    std::optional<Type> joined = join_types(Type::LiteralString{names_}, next);
    if (!joined) return false;
    const auto* names = joined->get_if<Type::LiteralString>();
    if (names != nullptr && !names->variants.inner.empty()) {
      names_ = names->variants;
      return true;
    }
    kind_ = Kind::kWhole;
    whole_.emplace(std::move(*joined));
    return true;
  }

  // The join of two tuples of one arity is the tuple of their components' joins, absent when
  // one is; a tuple with anything else is joined whole from then on.
  bool join_components(const Type& next) {
    const auto* tuple = next.get_if<Type::Tuple>();
    if (tuple != nullptr && tuple->components.size() == components_.size()) {
      for (std::size_t i = 0; i < components_.size(); ++i)
        if (!components_[i].join(tuple->components[i]->inner)) return false;
      joined_ = true;
      return true;
    }
    return join_whole_from_now(next);
  }

  // The join of two arrays is the array of their shapes' join and their elements' join, absent
  // when one is. The shapes are joined as the join of the two arrays joins them (normalised
  // first), each array's element replaced by one that joins itself: a few axes at each element,
  // while the elements' join, which grows, is the element slot's. An array with anything else
  // is joined whole from then on.
  bool join_array(const Type& next) {
    const auto* array = next.get_if<Type::Tensor>();
    if (array == nullptr) return join_whole_from_now(next);
    const TypeRef& stand_in = shape_->get_if<Type::Tensor>()->spec.element;
    std::optional<Type> shapes =
        join_types(*shape_, Type::Tensor{TensorSpec{array->spec.shape, stand_in}});
    if (!shapes) return false;
    shape_.emplace(std::move(*shapes));
    if (!components_.front().join(array->spec.element->inner)) return false;
    joined_ = true;
    return true;
  }

  // The slot's join so far joined whole with `next`, and every join after it.
  bool join_whole_from_now(const Type& next) {
    Type so_far = result();
    components_.clear();
    kind_ = Kind::kWhole;
    whole_.emplace(std::move(so_far));
    return join_whole(next);
  }

  bool join_whole(const Type& next) {
    std::optional<Type> joined = join_types(*whole_, next);
    if (!joined) return false;
    whole_.emplace(std::move(*joined));
    return true;
  }

  // The names kept for later added to the set.
  void gather() {
    if (run_.empty()) return;
    const std::size_t before = names_.inner.size();
    names_.inner.insert_all(run_);
    if (names_.inner.size() != before) names_.src_span = {};
    run_.clear();
  }

  Kind kind_;
  ast::Located<ast::Variants> names_;  // kNames: the set, never empty
  std::vector<support::Symbol> run_;   // kNames: single names met since, in order
  std::vector<Slot> components_;       // kTuple; kArray: the element's, alone
  std::optional<Type> shape_;          // kArray: the shapes' join so far, as an array of Bool
  bool joined_ = false;                // kTuple, kArray: whether one was joined in yet
  std::optional<Type> whole_;          // kWhole: the join so far; kTuple, kArray: the type at the
                                       // start
};

namespace {

// The components of a tuple, or none for an array; nothing for any other type.
std::optional<std::size_t> run_arity(const Type& type) {
  if (const auto* tuple = type.get_if<Type::Tuple>()) return tuple->components.size();
  if (type.is<Type::Tensor>()) return 0;
  return std::nullopt;
}

}  // namespace

bool TupleJoins::pair_off(const Type& joined, const Type& next) {
  const std::optional<std::size_t> arity = run_arity(joined);
  return arity && joined.tag() == next.tag() && run_arity(next) == arity;
}

TupleJoins::TupleJoins(const Type& joined)
    : root_(std::make_unique<Slot>(joined)), tag_(joined.tag()), arity_(*run_arity(joined)) {}

TupleJoins::TupleJoins(TupleJoins&&) noexcept = default;
TupleJoins& TupleJoins::operator=(TupleJoins&&) noexcept = default;
TupleJoins::~TupleJoins() = default;

bool TupleJoins::takes(const Type& next) const {
  return next.tag() == tag_ && run_arity(next) == arity_;
}

bool TupleJoins::join(const Type& next) {
  support::poll_interrupt();  // a component joined whole may copy what it joins
  return root_->join(next);
}

Type TupleJoins::result() { return root_->result(); }

}  // namespace bq::typing
