// Builders of expression trees and type terms in any phase, for the printer tests. Nodes get
// the phase's empty extension (a typed node is annotated `bool`, which no printer shows).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/expr.h"
#include "ast/type.h"
#include "support/interner.h"

namespace bq::ast::trees {

template <class P>
typename P::Ext ext() {
  if constexpr (std::is_same_v<P, TypedPhase>) {
    return WithType{Rc<Type<TypedPhase>>(Type<TypedPhase>(Type<TypedPhase>::Bool{})), {}};
  } else {
    return typename P::Ext{};
  }
}

inline support::Symbol sym(const std::string& text) { return support::Symbol::intern(text); }

template <class P>
struct Trees {
  using E = AstExpr<P>;
  using Ref = ExprRef<P>;
  using Ty = Type<P>;
  using TRef = TypeRef<P>;
  using Pat = Pattern<P>;
  using PRef = PatternRef<P>;

  static Ref node(E e) { return located_expr<P>(std::move(e)); }

  // --- leaves
  static Ref fv(const std::string& name) { return node(typename E::FVar{sym(name), ext<P>()}); }
  static Ref bv(std::uint64_t binder, std::uint64_t offset) {
    return node(typename E::BVar{BoundVar{binder, offset}, ext<P>()});
  }
  static Ref lit(LiteralValue<P> value) {
    return node(typename E::Literal{located(std::move(value)), ext<P>()});
  }
  static Ref i(std::int64_t v) { return lit(typename LiteralValue<P>::Integer{located(v), ext<P>()}); }
  static Ref f(double v) { return lit(typename LiteralValue<P>::Float{located(v), ext<P>()}); }
  static Ref s(const std::string& v) {
    return lit(typename LiteralValue<P>::String{located(v), ext<P>()});
  }
  static Ref b(bool v) { return lit(typename LiteralValue<P>::Bool{located(v), ext<P>()}); }

  // --- operators
  static Ref bin(BinaryNumericOp op, Ref a, Ref c) {
    return node(typename E::OverloadedBinaryNumeric{located(op), std::move(a), std::move(c), ext<P>()});
  }
  static Ref logic(BinaryLogicalOp op, Ref a, Ref c) {
    return node(typename E::OverloadedBinaryLogical{located(op), std::move(a), std::move(c), ext<P>()});
  }
  static Ref cmp(ComparisonOp op, Ref a, Ref c) {
    return node(typename E::OverloadedComparison{
        Comparison<P>{located(op), std::move(a), std::move(c), ext<P>()}});
  }
  static Ref un(UnaryNumericOp op, Ref a) {
    return node(typename E::OverloadedUnaryNumeric{located(op), std::move(a), ext<P>()});
  }
  static Ref neg(Ref a) { return un(UnaryNumericOp::Neg, std::move(a)); }
  static Ref not_(Ref a) {
    return node(typename E::OverloadedUnaryLogical{located(UnaryLogicalOp{}), std::move(a), ext<P>()});
  }
  static Ref shape_op(ShapeOp op, Ref a) {
    return node(typename E::OverloadedShapeOp{located(std::move(op)), std::move(a), ext<P>()});
  }
  static Ref fold(OverloadedFoldOp op, Ref a) {
    return node(typename E::OverloadedNumericFold{located(op), std::move(a), ext<P>()});
  }
  static Ref fold_along(OverloadedFoldOp op, Ref a, std::optional<std::vector<std::uint64_t>> axes) {
    std::optional<std::vector<Located<std::uint64_t>>> located_axes;
    if (axes) {
      located_axes.emplace();
      for (std::uint64_t axis : *axes) located_axes->push_back(located(axis));
    }
    return node(typename E::FoldTensorLike{located(op), std::move(a), std::move(located_axes), ext<P>()});
  }
  static Ref dict_op(DictOpKind op, Ref d) {
    return node(typename E::DictOp{located(op), std::move(d), ext<P>()});
  }

  // --- binders and calls
  static PRef pvar(std::uint64_t offset, std::optional<std::string> hint = std::nullopt) {
    typename Pat::BVar v{offset, std::nullopt, ext<P>()};
    if (hint) v.name_hint = located(IrrelevantName{sym(*hint)});
    return PRef(located(Pat(std::move(v))));
  }
  static PRef pfree(const std::string& name) {
    return PRef(located(Pat(typename Pat::FVar{sym(name), ext<P>()})));
  }
  static PRef ptuple(std::vector<PRef> members) {
    return PRef(located(Pat(typename Pat::Tuple{std::move(members), ext<P>()})));
  }
  static Ref lam(PRef pattern, Ref body, std::optional<TRef> hint = std::nullopt) {
    return node(typename E::Lam{std::move(pattern), std::move(hint), std::move(body), ext<P>()});
  }
  static Ref lam(const std::string& hint, Ref body) { return lam(pvar(0, hint), std::move(body)); }
  static Ref app(Ref fn, Ref arg) { return node(typename E::App{std::move(fn), std::move(arg), ext<P>()}); }
  static Ref sig(Ref body, TRef type) {
    return node(typename E::Sig{std::move(body), std::move(type), ext<P>()});
  }
  static Ref sub(Ref body, std::vector<Ref> indices) {
    return node(typename E::Subscript{std::move(body), located(std::move(indices)), ext<P>()});
  }

