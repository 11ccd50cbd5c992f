// Array arithmetic over data arrays and variable families keeps its elements as sum records,
// and sums over such arrays (whole, along axes, over rows and slices) take the records a block
// at a time. Whatever the shape, the axes or the failing element, the value is the general
// evaluation's, term for term, or its error with the same call stack.
#include <gtest/gtest.h>

#include "eval_fixtures.h"
#include "evaluation/direct_terms.h"
#include "record_sources.h"
#include "typing/inference/typing_env.h"
#include "values/term_array_producer.h"
#include "values/value_equality.h"

namespace bq::evaluation::testing {
namespace {

using ast::OverloadedFoldOp;
using numbers::Number;

// One axis longer than two blocks; a grid; a 3-D array whose last axis is longer than a block.
constexpr std::size_t kArrayLength = 600;
constexpr std::size_t kGridSide = 30;
const containers::Dims kCube{3, 4, 300};

// The list starts 0, 0.25, 0.5, 3, 1.0, 1.25. Index 4 is the float 1.0, so a record that turned it
// into an integer would keep its value and lose its kind.
std::vector<Number> mixed_numbers(std::size_t count) {
  std::vector<Number> out;
  for (std::size_t k = 0; k < count; ++k)
    // Integers and floats mixed: records keep each number's kind.
    out.push_back(k % 3 == 0 ? Number::integer(static_cast<std::int64_t>(k))
                             : Number::floating(0.25 * static_cast<double>(k)));
  return out;
}

// Twos, with a zero at `zero` (a divisor that fails there).
std::vector<Number> twos_with_zero(std::size_t count, std::size_t zero) {
  // `zero` indexes the list directly, so it must be below `count`; the callers pass 300 of 600 and
  // 377 of 900.
  std::vector<Number> out(count, Number::integer(2));
  out[zero] = Number::integer(0);
  return out;
}

// Variables in row-major order but for one element whose computation fails (as an element read
// through a failing lookup does): it is an `Error` value and gives no record.
class FailingSource final : public containers::ArrayProducer<Value>,
                            public values::SimpleTermSource {
 public:
  // `failing` is a flat row-major position, not an index per axis, so the same source serves the
  // 600-element list and the 30 by 30 grid.
  FailingSource(containers::Dims shape, std::size_t failing)
      : shape_(std::move(shape)), failing_(failing) {}
  Value call(containers::Index index) const override {
    const std::size_t k = flat(shape_, index);
    // The flat position goes into the message, which lets a test look for "element 377" in a
    // result and know which element failed.
    if (k == failing_)
      return values::error_value(values::eval_error(
          {diagnostics::CompilerErrorMessage::Impossible{"element " + std::to_string(k)}}));
    // Variable ids are the flat positions counted from 0, so element 0 is the same variable as `x`
    // in the resolver.
    return values::function_value(values::FunctionRepr::dec_var(k));
  }
  // False means there is no record here and leaves `out` as it was; `call` at the same index gives
  // the error value. Elsewhere the record must name the id that `call` returns, because the tests
  // compare an evaluation with records against one without.
  bool simple_term_at(containers::Index index, values::SumTerm& out) const override {
    const std::size_t k = flat(shape_, index);
    if (k == failing_) return false;
    values::set_var_sum_term(out, k);
    return true;
  }
  // Positions are flat. Column 17 of the grid is first 17 with stride 30, and its step 12 lands on
  // 17 + 12 * 30 = 377, where the run is refused. The records before that step are already
  // written, so false does not mean an untouched `out`. A run that steps over the failing position
  // succeeds: from 299 by 2 it goes on to 301 and never meets 300. The caller keeps the positions
  // inside the shape and provides room for `count` records.
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       values::SumTerm* out) const override {
    for (std::size_t k = 0; k < count; ++k, first += stride) {
      if (first == failing_) return false;
      values::set_var_sum_term(out[k], first);
    }
    return true;
  }

