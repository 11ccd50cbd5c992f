#include "typing/normalize.h"

#include <algorithm>
#include <array>
#include <optional>

#include "ast/deep_recursion.h"
#include "typing/const_int.h"
#include "typing/subtyping.h"
#include "typing/subtyping/normal_form.h"

namespace bq::typing {
namespace {

constexpr std::size_t kRangeNatTag = 11;
constexpr std::size_t kElementOfTag = 12;
static_assert(
    std::is_same_v<std::variant_alternative_t<kRangeNatTag, Type::Variant>, Type::RangeNat>);
static_assert(
    std::is_same_v<std::variant_alternative_t<kElementOfTag, Type::Variant>, Type::ElementOf>);

class RangeNatStep : public TypeTransform {
 public:
  bool may_apply(std::size_t tag) const override { return tag == kRangeNatTag; }
};
class ElementOfStep : public TypeTransform {
 public:
  bool may_apply(std::size_t tag) const override { return tag == kElementOfTag; }
};

class RangeNatTwoToBinary final : public RangeNatStep {
 public:
  bool transform(Type& type) const override {
    const auto* range = type.get_if<Type::RangeNat>();
    if (range == nullptr || eval_const_int_expr(*range->upper_bound) != 2) return false;
    type = static_binary();
    return true;
  }
};

class ElementOfRangeToRangeNat final : public ElementOfStep {
 public:
  bool transform(Type& type) const override { return resolve_element_of_range(type); }
};

class ElementOfLabelSetToLabel final : public ElementOfStep {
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

class RangeNatToNatural final : public RangeNatStep {
 public:
  bool transform(Type& type) const override {
    if (!type.is<Type::RangeNat>()) return false;
    type = static_natural();
    return true;
  }
};

class ElementOfSetToElement final : public ElementOfStep {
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
// A key that is a range of naturals takes any natural (checked when it is evaluated), whatever
// its bound: a range of two is no binary key here, so `sum(2, lambda i: d[i])` types as with 3.
const std::array<const TypeTransform*, 4> kSubscriptSteps = {
    &kRangeNatToNatural, &kElementOfSetToElement, &kElementOfRangeToRangeNat,
    &kElementOfLabelSetToLabel};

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
    // One pass runs every step once, from the last to the first, until a pass changes nothing.
    while (any_may_apply(current ? current->tag() : type.tag())) {
      if (!current) current.emplace(type);
      bool pass_changed = false;
      for (std::size_t i = steps_.size(); i-- > 0;) {
        if (steps_[i]->transform(*current)) pass_changed = true;
      }
      if (!pass_changed) break;
      changed = true;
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
  bool any_may_apply(std::size_t tag) const {
    for (const TypeTransform* t : steps_)
      if (t->may_apply(tag)) return true;
    return false;
  }

  // The node with its children in normal form, or nothing when none changed. The node is
  // copied only once a child has changed.
  std::optional<Type> with_children(const Type& type) const {
    return std::visit(
        [&](const auto& n) -> std::optional<Type> {
          using N = std::decay_t<decltype(n)>;
          std::optional<N> copy;
          // Normalises the child that `field` selects; copies the node at the first change.
          const auto visit_child = [&](auto field) {
            const TypeRef& child = field(n);
            TypeRef normal = ref(child);
            if (normal.same_cell(child)) return;
            if (!copy) copy.emplace(n);
            field(*copy) = std::move(normal);
          };
          if constexpr (std::is_same_v<N, Type::Tuple>) {
            for (std::size_t i = 0; i < n.components.size(); ++i)
              visit_child([i](auto& x) -> auto& { return x.components[i]; });
          } else if constexpr (std::is_same_v<N, Type::Stream>) {
            visit_child([](auto& x) -> auto& { return x.element; });
          } else if constexpr (std::is_same_v<N, Type::Arrow>) {
            visit_child([](auto& x) -> auto& { return x.domain; });
            visit_child([](auto& x) -> auto& { return x.codomain; });
          } else if constexpr (std::is_same_v<N, Type::Comparison>) {
            visit_child([](auto& x) -> auto& { return x.lhs; });
            visit_child([](auto& x) -> auto& { return x.rhs; });
          } else if constexpr (std::is_same_v<N, Type::PartialDict> ||
                               std::is_same_v<N, Type::TotalDict>) {
            visit_child([](auto& x) -> auto& { return x.key; });
            visit_child([](auto& x) -> auto& { return x.value; });
          } else if constexpr (std::is_same_v<N, Type::Tensor> || std::is_same_v<N, Type::Jagged>) {
            if (enter_arrays_) {
              for (std::size_t i = 0; i < n.spec.shape.size(); ++i) {
                if (n.spec.shape[i].specified)
                  visit_child([i](auto& x) -> auto& { return *x.spec.shape[i].specified; });
              }
              visit_child([](auto& x) -> auto& { return x.spec.element; });
            }
          }
          if (!copy) return std::nullopt;
          return Type(std::move(*copy));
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

const Type& normal_form_default(const Type& type, std::optional<Type>& changed) {
  // A scalar has no children: it is its own normal form unless a step rewrites scalars (asked
  // once: the steps are fixed, and a sum written in a Python loop asks for a few scalars a term).
  if (type.is<Type::Scalar>()) {
    static const bool scalars_kept = std::none_of(  // every scalar has the same tag
        kDefaultSteps.begin(), kDefaultSteps.end(),
        [&](const TypeTransform* t) { return t->may_apply(type.tag()); });
    if (scalars_kept) {
      changed.reset();
      return type;
    }
  }
  changed = ast::run_guarded([&] { return Normalizer(default_steps(), false).node(type); });
  return changed ? *changed : type;
}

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

TypeRef join_meet_form(const TypeRef& type) {
  return normalize_everywhere(type, join_meet_steps());
}

}  // namespace detail

}  // namespace bq::typing
