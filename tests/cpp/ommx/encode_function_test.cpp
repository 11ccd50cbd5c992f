// The function encoders write lengths ahead of their bodies through claimed space; they are
// compared here with a plain field-by-field encoding that patches lengths afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hex.h"
#include "ommx/encode.h"
#include "ommx/encode_support.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"

namespace bq::ommx::v1 {
namespace {

void plain_double(WireWriter& out, std::uint32_t field, double value) {
  if (!is_default_double(value)) out.double_field(field, value);
}

void plain_fields(WireWriter& out, const Linear& message) {
  for (const auto& term : message.terms) {
    const auto mark = out.begin_message(1);
    if (term.id != 0) out.uint64_field(1, term.id);
    plain_double(out, 2, term.coefficient);
    out.end_message(mark);
  }
  plain_double(out, 2, message.constant);
}

void plain_fields(WireWriter& out, const Quadratic& message) {
  std::vector<std::uint64_t> rows;
  std::vector<std::uint64_t> columns;
  std::vector<double> values;
  for (const auto& [pair, value] : message.terms) {
    rows.push_back(pair.low);
    columns.push_back(pair.high);
    values.push_back(value);
  }
  out.packed_uint64_field(1, rows);
  out.packed_uint64_field(2, columns);
  out.packed_double_field(3, values);
  if (message.linear) {
    const auto mark = out.begin_message(4);
    plain_fields(out, *message.linear);
    out.end_message(mark);
  }
}

void plain_fields(WireWriter& out, const Polynomial& message) {
  for (const auto& term : message.terms) {
    const auto mark = out.begin_message(1);
    out.packed_uint64_field(1, term.ids);
    plain_double(out, 2, term.coefficient);
    out.end_message(mark);
  }
}

std::string plain_encoding(const Function& message, std::uint32_t field) {
  WireWriter out;
  const auto outer = out.begin_message(field);
  const auto nested = [&](std::uint32_t member, const auto& body) {
    const auto mark = out.begin_message(member);
    plain_fields(out, body);
    out.end_message(mark);
  };
  switch (message.value.index()) {
    case 1:
      out.double_field(1, std::get<1>(message.value));
      break;
    case 2:
      nested(2, std::get<2>(message.value));
      break;
    case 3:
      nested(3, std::get<3>(message.value));
      break;
    case 4:
      nested(4, std::get<4>(message.value));
      break;
  }
  out.end_message(outer);
  return out.take();
}

Linear linear_of(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Linear out;
  for (std::size_t i = 0; i < n; ++i) {
    // Ids of every varint width, coefficients of both signs.
    const std::uint64_t id = rng() >> (rng() % 64);
    out.terms.push_back({id, static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000)});
  }
  out.constant = n % 2 == 0 ? 0.0 : -1.25;
  return out;
}

TEST(EncodeFunction, SizedEncodingsEqualPlainEncodings) {
  Quadratic quadratic{
      {{{0, 1}, 1.0}, {{1, 1}, -0.0}, {{300, 1u << 20}, 2.5}}, std::nullopt, std::nullopt};
  Quadratic with_linear = quadratic;
  with_linear.linear = linear_of(20, 3);
  Quadratic with_empty_linear = quadratic;
  with_empty_linear.linear = Linear{};
  // Ids at either side of every varint length.
  Quadratic wide_ids;
  for (unsigned bits = 7; bits < 64; bits += 7) {
    const std::uint64_t past = std::uint64_t{1} << bits;
    for (const std::uint64_t id : {past - 1, past}) {
      wide_ids.terms.push_back({{id, std::numeric_limits<std::uint64_t>::max() - id}, 1.0});
    }
  }
  // Lists whose lengths take several bytes, of ids of mixed widths.
  Quadratic long_quadratic;
  std::mt19937_64 rng(6);
  for (std::uint64_t i = 0; i < 3000; ++i)
    long_quadratic.terms.push_back({{i, rng() >> (rng() % 64)}, 0.25 * static_cast<double>(i)});
  // The same lists with the id facts a merge records beside them: sized from the facts.
  const auto with_id_facts = [](Quadratic q) {
    PairIdFacts facts;
    for (const auto& [pair, value] : q.terms) facts.take(pair);
    q.id_facts = facts;
    return q;
  };
  Polynomial polynomial{{Monomial{{}, 5.0}, Monomial{{2, 2}, 0.0}, Monomial{{0, 1, 1u << 30}, -1}}};
  Polynomial long_polynomial;
  for (std::uint64_t i = 0; i < 40; ++i) long_polynomial.terms.push_back({{i, i + 1, i + 2}, 0.5});

  const std::vector<std::pair<const char*, Function>> cases = {
      {"unset", Function{}},
      {"zero constant", Function{0.0}},
      {"negative zero constant", Function{-0.0}},
      {"constant", Function{-1e300}},
      {"empty linear", Function{Linear{}}},
      {"linear with only a constant", Function{Linear{{}, 3.0}}},
      {"id 0, coefficients +0 and -0", Function{Linear{{{0, 0.0}, {0, -0.0}, {5, 0.0}}, -0.0}}},
      {"largest id", Function{Linear{{{std::numeric_limits<std::uint64_t>::max(), 1.0}}, 0.0}}},
      {"short linear", Function{linear_of(3, 1)}},
      {"linear just past one length byte", Function{linear_of(7, 2)}},
      {"long linear", Function{linear_of(5000, 4)}},
      {"quadratic", Function{quadratic}},
      {"quadratic with linear", Function{with_linear}},
      {"quadratic with empty linear", Function{with_empty_linear}},
      {"quadratic of ids of every length", Function{wide_ids}},
      {"long quadratic", Function{long_quadratic}},
      {"quadratic of ids of every length, with id facts", Function{with_id_facts(wide_ids)}},
      {"long quadratic, with id facts", Function{with_id_facts(long_quadratic)}},
      {"quadratic with long linear",
       Function{Quadratic{{{{1, 2}, 1.0}}, linear_of(900, 5), std::nullopt}}},
      {"polynomial", Function{polynomial}},
      {"long polynomial", Function{long_polynomial}},
  };
  for (const auto& [name, f] : cases) {
    const std::string plain = plain_encoding(f, 3);
    WireWriter out;
    out.uint64_field(1, 7);  // written after other bytes, as inside a message
    detail::write_message_field(out, 3, f);
    ASSERT_EQ(hex(out.bytes().substr(2)), hex(plain)) << name;

    // The bare body, and its size as computed before writing.
    const std::string body = encode(f);
    EXPECT_EQ(encoded_size(f), body.size()) << name;
    EXPECT_EQ(plain.substr(1 + WireWriter::varint_size(body.size())), body) << name;
  }
}

TEST(EncodeFunction, LinearAloneAndAsAField) {
  for (std::size_t n : {0u, 1u, 6u, 7u, 1000u}) {
    const Linear linear = linear_of(n, n + 11);
    WireWriter plain;
    plain_fields(plain, linear);
    EXPECT_EQ(encode(linear), plain.bytes()) << n;
    EXPECT_EQ(encoded_size(linear), plain.bytes().size()) << n;
    WireWriter nested;
    detail::write_message_field(nested, 5, linear);
    WireWriter plain_nested;
    const auto mark = plain_nested.begin_message(5);
    plain_fields(plain_nested, linear);
    plain_nested.end_message(mark);
    EXPECT_EQ(nested.bytes(), plain_nested.bytes()) << n;
  }
}

TEST(EncodeFunction, InstanceSizeHintCoversItsFunctions) {
  Instance instance;
  instance.objective = Function{linear_of(3000, 8)};
  Constraint constraint;
  constraint.id = 1;
  constraint.function = Function{linear_of(2000, 9)};
  instance.constraints.push_back(constraint);
  instance.decision_variables.resize(100);
  const std::string bytes = encode(instance);
  EXPECT_GE(size_hint(instance), bytes.size());
  EXPECT_LE(size_hint(instance), bytes.size() * 2);

  // Many named, bounded, subscripted variables: estimated from a sample, still close.
  Instance variables;
  variables.objective = Function{1.0};
  for (std::uint64_t i = 0; i < 20000; ++i) {
    DecisionVariable v;
    v.id = i;
    v.kind = i % 3 == 0 ? Kind::Binary : Kind::Continuous;
    v.bound = Bound{0.0, i % 3 == 0 ? 1.0 : 1e6};
    v.name = i % 2 == 0 ? "x" : "flow";
    v.subscripts = {static_cast<std::int64_t>(i / 200), static_cast<std::int64_t>(i % 200)};
    variables.decision_variables.push_back(std::move(v));
  }
  const std::string variable_bytes = encode(variables);
  EXPECT_GE(size_hint(variables), variable_bytes.size());
  EXPECT_LE(size_hint(variables), variable_bytes.size() * 3 / 2);

  // Variables with their subscripts in a map, as a tensor's are compiled: the map's entries are
  // sized as they are written, so that the hint stays within the sample's margin (an eighth)
  // where generous entries reserved two fifths more than the bytes.
  Instance mapped;
  mapped.objective = Function{1.0};
  for (std::uint64_t i = 0; i < 20000; ++i) {
    DecisionVariable v;
    v.id = i;
    v.kind = Kind::Binary;
    v.bound = Bound{0.0, 1.0};
    v.name = "x";
    v.subscripts = {static_cast<std::int64_t>(i)};
    v.parameters = {{"subscripts", "[" + std::to_string(i) + "]"}};
    mapped.decision_variables.push_back(std::move(v));
  }
  const std::string mapped_bytes = encode(mapped);
  EXPECT_GE(size_hint(mapped), mapped_bytes.size());
  EXPECT_LE(size_hint(mapped), mapped_bytes.size() * 9 / 8 + 512);

  // Long quadratic lists are bounded by the widest id a variable has: here the last pair's ids
  // are narrow while half of the columns are wide.
  Instance quadratic;
  Quadratic pairs;
  constexpr std::uint64_t kWide = std::uint64_t{1} << 21;
  for (std::uint64_t i = 0; i < 5000; ++i)
    pairs.terms.push_back({VariablePair{i, i < 2500 ? kWide + i : i}, 1.5});
  quadratic.objective = Function{std::move(pairs)};
  for (std::uint64_t id : {std::uint64_t{0}, kWide + 2499}) {
    DecisionVariable v;
    v.id = id;
    quadratic.decision_variables.push_back(std::move(v));
  }
  const std::string quadratic_bytes = encode(quadratic);
  EXPECT_GE(size_hint(quadratic), quadratic_bytes.size());
  EXPECT_LE(size_hint(quadratic), quadratic_bytes.size() * 3 / 2);
}

// The bytes in a string of the test's own, as the Python bytes object holds them.
class EncodedObjectiveStorage final : public ByteStorage {
 public:
  char* resize(std::size_t keep, std::size_t size) override {
    bytes.resize(std::max(keep, size));
    return bytes.data();
  }
  std::string bytes;
};

TEST(EncodeFunction, ObjectiveGivenBackAsWrittenEncodesTheSameBytes) {
  // Long enough lists are written a block at a time, the pages read dropped behind the writer:
  // just short of that, the first length given back, and one ending inside a block (with a
  // constant: an odd count).
  constexpr std::size_t kFirstGivenBack = std::size_t{1} << 19;
  struct Case {
    const char* name;
    Function objective;
    bool given_back;
  };
  Quadratic quadratic{{{{0, 1}, 1.0}}, linear_of(kFirstGivenBack, 21), std::nullopt};
  const std::vector<Case> cases = {
      {"short of the length given back", Function{linear_of(kFirstGivenBack - 1, 22)}, false},
      {"the first length given back", Function{linear_of(kFirstGivenBack, 23)}, true},
      {"ending inside a block, with a constant",
       Function{linear_of(kFirstGivenBack + 3 * (kFirstGivenBack / 4) + 5, 24)}, true},
      {"quadratic with a long linear part", Function{quadratic}, false},
  };
  for (const Case& c : cases) {
    Instance instance;
    instance.objective = c.objective;
    instance.decision_variables.resize(3);
    Constraint after;  // a field written after the objective
    after.id = 4;
    after.function = Function{linear_of(9, 25)};
    instance.constraints.push_back(after);
    const std::string expected = encode(instance);

    EncodedObjectiveStorage storage;
    const std::size_t size = encode_to_giving_back_objective(instance, storage);
    ASSERT_EQ(size, expected.size()) << c.name;
    EXPECT_TRUE(std::string_view(storage.bytes).substr(0, size) == expected) << c.name;
    if (c.given_back) {
      EXPECT_TRUE(std::get<Linear>(instance.objective.value).terms.empty()) << c.name;
    } else {
      EXPECT_TRUE(encode(instance.objective) == encode(c.objective)) << c.name;
    }
  }
}

}  // namespace
}  // namespace bq::ommx::v1
