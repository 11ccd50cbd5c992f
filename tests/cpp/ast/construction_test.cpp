// Node constructors of the LaTeX and typed phases and the typed-node type accessors.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ast/build.h"
#include "ast/stream_dict.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// The builders called here take no metadata argument, so each node must come out with the default.
// One child is shared by all of them, and it alone carries a style.
TEST(LatexConstructors, EveryNodeGetsTheEmptyMetadata) {
  // Children carrying metadata of their own do not leak it into the new node.
  const LaTeXMetadata styled =
      LaTeXMetadata().with_set_style(SetStyle{std::nullopt, SetKind::Natural});
  // The set style is the marker: a builder that copied its operand's metadata would give the new
  // node a set_style() value, which the loop below rejects.
  const Ref child = located_expr<L>(E::FVar{sym("x"), styled});
  // Builders return a bare node with no source span, so the nodes can be kept by value. A builder
  // added to this list is checked by the loop with no further code.
  const std::vector<E> nodes = {
      build::overloaded_shape_op(located(ShapeOp::shape()), child),
      build::overloaded_unary_numeric(located(UnaryNumericOp::Abs), child),
      build::overloaded_unary_logical(located(UnaryLogicalOp{}), child),
      build::overloaded_binary_logical(located(BinaryLogicalOp::Or), child, child),
      build::overloaded_binary_numeric(located(BinaryNumericOp::Pow), child, child),
      build::overloaded_numeric_fold(located(OverloadedFoldOp::Max), child),
      build::fold_tensor_like(located(OverloadedFoldOp::Sum), child, std::nullopt),
      build::app(child, child),
      build::lam(pbvar(0), std::nullopt, child),
      build::map(child, child),
      build::flat_map(child, child),
      build::filter(child, child),
      build::roll(child, child, std::nullopt),
      build::rows(child),
      build::indices(child),
      build::enumerate(child),
      build::nd_enumerate(child),
      build::to_stream(child),
      build::unique(child),
      build::subscript(child, Located<SubscriptItems<L>>{{child}, {}}),
      build::dict_op(located(DictOpKind::Items), child),
      build::range(RangeSpec<L>::To{child}),
      build::slice(Located<SliceSpec<L>>{}),
      build::gen_array(child, {child}),
      build::gen_dict(child, child),
  };
  for (const E& node : nodes) {
    // The tag in the message tells which builder failed. The fields are also read one by one, so
    // the test does not rest on is_empty() alone.
    EXPECT_TRUE(node.ext().is_empty()) << "tag " << node.tag();
    EXPECT_FALSE(node.ext().custom_latex().has_value());
    EXPECT_FALSE(node.ext().set_style().has_value());
    EXPECT_TRUE(node.ext().subscript_styles().empty());
  }
}

// Several operands of one node share a type, so the compiler accepts them in the wrong order.
// Distinct operands make a swap show up as a failed comparison.
TEST(LatexConstructors, FieldsLandWhereTheyBelong) {
  // Array and offset are both given as refs, here `a` and 1. The checks dereference them,
  // comparing content with freshly built trees rather than handles.
  const E roll = build::roll(fvar("a"), int_lit(1), std::nullopt);
  const auto* r = roll.get_if<E::Roll>();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->axis.has_value());
  EXPECT_EQ(*r->array, *fvar("a"));
  EXPECT_EQ(*r->offset, *int_lit(1));

  const E lam = build::lam(pbvar(0), std::nullopt, fvar("b"));
  EXPECT_FALSE(lam.get_if<E::Lam>()->type_hint.has_value());

  // The two axes differ from each other and from their positions' order of 0, 1: entry 1 must read
  // 2, so a list rebuilt from indices would fail.
  const E fold =
      build::fold_tensor_like(located(OverloadedFoldOp::Prod), fvar("a"),
                              std::vector{located<std::uint64_t>(0), located<std::uint64_t>(2)});
  const auto* f = fold.get_if<E::FoldTensorLike>();
  ASSERT_TRUE(f->axis.has_value());
  ASSERT_EQ(f->axis->size(), 2u);
  EXPECT_EQ((*f->axis)[1].inner, 2u);
  EXPECT_EQ(f->operator_.inner, OverloadedFoldOp::Prod);

  // Only the operator is given a span, and operands `l` and `r` differ because subtraction depends
  // on their order.
  const E sub = build::overloaded_binary_numeric(located(BinaryNumericOp::Sub, span_at(3)),
                                                 fvar("l"), fvar("r"));
  const auto* s = sub.get_if<E::OverloadedBinaryNumeric>();
  EXPECT_EQ(s->operator_.src_span, span_at(3));  // the operator keeps the call's span
  EXPECT_EQ(*s->lhs, *fvar("l"));
  EXPECT_EQ(*s->rhs, *fvar("r"));
}

