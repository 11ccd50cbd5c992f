#include "typing/normalize.h"

#include <array>
#include <optional>

#include "ast/deep_recursion.h"
#include "typing/const_int.h"
#include "typing/subtyping.h"
#include "typing/subtyping/normal_form.h"

namespace bq::typing {
namespace {

class RangeNatTwoToBinary final : public TypeTransform {
 public:
  bool transform(Type& type) const override {
    const auto* range = type.get_if<Type::RangeNat>();
    if (range == nullptr || eval_const_int_expr(*range->upper_bound) != 2) return false;
    type = static_binary();
    return true;
  }
};

class ElementOfRangeToRangeNat final : public TypeTransform {
 public:
  bool transform(Type& type) const override { return resolve_element_of_range(type); }
};

class ElementOfLabelSetToLabel final : public TypeTransform {
 public:
  bool transform(Type& type) const override {
    const auto* element_of = type.get_if<Type::ElementOf>();
    if (element_of == nullptr) return false;
    const auto* labels = element_of->set->inner.get_if<Expr::IterCategoryLabels>();
    if (labels == nullptr) return false;
    type = Type::CategoryLabel{ast::located(labels->name)};
    return true;
  }
};

class RangeNatToNatural final : public TypeTransform {
 public:
  bool transform(Type& type) const override {
    if (!type.is<Type::RangeNat>()) return false;
    type = static_natural();
    return true;
  }
};

class ElementOfSetToElement final : public TypeTransform {
 public:
  bool transform(Type& type) const override { return resolve_element_of_set(type); }
};

const RangeNatTwoToBinary kRangeNatTwoToBinary;
const ElementOfRangeToRangeNat kElementOfRangeToRangeNat;
const ElementOfLabelSetToLabel kElementOfLabelSetToLabel;
const RangeNatToNatural kRangeNatToNatural;
const ElementOfSetToElement kElementOfSetToElement;

const std::array<const TypeTransform*, 3> kDefaultSteps = {
    &kRangeNatTwoToBinary, &kElementOfRangeToRangeNat, &kElementOfLabelSetToLabel};
const std::array<const TypeTransform*, 2> kJoinMeetSteps = {&kRangeNatTwoToBinary,
                                                            &kElementOfLabelSetToLabel};
const std::array<const TypeTransform*, 5> kSubscriptSteps = {
    &kRangeNatToNatural, &kElementOfSetToElement, &kRangeNatTwoToBinary,
    &kElementOfRangeToRangeNat, &kElementOfLabelSetToLabel};

// The traversal. Nodes are immutable and shared, so a node rebuilds only when a child or a
// step changed something, and an unchanged subtree is returned as the very same cell.
class Normalizer {
 public:
  Normalizer(TypeTransformList steps, bool enter_arrays)
      : steps_(steps), enter_arrays_(enter_arrays) {}

  // The normal form, or nothing when it is `type` itself.
  std::optional<Type> node(const Type& type) const {
    ast::RecursionStep step;
    std::optional<Type> current = with_children(type);
    bool changed = current.has_value();
    if (!current) current.emplace(type);
    // One pass runs every step once, from the last to the first.
    for (bool pass_changed = true; pass_changed;) {
      pass_changed = false;
      for (std::size_t i = steps_.size(); i-- > 0;) {
        if (steps_[i]->transform(*current)) pass_changed = true;
      }
      changed = changed || pass_changed;
    }
    if (!changed) return std::nullopt;
    return current;
  }

  TypeRef ref(const TypeRef& type) const {
    std::optional<Type> normal = node(type->inner);
    if (!normal) return type;
    return ast::located_type<Phase>(std::move(*normal), type->src_span);
  }

 private:
  // Replaces `slot` by its normal form; answers whether that is a new cell.
  bool update(TypeRef& slot) const {
    TypeRef normal = ref(slot);
    if (normal.same_cell(slot)) return false;
    slot = std::move(normal);
    return true;
  }

