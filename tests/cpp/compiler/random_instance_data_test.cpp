// Random instance data drawn for a namespace: the reference data of a seed, the failures only
// the engine can meet (a placeholder without its form, a stop asked for mid-draw, a collection
// too large to hold, data beyond the memory budget with what the caller builds of it), and one
// seed giving one data set.
#include "compiler/generation/random_instance_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "compiler/generation/memory_budget.h"
#include "compiler_test_support.h"
#include "model/model_builders.h"

namespace bq::compiler {
namespace {

using model::PlaceholderValue;
using testing::code_of;
using testing::message_of;
namespace lt = typing::testing_latex;
namespace mt = model::testing;
using VB = model::RangeBound<double>;
using SB = model::RangeBound<std::uint64_t>;

// A placeholder of one axis whose length is `length` (an expression).
void declare_vector(model::Namespace& ns, const char* name, ast::ScalarKind kind,
                    typing::LatexExprRef length) {
  model::PlaceholderArguments a = mt::placeholder_args(name, kind);
  a.shape = std::vector<std::optional<typing::LatexExprRef>>{std::move(length)};
  mt::declare(ns, a);
}

model::GenerationOptions options_with(model::ValueRange value,
                                      std::optional<model::SizeRange> size = std::nullopt) {
  return model::GenerationOptions{value, size, std::nullopt};
}

GenerationRequest seeded_request(std::uint64_t seed) {
  GenerationRequest request;
  request.seed = seed;
  return request;
}

const values::EvalError& compiler_error(const GenerationFailure& failure) {
  return std::get<values::EvalError>(failure);
}

std::vector<double> floats_of(const PlaceholderValue& value) {
  const auto& numbers = std::get<PlaceholderValue::Numbers>(value.node).array;
  std::vector<double> out;
  numbers.for_each([&](numbers::Number n) { out.push_back(n.as_float()); });
  return out;
}

TEST(RandomInstanceData, SeedOneTwoThreeExample) {
  model::Namespace ns;
  // N is drawn first (one draw), then c's N elements.
  mt::declare(ns, mt::placeholder_args("N", ast::ScalarKind::Natural));
  declare_vector(ns, "c", ast::ScalarKind::Float, lt::var("N"));
  GenerationRequest request = seeded_request(123);
  request.options["N"] = options_with({VB::included(10), VB::excluded(20)});
  request.options["c"] = options_with({VB::included(-1), VB::included(1)});
  auto data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->placeholders.size(), 2u);
  EXPECT_EQ(data->placeholders[0].first.text(), "N");
  const auto& n = std::get<PlaceholderValue::Scalar>(data->placeholders[0].second.node).element;
  EXPECT_EQ(std::get<numbers::Number>(n.node).as_integer(), 11);
  EXPECT_EQ(floats_of(data->placeholders[1].second),
            (std::vector<double>{0.9391445850004434, -0.06511935276658232, -0.7460324048682914,
                                 -0.3244370577929385, 0.9998145067841699, -0.24407534521565966,
                                 0.31329468992315457, 0.5220645290926087, -0.12919360384851108,
                                 0.30443086831711375, 0.531258381213684}));
  auto again = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_TRUE(again);
  EXPECT_EQ(floats_of(again->placeholders[1].second), floats_of(data->placeholders[1].second));
}

TEST(RandomInstanceData, PlaceholderWithoutSchemaIsAnInternalError) {
  model::Namespace ns;
  mt::declare(ns, mt::placeholder_args("x", ast::ScalarKind::Float));
  auto data = draw_random_instance_data({}, ns, seeded_request(1));
  ASSERT_FALSE(data);
  const values::EvalError& error = compiler_error(data.error());
  EXPECT_EQ(code_of(error), "E-IG0004");
  EXPECT_EQ(message_of(error).rfind("Internal error: no schema found for placeholder `x` "
                                    "(declared as Placeholder(",
                                    0),
            0u);
  EXPECT_TRUE(error.call_stack.items.empty());
}

TEST(RandomInstanceData, StopCheckEndsALongDraw) {
  model::Namespace ns;
  declare_vector(ns, "x", ast::ScalarKind::Float, lt::lit(1 << 20));
  int polls = 0;
  GenerationRequest request = seeded_request(1);
  request.stop = [&] { return ++polls == 3; };
  auto data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_FALSE(data);
  EXPECT_TRUE(std::holds_alternative<GenerationStopped>(data.error()));
  EXPECT_EQ(polls, 3);
}

// Jagged data of empty lists draws no leaf: the stop check is polled by the lists it opens.
TEST(RandomInstanceData, StopCheckCountsTheListsOfJaggedData) {
  model::Namespace ns;
  model::PlaceholderArguments a = mt::placeholder_args("J", ast::ScalarKind::Float);
  a.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::lit(1 << 17), std::nullopt};
  a.jagged = true;
  mt::declare(ns, a);
  int polls = 0;
  GenerationRequest request = seeded_request(1);
  request.options["J"] = options_with(model::default_value_range(),
                                      model::SizeRange{SB::included(0), SB::included(0)});
  request.stop = [&] { return ++polls < 0; };
  ASSERT_TRUE(draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request));
  EXPECT_EQ(polls, 2);  // 2^17 + 1 lists, polled every 2^16
}