 private:
  containers::Dims shape_;
  std::size_t failing_;
};

// The names and ranks here must match those declared in `array_env`, since an expression is
// checked against that and evaluated against this.
std::shared_ptr<MapResolver> array_resolver() {
  auto r = std::make_shared<MapResolver>();
  r->values.emplace(
      "c", tensor_of<NumberSource>(containers::Dims{kArrayLength}, mixed_numbers(kArrayLength)));
  r->values.emplace("d", tensor_of<NumberSource>(containers::Dims{kArrayLength},
                                                 twos_with_zero(kArrayLength, 300)));
  r->values.emplace("v", tensor_of<VariableSource>(containers::Dims{kArrayLength}, 100, false));
  // Differs from `v` in the last argument alone; the case "a family without records" reads this
  // name.
  r->values.emplace("u", tensor_of<VariableSource>(containers::Dims{kArrayLength}, 100, true));
  const containers::Dims grid{kGridSide, kGridSide};
  r->values.emplace("w", tensor_of<NumberSource>(grid, mixed_numbers(kGridSide * kGridSide)));
  // A zero in the middle of row 12 (and of column 17).
  r->values.emplace("q", tensor_of<NumberSource>(grid, twos_with_zero(kGridSide * kGridSide, 377)));
  r->values.emplace("z", tensor_of<VariableSource>(grid, 5000, false));
  const std::size_t cube = containers::element_count(kCube);
  r->values.emplace("g", tensor_of<NumberSource>(kCube, mixed_numbers(cube)));
  r->values.emplace("h", tensor_of<VariableSource>(kCube, 20000, false));
  // The failing positions 300 and 377 are also those of the zeros in `d` and `q`, so error
  // elements and zero divisors fall at the same places in a run.
  r->values.emplace("f",
                    tensor_of<FailingSource>(containers::Dims{kArrayLength}, std::size_t{300}));
  r->values.emplace("fz", tensor_of<FailingSource>(grid, std::size_t{377}));
  r->values.emplace("x", values::function_value(values::FunctionRepr::dec_var(0)));
  return r;
}

typing::TypingEnv array_env() {
  typing::TypingEnv env;
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  const auto dynamic_float = typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float);
  // An axis is typed as some natural number, not as 600 or 30. That is why `c[0:10] * v` passes
  // the type check and its length mismatch is left for evaluation to report.
  const auto nat = [] { return u(typing::static_natural()); };
  env.declare(name("x"), dynamic_float);
  for (const char* numbers : {"c", "d"})
    env.declare(name(numbers), array_of({nat()}, static_float));
  for (const char* variables : {"v", "u", "f"})
    env.declare(name(variables), array_of({nat()}, dynamic_float));
  for (const char* numbers : {"w", "q"})
    env.declare(name(numbers), array_of({nat(), nat()}, static_float));
  for (const char* variables : {"z", "fz"})
    env.declare(name(variables), array_of({nat(), nat()}, dynamic_float));
  env.declare(name("g"), array_of({nat(), nat(), nat()}, static_float));
  env.declare(name("h"), array_of({nat(), nat(), nat()}, dynamic_float));
  return env;
}

