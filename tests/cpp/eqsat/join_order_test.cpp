// Join order: a join reads next the atom expected to visit the fewest rows, so a rule whose
// query names an unrelated atom early never pairs every new row with every row of it.

#include <gtest/gtest.h>

#include <string>

#include "eqsat/egraph.h"

namespace {

// `small` lists numbers; each new product of a number with itself whose number is listed gets
// marked. In query order `small s` comes first: a join that read it right after the new
// products (it has no bound column there, like the nullary `Mul`) would visit
// products x listed numbers rows.
std::string program(int numbers) {
  std::string text =
      "(datatype Op (Add) (Mul))"
      "(datatype E (Num i64) (Bin E Op E))"
      "(relation small (E)) (relation marked (E))"
      "(rule ((small s) (= y (Bin x (Mul) z)) (= x (Num n)) (= s (Num n))) ((marked y)))";
  for (int i = 0; i < numbers; ++i) text += "(small (Num " + std::to_string(i) + "))";
  return text;
}

TEST(JoinOrder, NewRowsJoinThroughTheirBoundColumnsNotThroughAFullScan) {
  for (bool naive : {false, true}) {
    SCOPED_TRACE(naive ? "naive" : "semi-naive");
    eqsat::EGraph g;
    g.set_naive_matching(naive);
    const int numbers = 400;
    ASSERT_TRUE(g.run_program_text(program(numbers)));
    // A first run, so that the products added next are new rows to the rule.
    ASSERT_TRUE(g.run_program_text("(Bin (Num 0) (Mul) (Num 0)) (run 1)"));
    std::string products;
    for (int i = 1; i < numbers; ++i)
      products += "(Bin (Num " + std::to_string(i) + ") (Mul) (Num " + std::to_string(i) + "))";
    ASSERT_TRUE(g.run_program_text(products));
    // Pairing each new product with every listed number would visit 160,000 rows.
    ASSERT_TRUE(g.run_program_text("(set-run-limits :matches 20000)"));
    auto ran = g.run_program_text("(run 1)");
    ASSERT_TRUE(ran) << ran.error().display();
    EXPECT_EQ(g.table_size("marked"), static_cast<std::size_t>(numbers));
  }
}

// Primitives run once their inputs are bound, whatever their place in the query: here each
// waits on an atom or primitive written after it. A variable repeated within an atom matches
// only rows whose columns agree (the self-loops), not every row.
TEST(JoinOrder, PrimitivesWaitForTheirInputsAndRepeatedVariablesMatchEqualColumns) {
  struct Case {
    const char* rule;
    const char* relation;
    std::size_t rows;
    const char* check;
  } cases[] = {
      {"(rule ((edge x x)) ((found x 0)))", "found", 2, "(found 1 0) (found 3 0)"},
      {"(rule ((= c (+ b 1)) (= b (+ a 1)) (edge a a) (edge c d)) ((found a d)))", "found", 1,
       "(found 1 3)"},
      {"(rule ((< a d) (= d (+ c 0)) (edge c c) (edge a c)) ((found a d)))", "found", 1,
       "(found 2 3)"},
  };
  for (const Case& c : cases) {
    for (bool naive : {false, true}) {
      SCOPED_TRACE(std::string(c.rule) + (naive ? " naive" : " semi-naive"));
      eqsat::EGraph g;
      g.set_naive_matching(naive);
      ASSERT_TRUE(
          g.run_program_text("(relation edge (i64 i64)) (relation found (i64 i64))"
                             "(edge 1 1) (edge 1 2) (edge 2 3) (edge 3 3)"));
      auto ran = g.run_program_text(std::string(c.rule) + " (run 2)");
      ASSERT_TRUE(ran) << ran.error().display();
      EXPECT_EQ(g.table_size(c.relation), c.rows);
      auto checked = g.run_program_text(std::string("(check ") + c.check + ")");
      EXPECT_TRUE(checked) << checked.error().display();
    }
  }
}

}  // namespace
