// The join (least common supertype) of two types.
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

// An element of the set S against a type that is not one: the set's element type joined
// with it, the element type first.
std::optional<Type> element_rule(const ExprRef& set, const TypeRef& other) {
  // The element type comes from the set's recorded type, which is not yet normalised, while the
  // other operand already is; join_meet_form brings both to the form join_normal expects. The
  // caller passes the set first even when it was the right operand, so both operand orders run the
  // same join.
  return inner_of(join_normal(join_meet_form(element_of_set_element(set)), other));
}

// Elements of two sets: an element of their union.
std::optional<Type> set_union_rule(const TypeRef& a, const ExprRef& s1, const ExprRef& s2) {
  // The same set on both sides needs no union: handing back a's own node lets settle share a's
  // cell.
  if (same_expression(s1, s2)) return a->inner;
  const Type& t1 = recorded_type(*s1);
  const Type& t2 = recorded_type(*s2);
  // Recorded types are raw, so this goes through join_types, which normalises, and not through
  // join_normal. The result becomes the recorded type of the union expression built below.
  std::optional<Type> join = join_types(t1, t2);
  if (!join) return std::nullopt;
  // The union is only formed when the logical operation on the two types yields a stream; any
  // other outcome means the pair has no join.
  auto logical = join_logical_types(t1, t2, ast::BinaryLogicalOp::Or, {});
  if (!logical || !logical->type.is<Type::Stream>()) return std::nullopt;
  // The new expression has to carry its type and evidence, because later rules read the type of an
  // embedded set through recorded_type.
  ast::WithTypeAndDictionary ext{ast::Rc<Type>(std::move(*join)),
                                 ast::make_dictionary(binary_logical_dict(logical->on_sets)),
                                 {}};
  ExprRef set = ast::located_expr<Phase>(ast::build::overloaded_binary_logical(
      ast::located(ast::BinaryLogicalOp::Or), s1, s2, std::move(ext)));
  return Type::ElementOf{std::move(set)};
}

// False for a bound whose recorded type is no scalar at all, as well as for scalar kinds other
// than these two.
bool is_natural_bound(const ExprRef& bound) {
  const auto* scalar = recorded_type(*bound).get_if<Type::Scalar>();
  return scalar != nullptr &&
         (scalar->kind == ScalarKind::Binary || scalar->kind == ScalarKind::Natural);
}

// RangeNat(N) against a scalar: a natural of the scalar's mode, or the scalar's larger kind.
std::optional<Type> bounded_natural_rule(const Type::RangeNat& range, const Type::Scalar& scalar) {
  if (!is_natural_bound(range.upper_bound)) return std::nullopt;
  // The mode is the scalar's alone, and the kind never drops below Natural. RangeNat(N) with a
  // static Binary gives a static Natural; with a dynamic Natural it gives a dynamic Natural.
  return typing::scalar(scalar.mode, ast::join_scalar_kinds(ScalarKind::Natural, scalar.kind));
}

// The larger bound covers both ranges. It is built as an expression and not evaluated here:
// RangeNat(3) and RangeNat(5) give RangeNat(max(3, 5)). Equal bounds return a's node, so no max(n,
// n) is ever built.
std::optional<Type> max_bound_rule(const TypeRef& a, const ExprRef& n, const ExprRef& m) {
  if (same_expression(n, m)) return a->inner;
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(recorded_type(*n)),
      ast::make_dictionary(BinaryNumericDict{BinaryNumericDict::Scalar{}}),
      {}};
  ExprRef bound = ast::located_expr<Phase>(ast::build::overloaded_binary_numeric(
      ast::located(ast::BinaryNumericOp::Max), n, m, std::move(ext)));
  return Type::RangeNat{std::move(bound)};
}

// Against a stream, a range counts as a stream whose elements have the type of its upper bound.
// That type is a raw recorded one and must be normalised before it meets the stream's element,
// which already is.
std::optional<Type> join_stream_range(const Type::Stream& stream, const Type::RangeNat& range) {
  std::optional<TypeRef> join =
      join_normal(stream.element, join_meet_form(unlocated(recorded_type(*range.upper_bound))));
  if (!join) return std::nullopt;
  return Type::Stream{std::move(*join)};
}

// Domains run against the order, so a supertype of both functions accepts only what both accept.
// Domains without a meet still leave a join, with Never as the domain: Bool -> Bool and String ->
// Bool join to Never -> Bool. Codomains without a join leave none.
std::optional<Type> function_rule(const Type::Arrow& x, const Type::Arrow& y) {
  std::optional<TypeRef> domain = meet_normal(x.domain, y.domain);
  std::optional<TypeRef> codomain = join_normal(x.codomain, y.codomain);
  if (!codomain) return std::nullopt;
  return make_arrow_type(domain ? std::move(*domain) : unlocated(bottom_type()),
                         std::move(*codomain));
}

