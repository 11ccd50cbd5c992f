// The comparison rule. Operands are normalised; scalars compare at their join, containers
// (streams, arrays, dictionaries) element by element against a scalar, two arrays of one kind
// and two total dictionaries with equivalent keys element by element against each other,
// labels of one category only with == and !=. An element of a set that matches no case is
// retried as the set's element type. Each failing level adds its CheckComparison frame.
#include "typing/inference/comparison.h"

#include <string>
#include <utility>

#include "ast/conversion_error.h"
#include "ast/deep_recursion.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/normalize.h"
#include "typing/shapes.h"
#include "typing/subtyping.h"

namespace bq::typing {

namespace {

using ast::ComparisonOp;
using ast::ScalarKind;
using Case = DynamicComparisonCase;
using Static = StaticComparisonCase;
using Frame = diagnostics::TypingFrame;
using Message = diagnostics::TypeErrorMessage;

// Decides whether two types can be compared and builds evidence of how, as a tree of cases that
// follows the nesting of the operands. type_comparison normalises both sides and picks one rule;
// container rules recurse through type_comparison_with_context on their element types and wrap the
// evidence that comes back, so the tree grows from the scalars or labels outwards. The public
// overload then keeps that evidence for dynamic operands, or turns it into the static form with
// to_static and reports a plain bool. No state is shared between calls; failures travel as
// TypingFailure and gain a frame per level.
struct ComparisonOutcome {
  Type type;  // always a Comparison
  Case evidence;
};

// A range of naturals compares like a scalar.
bool compares_as_scalar(const Type& type) {
  return type.is<Type::Scalar>() || type.is<Type::RangeNat>();
}
bool array_like(const Type& type) { return type.is<Type::Tensor>() || type.is<Type::Jagged>(); }

// suffix is joined directly to the operator's symbol, so it must bring its own leading space. As
// the function does not return, callers can end on it without a result.
[[noreturn]] void not_comparable(ComparisonOp op, const Type& l, const Type& r,
                                 const ast::SrcSpan& loc, const char* suffix = "") {
  std::string kind = "comparison operator " + std::string(ast::comparison_op_symbol(op)) + suffix;
  raise_type_error(
      {Message::BinaryInstanceNotFound{std::move(kind), type_ref(l), type_ref(r), loc}});
}

Type comparison_of(const Type& l, const Type& r) {
  return make_comparison_type(unlocated(l), unlocated(r));
}

// The argument must be a Tensor or a Jagged: whatever is not a Tensor is read as a Jagged without
// a test. The returned reference points into the argument, so the array has to stay alive while it
// is used.
const Shape& array_shape(const Type& array) {
  if (const auto* t = array.get_if<Type::Tensor>()) return t->spec.shape;
  return array.get_if<Type::Jagged>()->spec.shape;
}
const Type& array_element(const Type& array) {
  if (const auto* t = array.get_if<Type::Tensor>()) return t->spec.element->inner;
  return array.get_if<Type::Jagged>()->spec.element->inner;
}
TensorLikeSpec array_spec(const Type& array) {
  if (const auto* t = array.get_if<Type::Tensor>()) return TensorLikeSpec{t->spec};
  return TensorLikeSpec{array.get_if<Type::Jagged>()->spec};
}
// The same kind of array and shape with another element type.
Type with_element(const Type& array, TypeRef element) {
  if (array.is<Type::Tensor>()) return Type::Tensor{TensorSpec{array_shape(array), element}};
  return Type::Jagged{JaggedSpec{array_shape(array), std::move(element)}};
}

// Both pointers lead into the Type given to dict_parts and are valid only as long as it lives. For
// a type that is no dictionary both are null, and the callers below dereference without testing,
// so they must pass dictionaries only.
struct DictParts {
  const TypeRef* key = nullptr;
  const TypeRef* value = nullptr;
};
DictParts dict_parts(const Type& type) {
  if (const auto* d = type.get_if<Type::TotalDict>()) return {&d->key, &d->value};
  if (const auto* d = type.get_if<Type::PartialDict>()) return {&d->key, &d->value};
  return {};
}

ComparisonOutcome type_comparison_with_context(const Type& lhs, const Type& rhs, ComparisonOp op,
                                               const ast::SrcSpan& loc);

// Keeps the evidence and drops the element comparison's type, because the callers report the whole
// operands as the two sides. It goes through the context version so that a failing element level
// adds its own frame.
Rc<Case> compare_elements(const Type& l, const Type& r, ComparisonOp op, const ast::SrcSpan& loc) {
  return Rc<Case>(type_comparison_with_context(l, r, op, loc).evidence);
}

ComparisonOutcome compare_labels(const Type& l, const Type& r, ComparisonOp op) {
  // Labels have no order here, so anything but equality is refused before the operator is narrowed
  // to EqualityOp, which is given just these two values.
  if (op != ComparisonOp::Eql && op != ComparisonOp::Neq) {
    raise_type_error({Message::ConversionError{ast::ConversionError{
        ast::ConversionError::UnsupportedComparisonOperatorOnCategoryLabel{op}}}});
  }
  const ast::EqualityOp eq = op == ComparisonOp::Eql ? ast::EqualityOp::Eql : ast::EqualityOp::Neq;
  // The caller has already found the two names equal, so the left one stands for both.
  return {comparison_of(l, r),
          Case::CategoryLabel{eq, l.get_if<Type::CategoryLabel>()->name.inner}};
}

ComparisonOutcome compare_scalars(const Type& l, const Type& r, const ast::SrcSpan& loc) {
  std::optional<Type> join = join_types(l, r);
  if (!join) raise_type_error({Message::IncompatibleTypes{type_ref(l), type_ref(r), loc}});
  // Both sides of the result are the join, not the original operands. If l has type A, r has type
  // B and they join to J, the outcome is a comparison of J with J.
  return {comparison_of(*join, *join), Case::Scalar{Rc<Type>(*join)}};
}

ComparisonOutcome array_with_scalar(const Type& l, const Type& r, ComparisonOp op,
                                    const ast::SrcSpan& loc, bool array_on_left) {
  // The operands are never swapped to reduce two cases to one: for an ordering operator, left and
  // right matter, so each side has its own evidence case and the element takes its array's place.
  if (array_on_left) {
    Rc<Case> inner = compare_elements(array_element(l), r, op, loc);
    return {comparison_of(l, r), Case::TensorLikeVsScalar{array_spec(l), std::move(inner)}};
  }
  Rc<Case> inner = compare_elements(l, array_element(r), op, loc);
  return {comparison_of(l, r), Case::ScalarVsTensorLike{array_spec(r), std::move(inner)}};
}

// Two tensors or two jagged arrays: the shapes unify before the elements are compared; the
// sides of the result carry the element comparison's sides.
ComparisonOutcome array_with_array(const Type& l, const Type& r, ComparisonOp op,
                                   const ast::SrcSpan& loc) {
  // Only success matters at this point; the joined shape itself comes from join_array_specs below.
  // Testing first makes a shape conflict surface before any element error.
  if (!join_shape_dims(array_shape(l), array_shape(r))) not_comparable(op, l, r, loc);
  ComparisonOutcome inner =
      type_comparison_with_context(array_element(l), array_element(r), op, loc);
  const auto& sides = *inner.type.get_if<Type::Comparison>();
  // The element comparison may have widened its sides. Two tensors of shape [3] with element types
  // A and B that join to J become two tensors of J, which gives join_array_specs matching element
  // types to work with.
  Type l2 = with_element(l, sides.lhs);
  Type r2 = with_element(r, sides.rhs);
  std::optional<TensorLikeSpec> spec;
  // If l2 is a Tensor then r2 is too, since the caller pairs arrays of one kind and with_element
  // keeps the kind. The unchecked get_if on r2 relies on this.
  if (const auto* lt = l2.get_if<Type::Tensor>()) {
    if (auto joined = join_array_specs(lt->spec, r2.get_if<Type::Tensor>()->spec))
      spec = TensorLikeSpec{std::move(*joined)};
  } else if (auto joined = join_array_specs(l2.get_if<Type::Jagged>()->spec,
                                            r2.get_if<Type::Jagged>()->spec)) {
    spec = TensorLikeSpec{std::move(*joined)};
  }
  // Compared elements without a common type (a stream against a scalar) leave no element
  // type for the pair: the arrays are not comparable.
  if (!spec) not_comparable(op, l, r, loc);
  return {comparison_of(l2, r2),
          Case::TensorLikeVsTensorLike{std::move(*spec), Rc<Case>(std::move(inner.evidence))}};
}

// C is the evidence case to build. It is filled by position with key, value and inner, so each
// case used here must declare its fields in that order.
template <class C>
ComparisonOutcome dict_with_scalar(const Type& l, const Type& r, ComparisonOp op,
                                   const ast::SrcSpan& loc, bool dict_on_left) {
  const DictParts dict = dict_parts(dict_on_left ? l : r);
  Rc<Case> inner = dict_on_left ? compare_elements((*dict.value)->inner, r, op, loc)
                                : compare_elements(l, (*dict.value)->inner, op, loc);
  return {comparison_of(l, r), C{*dict.key, *dict.value, std::move(inner)}};
}

// Values compared pairwise; the keys must denote the same type.
ComparisonOutcome total_dicts(const Type& l, const Type& r, ComparisonOp op,
                              const ast::SrcSpan& loc) {
  const DictParts ld = dict_parts(l);
  const DictParts rd = dict_parts(r);
  if (!types_equivalent((*ld.key)->inner, (*rd.key)->inner))
    not_comparable(op, l, r, loc, " (incompatible key types)");
  Rc<Case> inner = compare_elements((*ld.value)->inner, (*rd.value)->inner, op, loc);
  // The evidence holds the left dictionary's key and value types alone; the right key is known to
  // be equivalent, and the right value type remains in the comparison type.
  return {comparison_of(l, r), Case::TotalDictVsTotalDict{*ld.key, *ld.value, std::move(inner)}};
}

// A scalar-like operand against a container, on either side.
std::optional<ComparisonOutcome> scalar_against(const Type& l, const Type& r, ComparisonOp op,
                                                const ast::SrcSpan& loc, bool scalar_on_left) {
  const Type& other = scalar_on_left ? r : l;
  // The flag is inverted because array_with_scalar asks for the array's side. With the scalar on
  // the right, scalar_on_left is false, other is l, and array_on_left is passed as true.
  if (array_like(other)) return array_with_scalar(l, r, op, loc, !scalar_on_left);
  if (const auto* s = other.get_if<Type::Stream>()) {
    if (scalar_on_left)
      return ComparisonOutcome{comparison_of(l, r), Case::ScalarVsStream{compare_elements(
                                                        l, s->element->inner, op, loc)}};
    return ComparisonOutcome{comparison_of(l, r),
                             Case::StreamVsScalar{compare_elements(s->element->inner, r, op, loc)}};
  }
  if (other.is<Type::TotalDict>()) {
    return scalar_on_left ? dict_with_scalar<Case::ScalarVsTotalDict>(l, r, op, loc, false)
                          : dict_with_scalar<Case::TotalDictVsScalar>(l, r, op, loc, true);
  }
  if (other.is<Type::PartialDict>()) {
    return scalar_on_left ? dict_with_scalar<Case::ScalarVsPartialDict>(l, r, op, loc, false)
                          : dict_with_scalar<Case::PartialDictVsScalar>(l, r, op, loc, true);
  }
  // Nullopt means that no rule applies, which is not yet an error: the caller can still retry with
  // set element types.
  return std::nullopt;
}

ComparisonOutcome type_comparison(const Type& lhs, const Type& rhs, ComparisonOp op,
                                  const ast::SrcSpan& loc) {
  // Every level normalises again, because the recursion passes in element types taken from inside
  // a container.
  const Type l = normalize_type_default(lhs);
  const Type r = normalize_type_default(rhs);
  const auto* l_label = l.get_if<Type::CategoryLabel>();
  const auto* r_label = r.get_if<Type::CategoryLabel>();
  // Labels of different categories do not stop here; they fall through to the tests below, where
  // no label rule is left for them.
  if (l_label != nullptr && r_label != nullptr && l_label->name.inner == r_label->name.inner)
    return compare_labels(l, r, op);
  const bool ls = compares_as_scalar(l);
  const bool rs = compares_as_scalar(r);
  if (ls && rs) return compare_scalars(l, r, loc);
  std::optional<ComparisonOutcome> outcome;
  // Exactly one side is scalar-like at this point, since the case of both has returned, so ls
  // alone tells which side it is.
  if (ls || rs) {
    outcome = scalar_against(l, r, op, loc, ls);
  } else if ((l.is<Type::Tensor>() && r.is<Type::Tensor>()) ||
             (l.is<Type::Jagged>() && r.is<Type::Jagged>())) {
    outcome = array_with_array(l, r, op, loc);
  } else if (l.is<Type::TotalDict>() && r.is<Type::TotalDict>()) {
    outcome = total_dicts(l, r, op, loc);
  }
  if (outcome) return std::move(*outcome);
  // An element of a set may still stand for a comparable operand: retry with its element type.
  Type a = l;
  // Copies are needed because resolve_element_of_set changes its argument in place, while l and r
  // are still wanted for the error below.
  Type b = r;
  const bool changed_a = resolve_element_of_set(a);
  const bool changed_b = resolve_element_of_set(b);
  // Retrying only after a change keeps the recursion from repeating itself with the same operands.
  // If the retry fails, the error has a frame for the resolved types and then one for the types
  // given here.
  if (changed_a || changed_b) return type_comparison_with_context(a, b, op, loc);
  not_comparable(op, l, r, loc);
}

void push_comparison_frame(TypingFailure& failure, const Type& lhs, const Type& rhs,
                           ComparisonOp op, const ast::SrcSpan& loc) {
  failure.error.push_item(Frame{Frame::CheckComparison{type_ref(lhs), type_ref(rhs), op, loc}});
}

ComparisonOutcome type_comparison_with_context(const Type& lhs, const Type& rhs, ComparisonOp op,
                                               const ast::SrcSpan& loc) {
  ast::RecursionStep step;
  try {
    return type_comparison(lhs, rhs, op, loc);
  } catch (TypingFailure& failure) {
    // Frames are added while unwinding, so the innermost level comes first: a tensor with a bad
    // element type records the element pair and then the tensor pair. They show the operands as
    // passed in, before normalisation.
    push_comparison_frame(failure, lhs, rhs, op, loc);
    throw;
  }
}

// ---- the compact case of static comparisons, and back ----

Static to_static(const Case& c);
Case to_dynamic(const Static& c);

// Turns one case into its static counterpart, converting nested evidence first. Containers always
// convert if their inner case does; the Scalar case decides whether the whole tree can be static.
struct ToStatic {
  Rc<Static> inner(const Rc<Case>& c) const { return Rc<Static>(to_static(*c)); }

