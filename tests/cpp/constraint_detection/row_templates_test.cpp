// A row of the template of the row before is told so by walking its trees against that row's
// words: every row keeps the words, slots and counts it has when it is written on its own.
#include "constraint_detection/row_templates.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/single_comparison.h"
#include "typing/inference/typing_env.h"
#include "typing/latex_trees.h"

// A namespace of its own: the suite's other files name their helpers alike.
namespace bq::constraint_detection::row_templates_test {
namespace {

using ast::ComparisonOp;
using ast::ScalarKind;
using ast::Stage;
using typing::Type;
using typing::TypingEnv;
using typing::testing_latex::e;
using typing::testing_latex::flt;
using typing::testing_latex::lit;
using typing::testing_latex::LRef;
using typing::testing_latex::name;
using typing::testing_latex::u;
using typing::testing_latex::var;

// The helpers from here on build trees without types; typed_single_comparison types them later in
// an environment, so each name a case uses has to be declared in rows_env.
LRef binary(ast::BinaryNumericOp op, LRef a, LRef b) {
  return e(ast::build::overloaded_binary_numeric(ast::located(op), std::move(a), std::move(b)));
}
LRef add(LRef a, LRef b) { return binary(ast::BinaryNumericOp::Add, std::move(a), std::move(b)); }
LRef sub(LRef a, LRef b) { return binary(ast::BinaryNumericOp::Sub, std::move(a), std::move(b)); }
LRef mul(LRef a, LRef b) { return binary(ast::BinaryNumericOp::Mul, std::move(a), std::move(b)); }
LRef neg(LRef a) {
  return e(
      ast::build::overloaded_unary_numeric(ast::located(ast::UnaryNumericOp::Neg), std::move(a)));
}
// Takes one item for x and y and two for z, to match the number of axes declared for them.
LRef at(const char* array, std::vector<LRef> items) {
  return e(ast::build::subscript(
      var(array), ast::located(ast::SubscriptItems<ast::LatexPhase>(std::move(items)))));
}
// x(3) is x[3], with the subscript as an integer literal.
LRef x(std::int64_t i) { return at("x", {lit(i)}); }
// The comparison of the latex trees; the layer's own `compare` is another.
LRef comparison(ComparisonOp op, LRef a, LRef b) {
  return typing::testing_latex::compare(op, std::move(a), std::move(b));
}
LRef leq(LRef a, LRef b) { return comparison(ComparisonOp::Leq, std::move(a), std::move(b)); }

// A tensor with `dims` axes, each as long as some static natural number, and float elements known
// at the dynamic stage.
Type tensor_of(std::size_t dims) {
  std::vector<typing::DimSpec> specs;
  for (std::size_t k = 0; k < dims; ++k)
    specs.push_back(typing::DimSpec::of(u(typing::static_natural())));
  return Type::Tensor{typing::make_tensor_spec(
      std::move(specs), u(typing::scalar(Stage::Dynamic, ScalarKind::Float)))};
}

TypingEnv rows_env() {
  TypingEnv env;
  env.declare(name("x"), tensor_of(1));
  env.declare(name("y"), tensor_of(1));
  env.declare(name("z"), tensor_of(2));
  // A natural number with a name, so that a subscript can also be something other than a literal,
  // as in x[N] or x[N + 1].
  env.declare(name("N"), typing::static_natural());
  return env;
}

// All that is compared about one row, held apart from the templates it came from.
struct Written {
  std::size_t written_out;
  std::size_t names;
  bool linear;
  // Copies, so that a row's values can still be compared whatever a later add does to the
  // templates' own storage.
  std::vector<std::uint64_t> words;
  std::vector<std::int64_t> slots;
};

// Has to read everything straight after add: last_names and last_linear speak of the last row
// only, and size() - 1 is the index of the row just added.
Written as_added(RowTemplates& templates, const model::SimpleComparison& row) {
  const std::size_t written_out = templates.add(row);
  const std::size_t n = templates.size() - 1;
  const auto words = templates.words(n);
  const auto slots = templates.slots(n);
  return {written_out,
          templates.last_names(),
          templates.last_linear(),
          {words.begin(), words.end()},
          {slots.begin(), slots.end()}};
}

// The count returned by add is compared too, so a row recognised from an earlier one must report
// the same count as a row written out in full.
void expect_same(const Written& got, const Written& alone, const std::string& what) {
  EXPECT_EQ(got.written_out, alone.written_out) << what;
  EXPECT_EQ(got.names, alone.names) << what;
  EXPECT_EQ(got.linear, alone.linear) << what;
  EXPECT_EQ(got.words, alone.words) << what;
  EXPECT_EQ(got.slots, alone.slots) << what;
}

// Adds each row twice, to `together`, which has seen the rows before it, and to a new `alone`,
// which has seen none. What `alone` gives is the expected result, so no words are spelled out here
// and a new case needs only a name and its rows.
TEST(RowTemplates, RowsAfterOneAnotherKeepTheTemplatesTheyHaveAlone) {
  struct Case {
    std::string what;
    std::vector<LRef> rows;
  };
  // The order of rows within a case matters, since each is met with those before it in memory. In
  // "a coefficient apart" the factors run 2, 3, 3: the second row departs from the first in one
  // literal, and the third repeats the second's literals with other subscripts.
  const Case cases[] = {
      {"one template, other slots and slots equal",
       {leq(add(x(1), x(2)), lit(1)), leq(add(x(5), x(9)), lit(1)), leq(add(x(3), x(3)), lit(1)),
        leq(add(x(0), x(2)), lit(1))}},
      {"a coefficient apart",
       {leq(add(mul(flt(2.0), x(1)), x(2)), lit(1)), leq(add(mul(flt(3.0), x(2)), x(3)), lit(1)),
        leq(add(mul(flt(3.0), x(3)), x(4)), lit(1))}},
      {"a bound apart", {leq(add(x(1), x(2)), lit(1)), leq(add(x(1), x(2)), lit(2))}},
      // Each row a literal apart from the row before, found again from the first row's template.
      {"a coefficient apart, back to earlier values",
       {leq(add(mul(flt(2.0), x(1)), x(2)), lit(1)), leq(add(mul(flt(3.0), x(2)), x(3)), lit(1)),
        leq(add(mul(flt(4.0), x(3)), x(4)), lit(1)), leq(add(mul(flt(2.0), x(4)), x(5)), lit(1)),
        leq(add(mul(flt(4.0), x(5)), x(6)), lit(1)), leq(add(mul(flt(3.0), x(6)), x(7)), lit(1))}},
      // Apart in one literal from the row before, in turn the coefficient and the bound: apart
      // in both from the rows two before.
      {"a coefficient and a bound apart in turn",
       {leq(add(mul(flt(2.0), x(1)), x(2)), lit(1)), leq(add(mul(flt(3.0), x(2)), x(3)), lit(1)),
        leq(add(mul(flt(3.0), x(3)), x(4)), lit(2)), leq(add(mul(flt(2.0), x(4)), x(5)), lit(2)),
        leq(add(mul(flt(2.0), x(5)), x(6)), lit(1)), leq(add(mul(flt(3.0), x(6)), x(7)), lit(1)),
        leq(add(mul(flt(3.0), x(7)), x(8)), lit(2)), leq(add(mul(flt(2.0), x(8)), x(9)), lit(1)),
        leq(add(mul(flt(2.0), x(9)), x(10)), lit(2))}},
      // A lot-sizing balance's demand, and a coefficient back to an earlier one's.
      {"literals apart in a few places, some back to earlier ones",
       {leq(sub(add(mul(flt(2.0), x(1)), x(2)), lit(3)), flt(4.5)),
        leq(sub(add(mul(flt(3.0), x(2)), x(3)), lit(3)), flt(0.5)),
        leq(sub(add(mul(flt(2.0), x(3)), x(4)), lit(5)), flt(4.5)),
        leq(sub(add(mul(flt(2.0), x(4)), x(5)), lit(3)), flt(4.5))}},
      // A balance and a set-up link of each period, in turn: each takes the words of the row
      // before the last, with the facts of its own template.
      {"two templates in turn, a literal apart",
       {comparison(ComparisonOp::Eql, sub(add(x(1), x(2)), x(3)), flt(4.5)),
        leq(mul(flt(2.0), x(2)), at("y", {lit(2)})),
        comparison(ComparisonOp::Eql, sub(add(x(2), x(3)), x(4)), flt(0.5)),
        leq(mul(flt(2.0), x(3)), at("y", {lit(3)})),
        comparison(ComparisonOp::Eql, sub(add(x(3), x(4)), x(5)), flt(0.5)),
        leq(mul(flt(2.0), x(4)), at("y", {lit(4)}))}},
      {"three templates in turn",
       {leq(add(x(1), x(2)), lit(1)), leq(neg(x(1)), lit(1)), leq(mul(lit(3), x(1)), lit(1)),
        leq(add(x(2), x(3)), lit(1)), leq(neg(x(2)), lit(1)), leq(mul(lit(3), x(2)), lit(1))}},
      {"more literals apart than are taken down",
       {leq(add(add(mul(flt(1.0), x(1)), mul(flt(2.0), x(2))), mul(lit(3), x(3))),
            add(lit(4), flt(5.0))),
        leq(add(add(mul(flt(6.0), x(1)), mul(flt(7.0), x(2))), mul(lit(8), x(3))),
            add(lit(9), flt(10.0))),
        leq(add(add(mul(flt(6.0), x(1)), mul(flt(7.0), x(2))), mul(lit(8), x(3))),
            add(lit(9), flt(11.0)))}},
      {"an integer and a float", {leq(x(1), lit(1)), leq(x(1), flt(1.0)), leq(x(2), flt(1.0))}},
      {"another variable",
       {leq(add(x(1), x(2)), lit(1)), leq(add(x(1), at("y", {lit(2)})), lit(1))}},
      {"another operator", {leq(add(x(1), x(2)), lit(1)), leq(sub(x(1), x(2)), lit(1))}},
      {"another sense",
       {leq(add(x(1), x(2)), lit(1)), comparison(ComparisonOp::Geq, add(x(1), x(2)), lit(1))}},
      {"a negation in one", {leq(neg(x(1)), lit(1)), leq(x(1), lit(1)), leq(neg(x(2)), lit(1))}},
      {"a subscript by a name, not a literal",
       {leq(x(1), lit(1)), leq(at("x", {var("N")}), lit(1)), leq(at("x", {var("N")}), lit(1)),
        leq(x(1), lit(1))}},
      {"a subscript by a sum",
       {leq(at("x", {add(var("N"), lit(1))}), lit(1)),
        leq(at("x", {add(var("N"), lit(2))}), lit(1)), leq(at("x", {lit(3)}), lit(1))}},
      {"more terms, then fewer",
       {leq(add(x(1), x(2)), lit(1)), leq(add(add(x(1), x(2)), x(3)), lit(1)),
        leq(add(x(1), x(2)), lit(1))}},
      {"terms grouped otherwise",
       {leq(add(add(x(1), x(2)), x(3)), lit(1)), leq(add(x(1), add(x(2), x(3))), lit(1))}},
      {"two subscripts, then one",
       {leq(at("z", {lit(1), lit(2)}), at("y", {lit(2)})),
        leq(at("z", {lit(3), lit(2)}), at("y", {lit(2)})),
        leq(at("z", {lit(3), var("N")}), at("y", {lit(2)})),
        leq(at("z", {lit(3), lit(4)}), at("y", {lit(4)}))}},
  };
  for (const Case& c : cases) {
    // A new environment and new templates for each case, so that no row is recognised from a row
    // of another case.
    TypingEnv env = rows_env();
    RowTemplates together;
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      auto row = model::typed_single_comparison(env, c.rows[k]);
      // Stops the whole test, not just this case, as the row is dereferenced below.
      ASSERT_TRUE(row.has_value()) << c.what << " row " << k;
      RowTemplates alone;
      const std::string what = c.what + ", row " + std::to_string(k);
      // Kept in a variable because the checks on keys and on the row before need the words again.
      const Written got = as_added(together, *row);
      expect_same(got, as_added(alone, *row), what);
      // Comparing with `alone` would not notice if both had counted nothing.
      EXPECT_GT(got.written_out, 0U) << what;
      // One key for the rows of one template's words, whichever way they were found.
      for (std::size_t j = 0; j < k; ++j) {
        // Looks at every earlier row, not just the last one, because in the cases with templates
        // in turn the matching row lies further back.
        const auto earlier = together.words(j);
        // A row may have no key, so both are tested before they are dereferenced; such pairs are
        // passed over.
        if (together.key(j) && together.key(k) &&
            got.words == std::vector<std::uint64_t>(earlier.begin(), earlier.end())) {
          EXPECT_EQ(*together.key(j), *together.key(k)) << what << " and row " << j;
        }
      }
      if (k > 0) {
        const auto before = together.words(k - 1);
        // as_before must be true exactly when the words equal those of the row directly before.
        // The slots are left out of it, and row 0 has nothing before it, hence the test on k.
        EXPECT_EQ(together.as_before(k),
                  got.words == std::vector<std::uint64_t>(before.begin(), before.end()))
            << what;
      }
    }
  }
}

TEST(RowTemplates, ARowAfterOneOfNoTemplateIsWrittenOut) {
  TypingEnv env = rows_env();
  RowTemplates templates;
  // `first` and `second` have the same shape with other subscripts, x[1] + x[2] and x[3] + x[4],
  // so the one would be recognised from the other wherever it is still held.
  auto first = model::typed_single_comparison(env, leq(add(x(1), x(2)), lit(1)));
  auto second = model::typed_single_comparison(env, leq(add(x(3), x(4)), lit(1)));
  ASSERT_TRUE(first.has_value() && second.has_value());
  templates.add(*first);
  // Takes the only row back. `second` must now come out as in empty templates, with nothing read
  // from the words of the dropped row.
  templates.drop_last();
  // Unlike in the test above, this one is kept from check to check. It receives second, first,
  // second, other, first, the same rows as `templates` without the dropped and empty ones between
  // them.
  RowTemplates alone;
  // The two calls may run in either order, as each works on templates of its own.
  expect_same(as_added(templates, *second), as_added(alone, *second), "after a dropped row");
  // Puts in a row that has no template, so the row directly before `first` offers nothing to walk
  // against.
  templates.add_none();
  expect_same(as_added(templates, *first), as_added(alone, *first), "after a row of none");
  // A row of another template dropped between two of one.
  auto other = model::typed_single_comparison(env, leq(neg(x(5)), flt(2.5)));
  ASSERT_TRUE(other.has_value());
  // The dropped row has a negation and the bound 2.5, so anything remembered of it would show in
  // `second`, which follows.
  templates.add(*other);
  templates.drop_last();
  expect_same(as_added(templates, *second), as_added(alone, *second), "after another dropped");
  // This time `other` stays, and `first` then has to be recognised, or written out, with a row of
  // another template directly before it.
  expect_same(as_added(templates, *other), as_added(alone, *other), "another after");
  expect_same(as_added(templates, *first), as_added(alone, *first), "in turn after");
}

}  // namespace
}  // namespace bq::constraint_detection::row_templates_test
