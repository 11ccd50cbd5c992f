// Type terms far deeper than the ordinary stack: equality, hashing, printing and the debug
// form move to the large stack, and dropping them takes constant stack whatever their depth.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "deep_levels.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

TypeRef<L> boolean() { return located_type<L>(Ty::Bool{}); }

// One level around `inner`.
using Wrap = std::function<TypeRef<L>(TypeRef<L>)>;

TypeRef<L> nest(TypeRef<L> leaf, const Wrap& wrap, int levels) {
  TypeRef<L> t = std::move(leaf);
  for (int i = 0; i < levels; ++i) t = wrap(std::move(t));
  return t;
}

// ((n + 1) + 1) + ... with `levels` additions.
Ref sum_chain(int levels) {
  Ref e = fvar("n");
  for (int i = 0; i < levels; ++i) e = add(e, int_lit(1));
  return e;
}

struct Shape {
  const char* name;
  Wrap wrap;
  const char* text_start;  // the printed text of the outermost level starts so
};

std::vector<Shape> shapes() {
  return {
      {"stream", [](TypeRef<L> t) { return located_type<L>(Ty::Stream{std::move(t)}); },
       "Stream[Stream["},
      {"tuple",
       [](TypeRef<L> t) {
         return located_type<L>(Ty::Tuple{{std::move(t), boolean()}});
       },
       "Tuple[Tuple["},
      {"arrow domain",
       [](TypeRef<L> t) {
         return located_type<L>(Ty::Arrow{std::move(t), boolean()});
       },
       "(("},
      {"arrow codomain",
       [](TypeRef<L> t) {
         return located_type<L>(Ty::Arrow{boolean(), std::move(t)});
       },
       "bool -> bool -> "},
      {"array element",
       [](TypeRef<L> t) {
         return located_type<L>(Ty::Tensor{TensorSpec<L>{{DimSpec<L>::of(boolean())}, t}});
       },
       "Array[bool; Array["},
      {"array dimension",
       [](TypeRef<L> t) {
         return located_type<L>(Ty::Jagged{JaggedSpec<L>{{DimSpec<L>::of(t)}, boolean()}});
       },
       "JaggedArray[JaggedArray["},
      {"dict value",
       [](TypeRef<L> t) {
         return located_type<L>(Ty::TotalDict{boolean(), std::move(t)});
       },
       "TotalDict[bool; TotalDict["},
  };
}

TEST(DeepTypes, CompareHashPrintCopyAndDropFarBeyondTheOrdinaryStack) {
  constexpr int kLevels = kManyLevels;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const TypeRef<L> a = nest(boolean(), shape.wrap, kLevels);
    const TypeRef<L> b = nest(located_type<L>(Ty::Bool{}, span_at(3)), shape.wrap, kLevels);
    const TypeRef<L> other = nest(located_type<L>(Ty::String{}), shape.wrap, kLevels);
    EXPECT_EQ(a->inner, b->inner);
    EXPECT_FALSE(a->inner == other->inner);
    EXPECT_EQ(hash_value(a->inner), hash_value(b->inner));
    EXPECT_NE(hash_value(a->inner), hash_value(other->inner));

    const std::string text = display_type(a->inner);
    EXPECT_EQ(text.rfind(shape.text_start, 0), 0u) << text.substr(0, 60);
    EXPECT_GT(text.size(), static_cast<std::size_t>(kLevels));

    const std::string debug = support::debug_string(a->inner);
    // Only the innermost leaf tells the two apart.
    EXPECT_EQ(debug.find("inner: String"), std::string::npos);
    EXPECT_NE(support::debug_string(other->inner).find("inner: String"), std::string::npos);
    EXPECT_GT(debug.size(), static_cast<std::size_t>(kLevels));

    // A copy shares the children; the original dies first, then the copy.
    Ty copy = a->inner;
    EXPECT_EQ(copy, b->inner);
  }
}

TEST(DeepTypes, DeepBoundExpressionsInsideDeepTypes) {
  constexpr int kLevels = kManyLevels / 2;
  const Wrap stream = [](TypeRef<L> t) { return located_type<L>(Ty::Stream{std::move(t)}); };
  const TypeRef<L> a = nest(located_type<L>(Ty::RangeNat{sum_chain(kLevels)}), stream, kLevels);
  const TypeRef<L> b = nest(located_type<L>(Ty::RangeNat{sum_chain(kLevels)}), stream, kLevels);
  EXPECT_EQ(a->inner, b->inner);
  EXPECT_EQ(hash_value(a->inner), hash_value(b->inner));
  const std::string text = display_type(a->inner);
  EXPECT_EQ(text.rfind("Stream[Stream[", 0), 0u);
  EXPECT_NE(text.find("n + 1 + 1"), std::string::npos);
  EXPECT_EQ(support::debug_string(a->inner).rfind("Stream { element: Located { inner: Stream", 0),
            0u);

  // A deep type inside an expression inside a deep type.
  const TypeRef<L> inner_deep = nest(boolean(), stream, kLevels);
  const Ref sig = located_expr<L>(E::Sig{sum_chain(kLevels), inner_deep, {}});
  const TypeRef<L> outer = nest(located_type<L>(Ty::ElementOf{sig}), stream, kLevels);
  EXPECT_EQ(outer->inner, outer->inner);
}

TEST(DeepTypes, DroppingADeepTypeTakesConstantStack) {
  // Beyond the ordinary stack, traversed by nothing but the destructors.
  const Wrap tuple = [](TypeRef<L> t) { return located_type<L>(Ty::Tuple{{std::move(t)}}); };
  { const TypeRef<L> deep = nest(boolean(), tuple, 2 * kManyLevels); }
  { const Ty deep = located_type<L>(Ty::RangeNat{sum_chain(2 * kManyLevels)})->inner; }
}

}  // namespace
}  // namespace bq::ast
