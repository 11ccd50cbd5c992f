#include "typing/inference/tuple_joins.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "support/interrupt.h"
#include "typing/subtyping.h"

namespace bq::typing {

// A component of a run's join: literal names gathered, a tuple's components each joined on its
// own, or any other type joined whole by `join_types`. Every slot of a run takes a join at each
// element, from the element that started the run on.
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
      case Kind::kWhole:
        return join_whole(next);
    }
    return false;
  }

  // The join so far. A tuple's components are results of joins, without span.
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
      case Kind::kWhole:
        break;
    }
    return *whole_;
  }

 private:
  enum class Kind : std::uint8_t { kNames, kTuple, kWhole };

  // A single name is kept for later: its join adds it at the end unless present, and keeps the
  // set's location only while it adds nothing (the join of two literal strings is located
  // nowhere, but where it equals its first operand it is that operand). Anything else is
  // joined with the names gathered so far, whole.
  bool join_names(const Type& next) {
    const auto* literal = next.get_if<Type::LiteralString>();
    if (literal != nullptr && literal->variants.inner.size() == 1) {
      run_.push_back(*literal->variants.inner.begin());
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
  std::vector<Slot> components_;       // kTuple
  bool joined_ = false;                // kTuple: whether a tuple was joined in yet
  std::optional<Type> whole_;          // kWhole: the join so far; kTuple: the type at the start
};

bool TupleJoins::pair_off(const Type& joined, const Type& next) {
  const auto* a = joined.get_if<Type::Tuple>();
  const auto* b = next.get_if<Type::Tuple>();
  return a != nullptr && b != nullptr && a->components.size() == b->components.size();
}

TupleJoins::TupleJoins(const Type& joined)
    : root_(std::make_unique<Slot>(joined)),
      arity_(joined.get_if<Type::Tuple>()->components.size()) {}

TupleJoins::TupleJoins(TupleJoins&&) noexcept = default;
TupleJoins& TupleJoins::operator=(TupleJoins&&) noexcept = default;
TupleJoins::~TupleJoins() = default;

bool TupleJoins::takes(const Type& next) const {
  const auto* tuple = next.get_if<Type::Tuple>();
  return tuple != nullptr && tuple->components.size() == arity_;
}

bool TupleJoins::join(const Type& next) {
  support::poll_interrupt();  // a component joined whole may copy what it joins
  return root_->join(next);
}

Type TupleJoins::result() { return root_->result(); }

}  // namespace bq::typing