  Static operator()(const Case::CategoryLabel& c) const {
    return Static::CategoryLabel{c.operator_, c.name};
  }
  Static operator()(const Case::Scalar& c) const {
    const Type& join = *c.type;
    const auto* s = join.get_if<Type::Scalar>();
    // The static form keeps just the scalar's kind, so the mode has to be tested before it is
    // lost. A range becomes Natural, and any other join raises, with the same text for both
    // operands because they share the join.
    if (s != nullptr && s->mode == ast::Stage::Static)
      return Static::Scalar{ComparableScalars{s->kind}};
    if (join.is<Type::RangeNat>()) return Static::Scalar{ComparableScalars{ScalarKind::Natural}};
    const std::string text = diagnostics::type_text(join);
    raise_type_error({Message::ConversionError{
        ast::ConversionError{ast::ConversionError::InvalidLogicalOperationInvolvingDecisionVariable{
            "comparison", text, text}}}});
  }
  Static operator()(const Case::StreamVsScalar& c) const {
    return Static::StreamVsScalar{inner(c.inner)};
  }
  Static operator()(const Case::ScalarVsStream& c) const {
    return Static::ScalarVsStream{inner(c.inner)};
  }
  Static operator()(const Case::ScalarVsTensorLike& c) const {
    // The static case lists inner before spec, the reverse of the dynamic one, so the arguments
    // cannot simply be copied across in order.
    return Static::ScalarTensorLike{inner(c.inner), c.spec};
  }
  Static operator()(const Case::TensorLikeVsScalar& c) const {
    return Static::TensorLikeScalar{c.spec, inner(c.inner)};
  }
  Static operator()(const Case::TensorLikeVsTensorLike& c) const {
    return Static::SameShapeTensorLike{c.spec, inner(c.inner)};
  }
  Static operator()(const Case::TotalDictVsScalar& c) const {
    return Static::TotalDictVsScalar{c.key, c.value, inner(c.inner)};
  }
  Static operator()(const Case::ScalarVsTotalDict& c) const {
    return Static::ScalarVsTotalDict{c.key, c.value, inner(c.inner)};
  }
  Static operator()(const Case::PartialDictVsScalar& c) const {
    return Static::PartialDictVsScalar{c.key, c.value, inner(c.inner)};
  }
  Static operator()(const Case::ScalarVsPartialDict& c) const {
    return Static::ScalarVsPartialDict{c.key, c.value, inner(c.inner)};
  }
  Static operator()(const Case::TotalDictVsTotalDict& c) const {
    return Static::TotalDictVsTotalDict{c.key, c.value, inner(c.inner)};
  }
};

struct ToDynamic {
  Rc<Case> inner(const Rc<Static>& c) const { return Rc<Case>(to_dynamic(*c)); }

