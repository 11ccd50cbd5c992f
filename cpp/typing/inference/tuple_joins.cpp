#include "typing/inference/tuple_joins.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "support/interrupt.h"
#include "typing/subtyping.h"

namespace bq::typing {

namespace {

// The kinds of type a run, or a slot, joins part by part: a tuple's components, or the child
// that a framed type's join grows (an array's element, a dict's value) beside the rest of it.
enum class Parted : std::uint8_t { kTuple, kArray, kDict };

std::optional<Parted> parted(const Type& type) {
  if (type.is<Type::Tuple>()) return Parted::kTuple;
  if (type.is<Type::Tensor>()) return Parted::kArray;
  if (type.is<Type::PartialDict>() || type.is<Type::TotalDict>()) return Parted::kDict;
  return std::nullopt;
}

bool framed(const Type& type) {
  const std::optional<Parted> kind = parted(type);
  return kind == Parted::kArray || kind == Parted::kDict;
}

// The child of a framed type that its join grows.
const TypeRef& grown_child(const Type& type) {
  if (const auto* array = type.get_if<Type::Tensor>()) return array->spec.element;
  if (const auto* dict = type.get_if<Type::PartialDict>()) return dict->value;
  return type.get_if<Type::TotalDict>()->value;
}

// A framed type with `child` in place of the one its join grows.
Type with_grown_child(Type type, TypeRef child) {
  if (auto* array = std::get_if<Type::Tensor>(&type.node)) {
    array->spec.element = std::move(child);
  } else if (auto* dict = std::get_if<Type::PartialDict>(&type.node)) {
    dict->value = std::move(child);
  } else {
    std::get<Type::TotalDict>(type.node).value = std::move(child);
  }
  return type;
}

}  // namespace

// A component of a run's join: literal names gathered, a tuple's components each joined on its
// own, a framed type's grown child (an array's element, a dict's value) joined on its own beside
// the rest of it, or any other type joined whole by `join_types`. Every slot of a run takes a
// join at each element, from the element that started the run on.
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
    } else if (framed(type)) {
      kind_ = Kind::kFramed;
      whole_.emplace(type);
      frame_.emplace(with_grown_child(type, unlocated(bool_type())));
      components_.emplace_back(grown_child(type)->inner);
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
      case Kind::kFramed:
        return join_framed(next);
      case Kind::kWhole:
        return join_whole(next);
    }
    return false;
  }

  // The join so far. A tuple's components and a framed type's grown child are results of joins,
  // without span.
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
      case Kind::kFramed:
        if (!joined_) return *whole_;
        return with_grown_child(*frame_, unlocated(components_.front().result()));
      case Kind::kWhole:
        break;
    }
    return *whole_;
  }

 private:
  enum class Kind : std::uint8_t { kNames, kTuple, kFramed, kWhole };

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

  // The join of two arrays is the array of their shapes' join and their elements' join, that of
  // two dicts the dict of their keys' meet and their values' join, absent when a part's is. The
  // rest of them (the frame) is joined as their join joins it (normalised first), each one's
  // grown child replaced by one that joins itself: a few axes or a key at each element, while
  // the children's join, which grows, is the child slot's. Anything else is joined whole from
  // then on.
  bool join_framed(const Type& next) {
    if (parted(next) != parted(*whole_)) return join_whole_from_now(next);
    std::optional<Type> frame = join_types(*frame_, with_grown_child(next, grown_child(*frame_)));
    if (!frame) return false;
    frame_.emplace(std::move(*frame));
    if (!components_.front().join(grown_child(next)->inner)) return false;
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
  std::vector<support::Symbol> run_;   // kNames: names met since, in order
  std::vector<Slot> components_;       // kTuple; kFramed: the grown child's, alone
  std::optional<Type> frame_;          // kFramed: the frames' join so far, its child Bool
  bool joined_ = false;                // kTuple, kFramed: whether one was joined in yet
  std::optional<Type> whole_;          // kWhole: the join so far; kTuple, kFramed: the type at the
                                       // start
};

namespace {

// The components of a tuple, 0 for any other type.
std::size_t arity(const Type& type) {
  const auto* tuple = type.get_if<Type::Tuple>();
  return tuple == nullptr ? 0 : tuple->components.size();
}

}  // namespace

bool TupleJoins::pair_off(const Type& joined, const Type& next) {
  return parted(joined) && parted(joined) == parted(next) && arity(joined) == arity(next);
}

TupleJoins::TupleJoins(const Type& joined)
    : root_(std::make_unique<Slot>(joined)),
      parted_(static_cast<std::uint8_t>(*parted(joined))),
      arity_(arity(joined)) {}

TupleJoins::TupleJoins(TupleJoins&&) noexcept = default;
TupleJoins& TupleJoins::operator=(TupleJoins&&) noexcept = default;
TupleJoins::~TupleJoins() = default;

bool TupleJoins::takes(const Type& next) const {
  const std::optional<Parted> kind = parted(next);
  return kind && static_cast<std::uint8_t>(*kind) == parted_ && arity(next) == arity_;
}

bool TupleJoins::join(const Type& next) {
  support::poll_interrupt();  // a component joined whole may copy what it joins
  return root_->join(next);
}

Type TupleJoins::result() { return root_->result(); }

}  // namespace bq::typing
