// The meet (greatest common subtype) of two types.
#include "ast/build.h"
#include "ast/deep_recursion.h"
#include "ast/dictionary.h"
#include "ast/type_merge.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/logical.h"
#include "typing/subtyping/array_specs_impl.h"
#include "typing/subtyping/normal_form.h"

namespace bq::typing {
namespace detail {
namespace {

using ast::ScalarKind;

// Bottom in a cell without span, used where a missing meet is still a valid component.
TypeRef never() { return unlocated(bottom_type()); }

// Where the type allows it, a component without a meet is Never.
TypeRef meet_or_never(const TypeRef& a, const TypeRef& b) {
  std::optional<TypeRef> meet = meet_normal(a, b);
  return meet ? std::move(*meet) : never();
}
// An element of the set S against another type T: the element of S when its element type
// lies below T.
std::optional<Type> one_element_of_rule(const TypeRef& element_of, const ExprRef& set,
                                        const TypeRef& other) {
  // The element type is a raw recorded one, hence is_subtype and not a comparison of normal forms.
  // Elements of a set of Bool against Bool keep their ElementOf type; against String there is no
  // meet. Callers pass the ElementOf operand first in either order, so its own node is what comes
  // back.
  if (!is_subtype(element_of_set_element(set)->inner, other->inner)) return std::nullopt;
  return element_of->inner;
}

// Elements of two sets: an element of their intersection, or a's own node when both name the same
// set.
std::optional<Type> both_element_of_rule(const TypeRef& a, const ExprRef& s1, const ExprRef& s2) {
  if (same_expression(s1, s2)) return a->inner;
  const Type& t1 = recorded_type(*s1);
  const Type& t2 = recorded_type(*s2);
  // The intersection is annotated with the join of the two set types, not their meet. Sets whose
  // types have no common supertype therefore have no meet either.
  std::optional<Type> join = join_types(t1, t2);
  if (!join) return std::nullopt;
  auto logical = join_logical_types(t1, t2, ast::BinaryLogicalOp::And, {});
  // As with the union in the join, the operation has to produce a stream for the result to count
  // as a set.
  if (!logical || !logical->type.is<Type::Stream>()) return std::nullopt;
  ast::WithTypeAndDictionary ext{ast::Rc<Type>(std::move(*join)),
                                 ast::make_dictionary(binary_logical_dict(logical->on_sets)),
                                 {}};
  ExprRef set = ast::located_expr<Phase>(ast::build::overloaded_binary_logical(
      ast::located(ast::BinaryLogicalOp::And), s1, s2, std::move(ext)));
  return Type::ElementOf{std::move(set)};
}

// The smaller bound keeps only the naturals that lie in both ranges: RangeNat(3) and RangeNat(5)
// give RangeNat(min(3, 5)), left as an expression. Equal bounds return a's node.
std::optional<Type> min_bound_rule(const TypeRef& a, const ExprRef& x, const ExprRef& y) {
  if (same_expression(x, y)) return a->inner;
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(recorded_type(*x)),
      ast::make_dictionary(BinaryNumericDict{BinaryNumericDict::Scalar{}}),
      {}};
  ExprRef bound = ast::located_expr<Phase>(ast::build::overloaded_binary_numeric(
      ast::located(ast::BinaryNumericOp::Min), x, y, std::move(ext)));
  return Type::RangeNat{std::move(bound)};
}

// A range of naturals against a scalar: the range, when its bound is a binary or natural.
std::optional<Type> range_scalar_rule(const TypeRef& range_type) {
  // The caller must have checked that range_type is a RangeNat; the pointer is dereferenced
  // without a test.
  const auto& range = *range_type->inner.get_if<Type::RangeNat>();
  const auto* bound = recorded_type(*range.upper_bound).get_if<Type::Scalar>();
  // Joining with Natural leaves Natural only for kinds that do not lie above it: Binary and
  // Natural pass, any larger kind fails. A bound that is no scalar fails as well.
  if (bound == nullptr ||
      ast::join_scalar_kinds(bound->kind, ScalarKind::Natural) != ScalarKind::Natural)
    return std::nullopt;
  return range_type->inner;
}

// The element of a met stream: Never when the elements have no meet or meet in Never. (The
// meet is in normal form already, and the default steps never change whether a type is
// equivalent to Never, so the test needs no normalisation of its own.)
Type stream_of_meet(const TypeRef& a, const TypeRef& b) {
  // Streams always have a meet, because failure moves into the element: Stream[Bool] and
  // Stream[String] meet in Stream[Never]. An element that is merely equivalent to Never is
  // replaced by Bottom itself, so one spelling results.
  std::optional<TypeRef> meet = meet_normal(a, b);
  if (!meet || equivalent_normal((*meet)->inner, bottom_type())) return Type::Stream{never()};
  return Type::Stream{std::move(*meet)};
}

// The range stands for a stream of its bound's type here, as in join_stream_range; the recorded
// type is normalised first because meet_normal requires it.
Type meet_stream_range(const Type::Stream& stream, const Type::RangeNat& range) {
  return stream_of_meet(stream.element,
                        join_meet_form(unlocated(recorded_type(*range.upper_bound))));
}

std::optional<Type> meet_dictionaries(const TypeRef& key_a, const TypeRef& key_b,
                                      const TypeRef& value_a, const TypeRef& value_b, bool total) {
  // The mirror of the join: keys are joined and must have a join, while values without a meet
  // become Never and do not fail the whole dictionary.
  std::optional<TypeRef> key = join_normal(key_a, key_b);
  if (!key) return std::nullopt;
  TypeRef value = meet_or_never(value_a, value_b);
  return total ? make_total_dict_type(std::move(*key), std::move(value))
               : make_partial_dict_type(std::move(*key), std::move(value));
}

// The elements are already normalised, so they go to meet_normal and not to meet_type_pair.
template <class Spec>
std::optional<Spec> meet_normal_specs(const Spec& a, const Spec& b) {
  return meet_specs(a, b, &meet_normal);
}

// The case table, for operands that reached it.
std::optional<Type> meet_kinds(const TypeRef& a, const TypeRef& b) {
  const Type& A = a->inner;
  const Type& B = b->inner;
  // A literal string type lies below String, so the literal operand is the answer in both orders.
  if (A.is<Type::LiteralString>() && B.is<Type::String>()) return A;
  if (A.is<Type::String>() && B.is<Type::LiteralString>()) return B;
  if (A.is<Type::RangeNat>() && B.is<Type::Scalar>()) return range_scalar_rule(a);
  if (A.is<Type::Scalar>() && B.is<Type::RangeNat>()) return range_scalar_rule(b);
  // Two ranges pass through both of these blocks untouched and are handled by the table below,
  // where their tags are equal. A range against any kind other than a scalar or stream ends at the
  // tag comparison.
  if (const auto* range = A.get_if<Type::RangeNat>()) {
    if (const auto* stream = B.get_if<Type::Stream>()) return meet_stream_range(*stream, *range);
  }
  if (const auto* range = B.get_if<Type::RangeNat>()) {
    if (const auto* stream = A.get_if<Type::Stream>()) return meet_stream_range(*stream, *range);
  }
  const auto* td_a = A.get_if<Type::TotalDict>();
  const auto* pd_b = B.get_if<Type::PartialDict>();
  // Total is the narrower kind, so one total operand makes the meet total, where the join would
  // become partial. The total dictionary's key and value go first in both orders.
  if (td_a && pd_b) return meet_dictionaries(td_a->key, pd_b->key, td_a->value, pd_b->value, true);
  const auto* pd_a = A.get_if<Type::PartialDict>();
  const auto* td_b = B.get_if<Type::TotalDict>();
  if (pd_a && td_b) return meet_dictionaries(td_b->key, pd_a->key, td_b->value, pd_a->value, true);
  // Equal tags from here on, which the unchecked dereference in the visitor relies on.
  if (A.tag() != B.tag()) return std::nullopt;
  return std::visit(
      [&](const auto& x) -> std::optional<Type> {
        using N = std::decay_t<decltype(x)>;
        const N& y = *B.get_if<N>();
        if constexpr (std::is_same_v<N, Type::LiteralString>) {
          return Type::LiteralString{ast::meet_literal_variants(x.variants, y.variants)};
        } else if constexpr (std::is_same_v<N, Type::Scalar>) {
          // The opposite of the join: static wins. A dynamic Natural and a static Binary meet in a
          // static Binary.
          const ast::Stage mode = x.mode == ast::Stage::Static || y.mode == ast::Stage::Static
                                      ? ast::Stage::Static
                                      : ast::Stage::Dynamic;
          return typing::scalar(mode, meet_scalar_kinds(x.kind, y.kind));
        } else if constexpr (std::is_same_v<N, Type::RangeNat>) {
          return min_bound_rule(a, x.upper_bound, y.upper_bound);
        } else if constexpr (std::is_same_v<N, Type::Stream>) {
          return stream_of_meet(x.element, y.element);
        } else if constexpr (std::is_same_v<N, Type::Tensor> || std::is_same_v<N, Type::Jagged>) {
          auto spec = meet_normal_specs(x.spec, y.spec);
          if (!spec) return std::nullopt;
          return N{std::move(*spec)};
        } else if constexpr (std::is_same_v<N, Type::Tuple>) {
          // No Never is filled in for tuples: one component pair without a meet, or a difference
          // in length, leaves the tuples without one.
          auto components = pairwise(x.components, y.components, &meet_normal);
          if (!components) return std::nullopt;
          return Type::Tuple{std::move(*components)};
        } else if constexpr (std::is_same_v<N, Type::Arrow>) {
          // The meet of two functions must accept the arguments of both, so the domains are
          // joined, and without a join there is no result. Codomains may fall to Never: Bool ->
          // Bool and Bool -> String meet in Bool -> Never.
          std::optional<TypeRef> domain = join_normal(x.domain, y.domain);
          if (!domain) return std::nullopt;
          return make_arrow_type(std::move(*domain), meet_or_never(x.codomain, y.codomain));
        } else if constexpr (std::is_same_v<N, Type::Comparison>) {
          // Two comparisons always have a meet, since each side can fall back to Never on its own.
          return make_comparison_type(meet_or_never(x.lhs, y.lhs), meet_or_never(x.rhs, y.rhs));
        } else if constexpr (std::is_same_v<N, Type::PartialDict>) {
          return meet_dictionaries(x.key, y.key, x.value, y.value, false);
        } else if constexpr (std::is_same_v<N, Type::TotalDict>) {
          return meet_dictionaries(x.key, y.key, x.value, y.value, true);
        } else {
          return std::nullopt;  // the rest was decided before the table
        }
      },
      A.node);
}

// Special cases come off in a fixed order before the table: ElementOf, Bottom, the childless
// kinds, labels, then empty literals.
std::optional<Type> meet_rules(const TypeRef& a, const TypeRef& b) {
  const Type& A = a->inner;
  const Type& B = b->inner;
  if (const auto* x = A.get_if<Type::ElementOf>()) {
    if (const auto* y = B.get_if<Type::ElementOf>()) return both_element_of_rule(a, x->set, y->set);
    return one_element_of_rule(a, x->set, b);
  }
  if (const auto* y = B.get_if<Type::ElementOf>()) return one_element_of_rule(b, y->set, a);
  if (A.is<Type::Bottom>()) return A;
  if (B.is<Type::Bottom>()) return B;
  const bool same_kind = A.tag() == B.tag();
  if (same_kind && (A.is<Type::Bool>() || A.is<Type::String>() || A.is<Type::Slice>())) return A;
  // Bottom and a pair of slices were answered above, so a slice meets nothing else. Standing
  // before the empty literal test, this also applies to an empty literal, just as in join_rules.
  if (A.is<Type::Slice>() || B.is<Type::Slice>()) return std::nullopt;
  if ((A.is<Type::CategoryLabel>() && B.is<Type::String>()) ||
      (A.is<Type::String>() && B.is<Type::CategoryLabel>()))
    return std::nullopt;
  // A label against some other kind deliberately falls out of this block, so that an empty literal
  // on the other side can still be returned below.
  if (const auto* x = A.get_if<Type::CategoryLabel>()) {
    if (const auto* y = B.get_if<Type::CategoryLabel>()) {
      if (x->name.inner != y->name.inner) return std::nullopt;
      return A;
    }
  }
  // An empty literal type acts like Never and is itself the meet: with Bool it gives the empty
  // literal, where the tags alone would give nothing.
  if (is_empty_literal(A)) return A;
  if (is_empty_literal(B)) return B;
  return meet_kinds(a, b);
}

}  // namespace

// Operands must be in join-and-meet form. This and join_normal call each other, as domains and
// dictionary keys reverse the direction, so both rely on the same form for their operands.
std::optional<TypeRef> meet_normal(const TypeRef& a, const TypeRef& b) {
  ast::RecursionStep step;
  return settle(meet_rules(a, b), a, b);
}

}  // namespace detail

// Entry for arbitrary types; normalises both operands once and leaves the rest to meet_normal.
std::optional<Type> meet_types(const Type& a, const Type& b) {
  return detail::on_join_meet_forms(a, b, &detail::meet_normal);
}

// The per-pair step for raw types, used by the list and spec versions below; the result has no
// span.
std::optional<TypeRef> meet_type_pair(const TypeRef& a, const TypeRef& b) {
  return detail::unlocated_result(meet_types(a->inner, b->inner));
}

std::optional<std::vector<TypeRef>> meet_type_lists(const std::vector<TypeRef>& a,
                                                    const std::vector<TypeRef>& b) {
  return detail::pairwise(a, b, &meet_type_pair);
}

// These specs come from outside the normalised recursion, so each element pair is normalised
// through meet_type_pair.
std::optional<TensorSpec> meet_array_specs(const TensorSpec& a, const TensorSpec& b) {
  return detail::meet_specs(a, b, &meet_type_pair);
}
std::optional<JaggedSpec> meet_array_specs(const JaggedSpec& a, const JaggedSpec& b) {
  return detail::meet_specs(a, b, &meet_type_pair);
}

}  // namespace bq::typing