TEST(RandomInstanceData, CountsThatOverflowAreRefusedBeforeAllocation) {
  model::Namespace ns;
  model::PlaceholderArguments a = mt::placeholder_args("x", ast::ScalarKind::Float);
  a.ndim = 2;
  mt::declare(ns, a);
  constexpr std::uint64_t kHuge = std::uint64_t(1) << 62;
  GenerationRequest request = seeded_request(1);
  request.options["x"] = options_with(model::default_value_range(),
                                      model::SizeRange{SB::included(kHuge), SB::included(kHuge)});
  auto data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_FALSE(data);
  EXPECT_EQ(std::get<CollectionTooLarge>(data.error()).message,
            "cannot allocate random data for placeholder `x`: more than 18446744073709551615 "
            "elements");
  request.options["x"].size = model::SizeRange{SB::included(1), SB::included(1)};
  ASSERT_TRUE(draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request));
}

// Refused by the count before the allocator is asked, so also under a sanitizer's allocator,
// which would stop the process on a size it cannot hold.
TEST(RandomInstanceData, CountsBeyondMemoryAreRefusedBeforeAllocation) {
  model::Namespace ns;
  constexpr std::int64_t kHuge = std::int64_t(1) << 62;
  declare_vector(ns, "y", ast::ScalarKind::Float, lt::lit(kHuge));
  auto data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, seeded_request(1));
  ASSERT_FALSE(data);
  EXPECT_TRUE(std::get<CollectionTooLarge>(data.error())
                  .message.starts_with("cannot allocate random data for placeholder `y`: "
                                       "4611686018427387904 elements (more than "
                                       "18446744073709551615 bytes), beyond the memory budget ("));
}

// A vector of `length` elements, each a tuple of `components` floats.
void declare_tuple_vector(model::Namespace& ns, const char* name, std::int64_t length,
                          std::size_t components) {
  model::PlaceholderArguments a = mt::placeholder_args(name, ast::ScalarKind::Float);
  a.shape = std::vector<std::optional<typing::LatexExprRef>>{lt::lit(length)};
  a.dtype = model::DtypeArgument{std::vector<model::DtypeArgument>(
      components, model::DtypeArgument{model::DtypeArgument::DataType{ast::ScalarKind::Float}})};
  mt::declare(ns, a);
}

// A tuple of many components is as many draws and records: the stop check is polled by draws,
// and the memory budget counts every record.
TEST(RandomInstanceData, TupleElementsCostTheirComponents) {
  model::Namespace ns;
  declare_tuple_vector(ns, "t", 1 << 17, 4);
  int polls = 0;
  GenerationRequest request = seeded_request(1);
  request.stop = [&] { return ++polls < 0; };
  ASSERT_TRUE(draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request));
  EXPECT_EQ(polls, 8);  // 2^19 draws, polled every 2^16
  // An empty tuple takes no draw but is still a step: polled as often as one of one component.
  model::Namespace empty;
  declare_tuple_vector(empty, "e", 1 << 17, 0);
  polls = 0;
  ASSERT_TRUE(draw_random_instance_data(namespace_placeholder_schemas(empty), empty, request));
  EXPECT_EQ(polls, 2);

  model::Namespace small;
  declare_tuple_vector(small, "u", 1000, 4);
  GenerationRequest budget = seeded_request(1);
  budget.memory_bytes = 1000 * 5 * sizeof(model::ElementValue) - 1;
  auto refused = draw_random_instance_data(namespace_placeholder_schemas(small), small, budget);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<CollectionTooLarge>(refused.error()).message,
            "cannot allocate random data for placeholder `u`: 1000 elements (" +
                std::to_string(1000 * 5 * sizeof(model::ElementValue)) +
                " bytes), beyond the memory budget (" + std::to_string(*budget.memory_bytes) +
                " bytes left)");
}

// What the caller builds of the data counts with it: per tuple a list, per component a slot
// and a number, per element its slot in the array.
TEST(RandomInstanceData, TheCallersObjectsCountWithTheData) {
  model::Namespace ns;
  declare_tuple_vector(ns, "u", 1000, 2);
  GenerationRequest request = seeded_request(1);
  request.representation = RepresentationCost{.number = 30, .list = 50, .slot = 10};
  const std::uint64_t each = 3 * sizeof(model::ElementValue) + 50 + 2 * (10 + 30) + 10;
  request.memory_bytes = 1000 * each;
  ASSERT_TRUE(draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request));
  request.memory_bytes = 1000 * each - 1;
  ASSERT_FALSE(draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request));
}

