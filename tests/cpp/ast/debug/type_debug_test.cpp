// Debug forms of the type terms: every variant, the shape and element of array types, and the
// evidence records of the typed phase.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ast/stream_dict.h"
#include "debug_fixtures.h"

namespace bq::ast {
namespace {

using namespace debug_testing;

// A type beside its whole compact text. The type is held bare, without Located, so the texts start
// directly with the variant's name.
struct TypeCase {
  PTy type;
  std::string text;
};

// The text of a scalar alone. Where a type holds it as a located element, the expectation wraps it
// once more through loc.
const std::string kStaticFloat = "Scalar { mode: Static, kind: Float }";

// One entry for each type variant; a variant added to the type terms needs one too, because the
// test compares the number of distinct tags with kTypeVariantCount.
std::vector<TypeCase> every_type_variant() {
  const std::string b = loc("Bool"), s = loc("String");
  // Each call makes a new located type, so no two cases share an element. The component types
  // differ within a case, Bool first and String second, so swapped fields such as key and value
  // would not match.
  const auto bool_ = [] { return pty(PTy::Bool{}); };
  const auto string_ = [] { return pty(PTy::String{}); };
  const auto float_ = [] { return pty(scalar_type<PP>(Stage::Static, ScalarKind::Float)); };
  // The two forms of a dimension appear side by side in the Jagged case: a given one prints as
  // Specified(...) around its located type, an open one as the bare name InferredFromData. The
  // variants of a literal string print in braces, each quoted and escaped, so b"c appears as
  // "b\"c".
  return {
      {PTy::Bool{}, "Bool"},
      {PTy::String{}, "String"},
      {PTy::LiteralString{located(Variants({sym("a"), sym("b\"c")}))},
       "LiteralString { variants: " + loc(R"(Variants({"a", "b\"c"}))") + " }"},
      {PTy::CategoryLabel{located(sym("Color"))},
       "CategoryLabel { name: " + loc(R"("Color")") + " }"},
      {scalar_type<PP>(Stage::Dynamic, ScalarKind::Float), "Scalar { mode: Dynamic, kind: Float }"},
      {PTy::Tensor{TensorSpec<PP>{{DimSpec<PP>::inferred_from_data()}, float_()}},
       "Tensor { spec: TensorSpec { shape: [InferredFromData], element: " + loc(kStaticFloat) +
           " } }"},
      {PTy::Jagged{JaggedSpec<PP>{
           {DimSpec<PP>::of(pty(PTy::RangeNat{pfv("n")})), DimSpec<PP>::inferred_from_data()},
           bool_()}},
       "Jagged { spec: JaggedSpec { shape: [Specified(" +
           loc(R"(RangeNat { upper_bound: Located { inner: FVar { name: "n", ext: NoExt }, src_span: NoSrcSpan } })") +
           "), InferredFromData], element: " + b + " } }"},
      {PTy::Tuple{{bool_(), string_()}}, "Tuple { components: [" + b + ", " + s + "] }"},
      {PTy::Stream{bool_()}, "Stream { element: " + b + " }"},
      {PTy::Arrow{bool_(), string_()}, "Arrow { domain: " + b + ", codomain: " + s + " }"},
      {PTy::Comparison{bool_(), string_()}, "Comparison { lhs: " + b + ", rhs: " + s + " }"},
      {PTy::RangeNat{pfv("x")}, "RangeNat { upper_bound: " + kX + " }"},
      {PTy::ElementOf{pfv("x")}, "ElementOf { set: " + kX + " }"},
      {PTy::Slice{}, "Slice"},
      {PTy::Bottom{}, "Bottom"},
      {PTy::PartialDict{bool_(), string_()}, "PartialDict { key: " + b + ", value: " + s + " }"},
      {PTy::TotalDict{bool_(), string_()}, "TotalDict { key: " + b + ", value: " + s + " }"},
  };
}

TEST(TypeDebug, EveryVariantWithItsFieldsInDeclarationOrder) {
  // Collapses repeated variants, so the final count proves coverage and not just the length of the
  // table.
  std::set<std::size_t> tags;
  for (const TypeCase& c : every_type_variant()) {
    tags.insert(c.type.tag());
    EXPECT_EQ(compact(c.type), c.text) << "tag " << c.type.tag();
  }
  // The full count with nothing subtracted: the plain phase can build every type variant, unlike
  // the expression tree.
  EXPECT_EQ(tags.size(), kTypeVariantCount);
}