// (a).sum() and (a).sum(axis=...).
LRef total(LRef array) {
  // No axis list asks for a single sum over the whole array. `along` with all the axes named is a
  // separate request, and the tests try both.
  return e(ast::build::fold_tensor_like(ast::located(OverloadedFoldOp::Sum), std::move(array),
                                        std::nullopt));
}
LRef along(LRef array, std::vector<std::uint64_t> axes) {
  std::vector<ast::Located<std::uint64_t>> located;
  // The axes keep the caller's order, so {1, 0} reaches evaluation as a different list from {0,
  // 1}.
  for (std::uint64_t a : axes) located.push_back(ast::located(a));
  return e(ast::build::fold_tensor_like(ast::located(OverloadedFoldOp::Sum), std::move(array),
                                        std::move(located)));
}
// sum(a): the array as a stream of its elements.
LRef stream_sum(LRef array) { return fold(OverloadedFoldOp::Sum, std::move(array)); }
LRef slice(std::optional<std::int64_t> start, std::optional<std::int64_t> stop,
           std::optional<std::int64_t> step) {
  // An absent part stays absent instead of becoming a default literal, so `[::-3]` is evaluated
  // with no start and no stop.
  const auto part = [](std::optional<std::int64_t> p) -> std::optional<LRef> {
    if (!p) return std::nullopt;
    return lit(*p);
  };
  return e(
      ast::build::slice(ast::located(ast::SliceSpec<LP>{part(start), part(stop), part(step)})));
}
// sum(body for i in range(k)).
LRef sum_below(std::int64_t k, LRef body) {
  // The body sits inside this new lambda: `bvar(0)` in it is the summation index, and a variable
  // bound one level further out is written `bvar(1)`.
  return fold(OverloadedFoldOp::Sum,
              map_over(lam(pvar(0, "i"), std::move(body)), range_to(lit(k))));
}

struct RecordOutcomes {
  values::EvalResult<Value> records;
  values::EvalResult<Value> general;
};

RecordOutcomes evaluate_records_and_general(const LRef& expr) {
  typing::TypingEnv env = array_env();
  auto typed = typing::infer_type(env, expr);
  auto* ok = std::get_if<typing::ExprRef>(&typed);
  if (ok == nullptr) {
    // The ASSERT macros need a function that returns void, hence ADD_FAILURE. The two errors
    // returned next are equal, so it is this recorded failure that stops an ill-typed case from
    // passing where an error is expected.
    ADD_FAILURE() << message_of(typed);
    return {std::unexpected(values::conversion_error("", "")),
            std::unexpected(values::conversion_error("", ""))};
  }
  auto r = array_resolver();
  // The switches keep their setting after the call that sets them. Both must be off for the
  // general run, or the reference result could come from the very code being tested. Running it
  // first means both are on again when this function returns.
  values::set_term_arrays_enabled(false);
  detail::set_direct_terms_enabled(false);
  auto general = lower_and_evaluate(r, **ok);
  values::set_term_arrays_enabled(true);
  detail::set_direct_terms_enabled(true);
  auto records = lower_and_evaluate(r, **ok);
  return {std::move(records), std::move(general)};
}

// A lazy array is compared element by element, as its reader would see it.
void expect_records_same(const RecordOutcomes& o) {
  // On a mismatch this ends the helper, so the lines below never read a value from a result that
  // holds an error, or the reverse.
  ASSERT_EQ(o.records.has_value(), o.general.has_value());
  if (o.general) {
    // The debug text spells out a number's kind, such as Integer(3) or Float(4.0), so a sum with
    // the right value and the wrong kind is caught here.
    EXPECT_EQ(debug_of(*o.records), debug_of(*o.general));
    EXPECT_TRUE(values::values_equal(*o.records, *o.general));
    return;
  }
  EXPECT_EQ(message(o.records.error()), message(o.general.error()));
  // Two failures can share a message and still be reported through different sub-expressions;
  // comparing the stack items catches that.
  EXPECT_EQ(item_texts(o.records.error()), item_texts(o.general.error()));
}

struct Case {
  const char* name;
  LRef expr;
};

// Each case evaluates to the general evaluation's value (`succeeds`) or to its error.
void expect_cases_same(const std::vector<Case>& cases, bool succeeds) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordOutcomes o = evaluate_records_and_general(c.expr);
    // Without this check, a case meant to succeed would pass if both evaluations failed alike.
    ASSERT_EQ(o.general.has_value(), succeeds);
    expect_records_same(o);
  }
}

