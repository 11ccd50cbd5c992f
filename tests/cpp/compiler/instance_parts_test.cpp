// The instance of compiled parts (refusals as CE 13 and CE 19 with the library's text, the
// description record) and the instances of a stream compared with a scalar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/problem/instance_assembly.h"
#include "compiler/problem/stream_comparison_sequence.h"
#include "diagnostics/records/compiler_error.h"
#include "ommx/decision_variable.h"
#include "values/function_builders.h"

namespace bq::compiler {
namespace {

namespace vt = values::test;

// Checks how compiled parts become an OMMX instance and how a stream compared with a scalar is
// split into single comparisons. The assembly test starts from parts that are accepted, varies one
// input at a time and compares presence, error text and error number. The sequence test pulls
// instances until the stream ends, once with the stream on each side.
ommx::v1::Function linear_of(std::uint64_t id) {
  return ommx::v1::Function{ommx::v1::Linear{{{id, 1.0}}, 0.0}};
}

// Dereferences the result directly, which relies on an unbounded continuous variable being
// accepted.
ommx::v1::DecisionVariable variable(std::uint64_t id) {
  return *ommx::make_decision_variable(id, ommx::VariableKind::Continuous, ommx::Bound::unbounded(),
                                       std::nullopt);
}

std::string error_message(const values::EvalError& error) {
  return diagnostics::compiler_error_message(*error.error);
}

TEST(AssembleInstance, DescriptionAndRefusals) {
  // The baseline is valid because the objective uses variable 0 and that variable is declared.
  // There are no constraints, which matters for the hint case below.
  ommx::InstanceParts parts;
  parts.objective = linear_of(0);
  parts.decision_variables = {variable(0)};
  auto built = assemble_instance(parts, "about it", std::nullopt);
  ASSERT_TRUE(built);
  ASSERT_TRUE(built->description);
  EXPECT_EQ(built->description->description, std::optional<std::string>("about it"));
  EXPECT_EQ(built->description->name, std::nullopt);
  EXPECT_FALSE(built->constraint_hints);
  // Without a description text there is no description record at all, rather than an empty one.
  EXPECT_FALSE(assemble_instance(parts, std::nullopt, std::nullopt)->description);

  // Detection ran but found nothing: an empty hint set is still there.
  auto empty_hints = assemble_instance(parts, std::nullopt, ommx::v1::ConstraintHints{});
  ASSERT_TRUE(empty_hints);
  EXPECT_TRUE(empty_hints->constraint_hints);

  // A copy, so that `parts` stays valid for the hint case that follows.
  ommx::InstanceParts undefined = parts;
  undefined.objective = linear_of(5);
  auto refused = assemble_instance(undefined, std::nullopt, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_message(refused.error()),
            "Failed to build the OMMX instance: Undefined variable ID is used: VariableID(5)");
  EXPECT_EQ(diagnostics::compiler_error_code(*refused.error().error).number, 13u);

  ommx::v1::ConstraintHints hints;
  // Variable 0 exists but constraint 3 does not, so the refusal must be about the constraint id.
  hints.one_hot_constraints.push_back(ommx::v1::OneHot{3, {0}});
  auto bad_hint = assemble_instance(parts, std::nullopt, hints);
  ASSERT_FALSE(bad_hint);
  EXPECT_EQ(error_message(bad_hint.error()),
            "Internal error: failed to register constraint hints on the OMMX instance: Undefined "
            "constraint ID is used: ConstraintID(3).");
}

TEST(StreamComparisonSequence, OneInstancePerElementWithItsPosition) {
  for (StreamSide side : {StreamSide::Left, StreamSide::Right}) {
    std::vector<values::FunctionRepr> elements;
    for (std::uint64_t id = 0; id < 3; ++id) elements.push_back(vt::var(id));
    // `side` says where the stream's elements go; the scalar 7 is repeated on the other side in
    // every instance.
    StreamComparisonSequence sequence(side, vt::int_fn(7), std::move(elements));
    EXPECT_EQ(sequence.size_hint(), 3u);
    for (std::int64_t k = 0; k < 3; ++k) {
      auto instance = sequence.next();
      ASSERT_TRUE(instance);
      // The subscript is the element's position counted from 0. Variable k is also element k, so a
      // swapped order would show.
      EXPECT_EQ(instance->subscript, ConstraintSubscript{SubscriptItem::integer(k)});
      const values::FunctionRepr& element =
          side == StreamSide::Left ? instance->left : instance->right;
      const values::FunctionRepr& repeated =
          side == StreamSide::Left ? instance->right : instance->left;
      EXPECT_EQ(vt::shown(element), vt::shown(vt::var(static_cast<std::uint64_t>(k))));
      EXPECT_EQ(vt::shown(repeated), vt::shown(vt::int_fn(7)));
    }
    EXPECT_EQ(sequence.size_hint(), 0u);
    // Once the three elements are used up, next() returns nothing, in line with a size hint of 0.
    EXPECT_FALSE(sequence.next());
  }
  // An empty stream ends at the first call, without yielding the scalar alone.
  StreamComparisonSequence empty(StreamSide::Left, vt::int_fn(1), {});
  EXPECT_FALSE(empty.next());
}

}  // namespace
}  // namespace bq::compiler