// These numbers are pinned by hand. The dictionary table in WhichTagsCarryADictionary also names
// nodes by bare number, so a change in the order of alternatives has to be carried into both
// tests.
TEST(LatexConstructors, TagsFollowDeclarationOrder) {
  EXPECT_EQ(
      E(E::Literal{Located<LiteralValue<L>>{LiteralValue<L>::Bool{located(true), {}}, {}}, {}})
          .tag(),
      0u);
  EXPECT_EQ(fvar("x")->inner.tag(), 1u);
  EXPECT_EQ(build::lam(pbvar(0), std::nullopt, fvar("x")).tag(), 8u);
  EXPECT_EQ(build::overloaded_numeric_fold(located(OverloadedFoldOp::Sum), fvar("x")).tag(), 18u);
  EXPECT_EQ(build::gen_dict(fvar("x"), fvar("x")).tag(), 34u);
  // The count constants are kept apart from the variants they describe. Loops such as the
  // dictionary count below stop at kAstExprVariantCount, so a constant that lagged behind would
  // leave the last alternatives unvisited.
  EXPECT_EQ(std::variant_size_v<E::Variant>, kAstExprVariantCount);
  EXPECT_EQ(std::variant_size_v<Ty::Variant>, kTypeVariantCount);
}

using TT = Type<TypedPhase>;
using TExpr = TypedExpr;

// Each call makes a new shared type, so two annotations built from the same value are equal in
// content but not the same object.
Rc<TT> ty(TT t) { return Rc<TT>(std::move(t)); }

// An annotation comes in several shapes: a type alone, a type with a dictionary, and either of
// them held inside a record. The accessors must find the type in each.
TEST(TypedAccessors, ReadTheNodesOwnTypeForEveryAnnotationKind) {
  const TT nat = TT::Scalar{Stage::Static, ScalarKind::Natural};
  const TT flt = TT::Scalar{Stage::Dynamic, ScalarKind::Float};
  const TT arrow = TT::Arrow{located_type<TypedPhase>(nat), located_type<TypedPhase>(flt)};
  // One dictionary serves all the nodes that need one. The accessors return types, so what it
  // holds has no bearing on the results.
  const DictionaryRef evidence = make_dictionary(ToStreamDict(ToStreamDict::FromNatural{}));

  const ExprRef<TypedPhase> body =
      located_expr<TypedPhase>(TExpr::BVar{BoundVar{0, 0}, WithType{ty(flt), {}}});
  const Pattern<TypedPhase> pat = Pattern<TypedPhase>::BVar{0, std::nullopt, WithType{ty(nat), {}}};
  const Located<TExpr> lam{
      build::lam(PatternRef<TypedPhase>(Located<Pattern<TypedPhase>>{pat, {}}), std::nullopt, body,
                 WithTypeAndDictionary{ty(arrow), evidence, {}}),
      span_at(1)};
  // typed_node_type takes the located node, while typed_expr_type takes the bare expression inside
  // it.
  EXPECT_EQ(typed_node_type(lam), arrow);  // the lambda's own type, not its body's
  EXPECT_EQ(typed_expr_type(body->inner), flt);

  const TExpr neg = build::overloaded_unary_numeric(located(UnaryNumericOp::Neg), body,
                                                    WithTypeAndDictionary{ty(flt), evidence, {}});
  EXPECT_EQ(typed_expr_type(neg), flt);

  // The operand is a float and the node is annotated as a natural, so the expected answer can come
  // only from the node's own annotation.
  const TExpr keys = build::dict_op(located(DictOpKind::Keys), body, WithType{ty(nat), {}});
  EXPECT_EQ(typed_expr_type(keys), nat);

  // The comparison node keeps its annotation inside its record.
  const TT cmp_ty = TT::Bool{};
  const TExpr cmp = TExpr::OverloadedComparison{Comparison<TypedPhase>{
      located(ComparisonOp::Leq), body, body, WithTypeAndDictionary{ty(cmp_ty), evidence, {}}}};
  EXPECT_EQ(typed_expr_type(cmp), cmp_ty);
}