TEST(ArraySumTerms, WholeSumsAreTheGeneralEvaluations) {
  std::vector<Case> cases;
  cases.push_back({"data times variables", total(mul(var("c"), var("v")))});
  cases.push_back({"variables times data", total(mul(var("v"), var("c")))});
  cases.push_back({"as a stream", stream_sum(mul(var("c"), var("v")))});
  cases.push_back({"variables alone", total(var("v"))});
  cases.push_back({"data alone", total(var("c"))});
  cases.push_back({"a literal times variables", total(mul(lit(2), var("v")))});
  cases.push_back({"variables times a float", total(mul(var("v"), flt(0.5)))});
  cases.push_back({"data times one variable", total(mul(var("c"), var("x")))});
  cases.push_back({"one variable times data", total(mul(var("x"), var("c")))});
  // At element 300 the folded factor is 300 * 0 = 0, so a term with a zero coefficient sits among
  // ordinary ones and must be treated as the general evaluation treats it.
  cases.push_back({"data folded first", total(mul(mul(var("c"), var("d")), var("v")))});
  // The factor is 0.25 + 2 - 1 = 1.25 at element 1, a float, and 3 + 2 - 1 = 4 at element 3, made
  // from integers alone.
  cases.push_back({"data added and subtracted first",
                   total(mul(minus(add(var("c"), var("d")), lit(1)), var("v")))});
  cases.push_back({"data scaled after", total(mul(mul(var("v"), var("c")), lit(3)))});
  cases.push_back({"a sum per element", total(add(var("c"), var("v")))});
  cases.push_back({"a difference per element", total(minus(var("v"), var("c")))});
  cases.push_back(
      {"several terms per element", total(add(add(var("v"), mul(var("c"), var("v"))), lit(1)))});
  cases.push_back(
      {"data folded, then a variable added", total(add(add(var("c"), var("d")), var("v")))});
  // The same variable occurs twice in an element, with the subtracted number between its two uses.
  cases.push_back({"differences added", total(add(minus(var("v"), var("c")), var("v")))});
  cases.push_back({"products of variables", total(mul(var("v"), var("v")))});
  cases.push_back({"data times products", total(mul(mul(var("c"), var("v")), var("v")))});
  cases.push_back({"products times data", total(mul(mul(var("v"), var("v")), var("c")))});
  cases.push_back({"data between variables", total(mul(mul(var("x"), var("c")), var("v")))});
  cases.push_back({"products of three variables", total(mul(mul(var("v"), var("v")), var("v")))});
  cases.push_back({"a family without records", total(mul(var("c"), var("u")))});
  cases.push_back({"a grid", total(mul(var("w"), var("z")))});
  cases.push_back({"a cube", total(mul(var("g"), var("h")))});
  expect_cases_same(cases, true);
}

TEST(ArraySumTerms, SumsAlongAxesAreTheGeneralEvaluations) {
  std::vector<Case> cases;
  const auto wz = [] { return mul(var("w"), var("z")); };
  const auto gh = [] { return mul(var("g"), var("h")); };
  cases.push_back({"rows of a grid", along(wz(), {1})});
  // Summing over axis 0 gives 30 sums. Sum j takes the flat positions j, j + 30, up to j + 870, so
  // its elements are not neighbours.
  cases.push_back({"columns of a grid", along(wz(), {0})});
  cases.push_back({"both axes of a grid", along(wz(), {0, 1})});
  cases.push_back({"axes listed backwards", along(wz(), {1, 0})});
  cases.push_back({"variables alone, by column", along(var("z"), {0})});
  // These are the seven non-empty sets of axes of the 3 by 4 by 300 cube. Axis 1 alone gives 3 *
  // 300 sums of 4 elements, while {0, 2} gives 4 sums of 900, each gathered from three separate
  // stretches of 300.
  for (std::vector<std::uint64_t> axes :
       {std::vector<std::uint64_t>{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}}) {
    cases.push_back({"a cube", along(gh(), axes)});
  }
  cases.push_back({"products of variables, by row", along(mul(var("z"), var("z")), {1})});
  cases.push_back({"a sum per element, by column", along(add(var("w"), var("z")), {0})});
  cases.push_back(
      {"several terms per element, by row", along(add(var("z"), mul(var("w"), var("z"))), {1})});
  cases.push_back({"a difference per element, by row", along(minus(var("z"), var("w")), {1})});
  cases.push_back(
      {"several terms per element, whole cube", along(add(var("h"), var("g")), {0, 1, 2})});
  expect_cases_same(cases, true);
}