  // --- containers
  static Ref tuple(std::vector<Ref> items) { return node(typename E::Tuple{std::move(items), ext<P>()}); }
  static Ref list(std::vector<Ref> items) { return node(typename E::List{std::move(items), ext<P>()}); }
  static Ref dict(std::vector<std::pair<Ref, Ref>> entries) {
    return node(typename E::Dict{DictEntries<P>(std::move(entries)), ext<P>()});
  }
  static Ref slice(std::optional<Ref> start, std::optional<Ref> stop, std::optional<Ref> step) {
    return node(typename E::Slice{located(SliceSpec<P>{std::move(start), std::move(stop), std::move(step)}),
                                  ext<P>()});
  }
  static Ref range(RangeSpec<P> spec) { return node(typename E::Range{std::move(spec), ext<P>()}); }
  static Ref range_to(Ref stop) { return range(typename RangeSpec<P>::To{std::move(stop)}); }
  static Ref range_from_to(Ref start, Ref stop) {
    return range(typename RangeSpec<P>::FromTo{std::move(start), std::move(stop)});
  }
  static Ref range_step(Ref start, Ref stop, Ref step) {
    return range(typename RangeSpec<P>::FromToStep{std::move(start), std::move(stop), std::move(step)});
  }
  static Ref gen_array(Ref fn, std::vector<Ref> shape) {
    return node(typename E::GenArray{std::move(fn), std::move(shape), ext<P>()});
  }
  static Ref gen_dict(Ref keys, Ref fn) {
    return node(typename E::GenDict{std::move(keys), std::move(fn), ext<P>()});
  }

  // --- streams and methods
  static Ref map(Ref fn, Ref s) { return node(typename E::Map{std::move(fn), std::move(s), ext<P>()}); }
  static Ref flat_map(Ref fn, Ref s) { return node(typename E::FlatMap{std::move(fn), std::move(s), ext<P>()}); }
  static Ref filter(Ref pred, Ref s) { return node(typename E::Filter{std::move(pred), std::move(s), ext<P>()}); }
  static Ref roll(Ref a, Ref offset, std::optional<std::uint64_t> axis) {
    return node(typename E::Roll{std::move(a), std::move(offset), axis, ext<P>()});
  }
  static Ref rows(Ref a) { return node(typename E::Rows{std::move(a), ext<P>()}); }
  static Ref indices(Ref a) { return node(typename E::Indices{std::move(a), ext<P>()}); }
  static Ref enumerate(Ref a) { return node(typename E::Enumerate{std::move(a), ext<P>()}); }
  static Ref nd_enumerate(Ref a) { return node(typename E::NDEnumerate{std::move(a), ext<P>()}); }
  static Ref to_stream(Ref a) { return node(typename E::ToStream{std::move(a), ext<P>()}); }
  static Ref unique(Ref a) { return node(typename E::Unique{std::move(a), ext<P>()}); }
  static Ref labels(const std::string& name) {
    return node(typename E::IterCategoryLabels{sym(name), ext<P>()});
  }
  static Ref label_count(const std::string& name) {
    return node(typename E::CategoryLabelCount{sym(name), ext<P>()});
  }

  // --- types
  static TRef ty(Ty t) { return located_type<P>(std::move(t)); }
  static TRef scalar(ScalarKind kind, Stage stage = Stage::Static) {
    return ty(scalar_type<P>(stage, kind));
  }
  static DimSpec<P> dim(const std::string& bound) { return DimSpec<P>::of(range_nat(fv(bound))); }
  static DimSpec<P> dim_any() { return DimSpec<P>::inferred_from_data(); }
  static TRef tensor(std::vector<DimSpec<P>> shape, TRef element) {
    return ty(typename Ty::Tensor{TensorSpec<P>{std::move(shape), std::move(element)}});
  }
  static TRef jagged(std::vector<DimSpec<P>> shape, TRef element) {
    return ty(typename Ty::Jagged{JaggedSpec<P>{std::move(shape), std::move(element)}});
  }
  static TRef ttuple(std::vector<TRef> components) { return ty(typename Ty::Tuple{std::move(components)}); }
  static TRef stream(TRef element) { return ty(typename Ty::Stream{std::move(element)}); }
  static TRef arrow(TRef from, TRef to) { return ty(typename Ty::Arrow{std::move(from), std::move(to)}); }
  static TRef tcmp(TRef a, TRef c) { return ty(typename Ty::Comparison{std::move(a), std::move(c)}); }
  static TRef range_nat(Ref bound) { return ty(typename Ty::RangeNat{std::move(bound)}); }
  static TRef element_of(Ref set) { return ty(typename Ty::ElementOf{std::move(set)}); }
  static TRef partial_dict(TRef k, TRef v) { return ty(typename Ty::PartialDict{std::move(k), std::move(v)}); }
  static TRef total_dict(TRef k, TRef v) { return ty(typename Ty::TotalDict{std::move(k), std::move(v)}); }
  static TRef literal_strings(std::initializer_list<const char*> members) {
    Variants variants;
    for (const char* m : members) variants.insert(sym(m));
    return ty(typename Ty::LiteralString{located(std::move(variants))});
  }
  static TRef label(const std::string& name) { return ty(typename Ty::CategoryLabel{located(sym(name))}); }
};

}  // namespace bq::ast::trees
