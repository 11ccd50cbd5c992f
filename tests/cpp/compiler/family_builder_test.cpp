// Evaluated constraint instances gathered into a compiled family: orientation of the
// difference, names, subscripts and "forall" parameters, ids from the namespace, the errors on
// the way and their order, and the family's bytes against the encoder of its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "compiler/problem/family_builder.h"
#include "compiler_test_support.h"
#include "diagnostics/records/compiler_error.h"
#include "ommx/encode.h"
#include "ommx/wire_writer.h"
#include "values/function_builders.h"
#include "values/sum_chain.h"

namespace bq::compiler {
namespace {

using values::ConstraintSense;
using values::FunctionRepr;
namespace vt = values::test;

// "c" for a constant, "a*x<id> + ... + c" for a linear function.
std::string function_text(const ommx::v1::Function& f) {
  if (const auto* c = std::get_if<double>(&f.value)) return std::to_string(static_cast<int>(*c));
  const auto* linear = std::get_if<ommx::v1::Linear>(&f.value);
  if (linear == nullptr) return "other";
  std::string out;
  for (const auto& term : linear->terms)
    out +=
        std::to_string(static_cast<int>(term.coefficient)) + "*x" + std::to_string(term.id) + " + ";
  return out + std::to_string(static_cast<int>(linear->constant));
}

using testing::derived;

// The bytes the family writes for all its instances, and those of their messages.
std::pair<std::string, std::string> family_and_message_bytes(const CompiledFamily& family) {
  ommx::WireWriter direct;
  family.write(direct, 4, 0, family.size());
  ommx::WireWriter messages;
  for (std::size_t k = 0; k < family.size(); ++k) {
    const std::string body = ommx::v1::encode(family.message(k));
    messages.string_field(4, body);
  }
  return {direct.take(), messages.take()};
}

// The parts' instances after the builder's, all at once or one part after another.
void append_parts(FamilyBuilder& builder, const std::vector<std::unique_ptr<FamilyBuilder>>& parts,
                  bool at_once) {
  if (at_once) {
    std::vector<FamilyBuilder*> all;
    for (const auto& part : parts) all.push_back(part.get());
    builder.append(all);
  } else {
    for (const auto& part : parts) builder.append(*part);
  }
}

TEST(FamilyBuilder, DifferenceAndEquality) {
  struct Case {
    std::string what;
    ConstraintSense sense;
    FunctionRepr left;
    FunctionRepr right;
    ommx::v1::Equality equality;
    std::string function;
  };
  std::vector<Case> cases;
  cases.push_back({"x <= 3", ConstraintSense::LessThanEqual, vt::var(0), vt::int_fn(3),
                   ommx::v1::Equality::LessThanOrEqualToZero, "1*x0 + -3"});
  cases.push_back({"x >= 3", ConstraintSense::GreaterThanEqual, vt::var(0), vt::int_fn(3),
                   ommx::v1::Equality::LessThanOrEqualToZero, "-1*x0 + 3"});
  cases.push_back({"x == 3", ConstraintSense::Equal, vt::var(0), vt::int_fn(3),
                   ommx::v1::Equality::EqualToZero, "1*x0 + -3"});
  cases.push_back({"2 <= 5", ConstraintSense::LessThanEqual, vt::int_fn(2), vt::int_fn(5),
                   ommx::v1::Equality::LessThanOrEqualToZero, "-3"});
  cases.push_back({"x * x <= 1", ConstraintSense::LessThanEqual, vt::mul(vt::var(0), vt::var(0)),
                   vt::int_fn(1), ommx::v1::Equality::LessThanOrEqualToZero, "other"});
  for (Case& c : cases) {
    ConstraintNamespace ns;
    FamilyBuilder builder("c", c.sense);
    builder.empty_subscript();
    builder.add_sides(std::move(c.left), std::move(c.right));
    auto got = builder.finish(ns, derived("c"));
    ASSERT_TRUE(got) << c.what;
    ASSERT_EQ((*got)->instance_count(), 1u);
    const ommx::v1::Constraint constraint = (*got)->instance_message(0);
    EXPECT_EQ(constraint.equality, c.equality) << c.what;
    EXPECT_EQ(function_text(constraint.function), c.function) << c.what;
    EXPECT_EQ(constraint.name, std::optional<std::string>("c"));
    EXPECT_TRUE(constraint.subscripts.empty());
    EXPECT_TRUE(constraint.parameters.empty());
    const auto [direct, messages] = family_and_message_bytes(**got);
    EXPECT_EQ(direct, messages) << c.what;
  }
}

TEST(FamilyBuilder, SubscriptsAndParametersOfEveryInstance) {
  ConstraintNamespace ns;
  FamilyBuilder builder("t", ConstraintSense::LessThanEqual);
  for (std::int64_t i = 0; i < 2; ++i) {
    for (std::int64_t j = 0; j < 2; ++j) {
      const std::int64_t integers[] = {i, j};
      builder.integer_subscript(integers);
      builder.add_sides(vt::var(static_cast<std::uint64_t>(2 * i + j)), vt::int_fn(1));
    }
  }
  const values::Value text =
      values::tuple_value({values::string_value("a"), values::float_value(0.5)});
  evaluation::FamilyElement element;
  element.value = &text;
  ASSERT_TRUE(builder.element_subscript(element));
  builder.add_sides(vt::var(9), vt::int_fn(1));
  auto got = builder.finish(ns, derived("t"));
  ASSERT_TRUE(got);
  const CompiledFamily& family = **got;
  ASSERT_EQ(family.instance_count(), 5u);
  for (std::uint64_t k = 0; k < 5; ++k) EXPECT_EQ(family.instance_id(k), k);
  const ommx::v1::Constraint c10 = family.instance_message(2);
  EXPECT_EQ(c10.subscripts, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(c10.parameters, (ommx::v1::StringMap{{"forall.0", "1"}, {"forall.1", "0"}}));
  const ommx::v1::Constraint texts = family.instance_message(4);
  EXPECT_EQ(texts.subscripts, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(texts.parameters, (ommx::v1::StringMap{{"forall.0", "\"a\""}, {"forall.1", "0.5"}}));
  const auto [direct, messages] = family_and_message_bytes(family);
  EXPECT_EQ(direct, messages);
}

TEST(FamilyBuilder, BytesOfEveryFunctionFormAndOfManySubscripts) {
  // Eleven subscripts: the parameters are a map, so "forall.10" comes before "forall.2"; ids
  // past 0 and negative subscripts take longer varints; a family compiled again keeps its ids.
  ConstraintNamespace ns;
  for (int call = 0; call < 2; ++call) {
    FamilyBuilder builder("many", ConstraintSense::Equal);
    for (std::int64_t k = 0; k < 4; ++k) {
      std::vector<std::int64_t> integers;
      for (std::int64_t i = 0; i < 11; ++i) integers.push_back(i == 3 ? -k - 1 : k * 1000 + i);
      // Texts of every length: the extremes, powers of ten and their neighbours.
      integers[5] = std::array<std::int64_t, 4>{std::numeric_limits<std::int64_t>::min(), 9, 10,
                                                std::numeric_limits<std::int64_t>::max()}[k];
      integers[6] =
          std::array<std::int64_t, 4>{999999999999999999, 1000000000000000000, 99, -100}[k];
      builder.integer_subscript(integers);
      switch (k) {
        case 0:
          builder.add_sides(vt::int_fn(2), vt::int_fn(2));  // zero
          break;
        case 1:
          builder.add_sides(vt::float_fn(2.5), vt::int_fn(0));  // a constant
          break;
        case 2:
          builder.add_sides(vt::add(vt::var(300), vt::mul(vt::float_fn(-0.5), vt::var(7))),
                            vt::float_fn(1.25));
          break;
        default:
          builder.add_sides(vt::mul(vt::var(1), vt::var(2)), vt::var(3));  // quadratic
          break;
      }
    }
    auto got = builder.finish(ns, derived("many"));
    ASSERT_TRUE(got) << call;
    EXPECT_EQ((*got)->instance_id(3), 3u) << call;
    const ommx::v1::Constraint first = (*got)->instance_message(0);
    EXPECT_EQ(first.parameters.begin()->first, "forall.0");
    EXPECT_EQ(std::next(first.parameters.begin(), 2)->first, "forall.10");
    const auto [direct, messages] = family_and_message_bytes(**got);
    EXPECT_EQ(direct, messages) << call;
  }
}

// A family long enough to be written in parts at once gives its messages' bytes, whole and
// from any instance to any other: ids, subscripts and terms of every varint size meet the
// parts' borders, in a family of one form and one of every form.
TEST(FamilyBuilder, LongFamilyBytesInParts) {
  constexpr std::int64_t kInstances = 150000;
  for (const bool mixed : {false, true}) {
    ConstraintNamespace ns;
    FamilyBuilder builder(mixed ? "mixed" : "uniform", ConstraintSense::LessThanEqual);
    builder.reserve(kInstances);
    for (std::int64_t k = 0; k < kInstances; ++k) {
      builder.integer_subscript(std::vector<std::int64_t>{k, (k * 7919) % 20011 - 10000});
      const auto id = static_cast<std::uint64_t>(k);
      if (!mixed || k % 3 == 0)
        builder.add_sides(vt::var(id), vt::var(kInstances + id % 1000));
      else if (k % 3 == 1)
        builder.add_sides(vt::add(vt::var(id), vt::float_fn(1.5)), vt::int_fn(0));
      else
        builder.add_sides(vt::int_fn(k % 5), vt::int_fn(1));  // a constant, or zero
    }
    auto got = builder.finish(ns, derived(mixed ? "mixed" : "uniform"));
    ASSERT_TRUE(got) << mixed;
    const CompiledFamily& family = **got;
    const auto [direct, messages] = family_and_message_bytes(family);
    ASSERT_EQ(direct.size(), messages.size()) << mixed;
    EXPECT_TRUE(direct == messages) << mixed;
    const std::size_t first = 12345, end = family.size() - 7;
    ommx::WireWriter part;
    family.write(part, 4, first, end);
    ommx::WireWriter expected;
    for (std::size_t k = first; k < end; ++k)
      expected.string_field(4, ommx::v1::encode(family.message(k)));
    EXPECT_TRUE(part.bytes() == expected.bytes()) << mixed;
  }
}

// Row sums of four terms gathered in parts whose term lists the family keeps as they are (and
// whose subscripts it copies at once), with instances added after the parts: written whole and
// from any instance to any other, the writer's parts cut where a list ends, they give their
// messages' bytes (the terms' ids pass
// 2^14 inside a part, a varint byte longer).
TEST(FamilyBuilder, LongFamilyOfPartsWritesAcrossItsTermLists) {
  constexpr std::int64_t kInstances = 200000;
  for (const bool at_once : {false, true}) {
    ConstraintNamespace ns;
    FamilyBuilder builder("rows", ConstraintSense::Equal);
    builder.reserve(kInstances);
    std::vector<std::unique_ptr<FamilyBuilder>> parts;
    FamilyBuilder* into = &builder;
    auto add_row = [](FamilyBuilder& to, std::int64_t k) {
      to.integer_subscript(std::vector<std::int64_t>{k});
      const auto id = static_cast<std::uint64_t>(4 * k);
      to.add_sides(
          vt::add(vt::add(vt::var(id), vt::var(id + 1)), vt::add(vt::var(id + 2), vt::var(id + 3))),
          vt::int_fn(1));
    };
    std::int64_t k = 0;
    for (const std::int64_t border : {70000, 70001, 133333, 180000}) {
      for (; k < border; ++k) add_row(*into, k);
      parts.push_back(builder.part_builder());
      into = parts.back().get();
    }
    for (; k < kInstances - 10; ++k) add_row(*into, k);
    append_parts(builder, parts, at_once);
    for (; k < kInstances; ++k) add_row(builder, k);
    auto got = builder.finish(ns, derived("rows"));
    ASSERT_TRUE(got) << at_once;
    const CompiledFamily& family = **got;
    ASSERT_EQ(family.size(), static_cast<std::size_t>(kInstances));
    const auto [direct, messages] = family_and_message_bytes(family);
    ASSERT_EQ(direct.size(), messages.size()) << at_once;
    EXPECT_TRUE(direct == messages) << at_once;
    for (const auto& [first, end] : {std::pair<std::size_t, std::size_t>{69999, 70002},
                                     {70001, 180001},
                                     {12345, family.size() - 3}}) {
      ommx::WireWriter part;
      family.write(part, 4, first, end);
      ommx::WireWriter expected;
      for (std::size_t at = first; at < end; ++at)
        expected.string_field(4, ommx::v1::encode(family.message(at)));
      EXPECT_TRUE(part.bytes() == expected.bytes()) << at_once << " " << first;
    }
    std::vector<std::uint64_t> ids;
    family.add_variable_ids(ids);
    ASSERT_EQ(ids.size(), 4 * family.size());
    for (std::size_t t = 0; t < ids.size(); ++t) ASSERT_EQ(ids[t], t);
    const std::span<const std::int64_t> cells = (*got)->subscripts().cells();
    ASSERT_EQ(cells.size(), family.size());
    for (std::size_t t = 0; t < cells.size(); ++t)
      ASSERT_EQ(cells[t], static_cast<std::int64_t>(t));
  }
}

// Instances given to one builder, or to parts appended in order one by one or all at once (as a
// family evaluated in parts at once gathers them), give the same family: subscripts with text
// items, runs of records with pairs the run does not take, every function form and messages, split
// at every kind of border; a coefficient refused in a part is refused at the end.
TEST(FamilyBuilder, PartsAppendedInOrderGiveTheWholeFamily) {
  constexpr std::int64_t kInstances = 40;
  // Instance k (a run of 3 from k when k % 10 == 5); returns the next instance's number.
  auto add = [&](FamilyBuilder& builder, std::int64_t k, bool refused) -> std::int64_t {
    const auto id = static_cast<std::uint64_t>(k);
    if (k % 10 == 5) {
      const std::int64_t first[] = {k, 1};
      const FunctionRepr::SumTerm left[] = {values::var_sum_term(id), values::var_sum_term(id),
                                            values::var_sum_term(id + 1)};
      const FunctionRepr::SumTerm right[] = {values::var_sum_term(100),
                                             values::var_sum_term(id),  // x - x: not a pair
                                             values::var_sum_term(101)};
      builder.add_record_run(first, left, right, true);
      return k + 3;
    }
    if (k % 7 == 3) {
      const values::Value text = values::tuple_value(
          {values::string_value("a" + std::to_string(k)), values::integer_value(k)});
      evaluation::FamilyElement element;
      element.value = &text;
      EXPECT_TRUE(builder.element_subscript(element));
    } else {
      builder.integer_subscript(std::vector<std::int64_t>{k, -k});
    }
    const double coefficient = refused && k == 23 ? INFINITY : 0.5;
    switch (k % 4) {
      case 0:
        builder.add_sides(vt::var(id), vt::var(200));
        break;
      case 1:
        builder.add_sides(vt::int_fn(k % 3), vt::int_fn(1));  // a constant, or zero
        break;
      case 2:
        builder.add_sides(vt::mul(vt::var(id), vt::var(id)), vt::int_fn(1));  // a message
        break;
      default:
        builder.add_sides(vt::add(vt::mul(vt::float_fn(coefficient), vt::var(id)), vt::int_fn(2)),
                          vt::var(300));
        break;
    }
    return k + 1;
  };
  auto family_of = [&](const std::vector<std::int64_t>& borders, bool refused,
                       bool at_once = false) {
    ConstraintNamespace ns;
    FamilyBuilder builder("p", ConstraintSense::GreaterThanEqual);
    std::vector<std::unique_ptr<FamilyBuilder>> parts;
    FamilyBuilder* into = &builder;
    for (std::int64_t k = 0; k < kInstances;) {
      if (std::find(borders.begin(), borders.end(), k) != borders.end()) {
        parts.push_back(builder.part_builder());
        into = parts.back().get();
      }
      k = add(*into, k, refused);
    }
    append_parts(builder, parts, at_once);
    return builder.finish(ns, derived("p"));
  };
  const auto whole = family_of({}, false);
  ASSERT_TRUE(whole);
  ASSERT_FALSE(family_of({}, true));
  const auto [whole_direct, whole_messages] = family_and_message_bytes(**whole);
  EXPECT_EQ(whole_direct, whole_messages);
  const std::vector<std::vector<std::int64_t>> splits = {{0},        {1},         {3, 4},
                                                         {8, 9, 10}, {5, 28, 39}, {2, 12, 22, 32}};
  for (const auto& borders : splits) {
    for (const bool at_once : {false, true}) {
      const auto got = family_of(borders, false, at_once);
      ASSERT_TRUE(got) << borders.size() << at_once;
      const auto [direct, messages] = family_and_message_bytes(**got);
      EXPECT_EQ(direct, whole_direct) << borders.size() << at_once;
      EXPECT_EQ(messages, whole_messages) << borders.size() << at_once;
      const auto refused = family_of(borders, true, at_once);
      ASSERT_FALSE(refused) << borders.size() << at_once;
      EXPECT_EQ(diagnostics::compiler_error_code(*refused.error().error).number, 509u);
    }
  }
}

TEST(FamilyBuilder, Failures) {
  ConstraintNamespace ns;
  auto one = [&](const std::string& name, const std::string& definition, FunctionRepr left) {
    FamilyBuilder builder(name, ConstraintSense::Equal);
    builder.empty_subscript();
    builder.add_sides(std::move(left), vt::int_fn(0));
    return builder.finish(ns, derived(definition));
  };
  ASSERT_TRUE(one("c", "one", vt::var(0)));
  auto conflict = one("c", "two", vt::var(0));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(diagnostics::compiler_error_code(*conflict.error().error).number, 302u);
  EXPECT_TRUE(conflict.error().call_stack.items.empty());

  auto infinite =
      one("d", "d", vt::mul(vt::float_fn(std::numeric_limits<double>::infinity()), vt::var(0)));
  ASSERT_FALSE(infinite);
  EXPECT_EQ(diagnostics::compiler_error_code(*infinite.error().error).number, 509u);
  // The refused function came after the registration, which stays.
  EXPECT_TRUE(ns.id_of("d", {}).has_value());

  // A refused function comes after a namespace refusal: the conflict is reported.
  auto both = one("c", "three",
                  vt::mul(vt::float_fn(-std::numeric_limits<double>::infinity()), vt::var(0)));
  ASSERT_FALSE(both);
  EXPECT_EQ(diagnostics::compiler_error_code(*both.error().error).number, 302u);

  // Subscripts of two lengths: the namespace refuses them (CE 303).
  FamilyBuilder mixed("m", ConstraintSense::Equal);
  const std::int64_t one_integer[] = {1};
  const std::int64_t two_integers[] = {1, 2};
  mixed.integer_subscript(one_integer);
  mixed.add_sides(vt::var(0), vt::int_fn(0));
  mixed.integer_subscript(two_integers);
  mixed.add_sides(vt::var(1), vt::int_fn(0));
  auto refused = mixed.finish(ns, derived("m"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(diagnostics::compiler_error_code(*refused.error().error).number, 303u);
}

}  // namespace
}  // namespace bq::compiler