  Case operator()(const Static::CategoryLabel& c) const {
    return Case::CategoryLabel{c.operator_, c.name};
  }
  Case operator()(const Static::Scalar& c) const {
    // The kind comes back as a Dynamic scalar whatever it was before. A range that became Natural
    // on the way to the static form returns as a Dynamic Natural scalar, so a round trip does not
    // restore the original evidence.
    return Case::Scalar{Rc<Type>(scalar(ast::Stage::Dynamic, c.scalars.kind))};
  }
  Case operator()(const Static::ScalarTensorLike& c) const {
    return Case::ScalarVsTensorLike{c.spec, inner(c.inner)};
  }
  Case operator()(const Static::TensorLikeScalar& c) const {
    return Case::TensorLikeVsScalar{c.spec, inner(c.inner)};
  }
  Case operator()(const Static::SameShapeTensorLike& c) const {
    return Case::TensorLikeVsTensorLike{c.spec, inner(c.inner)};
  }
  Case operator()(const Static::StreamVsScalar& c) const {
    return Case::StreamVsScalar{inner(c.inner)};
  }
  Case operator()(const Static::ScalarVsStream& c) const {
    return Case::ScalarVsStream{inner(c.inner)};
  }
  Case operator()(const Static::TotalDictVsScalar& c) const {
    return Case::TotalDictVsScalar{c.key, c.value, inner(c.inner)};
  }
  Case operator()(const Static::ScalarVsTotalDict& c) const {
    return Case::ScalarVsTotalDict{c.key, c.value, inner(c.inner)};
  }
  Case operator()(const Static::PartialDictVsScalar& c) const {
    return Case::PartialDictVsScalar{c.key, c.value, inner(c.inner)};
  }
  Case operator()(const Static::ScalarVsPartialDict& c) const {
    return Case::ScalarVsPartialDict{c.key, c.value, inner(c.inner)};
  }
  Case operator()(const Static::TotalDictVsTotalDict& c) const {
    return Case::TotalDictVsTotalDict{c.key, c.value, inner(c.inner)};
  }
};

Static to_static(const Case& c) {
  ast::RecursionStep step;
  // std::visit needs an overload for every alternative, so a new comparison case will not compile
  // until the visitor handles it.
  return std::visit(ToStatic{}, c.node);
}
Case to_dynamic(const Static& c) {
  ast::RecursionStep step;
  return std::visit(ToDynamic{}, c.node);
}

}  // namespace

namespace raising {

ComparisonTyping typed_comparison_overload(const Type& lhs, const Type& rhs, ComparisonOp op,
                                           const ast::SrcSpan& loc) {
  return ast::run_guarded([&]() -> ComparisonTyping {
    // Whether decision variables may take part is read from the operands as written.
    const bool dynamic = type_is_dynamic(lhs) || type_is_dynamic(rhs);
    try {
      ComparisonOutcome outcome = type_comparison_with_context(lhs, rhs, op, loc);
      // Dynamic operands keep the Comparison type with its two sides.
      if (dynamic)
        return {std::move(outcome.type), ComparisonDict::Dynamic{std::move(outcome.evidence)}};
      // Static operands yield a bool and the Comparison type is discarded. to_static may raise, so
      // it has to run inside the try.
      return {bool_type(), ComparisonDict::Static{to_static(outcome.evidence)}};
    } catch (TypingFailure& failure) {
      push_comparison_frame(failure, lhs, rhs, op, loc);
      throw;
    }
  });
}

}  // namespace raising

TypingResult<ComparisonTyping> typed_comparison_overload(const Type& lhs, const Type& rhs,
                                                         ComparisonOp op, const ast::SrcSpan& loc) {
  return catching([&] { return raising::typed_comparison_overload(lhs, rhs, op, loc); });
}

TypingResult<StaticComparisonCase> to_static_comparison_case(const DynamicComparisonCase& c) {
  // Fails when a scalar join inside the tree is neither a Static scalar nor a range of naturals;
  // catching hands that failure back as the result instead of letting it propagate.
  return catching([&] { return ast::run_guarded([&] { return to_static(c); }); });
}

DynamicComparisonCase from_static_comparison_case(const StaticComparisonCase& c) {
  // Returns a plain value without catching, because none of the ToDynamic conversions raises a
  // type error of its own.
  return ast::run_guarded([&] { return to_dynamic(c); });
}

}  // namespace bq::typing