TEST(ArraySumTerms, RowsAndSlicesAreTheGeneralEvaluations) {
  std::vector<Case> cases;
  // Row 4 covers the flat positions 120 to 149, so both operands start away from the beginning of
  // their arrays.
  cases.push_back({"a row", total(mul(sub(var("w"), {lit(4)}), sub(var("z"), {lit(4)})))});
  cases.push_back({"a column", total(sub(var("z"), {slice(std::nullopt, std::nullopt, std::nullopt),
                                                    lit(7)}))});
  cases.push_back(
      {"every other element from 3", total(mul(sub(var("c"), {slice(3, std::nullopt, 2)}),
                                               sub(var("v"), {slice(3, std::nullopt, 2)})))});
  // A step of -3 with no bounds reads 599, 596 and so on down to 2, which is 200 elements with the
  // flat position falling.
  cases.push_back({"backwards", total(sub(var("v"), {slice(std::nullopt, std::nullopt, -3)}))});
  // Rows 2 to 8 and columns 5, 9, 13, 17 and 21 remain, so there are 5 sums of 7 elements, with a
  // stride on both axes of the source.
  cases.push_back({"a block of a grid",
                   along(sub(var("z"), {slice(2, 9, std::nullopt), slice(5, 25, 4)}), {0})});
  // The planes differ on purpose of the indices: plane 1 of `g` starts at flat position 1200 and
  // plane 2 of `h` at 2400, so the two operands cannot share one offset.
  cases.push_back({"a plane of a cube, by column",
                   along(mul(sub(var("g"), {lit(1)}), sub(var("h"), {lit(2)})), {0})});
  cases.push_back({"a line of a cube", total(sub(var("h"), {lit(2), lit(3)}))});
  // sum(i, (w[i] * z[i]).sum()): a row per term of a lambda sum.
  cases.push_back(
      {"rows in a lambda sum",
       sum_below(kGridSide, total(mul(sub(var("w"), {bvar(0)}), sub(var("z"), {bvar(0)}))))});
  expect_cases_same(cases, true);
}

TEST(ArraySumTerms, ElementsOfOtherShapesMidBlockAreTheGeneralEvaluations) {
  // d / d is 1.0 but for 0 / 0 at element 300 (row 12, column 17 of q / q), which stays
  // symbolic: a term of another shape in the middle of a block.
  std::vector<Case> cases;
  cases.push_back({"whole", total(mul(divide(var("d"), var("d")), var("v")))});
  cases.push_back({"as a stream", stream_sum(mul(divide(var("d"), var("d")), var("v")))});
  // Of the 30 row sums, row 12 alone meets the symbolic quotient, as its element 17. In the column
  // case below it is element 12 of column 17.
  cases.push_back({"by row", along(mul(divide(var("q"), var("q")), var("z")), {1})});
  cases.push_back({"by column", along(mul(divide(var("q"), var("q")), var("z")), {0})});
  expect_cases_same(cases, true);
}

// genarray(lambda i, j: body, (rows, columns)).
LRef generated(LRef body, std::vector<LRef> shape) {
  // One axis binds a plain variable and two bind a pair, so `bvar(0, 0)` is the first index in
  // both forms. The size has to be read here, before `shape` is moved from on the next line.
  auto pattern = shape.size() == 1 ? pvar(0, "i") : ptuple({pvar(0, "i"), pvar(1, "j")});
  return e(ast::build::gen_array(lam(std::move(pattern), std::move(body)), std::move(shape)));
}
LRef generated_grid(LRef body) {
  return generated(std::move(body), {lit(kGridSide), lit(kGridSide)});
}