// One request shares one budget: each collection drawn takes its bytes from what the next may
// take.
TEST(RandomInstanceData, CountsBeyondTheMemoryBudgetAreRefusedBeforeAllocation) {
  model::Namespace ns;
  declare_vector(ns, "y", ast::ScalarKind::Float, lt::lit(1000));
  GenerationRequest request = seeded_request(1);
  request.memory_bytes = 999 * sizeof(std::uint64_t);
  auto data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_FALSE(data);
  EXPECT_EQ(std::get<CollectionTooLarge>(data.error()).message,
            "cannot allocate random data for placeholder `y`: 1000 elements (8000 bytes), beyond "
            "the memory budget (7992 bytes left)");
  request.memory_bytes = 1000 * sizeof(std::uint64_t);
  EXPECT_TRUE(draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request));

  declare_vector(ns, "z", ast::ScalarKind::Float, lt::lit(1));
  data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_FALSE(data);
  EXPECT_EQ(std::get<CollectionTooLarge>(data.error()).message,
            "cannot allocate random data for placeholder `z`: 1 elements (8 bytes), beyond the "
            "memory budget (0 bytes left)");
}

// Empty, but its other axes multiply past what an array can count: refused as NumPy refuses
// such a shape, not drawn and then rejected by the array.
TEST(RandomInstanceData, AnEmptyShapeWhoseOtherAxesOverflowIsRefused) {
  model::Namespace ns;
  model::PlaceholderArguments a = mt::placeholder_args("x", ast::ScalarKind::Float);
  constexpr std::int64_t kHuge = std::int64_t(1) << 40;
  a.shape =
      std::vector<std::optional<typing::LatexExprRef>>{lt::lit(kHuge), lt::lit(kHuge), lt::lit(0)};
  mt::declare(ns, a);
  auto data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, seeded_request(1));
  ASSERT_FALSE(data);
  EXPECT_EQ(std::get<CollectionTooLarge>(data.error()).message,
            "cannot allocate random data for placeholder `x`: more than 18446744073709551615 "
            "elements");
}

// The keys of a dictionary placeholder, in the order drawn.
std::vector<std::int64_t> integer_keys(const PlaceholderValue& value) {
  std::vector<std::int64_t> keys;
  for (const auto& [key, element] : *std::get<PlaceholderValue::Dict>(value.node).entries)
    keys.push_back(key.element().as_integer());
  return keys;
}

TEST(RandomInstanceData, KeySetsWrittenAsExpressionsGiveTheirElements) {
  model::Namespace ns;
  mt::declare(ns, mt::placeholder_args("N", ast::ScalarKind::Natural));
  model::PlaceholderArguments d = mt::placeholder_args("d", ast::ScalarKind::Float);
  d.dict_keys = model::DictKeysArgument{lt::range_to(lt::var("N"))};
  d.partial_dict = true;
  mt::declare(ns, d);
  GenerationRequest request = seeded_request(3);
  request.options["N"] = options_with({VB::included(6), VB::included(6)});
  auto every = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_TRUE(every);
  EXPECT_EQ(integer_keys(every->placeholders[1].second),
            (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  // A size picks that many distinct elements, in the order of the pick.
  request.options["d"] = options_with(model::default_value_range(),
                                      model::SizeRange{SB::included(3), SB::included(3)});
  auto some = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_TRUE(some);
  std::vector<std::int64_t> picked = integer_keys(some->placeholders[1].second);
  ASSERT_EQ(picked.size(), 3u);
  std::vector<std::int64_t> sorted = picked;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_TRUE(sorted.front() >= 0 && sorted.back() < 6);
  EXPECT_NE(picked, sorted);  // seed 3 picks them out of order
}

TEST(RandomInstanceData, JaggedDataIsBoundedByTheMemoryBudget) {
  model::Namespace ns;
  model::PlaceholderArguments a = mt::placeholder_args("J", ast::ScalarKind::Float);
  a.ndim = 2;
  a.jagged = true;
  mt::declare(ns, a);
  GenerationRequest request = seeded_request(1);
  request.representation = RepresentationCost{.number = 32, .list = 64, .slot = 8};
  // Lengths 0 to 20: 1 + 10 lists and 100 leaves expected.
  request.options["J"] = options_with(model::default_value_range(),
                                      model::SizeRange{SB::included(0), SB::included(20)});
  const JaggedBytes each = jagged_bytes(sizeof(model::ElementValue) + 32, request.representation);
  const std::uint64_t expected = 11 * each.list + 100 * each.leaf;
  request.memory_bytes = expected - 1;
  auto refused = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<CollectionTooLarge>(refused.error()).message,
            "cannot allocate random data for placeholder `J`: 111 elements expected (" +
                std::to_string(expected) + " bytes), beyond the memory budget (" +
                std::to_string(expected - 1) + " bytes left)");
  // Expected within the budget: some draws stay within it, the others stop where they pass it.
  request.memory_bytes = expected * 13 / 10;
  int within = 0, beyond = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    request.seed = seed;
    auto data = draw_random_instance_data(namespace_placeholder_schemas(ns), ns, request);
    if (data) {
      ++within;
      continue;
    }
    ++beyond;
    EXPECT_TRUE(std::get<CollectionTooLarge>(data.error())
                    .message.starts_with("cannot allocate random data for placeholder `J`: more "
                                         "than "));
  }
  EXPECT_GT(within, 0);
  EXPECT_GT(beyond, 0);
}

}  // namespace
}  // namespace bq::compiler
