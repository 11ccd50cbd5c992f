// The family a slice of a decision variable is described by, evaluated as the hint compiler
// evaluates a variable set: for every slice and axis length it names exactly the elements the
// compiler selects, whether the length is a literal or the data's.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/hints/variable_description.h"
#include "compiler/problem/compiler_record.h"
#include "compiler_test_support.h"
#include "constraint_detection/slice_positions.h"
#include "containers/subscripts.h"
#include "detected_expr_support.h"
#include "model/model_builders.h"

namespace bq::compiler {
namespace slice_sets {
namespace {

using constraint_detection::DetExpr;
using constraint_detection::Variables;
using testing::entry;
using testing::global;
using testing::name;
using testing::number;
namespace lt = typing::testing_latex;
namespace mt = model::testing;

using Bound = std::optional<std::int64_t>;

// The positions the compiler selects for `x[start:stop:step]` on an axis of `length` elements,
// ascending; none when it refuses the slice (a first position outside the axis).
std::optional<std::vector<std::uint64_t>> compiled_positions(std::int64_t length, Bound start,
                                                             Bound stop, std::int64_t step) {
  auto natural = [](Bound b) -> std::optional<std::uint64_t> {
    if (!b) return std::nullopt;
    return static_cast<std::uint64_t>(*b);
  };
  auto positions = containers::axis_slice_positions(static_cast<std::uint64_t>(length),
                                                    natural(start), natural(stop), step);
  if (!positions) return std::nullopt;
  std::vector<std::uint64_t> out = *positions;
  if (!out.empty() && out.front() >= static_cast<std::uint64_t>(length)) return std::nullopt;
  std::sort(out.begin(), out.end());
  return out;
}

DetExpr bound_expr(Bound b) { return b ? number(static_cast<double>(*b)) : DetExpr{}; }

// Binary x of shape (N,), the only decision variable: its element p has id p.
struct Fixture {
  model::Namespace ns;
  std::optional<Compiler> compiler;

  explicit Fixture(std::int64_t length) {
    mt::declare(ns, mt::placeholder_args("N", ast::ScalarKind::Natural));
    model::DecisionVarArguments x = mt::var_args("x", model::DecisionVarKind::BINARY);
    x.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")});
    mt::declare(ns, x);
    InstanceData data;
    data.emplace(name("N"), entry(mt::num(length)));
    compiler = testing::compiler_over(ns, std::move(data));
  }

  // The ids the family of x[k] over the slice's positions names, or what went wrong.
  std::string ids_text(Bound start, Bound stop, Bound step, const DetExpr& length) const {
    return ids_text(bound_expr(start), bound_expr(stop), bound_expr(step), length);
  }
  std::string ids_text(DetExpr start, DetExpr stop, DetExpr step, const DetExpr& length) const {
    const egraph::Var k{name("k"), 0, egraph::Nonce{7}};
    DetExpr::Slice slice{std::move(start), std::move(stop), std::move(step)};
    auto filters = constraint_detection::slice_position_filters(slice, length, k);
    if (!filters) return "no positions";
    std::vector<constraint_detection::DetCondition> conditions;
    conditions.push_back(
        constraint_detection::DetCondition{constraint_detection::DetCondition::BelongTo{
            DetExpr{DetExpr::Var{k}}, length, ast::NoExt{}}});
    for (auto& c : *filters) conditions.push_back(std::move(c));
    Variables element{Variables::Var{name("x"), testing::one(DetExpr{DetExpr::Var{k}})}};
    auto description = variables_into_expr(
        Variables{Variables::Family{std::move(conditions), std::move(element)}});
    if (!description) return "conversion failed";
    auto ids = variable_ids_of_instance(*compiler, *description, ns.typing_env(), {}, {});
    if (!ids) return testing::code_of(ids.error()) + " " + testing::message_of(ids.error());
    std::string out;
    for (std::uint64_t id : ids->ids()) out += std::to_string(id) + " ";
    return out;
  }
};

std::string text_of(const std::vector<std::uint64_t>& ids) {
  std::string out;
  for (std::uint64_t id : ids) out += std::to_string(id) + " ";
  return out;
}

TEST(SlicePositionSets, NameWhatTheCompilerSelectsForEveryLength) {
  const std::vector<Bound> bounds{std::nullopt, 0, 1, 2, 4, 9};
  const std::vector<std::int64_t> steps{1, 2, 3, -1, -2, -3};
  for (std::int64_t length = 0; length <= 5; ++length) {
    const Fixture f(length);
    ASSERT_TRUE(f.compiler);
    for (Bound start : bounds)
      for (Bound stop : bounds)
        for (std::int64_t step : steps) {
          SCOPED_TRACE("length " + std::to_string(length) + ", slice " +
                       (start ? std::to_string(*start) : "") + ":" +
                       (stop ? std::to_string(*stop) : "") + ":" + std::to_string(step));
          const auto compiled = compiled_positions(length, start, stop, step);
          if (!compiled) continue;  // the compile fails: no hint is read
          const std::string expected = text_of(*compiled);
          // a step of 1 written or left out alike
          for (Bound written :
               step == 1 ? std::vector<Bound>{step, std::nullopt} : std::vector<Bound>{step}) {
            EXPECT_EQ(f.ids_text(start, stop, written, global("N")), expected);
            EXPECT_EQ(f.ids_text(start, stop, written, number(static_cast<double>(length))),
                      expected);
          }
        }
  }
}

// Slices the compile refuses, and steps whose sign is not known.
TEST(SlicePositionSets, StepsOfZeroAndNegativeBoundsHaveNoPositions) {
  const Fixture f(3);
  EXPECT_EQ(f.ids_text(0, 2, 0, global("N")), "no positions");
  EXPECT_EQ(f.ids_text(-2, std::nullopt, 1, global("N")), "no positions");
  EXPECT_EQ(f.ids_text(std::nullopt, -1, -1, global("N")), "no positions");
  const egraph::Var k{name("k"), 0, egraph::Nonce{7}};
  DetExpr::Slice symbolic_step{DetExpr{}, DetExpr{}, global("N")};
  EXPECT_FALSE(constraint_detection::slice_position_filters(symbolic_step, global("N"), k));
}

// Bounds from the data: x[K:N:2] and x[3:K:-1] with K = 1.
TEST(SlicePositionSets, BoundsFromTheData) {
  Fixture f(5);
  mt::declare(f.ns, mt::placeholder_args("K", ast::ScalarKind::Natural));
  InstanceData data;
  data.emplace(name("N"), entry(mt::num(5)));
  data.emplace(name("K"), entry(mt::num(1)));
  f.compiler = testing::compiler_over(f.ns, std::move(data));
  ASSERT_TRUE(f.compiler);
  EXPECT_EQ(f.ids_text(global("K"), global("N"), number(2), global("N")), "1 3 ");
  EXPECT_EQ(f.ids_text(number(3), global("K"), number(-1), global("N")), "2 3 ");
}

}  // namespace
}  // namespace slice_sets
}  // namespace bq::compiler