// The total and the spot checks cover each other. If tag 9 gained a dictionary and tag 12 lost its
// own, the sum would stay 21 but both cases would fail; a change at a tag outside the table moves
// the sum.
TEST(TypedAccessors, WhichTagsCarryADictionary) {
  std::size_t with_dictionary = 0;
  for (std::size_t tag = 0; tag < kAstExprVariantCount; ++tag) {
    with_dictionary += typed_tag_has_dictionary(tag) ? 1 : 0;
  }
  EXPECT_EQ(with_dictionary, 21u);
  struct Case {
    std::size_t tag;
    bool has;
  };
  // Many entries are neighbours with opposite answers (8 and 9, 20 and 21, 30 and 31, 33 and 34,
  // 35 and 36), so a table shifted by one fails here.
  const Case cases[] = {{0, false},  {8, true},   {9, false}, {12, true}, {17, true},
                        {20, true},  {21, false}, {22, true}, {30, true}, {31, false},
                        {33, false}, {34, true},  {35, true}, {36, false}};
  for (const Case& c : cases) EXPECT_EQ(typed_tag_has_dictionary(c.tag), c.has) << c.tag;
}

// `a` and `b` come from separate calls and must still be equal. `c` has the same record type with
// another alternative inside, so comparing record types alone would not tell it from `a`.
TEST(TypedAccessors, DictionariesCompareByContent) {
  const DictionaryRef a = make_dictionary(ToStreamDict(ToStreamDict::FromNatural{}));
  const DictionaryRef b = make_dictionary(ToStreamDict(ToStreamDict::FromNatural{}));
  const DictionaryRef c = make_dictionary(
      ToStreamDict(ToStreamDict::Stream{ty(TT::Scalar{Stage::Static, ScalarKind::Float})}));
  EXPECT_TRUE(dictionaries_equal(a, b));
  EXPECT_FALSE(dictionaries_equal(a, c));
  ASSERT_NE(dictionary_record<ToStreamDict>(c), nullptr);
  // Equal dictionaries must hash alike, or a hashed container would treat them as different keys.
  EXPECT_EQ(a->hash(), b->hash());
}

}  // namespace
}  // namespace bq::ast