TEST(ArraySumTerms, GeneratedArraysAreTheGeneralEvaluations) {
  // These name the variables of the nearest enclosing lambda. Inside a nested sum they would mean
  // the sum's own index, which is why the case with a `sum_below` body writes the outer index as
  // `bvar(1)`.
  const auto i = [] { return bvar(0, 0); };
  const auto j = [] { return bvar(0, 1); };
  std::vector<Case> cases;
  cases.push_back({"one axis", total(generated(mul(mul(sub(var("c"), {i()}), sub(var("v"), {i()})),
                                                   sub(var("v"), {i()})),
                                               {lit(kArrayLength)}))});
  // Element (i, j) is w[i, j] * z[i, 0] * z[0, j]; at (0, 0) the two variables are the same one,
  // giving a square.
  cases.push_back({"an outer product times data",
                   total(mul(generated_grid(sub(var("w"), {i(), j()})),
                             generated_grid(mul(sub(var("z"), {i(), lit(0)}),
                                                sub(var("z"), {lit(0), j()})))))});
  cases.push_back({"rows that do not read their column",
                   total(mul(generated_grid(sub(var("w"), {i(), j()})),
                             generated_grid(sub(var("z"), {i(), lit(0)}))))});
  // For a fixed j the sum runs over i, so `w` is read down a column, 30 positions apart, while
  // z[j, i] is read along a row.
  cases.push_back(
      {"a transposed read, by column",
       along(generated_grid(mul(sub(var("w"), {i(), j()}), sub(var("z"), {j(), i()}))), {0})});
  cases.push_back({"as a stream", stream_sum(generated(mul(sub(var("c"), {i()}), var("x")),
                                                       {lit(kArrayLength)}))});
  // An element is 0 * v[i] + 1 * v[i] + 2 * v[i]: the body is itself a fold, not plain arithmetic
  // on reads.
  cases.push_back({"a body of another kind",
                   total(generated(sum_below(3, mul(bvar(0), sub(var("v"), {bvar(1)}))),
                                   {lit(kArrayLength)}))});
  expect_cases_same(cases, true);
  // The last element reads v past its end; in the grid, the elements from the middle of its
  // last row do.
  expect_cases_same(
      {{"past the end", total(generated(sub(var("v"), {add(i(), lit(1))}), {lit(kArrayLength)}))},
       {"past the end within a row",
        total(generated_grid(sub(var("v"), {add(mul(i(), lit(20)), j())})))}},
      false);
}

TEST(ArraySumTerms, FailuresAreTheGeneralEvaluations) {
  std::vector<Case> cases;
  // Element 300 of f (row 12, column 17 of fz) fails, in the middle of a block.
  cases.push_back({"a failing element", total(mul(var("c"), var("f")))});
  cases.push_back({"a failing element, as a stream", stream_sum(var("f"))});
  cases.push_back(
      {"arrays of two lengths", total(mul(sub(var("c"), {slice(0, 10, std::nullopt)}), var("v")))});
  // The grid has rows 0 to 29, so 30 is the first index that fails.
  cases.push_back({"a row past the end", total(sub(var("z"), {lit(30)}))});
  expect_cases_same(cases, false);
  // Along axes, the failing sum is an `Error` element of the result.
  for (const Case& c : {Case{"in a row", along(mul(var("w"), var("fz")), {1})},
                        Case{"in a column", along(mul(var("w"), var("fz")), {0})}}) {
    SCOPED_TRACE(c.name);
    RecordOutcomes o = evaluate_records_and_general(c.expr);
    ASSERT_TRUE(o.general.has_value());
    // Two results that had both lost the error would still agree with each other, so the error
    // text is looked for explicitly.
    EXPECT_NE(debug_of(*o.general).find("element 377"), std::string::npos);
    expect_records_same(o);
  }
}

}  // namespace
}  // namespace bq::evaluation::testing