  template <class Spec>
  bool update_spec(Spec& spec) const {
    bool changed = false;
    for (DimSpec& dim : spec.shape) {
      if (dim.specified && update(*dim.specified)) changed = true;
    }
    return update(spec.element) || changed;
  }

  std::optional<Type> with_children(const Type& type) const {
    return std::visit(
        [&](const auto& n) -> std::optional<Type> {
          using N = std::decay_t<decltype(n)>;
          N copy = n;
          bool changed = false;
          if constexpr (std::is_same_v<N, Type::Tuple>) {
            for (TypeRef& c : copy.components) changed = update(c) || changed;
          } else if constexpr (std::is_same_v<N, Type::Stream>) {
            changed = update(copy.element);
          } else if constexpr (std::is_same_v<N, Type::Arrow>) {
            changed = update(copy.domain);
            changed = update(copy.codomain) || changed;
          } else if constexpr (std::is_same_v<N, Type::Comparison>) {
            changed = update(copy.lhs);
            changed = update(copy.rhs) || changed;
          } else if constexpr (std::is_same_v<N, Type::PartialDict> ||
                               std::is_same_v<N, Type::TotalDict>) {
            changed = update(copy.key);
            changed = update(copy.value) || changed;
          } else if constexpr (std::is_same_v<N, Type::Tensor> || std::is_same_v<N, Type::Jagged>) {
            if (enter_arrays_) changed = update_spec(copy.spec);
          }
          if (!changed) return std::nullopt;
          return Type(std::move(copy));
        },
        type.node);
  }

  TypeTransformList steps_;
  bool enter_arrays_;
};

}  // namespace

const TypeTransform& range_nat_two_to_binary() { return kRangeNatTwoToBinary; }
const TypeTransform& element_of_range_to_range_nat() { return kElementOfRangeToRangeNat; }
const TypeTransform& element_of_label_set_to_label() { return kElementOfLabelSetToLabel; }
const TypeTransform& range_nat_to_natural() { return kRangeNatToNatural; }
const TypeTransform& element_of_set_to_element() { return kElementOfSetToElement; }

TypeTransformList default_steps() { return kDefaultSteps; }
TypeTransformList join_meet_steps() { return kJoinMeetSteps; }
TypeTransformList subscript_steps() { return kSubscriptSteps; }

Type normalize_type(Type type, TypeTransformList steps) {
  return ast::run_guarded([&]() -> Type {
    std::optional<Type> normal = Normalizer(steps, false).node(type);
    return normal ? std::move(*normal) : std::move(type);
  });
}

TypeRef normalize_located_type(const TypeRef& type, TypeTransformList steps) {
  return ast::run_guarded([&] { return Normalizer(steps, false).ref(type); });
}

Type normalize_type_default(const Type& type) { return normalize_type(type, default_steps()); }

bool resolve_element_of_set(Type& type) {
  const auto* element_of = type.get_if<Type::ElementOf>();
  if (element_of == nullptr) return false;
  Type element = element_of_set_element(element_of->set)->inner;
  type = std::move(element);
  return true;
}

bool resolve_element_of_range(Type& type) {
  const auto* element_of = type.get_if<Type::ElementOf>();
  if (element_of == nullptr) return false;
  const auto* to_stream = element_of->set->inner.get_if<Expr::ToStream>();
  if (to_stream == nullptr) return false;
  if (!accepts(compare_types(recorded_type(*to_stream->operand), static_natural()))) return false;
  ExprRef bound = to_stream->operand;  // shared: the operand with its own span
  type = Type::RangeNat{std::move(bound)};
  return true;
}

namespace detail {

TypeRef normalize_everywhere(const TypeRef& type, TypeTransformList steps) {
  return Normalizer(steps, true).ref(type);
}

Type normalize_everywhere(const Type& type, TypeTransformList steps) {
  std::optional<Type> normal = Normalizer(steps, true).node(type);
  return normal ? std::move(*normal) : type;
}

}  // namespace detail

}  // namespace bq::typing
