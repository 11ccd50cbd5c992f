/*
 * Checks that the walk over an expression's free variables reports them in source order, repeats
 * included, and leaves out bound variables, pattern names and category labels. Small helpers build
 * the trees, and a table pairs each tree with the names expected from it, joined into one string
 * so that order and repeats are compared together. A second test steps the walker by hand over a
 * very deep chain.
 */
#include "ast/free_var_occurrences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/tree_fixtures.h"

namespace bq::ast::testing {
namespace {

// Puts a space before each name but the first, so `x + x` gives "x x" and an expression without
// free variables gives an empty string.
std::string names_of(const Ref& expr) {
  std::string out;
  for (support::Symbol name : free_var_names(expr->inner)) {
    if (!out.empty()) out += " ";
    out += name.text();
  }
  return out;
}

Ref node(E e) { return located_expr<L>(std::move(e)); }
Ref labels(const char* name) { return node(E::IterCategoryLabels{sym(name), {}}); }
Ref subscript(Ref body, std::vector<Ref> subscripts) {
  return node(build::subscript(std::move(body),
                               located(SubscriptItems<LatexPhase>(std::move(subscripts)))));
}
// An absent part is passed as `std::nullopt` and adds no name, so a slice with just a stop `s`
// yields "s".
Ref slice(std::optional<Ref> start, std::optional<Ref> stop, std::optional<Ref> step) {
  return node(
      build::slice(located(SliceSpec<L>{std::move(start), std::move(stop), std::move(step)})));
}

TEST(FreeVarOccurrences, InSourceOrderWithRepeats) {
  struct Case {
    std::string what;
    Ref expr;
    std::string names;
  };
  const Case cases[] = {
      {"literal", int_lit(3), ""},
      {"bound variable", bvar(0, 0), ""},
      {"labels of a category label", labels("L"), ""},
      {"x added to itself", add(fvar("x"), fvar("x")), "x x"},
      {"lambda: body only", lam(pfvar("p"), add(fvar("n"), bvar(0, 0))), "n"},
      {"dictionary entries, key before value",
       dict({{fvar("a"), fvar("b")}, {fvar("c"), fvar("d")}}), "a b c d"},
      {"subscript body first", subscript(fvar("x"), {fvar("i"), fvar("j")}), "x i j"},
      {"slice with a stop only", slice(std::nullopt, fvar("s"), std::nullopt), "s"},
      {"nested tuple", tuple({fvar("a"), tuple({fvar("b"), add(fvar("c"), fvar("a"))}), fvar("d")}),
       "a b c a d"},
      {"range from to",
       node(build::range(RangeSpec<L>{RangeSpec<L>::FromTo{fvar("s"), fvar("e")}})), "s e"},
      {"generated array: function, then shape",
       node(build::gen_array(lam1(fvar("f")), {fvar("N"), fvar("M")})), "f N M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(names_of(c.expr), c.names);
  }
}

TEST(FreeVarOccurrences, DeepChainsNeedNoRecursion) {
  constexpr int kLevels = 100000;
  Ref chain = fvar("x0");
  // The chain so far becomes the left operand, so the tree deepens on the left and `x0` ends up at
  // the bottom, about 100000 levels down. The walk has to get down there before it can return its
  // first name.
  for (int i = 1; i < kLevels; ++i) chain = add(chain, fvar(i % 2 == 0 ? "a" : "b"));
  FreeVarOccurrences<L> walk(chain->inner);
  int count = 0;
  const E::FVar* first = walk.next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, sym("x0"));  // the innermost left operand comes first
  // Counting starts at 1 because `x0` has already been taken. The 99999 additions each bring one
  // more name, which makes `kLevels` in total before `next` returns null.
  for (count = 1; walk.next() != nullptr; ++count) {
  }
  EXPECT_EQ(count, kLevels);
}

}  // namespace
}  // namespace bq::ast::testing
