// Type constructors and predicates, the node layer, shape combiners and the logical
// combination step.
#include <gtest/gtest.h>

#include "diagnostics/records/type_error.h"
#include "typed_trees.h"
#include "typing/logical.h"
#include "typing/shapes.h"
#include "typing/type_layer.h"

namespace bq::typing::testing {
namespace {

// What counts is whether a value of the type can involve a decision variable. Parts that hold
// values count: a tensor's element, one component of a tuple, either side of an arrow. An
// expression inside an axis or a `range_nat` does not, even if its variable is dynamic.
// `element_of` follows the element type of its set.
TEST(TypeIsDynamic, Table) {
  const std::pair<Type, bool> rows[] = {
      {real(), false},
      {dyn(ScalarKind::Binary), true},
      {tensor({dim(range_nat(fv("x", dyn(ScalarKind::Natural))))}, real()), false},
      {tensor({any_dim()}, dyn(ScalarKind::Float)), true},
      {jagged({any_dim()}, dyn(ScalarKind::Float)), true},
      {tuple_type({}), false},
      {tuple_type({natural(), dyn(ScalarKind::Binary), natural()}), true},
      {arrow(dyn(ScalarKind::Float), real()), true},
      {arrow(real(), dyn(ScalarKind::Float)), true},
      {cmp(real(), dyn(ScalarKind::Float)), true},
      {total_dict(natural(), dyn(ScalarKind::Float)), true},
      {partial_dict(natural(), real()), false},
      {stream(dyn(ScalarKind::Integer)), true},
      {range_nat(fv("x", dyn(ScalarKind::Natural))), false},
      {element_of(fv("S", stream(dyn(ScalarKind::Integer)))), true},
      {element_of(fv("S", stream(integer()))), false},
      {slice(), false},
      {never(), false},
      {boolean(), false},
      {string(), false},
      {literal({"a"}), false},
      {label("L"), false},
  };
  for (const auto& [type, dynamic] : rows) EXPECT_EQ(type_is_dynamic(type), dynamic) << text(type);
}

// Each constructor takes cells with spans, and the printed forms show that the two arguments were
// not swapped. For an arrow the domain's span is checked as well.
TEST(TypeConstructors, FieldOrderAndSpans) {
  const Type fn = make_arrow_type(t(natural(), at(1)), t(real(), at(2)));
  EXPECT_EQ(fn.get_if<Type::Arrow>()->domain->src_span, at(1));
  EXPECT_EQ(text(fn), "natural -> float");
  EXPECT_EQ(text(make_total_dict_type(t(string()), t(real()))), "TotalDict[str; float]");
  EXPECT_EQ(text(make_partial_dict_type(t(string()), t(real()))), "PartialDict[str; float]");
  EXPECT_EQ(text(make_comparison_type(t(real()), t(natural()))), "Comparison[float, natural]");
  // The new cell takes its span from the bound's expression, here `at(4)`. A bound without a span
  // gives a cell without one instead of an invented place.
  const TypeRef dimension = make_range_nat_type(nat_var("N", at(4)));
  EXPECT_EQ(dimension->src_span, at(4));
  EXPECT_EQ(text(dimension->inner), "N");
  EXPECT_TRUE(make_range_nat_type(nat_var("N"))->src_span.is_none());
  EXPECT_EQ(text(Type(Type::Tensor{make_tensor_spec({any_dim()}, t(real()))})), "Array[:; float]");
}

// Splits a type into one layer and puts it back together, which must lose nothing, for types with
// two children, several, one and none.
TEST(TypeLayer, ProjectAndEmbedGiveTheTypeBack) {
  const Type types[] = {
      make_arrow_type(t(natural(), at(1)), t(real(), at(2))),
      tuple_type({natural(), boolean()}),
      total_dict(string(), real()),
      stream(label("L")),
      range_of("N"),
      never(),
  };
  for (const Type& type : types) {
    const TypeLayer layer = project_type_layer(type);
    // The layer's alternatives must be numbered as those of `Type`. Inserting a kind in only one
    // of the two shifts the numbers and fails here.
    EXPECT_EQ(layer.number(), type.tag());
    const Type back = embed_type_layer(layer);
    EXPECT_TRUE(back == type) << text(type);
  }
  // Spans are checked apart from equality, on the arrow, whose two cells have different ones:
  // first in the layer itself, then after the way back.
  const TypeLayer arrow_layer = project_type_layer(types[0]);
  EXPECT_EQ(std::get<TypeLayer::Arrow>(arrow_layer.node).codomain.src_span, at(2));
  const Type back = embed_type_layer(arrow_layer);
  EXPECT_EQ(back.get_if<Type::Arrow>()->domain->src_span, at(1));
}

// Shows how the two ways of combining axes differ. Between an unspecified axis and `N`, unify has
// no answer while merge takes `N`. Two different bounds have no answer in either. The shape
// functions show the same split: meet fails on `[:, N]` with `[M, N]`, and join gives `[M, N]`.
TEST(Shapes, Combiners) {
  const DimSpec n = dim(range_of("N"));
  // The same bound as `n` but with a span, so that a result shows which of two equal entries was
  // kept.
  const DimSpec n_at = DimSpec::of(t(range_of("N"), at(5)));
  const DimSpec m = dim(range_of("M"));
  // Keeps two outcomes apart: `none` when the entries do not combine, and `:` when they combine
  // into an unspecified axis.
  const auto show = [](const std::optional<DimSpec>& d) {
    return d ? ast::display_dim(*d) : std::string("none");
  };
  EXPECT_EQ(show(unify_shape_entries(any_dim(), any_dim())), ":");
  EXPECT_EQ(show(unify_shape_entries(any_dim(), n)), "none");
  EXPECT_EQ(show(merge_shape_entries(any_dim(), n)), "N");
  EXPECT_EQ(show(merge_shape_entries(n, any_dim())), "N");
  EXPECT_EQ(show(unify_shape_entries(n, m)), "none");
  EXPECT_EQ(show(merge_shape_entries(n, m)), "none");
  // Two equivalent entries keep the first, span included.
  EXPECT_EQ((*merge_shape_entries(n_at, n)->specified)->src_span, at(5));
  EXPECT_EQ((*unify_shape_entries(n_at, n)->specified)->src_span, at(5));

  EXPECT_FALSE(meet_shape_dims({any_dim(), n}, {m, n}).has_value());
  EXPECT_EQ(join_shape_dims({any_dim(), n}, {m, n})->size(), 2u);
  EXPECT_EQ(ast::display_dim((*join_shape_dims({any_dim(), n}, {m, n}))[0]), "M");
  // Shapes of different lengths do not combine, whatever their entries. Two empty shapes do, and
  // the result is an empty shape, not a missing one.
  EXPECT_FALSE(join_shape_dims({n}, {n, n}).has_value());
  EXPECT_TRUE(meet_shape_dims({}, {})->empty());
  EXPECT_TRUE(shapes_equal({}, {}));
  // Equality ignores spans, but an unspecified axis equals only another unspecified one.
  EXPECT_TRUE(shapes_equal({n_at, any_dim()}, {n, any_dim()}));
  EXPECT_FALSE(shapes_equal({n}, {any_dim()}));
  EXPECT_FALSE(shapes_equal({n}, {n, n}));
  EXPECT_FALSE(shapes_equal({n}, {m}));
}

// Two booleans give a boolean, and two streams combine as sets. For naturals with integers, `Or`
// and `Xor` must hold elements of either side, so the result is `Stream[int]`, while `And` and
// `Diff` give `Stream[natural]`. A boolean with a stream, or two numbers, is refused with the
// operator named.
TEST(JoinLogicalTypes, Table) {
  using Op = ast::BinaryLogicalOp;
  // `on_sets` is compared only for rows that give a type; in the error rows it is a filler.
  struct Row {
    Type lhs;
    Type rhs;
    Op op;
    const char* expected;  // the type, or the error's message
    bool on_sets;
  };
  const Row rows[] = {
      {boolean(), boolean(), Op::And, "bool", false},
      {boolean(), boolean(), Op::Diff, "bool", false},
      {stream(natural()), stream(integer()), Op::Or, "Stream[int]", true},
      {stream(natural()), stream(integer()), Op::Xor, "Stream[int]", true},
      {stream(natural()), stream(integer()), Op::And, "Stream[natural]", true},
      {stream(natural()), stream(integer()), Op::Diff, "Stream[natural]", true},
      {stream(boolean()), stream(string()), Op::Or, "Incompatible types: `bool` and `str`", false},
      {stream(boolean()), stream(string()), Op::And, "Incompatible types: `bool` and `str`", false},
      {boolean(), stream(boolean()), Op::And,
       "`logical operator &&` is not supported between types `bool` and `Stream[bool]`", false},
      {range_of("N"), range_of("N"), Op::Xor,
       "`logical operator ^` is not supported between types `N` and `N`", false},
      {binary(), binary(), Op::Diff,
       "`logical operator diff` is not supported between types `binary` and `binary`", false},
      {binary(), boolean(), Op::Or,
       "`logical operator ||` is not supported between types `binary` and `bool`", false},
  };
  for (const Row& row : rows) {
    const auto result = join_logical_types(row.lhs, row.rhs, row.op, at(3));
    if (result) {
      EXPECT_EQ(text(result->type), row.expected);
      EXPECT_EQ(result->on_sets, row.on_sets);
    } else {
      EXPECT_EQ(diagnostics::type_error_message(*result.error().error), row.expected);
      // This step adds no frame of its own, so the error comes back with an empty call stack.
      EXPECT_TRUE(result.error().call_stack.items.empty());
    }
  }
}

}  // namespace
}  // namespace bq::typing::testing