namespace bq::ast {
namespace {

using namespace testing;

// A destructor that recursed into its child would use at least one stack frame per level, 300000
// of them here.
TEST(TreeLifetime, DroppingAVeryDeepTreeDoesNotExhaustTheStack) {
  // A chain such as `e = e + x` built in a Python loop.
  const Ref x = fvar("x");
  std::optional<Ref> chain = x;
  for (int i = 0; i < 300000; ++i) chain = add(*chain, x);
  // The dictionary holds its own reference, so reset() below frees nothing. The chain dies at the
  // end of the test, when `dict_chain` goes, and teardown therefore starts from inside a
  // dictionary entry.
  const Ref dict_chain = dict({{int_lit(0), *chain}});
  chain.reset();
  EXPECT_EQ(dict_chain->inner.get_if<E::Dict>()->entries.size(), 1u);
}

TEST(TreeLifetime, DeepNestingsOfTheNodesThatDieWithoutTheQueueDoNotExhaustTheStack) {
  // Products by a literal, negations, subscripts and comparisons with a literal die without the
  // teardown's queue when their children are leaves or shared: nested in one another, each holds
  // a deep child of its own, which must still go through the queue. A tuple always takes the
  // queue: met among them, it releases the queue from inside their release.
  using Wrap = Ref (*)(Ref);
  // Each wrapper puts the deep child beside a small leaf or alone. None captures anything, so
  // plain function pointers are enough.
  const Wrap wraps[] = {
      [](Ref e) {
        return located_expr<L>(build::overloaded_binary_numeric(located(BinaryNumericOp::Mul),
                                                                float_lit(2.5), std::move(e)));
      },
      [](Ref e) {
        return located_expr<L>(
            build::overloaded_unary_numeric(located(UnaryNumericOp::Neg), std::move(e)));
      },
      [](Ref e) {
        return located_expr<L>(
            build::subscript(std::move(e), located(SubscriptItems<L>{int_lit(1)})));
      },
      [](Ref e) {
        return located_expr<L>(E::OverloadedComparison{
            Comparison<L>{located(ComparisonOp::Leq), std::move(e), int_lit(0), {}}});
      },
      [](Ref e) { return tuple({std::move(e)}); },
  };
  // The bound is inclusive on purpose: kinds 0 to 4 each nest one wrapper in itself, and kind 5
  // cycles through them by i % 5, so step 7 adds a subscript.
  for (std::size_t kind = 0; kind <= std::size(wraps); ++kind) {
    std::optional<Ref> chain = fvar("x");
    // kind == size: the kinds in turn
    for (int i = 0; i < 300000; ++i)
      chain = wraps[kind < std::size(wraps) ? kind : i % std::size(wraps)](*chain);
    // By now `chain` is the only owner of the outermost node, so the whole nesting is torn down in
    // this call.
    chain.reset();
  }
  // Compact sums nested through products, each sum inside the base of the next one; a few of
  // them held elsewhere until the others are gone.
  std::optional<Ref> nested = fvar("x");
  std::vector<Ref> prefixes;
  for (int i = 0; i < 30000; ++i) {
    nested = term_chain(located_expr<L>(build::overloaded_binary_numeric(
        located(BinaryNumericOp::Mul), int_lit(2), *std::move(nested))));
    // This keeps 30 handles, from rounds 0, 1000 and so on to 29000. The reset() below can free
    // only the 999 rounds above the last one; clear() then releases the other 29001.
    if (i % 1000 == 0) prefixes.push_back(*nested);
  }
  nested.reset();
  prefixes.clear();
}

TEST(TreeLifetime, TypedRowsDieInPlaceAndDeepTypedNestingsStillTakeTheQueue) {
  // Typed rows die without the queue when few of their nodes do not die alone; a deep nesting of
  // the same kinds must still go through it. The type and evidence are shared by every node.
  using T = TypedPhase;
  using TRef = ExprRef<T>;
  const Rc<Type<T>> flt(Type<T>(Type<T>::Scalar{Stage::Dynamic, ScalarKind::Float}));
  const DictionaryRef evidence = make_dictionary(ToStreamDict(ToStreamDict::FromNatural{}));
  const WithType typed{flt, {}};
  const WithTypeAndDictionary with_evidence{flt, evidence, {}};
  const TRef x = located_expr<T>(TypedExpr::FVar{sym("x"), typed});
  // A literal carries the type twice, in its value and in its node, so its death must return both
  // references.
  auto literal = [&](std::int64_t v) {
    return located_expr<T>(TypedExpr::Literal{
        located(LiteralValue<T>(LiteralValue<T>::Integer{located(v), typed})), typed});
  };
  using Wrap = std::function<TRef(TRef)>;
  // These wrappers capture the shared type, evidence and `x`, which function pointers cannot do;
  // hence std::function.
  const Wrap wraps[] = {
      [&](TRef e) {
        return located_expr<T>(build::overloaded_binary_numeric(
            located(BinaryNumericOp::Mul), literal(2), std::move(e), with_evidence));
      },
      [&](TRef e) {
        return located_expr<T>(build::overloaded_unary_numeric(located(UnaryNumericOp::Neg),
                                                               std::move(e), with_evidence));
      },
      [&](TRef e) {
        return located_expr<T>(
            TypedExpr::Subscript{std::move(e), located(SubscriptItems<T>{literal(1)}), typed});
      },
      [&](TRef e) {
        return located_expr<T>(TypedExpr::OverloadedComparison{
            Comparison<T>{located(ComparisonOp::Leq), std::move(e), literal(0), with_evidence}});
      },
      [&](TRef e) {  // `e + x[3]`: a row's sum, its second term a fresh element
        // The element is built anew for each row, so a row has a second child to free besides the
        // chain, while the `x` beneath it is shared and must survive.
        TRef element =
            located_expr<T>(TypedExpr::Subscript{x, located(SubscriptItems<T>{literal(3)}), typed});
        return located_expr<T>(build::overloaded_binary_numeric(
            located(BinaryNumericOp::Add), std::move(e), std::move(element), with_evidence));
      },
  };
  for (std::size_t kind = 0; kind <= std::size(wraps); ++kind) {
    std::optional<TRef> chain = x;
    for (int i = 0; i < 300000; ++i)
      chain = wraps[kind < std::size(wraps) ? kind : i % std::size(wraps)](*chain);
    chain.reset();
  }
  // Every freed node must have returned its reference to the type: a leaked node would leave the
  // count above 4, and a double release would leave it below.
  EXPECT_EQ(flt.shared().use_count(), 4);  // `flt`, `typed`, `with_evidence` and `x`
}

TEST(TreeLifetime, SharedSubtreesSurviveTheirParents) {
  const Ref shared = add(fvar("a"), fvar("b"));
  {
    // The parent reaches `shared` three times, twice directly and once through the lambda. Its
    // death must drop just those references and not empty the subtree.
    const Ref parent = tuple({shared, shared, lam1(shared)});
    (void)parent;
  }
  EXPECT_EQ(*shared, *add(fvar("a"), fvar("b")));
}

}  // namespace
}  // namespace bq::ast