// P is the partial dictionary when the kinds differ.
template <class P, class Q>
std::optional<Type> join_dictionaries(const P& p, const Q& q, bool total) {
  // Keys behave like a function's domain and are met, values are joined. Unlike function_rule
  // there is no fallback to Never: keys without a meet mean no join.
  std::optional<TypeRef> key = meet_normal(p.key, q.key);
  if (!key) return std::nullopt;
  std::optional<TypeRef> value = join_normal(p.value, q.value);
  if (!value) return std::nullopt;
  TypeRef k = std::move(*key);
  return total ? make_total_dict_type(std::move(k), std::move(*value))
               : make_partial_dict_type(std::move(k), std::move(*value));
}

// Elements inside a normalised spec are normalised too, so the recursion uses join_normal
// directly. The public join_array_specs takes raw specs and passes join_type_pair instead.
template <class Spec>
std::optional<Spec> join_normal_specs(const Spec& a, const Spec& b) {
  return join_specs(a, b, &join_normal);
}

// The kind table, for operands that reached it.
std::optional<Type> join_kinds(const TypeRef& a, const TypeRef& b) {
  const Type& A = a->inner;
  const Type& B = b->inner;
  // Ranges are decided before the tags are compared, since they join with scalars and streams,
  // which are other kinds.
  if (const auto* range = A.get_if<Type::RangeNat>()) {
    if (const auto* scalar = B.get_if<Type::Scalar>()) return bounded_natural_rule(*range, *scalar);
    if (const auto* other = B.get_if<Type::RangeNat>())
      return max_bound_rule(a, range->upper_bound, other->upper_bound);
    if (const auto* stream = B.get_if<Type::Stream>()) return join_stream_range(*stream, *range);
    return std::nullopt;
  }
  // Here A is not a range, because the block above returns on each path; only the mirrored mixed
  // pairs remain.
  if (const auto* range = B.get_if<Type::RangeNat>()) {
    if (const auto* scalar = A.get_if<Type::Scalar>()) return bounded_natural_rule(*range, *scalar);
    if (const auto* stream = A.get_if<Type::Stream>()) return join_stream_range(*stream, *range);
    return std::nullopt;
  }
  if (A.is<Type::String>() && B.is<Type::LiteralString>()) return A;
  if (A.is<Type::LiteralString>() && B.is<Type::String>()) return B;
  const auto* pd_a = A.get_if<Type::PartialDict>();
  const auto* td_a = A.get_if<Type::TotalDict>();
  const auto* pd_b = B.get_if<Type::PartialDict>();
  const auto* td_b = B.get_if<Type::TotalDict>();
  // A partial and a total dictionary join to a partial one, the weaker of the two. The partial
  // operand goes first in both orders, as join_dictionaries expects.
  if (pd_a && td_b) return join_dictionaries(*pd_a, *td_b, false);
  if (td_a && pd_b) return join_dictionaries(*pd_b, *td_a, false);
  // Every pair of different kinds that has a join was handled above. Equal tags are also what
  // makes the dereference of get_if inside the visitor valid.
  if (A.tag() != B.tag()) return std::nullopt;
  return std::visit(
      [&](const auto& x) -> std::optional<Type> {
        using N = std::decay_t<decltype(x)>;
        const N& y = *B.get_if<N>();
        if constexpr (std::is_same_v<N, Type::Bool> || std::is_same_v<N, Type::String>) {
          return A;
        } else if constexpr (std::is_same_v<N, Type::LiteralString>) {
          return Type::LiteralString{ast::join_literal_variants(x.variants, y.variants)};
        } else if constexpr (std::is_same_v<N, Type::CategoryLabel>) {
          // Labels with different names have no join; they are not widened to String.
          if (x.name.inner != y.name.inner) return std::nullopt;
          return A;
        } else if constexpr (std::is_same_v<N, Type::Scalar>) {
          // Dynamic wins over static, and the kind is joined independently: a static Natural and a
          // dynamic Binary give a dynamic Natural.
          const ast::Stage mode = x.mode == ast::Stage::Dynamic || y.mode == ast::Stage::Dynamic
                                      ? ast::Stage::Dynamic
                                      : ast::Stage::Static;
          return typing::scalar(mode, ast::join_scalar_kinds(x.kind, y.kind));
        } else if constexpr (std::is_same_v<N, Type::Tensor> || std::is_same_v<N, Type::Jagged>) {
          auto spec = join_normal_specs(x.spec, y.spec);
          if (!spec) return std::nullopt;
          return N{std::move(*spec)};
        } else if constexpr (std::is_same_v<N, Type::Tuple>) {
          // Tuples of different lengths have no join, and one component pair without a join is
          // enough to lose the whole tuple.
          auto components = pairwise(x.components, y.components, &join_normal);
          if (!components) return std::nullopt;
          return Type::Tuple{std::move(*components)};
        } else if constexpr (std::is_same_v<N, Type::Stream>) {
          std::optional<TypeRef> element = join_normal(x.element, y.element);
          if (!element) return std::nullopt;
          return Type::Stream{std::move(*element)};
        } else if constexpr (std::is_same_v<N, Type::Arrow>) {
          return function_rule(x, y);
        } else if constexpr (std::is_same_v<N, Type::Comparison>) {
          // Both sides of a comparison follow the order, unlike a function's domain, so both are
          // joined and both must succeed.
          std::optional<TypeRef> lhs = join_normal(x.lhs, y.lhs);
          if (!lhs) return std::nullopt;
          std::optional<TypeRef> rhs = join_normal(x.rhs, y.rhs);
          if (!rhs) return std::nullopt;
          return make_comparison_type(std::move(*lhs), std::move(*rhs));
        } else if constexpr (std::is_same_v<N, Type::PartialDict>) {
          return join_dictionaries(x, y, false);
        } else if constexpr (std::is_same_v<N, Type::TotalDict>) {
          return join_dictionaries(x, y, true);
        } else {
          return std::nullopt;  // ElementOf, Slice, Bottom never get here
        }
      },
      A.node);
}

