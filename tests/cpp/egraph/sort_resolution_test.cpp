/*
 * Checks the path from the source text of a field type to the name of an engine sort. The text is
 * parsed to a TypeNode, boxes are unwrapped and Self is replaced by the owner, and the result is
 * looked up in the tables of one of two universes, Expression or Detection. A type without a sort
 * gives no value, which the variant step turns into an error naming the field. Asking for a step
 * that does not fit the kind of owner is an internal error instead.
 */
#include <gtest/gtest.h>

#include <variant>

#include "egraph/declarations.h"
#include "egraph/sort_resolution.h"
#include "egraph/type_syntax.h"
#include "support/internal_error.h"

namespace {

using namespace bq::egraph;
using VT = VocabularyType;

// A parse failure is recorded and an empty node returned, so the remaining rows of a table still
// run.
TypeNode parse(const char* text) {
  auto t = parse_type(text);
  EXPECT_TRUE(t) << text << ": " << (t ? "" : t.error());
  return t ? *t : TypeNode{};
}

// Both rewrites change the tree in place. The result is written back as source text, which lets
// the tables below stay readable.
std::string rewritten(const char* text, const char* self = "BQExpr<X>") {
  TypeNode t = parse(text);
  unwrap_box_type(t);
  replace_self_type(parse(self), t);
  return type_source(t);
}

// Each text is already in the spacing the writer uses, so parsing and writing must return it
// unchanged.
TEST(TypeSyntax, ParsesAndWritesBackEveryKindOfType) {
  for (const char* text : {"Box<Self>",
                           "Vec<BQExpr<X>>",
                           "X::XFold",
                           "::std::Box<T>",
                           "&'a mut T",
                           "&T",
                           "*const T",
                           "*mut u8",
                           "[T; 3]",
                           "[T]",
                           "(A, B)",
                           "(A,)",
                           "()",
                           "(T)",
                           "fn(A, B) -> C",
                           "fn()",
                           "<T as Trait>::Out",
                           "<T>::Out",
                           "dyn Fn(A) -> B",
                           "!",
                           "_",
                           "Box<'a>",
                           "Iter<Item = u8>",
                           "Array<T, 3>",
                           "Self::Output"})
    EXPECT_EQ(type_source(parse(text)), text);
  // Every one of these must be refused as a whole, including "a b", where a valid type is followed
  // by leftover input.
  for (const char* bad : {"", "Box<", "Vec<T,,>", "&", "[T; ]", "*T", "a b", "fn(A", "#"})
    EXPECT_FALSE(parse_type(bad)) << bad;
}

// The dump is part of the conversion error messages checked further down, so a change to its
// format changes those texts too.
TEST(TypeSyntax, DumpIsStructural) {
  EXPECT_EQ(type_dump(parse("Box<Self>")),
            "Type::Path { qself: None, path: Path { leading_colon: false, segments: [PathSegment { "
            "ident: Ident(Box), arguments: AngleBracketed([Type(Type::Path { qself: None, path: "
            "Path { leading_colon: false, segments: [PathSegment { ident: Ident(Self), arguments: "
            "None }] } })]) }] } }");
  EXPECT_EQ(type_dump(parse("(&'a T, [u8; 4])")),
            "Type::Tuple { elems: [Type::Reference { lifetime: Some('a), mutability: false, elem: "
            "Type::Path { qself: None, path: Path { leading_colon: false, segments: [PathSegment { "
            "ident: Ident(T), arguments: None }] } } }, Type::Array { elem: Type::Path { qself: "
            "None, path: Path { leading_colon: false, segments: [PathSegment { ident: Ident(u8), "
            "arguments: None }] } }, len: 4 }] }");
}

TEST(Rewrites, UnwrapBoxesThenReplaceSelf) {
  struct Case {
    const char* input;
    const char* output;
  };
  // A box goes only if it is a single segment with exactly one type argument: m::Box<T>, Box<A, B>
  // and Box<'a> stay, while ::Box<T> is unwrapped. The content put in its place is not unwrapped
  // again itself, so Box<Box<Self>> keeps one box, though boxes deeper in its arguments do go.
  // Self is replaced only as a bare name, not in Self::Output, ::Self or Self<T>.
  for (const Case& c : std::initializer_list<Case>{
           {"Box<Self>", "BQExpr<X>"},
           {"Vec<Self>", "Vec<BQExpr<X>>"},
           {"Vec<Box<Self>>", "Vec<BQExpr<X>>"},
           {"Box<Box<Self>>", "Box<BQExpr<X>>"},
           {"Box<m::List<Box<T>>>", "m::List<T>"},
           {"(Self, Box<T>)", "(BQExpr<X>, T)"},
           {"m::Box<T>", "m::Box<T>"},
           {"Box<A, B>", "Box<A, B>"},
           {"Box", "Box"},
           {"Box<'a>", "Box<'a>"},
           {"::Box<T>", "T"},
           {"Self::Output", "Self::Output"},
           {"::Self", "::Self"},
           {"Self<T>", "Self<T>"},
           {"[Self; 2]", "[BQExpr<X>; 2]"},
           {"&mut Box<Self>", "&mut BQExpr<X>"},
           {"fn(Self) -> Box<Self>", "fn(BQExpr<X>) -> BQExpr<X>"},
           {"<Self as Tr>::Out", "<BQExpr<X> as Tr>::Out"},
           {"Plain<Type>", "Plain<Type>"},
       })
    EXPECT_EQ(rewritten(c.input), c.output) << c.input;
  EXPECT_EQ(rewritten("Box<Self>", "ConstraintInstances"), "ConstraintInstances");
}

// Each type is resolved in both universes, with the owner standing in for Self. An empty string in
// the table means that no sort exists.
TEST(Resolution, FieldTypesResolvePerUniverse) {
  struct Case {
    VT owner;
    const char* type;
    const char* expression;  // "" for nothing
    const char* detection;
  };
  // Near misses matter most here. Var resolves with or without its argument, BQExpr only with it.
  // A qualified m::String is found by its last segment, but m::Vec is not taken as a list. Symbol
  // maps to String, yet Vec<Symbol> has no list sort. OrderedFloat resolves to the sort of its
  // argument, and the X:: extension types collapse to NoExt in the detection universe.
  const Case cases[] = {
      {VT::ConstraintInstances, "Box<Self>", "", "ConstraintInstances"},
      {VT::BQExpr, "Vec<Self>", "Exprs", "Exprs"},
      {VT::BQExpr, "BQExpr<X>", "Expr", "Expr"},
      {VT::BQExpr, "BQExpr", "", ""},
      {VT::BQExpr, "Var", "Variable", "Variable"},
      {VT::BQExpr, "Var<X>", "Variable", "Variable"},
      {VT::BQExpr, "X::XFold", "FoldRangeHint", "NoExt"},
      {VT::BQExpr, "X::XBQExpr", "String", "NoExt"},
      {VT::BQExpr, "X::XSubscript", "SubscriptStyles", "NoExt"},
      {VT::BQExpr, "X::XBelongTo", "SetKind", "NoExt"},
      {VT::Var, "usize", "i64", "i64"},
      {VT::Var, "u64", "i64", "i64"},
      {VT::Var, "Symbol", "String", "String"},
      {VT::Var, "bool", "bool", "bool"},
      {VT::Var, "f64", "f64", "f64"},
      {VT::Var, "m::String", "String", "String"},
      {VT::Var, "m::Stage", "Stage", "Stage"},
      {VT::Var, "Vec<String>", "Strs", "Strs"},
      {VT::Var, "Vec<Symbol>", "", ""},
      {VT::Var, "Vec<i64>", "", ""},
      {VT::BQExpr, "Vec<X::XBQExpr>", "", ""},
      {VT::BQExpr, "Vec<SubscriptStyle>", "SubscriptStyles", ""},
      {VT::BQExpr, "OrderedFloat<f64>", "f64", "f64"},
      {VT::BQExpr, "OrderedFloat<BQType<X>>", "Type", "Type"},
      {VT::BQExpr, "m::Vec<BQExpr<X>>", "", ""},
      {VT::BQExpr, "Vec<BQExpr<X>, A>", "", ""},
      {VT::BQExpr, "Option<BQType<X>>", "", ""},
      {VT::BQExpr, "&BQExpr<X>", "", ""},
      {VT::BQExpr, "(BQExpr<X>,)", "", ""},
      {VT::BQExpr, "Box<Box<Self>>", "", ""},
      {VT::BQType, "Vec<Self>", "Types", "Types"},
      {VT::BQExpr, "Vec<BQExprPair<X>>", "ExprPairs", "ExprPairs"},
      {VT::BQExpr, "SetKind", "SetKind", ""},
      {VT::BQExpr, "ConstraintSources", "", "ConstraintSources"},
  };
  for (const Case& c : cases) {
    auto e = resolve_field_sort(Universe::Expression, c.owner, parse(c.type));
    auto d = resolve_field_sort(Universe::Detection, c.owner, parse(c.type));
    EXPECT_EQ(e.value_or(""), c.expression) << c.type;
    EXPECT_EQ(d.value_or(""), c.detection) << c.type;
  }
}

TEST(Resolution, TablesHaveTheirRows) {
  // The sizes are pinned, so adding or removing a row in a table means changing the number here as
  // well.
  EXPECT_EQ(expr_universe_sort_table().size(), 24u);
  EXPECT_EQ(detection_universe_sort_table().size(), 29u);
  EXPECT_EQ(primitive_sort_table().size(), 8u);
  EXPECT_EQ(expr_universe_list_sort_table().size(), 7u);
  EXPECT_EQ(detection_universe_list_sort_table().size(), 6u);
  // A pattern is a name and an argument count, compared with the last segment of the path, so the
  // prefix a:: does not matter.
  EXPECT_TRUE(matches({"Vec", 1}, parse("a::Vec<T>")));
  EXPECT_FALSE(matches({"Vec", 1}, parse("Vec(T)")));
  // A count of zero does not match a bare name without an argument list.
  EXPECT_FALSE(matches({"Vec", 0}, parse("Vec")));
  // Lifetimes count as arguments: 'a and T make two.
  EXPECT_TRUE(matches({"Vec", 2}, parse("Vec<'a, T>")));
}

TEST(Resolution, AFieldWithoutASortNamesTheStepItemVariantAndField) {
  // The field has no name, which the message below shows as None. Its type is a list without a
  // sort, so resolution fails for the whole variant.
  ItemVariant v{"Odd", std::nullopt, {{std::nullopt, "Vec<i64>", parse("Vec<i64>")}}};
  auto r = variant_field_sorts(Universe::Detection, VT::BQExpr, v);
  ASSERT_FALSE(r);
  auto* e = std::get_if<ConversionError::UnexpectedType>(&r.error().value);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, "add_variants(BQExpr.Ident(Odd).None): " + type_dump(parse("Vec<i64>")));
  ItemVariant named{"Odd",
                    std::nullopt,
                    {{"fine", "Stage", parse("Stage")}, {"ext", "X::XFold", parse("X::XFold")}}};
  // The sorts come back in field order, and the extension type takes its expression universe
  // meaning, FoldRangeHint.
  auto s = variant_field_sorts(Universe::Expression, VT::SetKind, named);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (std::vector<std::string>{"Stage", "FoldRangeHint"}));
  // SubscriptStyle exists in the expression universe only.
  ItemVariant styled{"V", std::nullopt, {{"s", "SubscriptStyle", parse("SubscriptStyle")}}};
  auto d = variant_field_sorts(Universe::Detection, VT::BQExpr, styled);
  ASSERT_FALSE(d);
  // A named field appears as Some(Ident(s)), so the message tells it apart from an unnamed one.
  EXPECT_EQ(std::get<ConversionError::UnexpectedType>(d.error().value).type,
            "add_variants(BQExpr.Ident(V).Some(Ident(s))): " + type_dump(parse("SubscriptStyle")));
}

TEST(Resolution, ARecordWithoutAnEnumerationDefinitionIsABrokenInvariant) {
  // Var is a record and has no variants to list, while BQExpr below is an enumeration and has no
  // single constructor. Both calls throw, and neither returns a ConversionError.
  EXPECT_THROW(variants_step(Universe::Detection, VT::Var), bq::support::InternalError);
  EXPECT_THROW(struct_constructor_step(Universe::Detection, VT::BQExpr),
               bq::support::InternalError);
  // A record without fields is valid: the result holds an empty list and no error.
  EXPECT_EQ(struct_field_sorts(Universe::Detection, VT::NoExt)->size(), 0u);
}

}  // namespace
