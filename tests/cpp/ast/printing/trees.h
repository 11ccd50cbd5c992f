// Builders of expression trees and type terms in any phase, for the printer tests. Nodes get
// the phase's empty extension (a typed node is annotated `bool`, which no printer shows).
// The bodies are in trees_impl.h, compiled once per phase (trees_<phase>.cpp).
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

// Tests use this to compare the names held by a print environment with plain text.
inline support::Symbol sym(const std::string& text) { return support::Symbol::intern(text); }

// All builders are static and the struct has no data members, so a test picks a phase through an
// alias such as T and nests calls to form a tree.
template <class P>
struct Trees {
  using E = AstExpr<P>;
  using Ref = ExprRef<P>;
  using Ty = Type<P>;
  using TRef = TypeRef<P>;
  using Pat = Pattern<P>;
  using PRef = PatternRef<P>;

  static Ref node(E e);

  // --- leaves
  static Ref fv(const std::string& name);
  static Ref bv(std::uint64_t binder, std::uint64_t offset);
  static Ref lit(LiteralValue<P> value);
  static Ref i(std::int64_t v);
  static Ref f(double v);
  static Ref s(const std::string& v);
  static Ref b(bool v);

  // --- operators
  static Ref bin(BinaryNumericOp op, Ref a, Ref c);
  static Ref logic(BinaryLogicalOp op, Ref a, Ref c);
  static Ref cmp(ComparisonOp op, Ref a, Ref c);
  static Ref un(UnaryNumericOp op, Ref a);
  static Ref neg(Ref a);
  static Ref not_(Ref a);
  static Ref shape_op(ShapeOp op, Ref a);
  static Ref fold(OverloadedFoldOp op, Ref a);
  // Absent axes and an empty list are separate inputs, though the tests expect the same text for
  // both.
  static Ref fold_along(OverloadedFoldOp op, Ref a, std::optional<std::vector<std::uint64_t>> axes);
  static Ref dict_op(DictOpKind op, Ref d);

  // --- binders and calls
  static PRef pvar(std::uint64_t offset, std::optional<std::string> hint = std::nullopt);
  static PRef pfree(const std::string& name);
  // Members carry their own offsets, which need not follow their order or start at 0. A tuple
  // holding only offset 2 still makes a frame of three positions.
  static PRef ptuple(std::vector<PRef> members);
  static Ref lam(PRef pattern, Ref body, std::optional<TRef> hint = std::nullopt);
  // This is the short form for a lambda with one variable, which the body reaches as binder 0,
  // offset 0.
  static Ref lam(const std::string& hint, Ref body);
  static Ref app(Ref fn, Ref arg);
  static Ref sig(Ref body, TRef type);
  static Ref sub(Ref body, std::vector<Ref> indices);

  // --- containers
  static Ref tuple(std::vector<Ref> items);
  static Ref list(std::vector<Ref> items);
  static Ref dict(std::vector<std::pair<Ref, Ref>> entries);
  // Each part can be missing independently of the others; passing std::nullopt for all three gives
  // a bare colon.
  static Ref slice(std::optional<Ref> start, std::optional<Ref> stop, std::optional<Ref> step);
  static Ref range(RangeSpec<P> spec);
  static Ref range_to(Ref stop);
  static Ref range_from_to(Ref start, Ref stop);
  static Ref range_step(Ref start, Ref stop, Ref step);
  // The function comes first here but second in gen_dict. In gen_dict both parameters are Ref, so
  // swapped arguments still compile and build a different tree.
  static Ref gen_array(Ref fn, std::vector<Ref> shape);
  static Ref gen_dict(Ref keys, Ref fn);

  // --- streams and methods
  static Ref map(Ref fn, Ref s);
  static Ref flat_map(Ref fn, Ref s);
  static Ref filter(Ref pred, Ref s);
  // An axis of 0 differs from no axis: only the former appears in the text.
  static Ref roll(Ref a, Ref offset, std::optional<std::uint64_t> axis);
  static Ref rows(Ref a);
  static Ref indices(Ref a);
  static Ref enumerate(Ref a);
  static Ref nd_enumerate(Ref a);
  static Ref to_stream(Ref a);
  static Ref unique(Ref a);
  static Ref labels(const std::string& name);
  static Ref label_count(const std::string& name);

  // --- types
  static TRef ty(Ty t);
  static TRef scalar(ScalarKind kind, Stage stage = Stage::Static);
  static DimSpec<P> dim(const std::string& bound);
  static DimSpec<P> dim_any();
  static TRef tensor(std::vector<DimSpec<P>> shape, TRef element);
  static TRef jagged(std::vector<DimSpec<P>> shape, TRef element);
  static TRef ttuple(std::vector<TRef> components);
  static TRef stream(TRef element);
  static TRef arrow(TRef from, TRef to);
  static TRef tcmp(TRef a, TRef c);
  // The bound is an expression, so a type can mention the variable of an enclosing lambda, as in
  // Array[n; natural] under lambda n.
  static TRef range_nat(Ref bound);
  static TRef element_of(Ref set);
  static TRef partial_dict(TRef k, TRef v);
  static TRef total_dict(TRef k, TRef v);
  static TRef literal_strings(std::initializer_list<const char*> members);
  static TRef label(const std::string& name);
};

// These declarations stop each including file from instantiating the builders itself, so the test
// program must link the per-phase sources that do. A new phase needs a declaration here and a
// matching instantiation, or its builders stay undefined at link time.
extern template struct Trees<LatexPhase>;
extern template struct Trees<TypedPhase>;
extern template struct Trees<PlainPhase>;

}  // namespace bq::ast::trees