// The order of the tests matters. ElementOf is taken apart first, then Bottom gives way to the
// other operand, then slices and empty literals are settled, so that join_kinds sees none of
// these.
std::optional<Type> join_rules(const TypeRef& a, const TypeRef& b) {
  const Type& A = a->inner;
  const Type& B = b->inner;
  if (const auto* x = A.get_if<Type::ElementOf>()) {
    if (const auto* y = B.get_if<Type::ElementOf>()) return set_union_rule(a, x->set, y->set);
    return element_rule(x->set, b);
  }
  if (const auto* y = B.get_if<Type::ElementOf>()) return element_rule(y->set, a);
  if (A.is<Type::Bottom>()) return B;
  if (B.is<Type::Bottom>()) return A;
  // A slice joins only with another slice at this point; sets' elements and Bottom have been dealt
  // with above.
  if (A.is<Type::Slice>() || B.is<Type::Slice>()) {
    if (A.is<Type::Slice>() && B.is<Type::Slice>()) return A;
    return std::nullopt;
  }
  // A literal type without variants acts as a second Bottom: joined with Bool it gives Bool. This
  // must precede join_kinds, where the differing tags would yield no result.
  if (is_empty_literal(A)) return B;
  if (is_empty_literal(B)) return A;
  return join_kinds(a, b);
}

}  // namespace

// Both operands must already be in join-and-meet form, as nothing here normalises them. The rules
// recurse through this function and, for domains and keys, through meet_normal.
std::optional<TypeRef> join_normal(const TypeRef& a, const TypeRef& b) {
  ast::RecursionStep step;
  return settle(join_rules(a, b), a, b);
}

}  // namespace detail

// Entry for arbitrary types: the operands are normalised once here, and the recursion below stays
// in join_normal.
std::optional<Type> join_types(const Type& a, const Type& b) {
  return detail::on_join_meet_forms(a, b, &detail::join_normal);
}

// Works on raw types and drops the spans of both operands. It is the per-pair step for the list
// and array spec versions below.
std::optional<TypeRef> join_type_pair(const TypeRef& a, const TypeRef& b) {
  return detail::unlocated_result(join_types(a->inner, b->inner));
}

// Absent when the lengths differ or when any pair has no join; two empty lists give an empty list.
std::optional<std::vector<TypeRef>> join_type_lists(const std::vector<TypeRef>& a,
                                                    const std::vector<TypeRef>& b) {
  return detail::pairwise(a, b, &join_type_pair);
}

std::optional<TensorSpec> join_array_specs(const TensorSpec& a, const TensorSpec& b) {
  return detail::join_specs(a, b, &join_type_pair);
}
std::optional<JaggedSpec> join_array_specs(const JaggedSpec& a, const JaggedSpec& b) {
  return detail::join_specs(a, b, &join_type_pair);
}

}  // namespace bq::typing
