// The bodies of the tree builders of trees.h, included only by trees_<phase>.cpp.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ast/printing/trees.h"

namespace bq::ast::trees {

template <class P>
typename P::Ext ext() {
  if constexpr (std::is_same_v<P, TypedPhase>) {
    return WithType{Rc<Type<TypedPhase>>(Type<TypedPhase>(Type<TypedPhase>::Bool{})), {}};
  } else {
    return typename P::Ext{};
  }
}

template <class P>
typename P::ValueExt value_ext() {
  if constexpr (std::is_same_v<P, TypedPhase>) {
    return std::get<WithType>(ext<P>());
  } else {
    return typename P::ValueExt{};
  }
}

template <class P>
auto Trees<P>::node(E e) -> Ref {
  return located_expr<P>(std::move(e));
}

template <class P>
auto Trees<P>::fv(const std::string& name) -> Ref {
  return node(typename E::FVar{sym(name), ext<P>()});
}

template <class P>
auto Trees<P>::bv(std::uint64_t binder, std::uint64_t offset) -> Ref {
  return node(typename E::BVar{BoundVar{binder, offset}, ext<P>()});
}

template <class P>
auto Trees<P>::lit(LiteralValue<P> value) -> Ref {
  return node(typename E::Literal{located(std::move(value)), ext<P>()});
}

template <class P>
auto Trees<P>::i(std::int64_t v) -> Ref {
  return lit(typename LiteralValue<P>::Integer{located(v), value_ext<P>()});
}

template <class P>
auto Trees<P>::f(double v) -> Ref {
  return lit(typename LiteralValue<P>::Float{located(v), value_ext<P>()});
}

template <class P>
auto Trees<P>::s(const std::string& v) -> Ref {
  return lit(typename LiteralValue<P>::String{located(v), value_ext<P>()});
}

template <class P>
auto Trees<P>::b(bool v) -> Ref {
  return lit(typename LiteralValue<P>::Bool{located(v), value_ext<P>()});
}

template <class P>
auto Trees<P>::bin(BinaryNumericOp op, Ref a, Ref c) -> Ref {
  return node(
      typename E::OverloadedBinaryNumeric{located(op), std::move(a), std::move(c), ext<P>()});
}

template <class P>
auto Trees<P>::logic(BinaryLogicalOp op, Ref a, Ref c) -> Ref {
  return node(
      typename E::OverloadedBinaryLogical{located(op), std::move(a), std::move(c), ext<P>()});
}

template <class P>
auto Trees<P>::cmp(ComparisonOp op, Ref a, Ref c) -> Ref {
  return node(typename E::OverloadedComparison{
      Comparison<P>{located(op), std::move(a), std::move(c), ext<P>()}});
}

template <class P>
auto Trees<P>::un(UnaryNumericOp op, Ref a) -> Ref {
  return node(typename E::OverloadedUnaryNumeric{located(op), std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::neg(Ref a) -> Ref {
  return un(UnaryNumericOp::Neg, std::move(a));
}

template <class P>
auto Trees<P>::not_(Ref a) -> Ref {
  return node(
      typename E::OverloadedUnaryLogical{located(UnaryLogicalOp{}), std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::shape_op(ShapeOp op, Ref a) -> Ref {
  return node(typename E::OverloadedShapeOp{located(std::move(op)), std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::fold(OverloadedFoldOp op, Ref a) -> Ref {
  return node(typename E::OverloadedNumericFold{located(op), std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::fold_along(OverloadedFoldOp op, Ref a,
                          std::optional<std::vector<std::uint64_t>> axes) -> Ref {
  std::optional<std::vector<Located<std::uint64_t>>> located_axes;
  if (axes) {
    located_axes.emplace();
    for (std::uint64_t axis : *axes) located_axes->push_back(located(axis));
  }
  return node(
      typename E::FoldTensorLike{located(op), std::move(a), std::move(located_axes), ext<P>()});
}

template <class P>
auto Trees<P>::dict_op(DictOpKind op, Ref d) -> Ref {
  return node(typename E::DictOp{located(op), std::move(d), ext<P>()});
}

template <class P>
auto Trees<P>::pvar(std::uint64_t offset, std::optional<std::string> hint) -> PRef {
  typename Pat::BVar v{offset, std::nullopt, ext<P>()};
  if (hint) v.name_hint = located(IrrelevantName{sym(*hint)});
  return PRef(located(Pat(std::move(v))));
}

template <class P>
auto Trees<P>::pfree(const std::string& name) -> PRef {
  return PRef(located(Pat(typename Pat::FVar{sym(name), ext<P>()})));
}

template <class P>
auto Trees<P>::ptuple(std::vector<PRef> members) -> PRef {
  return PRef(located(Pat(typename Pat::Tuple{std::move(members), ext<P>()})));
}

template <class P>
auto Trees<P>::lam(PRef pattern, Ref body, std::optional<TRef> hint) -> Ref {
  return node(typename E::Lam{std::move(pattern), std::move(hint), std::move(body), ext<P>()});
}

template <class P>
auto Trees<P>::lam(const std::string& hint, Ref body) -> Ref {
  return lam(pvar(0, hint), std::move(body));
}

template <class P>
auto Trees<P>::app(Ref fn, Ref arg) -> Ref {
  return node(typename E::App{std::move(fn), std::move(arg), ext<P>()});
}

template <class P>
auto Trees<P>::sig(Ref body, TRef type) -> Ref {
  return node(typename E::Sig{std::move(body), std::move(type), ext<P>()});
}

template <class P>
auto Trees<P>::sub(Ref body, std::vector<Ref> indices) -> Ref {
  return node(typename E::Subscript{std::move(body), located(SubscriptItems<P>(std::move(indices))),
                                    ext<P>()});
}

template <class P>
auto Trees<P>::tuple(std::vector<Ref> items) -> Ref {
  return node(typename E::Tuple{std::move(items), ext<P>()});
}

template <class P>
auto Trees<P>::list(std::vector<Ref> items) -> Ref {
  return node(typename E::List{std::move(items), ext<P>()});
}

template <class P>
auto Trees<P>::dict(std::vector<std::pair<Ref, Ref>> entries) -> Ref {
  return node(typename E::Dict{DictEntries<P>(std::move(entries)), ext<P>()});
}

template <class P>
auto Trees<P>::slice(std::optional<Ref> start, std::optional<Ref> stop, std::optional<Ref> step)
    -> Ref {
  return node(typename E::Slice{
      located(SliceSpec<P>{std::move(start), std::move(stop), std::move(step)}), ext<P>()});
}

template <class P>
auto Trees<P>::range(RangeSpec<P> spec) -> Ref {
  return node(typename E::Range{std::move(spec), ext<P>()});
}

template <class P>
auto Trees<P>::range_to(Ref stop) -> Ref {
  return range(typename RangeSpec<P>::To{std::move(stop)});
}

template <class P>
auto Trees<P>::range_from_to(Ref start, Ref stop) -> Ref {
  return range(typename RangeSpec<P>::FromTo{std::move(start), std::move(stop)});
}

template <class P>
auto Trees<P>::range_step(Ref start, Ref stop, Ref step) -> Ref {
  return range(
      typename RangeSpec<P>::FromToStep{std::move(start), std::move(stop), std::move(step)});
}

template <class P>
auto Trees<P>::gen_array(Ref fn, std::vector<Ref> shape) -> Ref {
  return node(typename E::GenArray{std::move(fn), std::move(shape), ext<P>()});
}

template <class P>
auto Trees<P>::gen_dict(Ref keys, Ref fn) -> Ref {
  return node(typename E::GenDict{std::move(keys), std::move(fn), ext<P>()});
}

template <class P>
auto Trees<P>::map(Ref fn, Ref s) -> Ref {
  return node(typename E::Map{std::move(fn), std::move(s), ext<P>()});
}

template <class P>
auto Trees<P>::flat_map(Ref fn, Ref s) -> Ref {
  return node(typename E::FlatMap{std::move(fn), std::move(s), ext<P>()});
}

template <class P>
auto Trees<P>::filter(Ref pred, Ref s) -> Ref {
  return node(typename E::Filter{std::move(pred), std::move(s), ext<P>()});
}

template <class P>
auto Trees<P>::roll(Ref a, Ref offset, std::optional<std::uint64_t> axis) -> Ref {
  return node(typename E::Roll{std::move(a), std::move(offset), axis, ext<P>()});
}

template <class P>
auto Trees<P>::rows(Ref a) -> Ref {
  return node(typename E::Rows{std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::indices(Ref a) -> Ref {
  return node(typename E::Indices{std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::enumerate(Ref a) -> Ref {
  return node(typename E::Enumerate{std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::nd_enumerate(Ref a) -> Ref {
  return node(typename E::NDEnumerate{std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::to_stream(Ref a) -> Ref {
  return node(typename E::ToStream{std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::unique(Ref a) -> Ref {
  return node(typename E::Unique{std::move(a), ext<P>()});
}

template <class P>
auto Trees<P>::labels(const std::string& name) -> Ref {
  return node(typename E::IterCategoryLabels{sym(name), ext<P>()});
}

template <class P>
auto Trees<P>::label_count(const std::string& name) -> Ref {
  return node(typename E::CategoryLabelCount{sym(name), ext<P>()});
}

template <class P>
auto Trees<P>::ty(Ty t) -> TRef {
  return located_type<P>(std::move(t));
}

template <class P>
auto Trees<P>::scalar(ScalarKind kind, Stage stage) -> TRef {
  return ty(scalar_type<P>(stage, kind));
}

template <class P>
auto Trees<P>::dim(const std::string& bound) -> DimSpec<P> {
  return DimSpec<P>::of(range_nat(fv(bound)));
}

template <class P>
auto Trees<P>::dim_any() -> DimSpec<P> {
  return DimSpec<P>::inferred_from_data();
}

template <class P>
auto Trees<P>::tensor(std::vector<DimSpec<P>> shape, TRef element) -> TRef {
  return ty(typename Ty::Tensor{TensorSpec<P>{std::move(shape), std::move(element)}});
}

template <class P>
auto Trees<P>::jagged(std::vector<DimSpec<P>> shape, TRef element) -> TRef {
  return ty(typename Ty::Jagged{JaggedSpec<P>{std::move(shape), std::move(element)}});
}

template <class P>
auto Trees<P>::ttuple(std::vector<TRef> components) -> TRef {
  return ty(typename Ty::Tuple{std::move(components)});
}

template <class P>
auto Trees<P>::stream(TRef element) -> TRef {
  return ty(typename Ty::Stream{std::move(element)});
}

template <class P>
auto Trees<P>::arrow(TRef from, TRef to) -> TRef {
  return ty(typename Ty::Arrow{std::move(from), std::move(to)});
}

template <class P>
auto Trees<P>::tcmp(TRef a, TRef c) -> TRef {
  return ty(typename Ty::Comparison{std::move(a), std::move(c)});
}

template <class P>
auto Trees<P>::range_nat(Ref bound) -> TRef {
  return ty(typename Ty::RangeNat{std::move(bound)});
}

template <class P>
auto Trees<P>::element_of(Ref set) -> TRef {
  return ty(typename Ty::ElementOf{std::move(set)});
}

template <class P>
auto Trees<P>::partial_dict(TRef k, TRef v) -> TRef {
  return ty(typename Ty::PartialDict{std::move(k), std::move(v)});
}

template <class P>
auto Trees<P>::total_dict(TRef k, TRef v) -> TRef {
  return ty(typename Ty::TotalDict{std::move(k), std::move(v)});
}

template <class P>
auto Trees<P>::literal_strings(std::initializer_list<const char*> members) -> TRef {
  Variants variants;
  for (const char* m : members) variants.insert(sym(m));
  return ty(typename Ty::LiteralString{located(std::move(variants))});
}

template <class P>
auto Trees<P>::label(const std::string& name) -> TRef {
  return ty(typename Ty::CategoryLabel{located(sym(name))});
}

}  // namespace bq::ast::trees