TEST(TypeDebug, EmptyShapeAndAlternateForm) {
  // A tensor with no dimensions is a valid shape and must keep its empty brackets instead of
  // dropping the field.
  const PTy zero_dim = PTy::Tensor{TensorSpec<PP>{{}, pty(PTy::Bool{})}};
  EXPECT_EQ(compact(zero_dim),
            "Tensor { spec: TensorSpec { shape: [], element: " + loc("Bool") + " } }");
  EXPECT_EQ(alternate(scalar_type<PP>(Stage::Dynamic, ScalarKind::Binary)),
            "Scalar {\n"
            "    mode: Dynamic,\n"
            "    kind: Binary,\n"
            "}");
  EXPECT_EQ(alternate(PTy(PTy::Slice{})), "Slice");
  // The set of variants sits in a wrapper with an unnamed field, so even when empty it takes a
  // line of its own between the parentheses, two levels below the variant name.
  EXPECT_EQ(alternate(PTy(PTy::LiteralString{located(Variants())})),
            "LiteralString {\n"
            "    variants: Located {\n"
            "        inner: Variants(\n"
            "            {},\n"
            "        ),\n"
            "        src_span: NoSrcSpan,\n"
            "    },\n"
            "}");
}

// The types of the other phases print alike; only embedded expressions differ.
TEST(TypeDebug, TypedPhaseTypeMatchesPlain) {
  // This type contains no expression, so nothing of the typed phase can show in it and the text is
  // the one the plain phase would give.
  const Type<TypedPhase> typed = Type<TypedPhase>::Stream{
      located_type<TypedPhase>(scalar_type<TypedPhase>(Stage::Static, ScalarKind::Natural))};
  EXPECT_EQ(compact(typed),
            "Stream { element: " + loc("Scalar { mode: Static, kind: Natural }") + " }");
}

// Each kind of evidence by its printed form. Types held directly by the evidence are not located
// and print bare, as in Stream(Bool), while the element inside an array spec keeps its Located
// layer.
TEST(TypeDebug, IterationEvidence) {
  using TT = Type<TypedPhase>;
  const auto nat = [] {
    return located_type<TypedPhase>(scalar_type<TypedPhase>(Stage::Static, ScalarKind::Natural));
  };
  const std::string nat_text = loc("Scalar { mode: Static, kind: Natural }");
  // The same spec type holds either array form and prints the name of the chosen one around the
  // record: Tensor(TensorSpec { ... }) here and Jagged(JaggedSpec { ... }) for the next. The
  // second has no dimensions, so the empty shape is covered as well.
  const TensorLikeSpec tensor{
      TensorSpec<TypedPhase>{{DimSpec<TypedPhase>::inferred_from_data()}, nat()}};
  const TensorLikeSpec jagged{JaggedSpec<TypedPhase>{{}, nat()}};
  // The Product case nests evidence inside evidence; its components are held by counted
  // references, which add nothing to the text, so the list reads [FromNatural, Stream(Bool)].
  const struct {
    ToStreamDict dict;
    std::string text;
  } cases[] = {
      {ToStreamDict::Stream{Rc<TT>(TT(TT::Bool{}))}, "Stream(Bool)"},
      {ToStreamDict::FromNatural{}, "FromNatural"},
      {ToStreamDict::TensorLike{tensor, Rc<TT>(TT(TT::String{}))},
       "TensorLike { spec: Tensor(TensorSpec { shape: [InferredFromData], element: " + nat_text +
           " }), element: String }"},
      {ToStreamDict::TensorLike{jagged, Rc<TT>(TT(TT::String{}))},
       "TensorLike { spec: Jagged(JaggedSpec { shape: [], element: " + nat_text +
           " }), element: String }"},
      {ToStreamDict::Product{
           {Rc<ToStreamDict>(ToStreamDict(ToStreamDict::FromNatural{})),
            Rc<ToStreamDict>(ToStreamDict(ToStreamDict::Stream{Rc<TT>(TT(TT::Bool{}))}))}},
       "Product { component_dicts: [FromNatural, Stream(Bool)] }"},
      {ToStreamDict::Dict{Rc<TT>(TT(TT::String{})), Rc<TT>(TT(TT::Bool{}))},
       "Dict { key_type: String, value_type: Bool }"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(c.dict), c.text);
  // Through the dictionary wrapper of a typed node, the record's own form.
  EXPECT_EQ(compact(make_dictionary(ToStreamDict(ToStreamDict::FromNatural{}))), "FromNatural");
}

}  // namespace
}  // namespace bq::ast
