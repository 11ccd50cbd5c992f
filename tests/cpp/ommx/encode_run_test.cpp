// The writers of runs of alike constraints and variables against the messages they stand for:
// the same bytes, with ids, terms and subscripts whose varints and digits change width inside
// the run, and the sizes counted for any stretch of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ommx/constraint_run.h"
#include "ommx/decision_variable_run.h"
#include "ommx/encode.h"
#include "ommx/key_column.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"

namespace bq::ommx::v1 {
namespace {

std::string decimal(std::int64_t value) {
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The constraints of one run, as columns and as the messages the run stands for.
struct RunCase {
  const char* what;
  std::string name;
  Equality equality;
  bool linear;
  double constant;
  std::size_t terms;  // of each constraint
  std::vector<std::string> keys;
  std::uint64_t first_id;
  std::vector<std::uint64_t> ids;  // empty: consecutive from first_id
  std::vector<LinearTerm> all_terms;
  std::vector<std::int64_t> cells;

  std::size_t size() const { return keys.empty() ? ids.size() : cells.size() / keys.size(); }

  Constraint message(std::size_t k) const {
    Constraint c;
    c.id = ids.empty() ? first_id + k : ids[k];
    c.equality = equality;
    if (linear) {
      Linear f;
      f.terms.assign(all_terms.begin() + static_cast<std::ptrdiff_t>(k * terms),
                     all_terms.begin() + static_cast<std::ptrdiff_t>((k + 1) * terms));
      f.constant = constant;
      c.function.value = std::move(f);
    } else {
      c.function.value = constant;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      c.parameters.emplace(keys[i], decimal(cells[k * keys.size() + i]));
      c.subscripts.push_back(cells[k * keys.size() + i]);
    }
    c.name = name;
    return c;
  }
};

std::string written(const ConstraintRun& run, const ConstraintRun::Columns& columns,
                    std::size_t first, std::size_t end) {
  const ConstraintRun::Count count = run.count(columns, first, end);
  // Room to see an overrun: the parts of a long run are written at once, side by side, so
  // nothing may be written past a stretch's count.
  std::string bytes(2 * count.bytes + 4096, '\x5a');
  const char* stop = run.write(bytes.data(), columns, first, end, count);
  EXPECT_EQ(static_cast<std::size_t>(stop - bytes.data()), count.bytes);
  EXPECT_EQ(bytes.find_first_not_of('\x5a', count.bytes), std::string::npos);
  bytes.resize(count.bytes);
  return bytes;
}

std::vector<RunCase> run_cases() {
  std::vector<RunCase> cases;
  {
    // Ids from 0 (no id field) across 127/128 and 16383/16384; subscripts across 9/10 digits,
    // 127/128 varint bytes, negative ones (ten varint bytes) and the int64 ends.
    RunCase c{"ids and subscripts of every width",
              "link",
              Equality::LessThanOrEqualToZero,
              true,
              0.0,
              2,
              {"forall.0", "forall.1"},
              0,
              {},
              {},
              {}};
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = 0; id < 200; ++id) ids.push_back(id);
    for (std::uint64_t id = 16300; id < 16500; ++id) ids.push_back(id);
    c.ids = ids;
    const std::int64_t specials[] = {9,
                                     10,
                                     99,
                                     100,
                                     127,
                                     128,
                                     -1,
                                     -128,
                                     std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    for (std::size_t k = 0; k < ids.size(); ++k) {
      c.cells.push_back(static_cast<std::int64_t>(k));
      c.cells.push_back(specials[k % 10]);
      c.all_terms.push_back({k, 1.0});
      c.all_terms.push_back({1000 + 20 * k, -1.0});
    }
    cases.push_back(c);
  }
  for (const bool listed : {false, true}) {
    // The same, with no negative subscripts and lengths of one width: counted from the lists
    // as a whole. Consecutive ids across 127/128, or listed ids across 16383/16384.
    RunCase c{"widths changing inside the lists",
              "link",
              Equality::LessThanOrEqualToZero,
              true,
              0.0,
              2,
              {"forall.0", "forall.1"},
              100,
              {},
              {},
              {}};
    for (std::uint64_t k = 0; k < 300; ++k) {
      if (listed) c.ids.push_back(16300 + k);
      c.cells.push_back(static_cast<std::int64_t>(k));
      c.cells.push_back(static_cast<std::int64_t>(k * k));
      c.all_terms.push_back({k % 7 == 0 ? 0 : k, k % 5 == 0 ? 0.0 : k % 5 == 1 ? -0.0 : 1.0});
      c.all_terms.push_back({16200 + k, -1.0});
    }
    cases.push_back(c);
  }
  {
    // Long enough to be counted in several chunks, ids and subscripts crossing 16383/16384
    // near a chunk's end.
    RunCase c{"a stretch of several chunks",
              "long",
              Equality::EqualToZero,
              true,
              1.0,
              1,
              {"forall.0"},
              100,
              {},
              {},
              {}};
    for (std::uint64_t k = 0; k < 40000; ++k) {
      c.cells.push_back(static_cast<std::int64_t>(k));
      c.all_terms.push_back({k + 1, 2.0});
    }
    cases.push_back(c);
  }
  {
    // Term ids 0, 127/128 and 16383/16384 side by side; coefficients +0.0 (not written) and
    // -0.0 (written); a constant; ten terms make the linear body cross 128 bytes, one way and
    // back, as the ids grow; eleven keys ("forall.10" before "forall.2").
    RunCase c{"a linear body crossing 128 bytes",
              "row",
              Equality::EqualToZero,
              true,
              -1.0,
              10,
              {},
              120,
              {},
              {},
              {}};
    for (int i = 0; i < 11; ++i) c.keys.push_back("forall." + std::to_string(i));
    for (std::uint64_t k = 0; k < 40; ++k) {
      for (std::uint64_t t = 0; t < 10; ++t) {
        const std::uint64_t id = k < 10 ? t : k < 20 ? 16370 + t + k : k < 30 ? 127 + t : 0;
        const double coefficient = t == 3 ? 0.0 : t == 4 ? -0.0 : 2.5;
        c.all_terms.push_back({id, coefficient});
      }
      for (int i = 0; i < 11; ++i) c.cells.push_back(static_cast<std::int64_t>(k * 37 + i));
    }
    cases.push_back(c);
  }
  {
    // Term ids of every varint width from one byte to ten, on both sides of each step.
    RunCase c{"term ids of every width",
              "wide",
              Equality::EqualToZero,
              true,
              0.0,
              2,
              {"forall.0"},
              0,
              {},
              {},
              {}};
    std::vector<std::uint64_t> ids = {1, UINT64_MAX};
    for (unsigned bits = 7; bits < 64; bits += 7) {
      ids.push_back((std::uint64_t{1} << bits) - 1);
      ids.push_back(std::uint64_t{1} << bits);
    }
    for (std::size_t k = 0; k < ids.size(); ++k) {
      c.cells.push_back(static_cast<std::int64_t>(k));
      c.all_terms.push_back({ids[k], k % 3 == 0 ? -0.0 : 0.75});
      c.all_terms.push_back({ids[k], 1.0});
    }
    cases.push_back(c);
  }
  {
    // A name long enough that the constraint's length crosses 128 bytes inside the run.
    RunCase c{"a body crossing 128 bytes",
              std::string(96, 'n'),
              Equality::Unspecified,
              true,
              0.0,
              1,
              {"forall.0"},
              100,
              {},
              {},
              {}};
    for (std::int64_t k = 0; k < 300; ++k) {
      c.cells.push_back(k * k * k * 1000);
      c.all_terms.push_back({static_cast<std::uint64_t>(k), 1.0});
    }
    cases.push_back(c);
  }
  {
    RunCase c{"constant functions and the zero one",
              "fixed",
              Equality::LessThanOrEqualToZero,
              false,
              3.5,
              0,
              {"forall.0"},
              5,
              {},
              {},
              {}};
    for (std::int64_t k = 0; k < 20; ++k) c.cells.push_back(k - 10);
    cases.push_back(c);
    c.what = "the zero function";
    c.constant = 0.0;
    cases.push_back(c);
  }
  {
    RunCase c{"no subscripts", "single", Equality::EqualToZero, true, 0.0, 1, {}, 0, {}, {}, {}};
    c.ids = {7, 8, 300};
    c.all_terms = {{1, 1.0}, {2, 1.0}, {3, 1.0}};
    cases.push_back(c);
  }
  return cases;
}

TEST(ConstraintRun, BytesOfTheMessagesForAnyStretch) {
  for (const RunCase& c : run_cases()) {
    const ConstraintRun::Layout layout{c.name,  c.equality, c.linear, c.constant,
                                       c.terms, c.keys,     {}};
    ASSERT_TRUE(ConstraintRun::writes(layout)) << c.what;
    const ConstraintRun run(4, layout);
    const ConstraintRun::Columns columns{c.first_id, c.ids, c.all_terms, c.cells};
    const std::size_t n = c.size();
    std::vector<std::string> messages;
    for (std::size_t k = 0; k < n; ++k) {
      WireWriter one;
      one.string_field(4, encode(c.message(k)));
      messages.push_back(std::string(one.bytes()));
    }
    auto expected = [&](std::size_t first, std::size_t end) {
      std::string bytes;
      for (std::size_t k = first; k < end; ++k) bytes += messages[k];
      return bytes;
    };
    EXPECT_EQ(written(run, columns, 0, n), expected(0, n)) << c.what;
    // Stretches as the parts of a long run cut it, an empty one included.
    for (const auto& [first, end] :
         {std::pair{n / 3, n - n / 4}, std::pair{n / 2, n / 2}, std::pair{n - 1, n}}) {
      EXPECT_EQ(run.count(columns, first, end).bytes, expected(first, end).size()) << c.what;
      EXPECT_EQ(written(run, columns, first, end), expected(first, end))
          << c.what << " " << first << "-" << end;
    }
  }
}

TEST(ConstraintRun, KeysTooLongForOneByteLengthsAreNotItsToWrite) {
  const std::vector<std::string> keys = {std::string(65, 'k')};
  EXPECT_FALSE(ConstraintRun::writes({"c", Equality::EqualToZero, false, 0.0, 0, keys, {}}));
}

// Labels at some positions: each cell a label's number, written as its prepared text and the
// component it received; texts from one byte up to the longest a run takes, and components
// of several varint widths, so that some stretches are counted constraint by constraint. A
// stretch of many constraints for each label has the labels' entries written out first.
class LabelCells : public ::testing::TestWithParam<std::size_t> {};

INSTANTIATE_TEST_SUITE_P(FewAndManyForEachLabel, LabelCells, ::testing::Values(40, 600));

TEST_P(LabelCells, AreTheirTextsAndComponents) {
  const std::size_t constraints = GetParam();
  const std::vector<std::string> label_texts = {
      "\"a\"",      "7",    "\"" + std::string(40, 'b') + "\"",
      "\"q\\\"u\"", "\"\"", std::string(110, 'c')};
  std::string texts;
  std::vector<std::size_t> starts = {0};
  std::size_t longest = 0;
  for (const std::string& text : label_texts) {
    texts += text;
    starts.push_back(texts.size());
    longest = std::max(longest, text.size());
  }
  texts.append(ConstraintRun::kBlock, '\0');
  const std::vector<std::int64_t> components = {0, 5, 127, 128, 300000, 1};
  const std::vector<std::string> keys = {"forall.0", "forall.1", "forall.2"};
  // Position 1 holds integers, the others labels.
  const std::vector<ConstraintRun::LabelColumn> columns_of = {
      {texts.data(), starts, components, longest}, {}, {texts.data(), starts, components, longest}};
  std::vector<std::int64_t> cells;
  std::vector<LinearTerm> terms;
  for (std::size_t k = 0; k < constraints; ++k) {
    cells.push_back(static_cast<std::int64_t>(k % label_texts.size()));
    cells.push_back(static_cast<std::int64_t>(k * 37) - 500);
    cells.push_back(static_cast<std::int64_t>((k / 3) % label_texts.size()));
    terms.push_back({k + 1, 1.0});
  }
  for (const bool short_labels : {true, false}) {
    // Short labels only (the first four): every constraint's lengths one byte wide.
    std::vector<std::int64_t> used = cells;
    if (short_labels)
      for (std::size_t c = 0; c < used.size(); c += 3) {
        used[c] %= 4;
        used[c + 2] %= 4;
      }
    const ConstraintRun::Layout layout{
        "c", Equality::LessThanOrEqualToZero, true, -1.0, 1, keys, columns_of};
    ASSERT_TRUE(ConstraintRun::writes(layout));
    const ConstraintRun run(4, layout);
    const ConstraintRun::Columns columns{.first_id = 3, .ids = {}, .terms = terms, .cells = used};
    const std::size_t n = used.size() / 3;
    std::vector<std::string> messages;
    for (std::size_t k = 0; k < n; ++k) {
      Constraint c;
      c.id = 3 + k;
      c.equality = Equality::LessThanOrEqualToZero;
      Linear f;
      f.terms = {terms[k]};
      f.constant = -1.0;
      c.function.value = std::move(f);
      for (std::size_t i = 0; i < 3; ++i) {
        const std::int64_t cell = used[3 * k + i];
        const auto label = static_cast<std::size_t>(cell);
        c.parameters.emplace(keys[i], i == 1 ? decimal(cell) : label_texts[label]);
        c.subscripts.push_back(i == 1 ? cell : components[label]);
      }
      c.name = "c";
      WireWriter one;
      one.string_field(4, encode(c));
      messages.push_back(std::string(one.bytes()));
    }
    auto expected = [&](std::size_t first, std::size_t end) {
      std::string bytes;
      for (std::size_t k = first; k < end; ++k) bytes += messages[k];
      return bytes;
    };
    for (const auto& [first, end] :
         {std::pair{std::size_t{0}, n}, std::pair{n / 3, n - n / 4}, std::pair{n - 1, n}}) {
      EXPECT_EQ(run.count(columns, first, end).bytes, expected(first, end).size());
      EXPECT_EQ(written(run, columns, first, end), expected(first, end))
          << short_labels << " " << first << "-" << end;
    }
  }
}

TEST(ConstraintRun, LabelsTooLongForOneByteLengthsAreNotItsToWrite) {
  const std::vector<std::string> keys = {"forall.0"};
  const std::string texts(200, 'a');
  const std::vector<std::size_t> starts = {0, 116};
  const std::vector<std::int64_t> components = {0};
  for (const std::size_t longest : {std::size_t{115}, std::size_t{116}}) {
    const std::vector<ConstraintRun::LabelColumn> labels = {
        {texts.data(), starts, components, longest}};
    EXPECT_EQ(ConstraintRun::writes({"c", Equality::EqualToZero, false, 0.0, 0, keys, labels}),
              longest == ConstraintRun::longest_label(keys[0].size()))
        << longest;
  }
}

TEST(DecimalSize, AroundEveryPowerOfTen) {
  std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()};
  // Up to 10^18, the last power of ten an int64 holds (the next step would overflow).
  for (std::int64_t power = 1;; power *= 10) {
    for (std::int64_t v : {power - 1, power, -power, -(power - 1)}) values.push_back(v);
    if (power > std::numeric_limits<std::int64_t>::max() / 10) break;
  }
  for (std::int64_t v : values) EXPECT_EQ(decimal_size(v), decimal(v).size()) << v;
}

// Shape families: the size from the shape against the variables' sizes one by one, and the
// bytes of a stretch written at once against the variables written one by one.
TEST(DecisionVariableRun, ShapeSizeIsTheSumOfItsVariables) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> dims;
    std::uint64_t first_id;
    std::string name;
  };
  const Case cases[] = {
      // Subscripts across 9/10, 99/100 and 127/128; ids from 0 across 127/128.
      {"one axis", {300}, 0, "x"},
      {"ids across 16383/16384", {4, 3000}, 10000, "x"},
      {"a short last axis", {1000, 4}, 1, "rows"},
      {"three axes", {3, 17, 130}, 50, "t"},
      {"ids across 2^21", {2, 3, 20000}, (std::uint64_t{1} << 21) - 70000, "big"},
      {"a last axis wrapping from two digits", {13, 11}, 120, "w"},
      {"a middle axis wrapping from two varint bytes", {3, 130, 2}, 5, "m"},
      {"axes of one value, wrapping at every step", {40, 1, 1}, 0, "one"},
  };
  for (const Case& c : cases) {
    DecisionVariable shared;
    shared.kind = Kind::Binary;
    shared.bound = Bound{0.0, 1.0};
    shared.name = c.name;
    const DecisionVariableRun run(shared);
    std::uint64_t n = 1;
    for (std::uint64_t dim : c.dims) n *= dim;
    // Each element's size, from its subscripts' varints and JSON text.
    std::vector<std::size_t> prefix = {0};
    WireWriter one_by_one;
    for (std::uint64_t k = 0; k < n; ++k) {
      std::uint64_t rest = k;
      std::vector<std::uint64_t> values(c.dims.size());
      for (std::size_t axis = c.dims.size(); axis-- > 0;) {
        values[axis] = rest % c.dims[axis];
        rest /= c.dims[axis];
      }
      std::size_t packed = 0;
      std::string json = "[";
      for (std::size_t axis = 0; axis < values.size(); ++axis) {
        packed += WireWriter::varint_size(values[axis]);
        json += (axis > 0 ? "," : "") + decimal(static_cast<std::int64_t>(values[axis]));
      }
      json += "]";
      prefix.push_back(prefix.back() + run.size(2, c.first_id + k, packed, json.size()));
      std::string packed_bytes(packed, '\0');
      char* v = packed_bytes.data();
      for (std::uint64_t value : values) v = WireWriter::put_varint(v, value);
      run.write(one_by_one, 2, c.first_id + k, packed_bytes, json);
    }
    const std::string expected = one_by_one.take();
    ASSERT_EQ(expected.size(), prefix.back()) << c.what;
    for (const auto& [begin, end] : {std::pair{std::uint64_t{0}, n}, std::pair{n / 3, n / 2 + 7},
                                     std::pair{n - 1, n}, std::pair{n / 2, n / 2}}) {
      const auto size = run.shape_size(2, c.dims, c.first_id, begin, end);
      ASSERT_TRUE(size) << c.what;
      EXPECT_EQ(*size, prefix[end] - prefix[begin]) << c.what << " " << begin << "-" << end;
      // Written into room of exactly their size, with a guard after it.
      std::string room(*size + 64, '#');
      const char* stop =
          run.write_shape(room.data(), room.data() + *size, 2, c.dims, c.first_id, begin, end);
      EXPECT_EQ(stop, room.data() + *size) << c.what;
      EXPECT_EQ(room.substr(0, *size), expected.substr(prefix[begin], *size))
          << c.what << " " << begin << "-" << end;
      EXPECT_EQ(room.substr(*size), std::string(64, '#')) << c.what;
    }
  }
}

TEST(DecisionVariableRun, NoShapeSizeWhereALengthChangesWidth) {
  DecisionVariable shared;
  shared.kind = Kind::Binary;
  shared.name = std::string(100, 'v');  // the variable's length crosses 128 bytes
  const DecisionVariableRun run(shared);
  const std::vector<std::uint64_t> dims = {100000};
  EXPECT_FALSE(run.shape_size(2, dims, 0, 0, 100000));
}

// Product families: the size summed from the positions' keys against the variables' sizes one
// by one, and the bytes written from the kept message against the variables written one by one.
TEST(DecisionVariableRun, ProductSizeAndBytesAreThoseOfItsVariables) {
  struct Key {
    std::string text;
    std::int64_t component;
  };
  using Position = std::vector<Key>;
  // Keys 0..n-1 as their digits, across 9/10, 99/100 and (varints) 127/128.
  auto integers = [](std::int64_t n) {
    Position keys;
    for (std::int64_t i = 0; i < n; ++i) keys.push_back({decimal(i), i});
    return keys;
  };
  // Quoted texts whose lengths change from one key to the next, some longer than a block.
  auto texts = [](std::size_t n, std::size_t longest) {
    Position keys;
    for (std::size_t i = 0; i < n; ++i)
      keys.push_back(
          {'"' + std::string(1 + (i * 7) % longest, static_cast<char>('a' + i % 26)) + '"',
           static_cast<std::int64_t>(i)});
    return keys;
  };
  // Texts of one length, as the labels of a category label mostly are.
  auto alike = [](std::size_t n) {
    Position keys;
    for (std::size_t i = 0; i < n; ++i) {
      std::string text = "\"l-" +
                         std::string(4 - decimal(static_cast<std::int64_t>(i)).size(), '0') +
                         decimal(static_cast<std::int64_t>(i)) + '"';
      keys.push_back({text, static_cast<std::int64_t>(i)});
    }
    return keys;
  };
  struct Case {
    const char* what;
    std::vector<Position> positions;
    std::uint64_t first_id;
    std::string name;
  };
  const Case cases[] = {
      {"one position of integers, ids from 0 across 127/128", {integers(300)}, 0, "x"},
      {"labels of one length by labels of one length", {alike(40), alike(30)}, 7, "x"},
      {"texts of changing lengths, some past a block", {texts(12, 45), integers(25)}, 1, "t"},
      {"ids across 16383/16384", {alike(3), integers(6000)}, 10000, "ids"},
      {"negative components of ten varint bytes",
       {{{"-1", -1}, {"5", 5}, {"-300", -300}}, {{"\"p\"", 0}, {"-2", -2}}},
       3,
       "n"},
      {"a last position of one key: every step carries", {texts(9, 5), {{"0", 0}}}, 20, "c"},
      {"three positions, a middle one of one key",
       {integers(4), {{"\"m\"", 0}}, texts(17, 3)},
       50,
       "three"},
      {"no positions: one element", {}, 9, "scalar"},
      // The variables' lengths cross 128 bytes: counted element by element.
      {"lengths that change width", {texts(30, 60), integers(3)}, 0, std::string(60, 'v')},
  };
  for (const Case& c : cases) {
    DecisionVariable shared;
    shared.kind = Kind::Binary;
    shared.bound = Bound{0.0, 1.0};
    shared.name = c.name;
    const DecisionVariableRun run(shared);
    std::vector<KeyColumn> columns(c.positions.size());
    std::uint64_t n = 1;
    for (std::size_t p = 0; p < c.positions.size(); ++p) {
      for (const Key& key : c.positions[p]) columns[p].add(key.text, key.component);
      n *= c.positions[p].size();
    }
    std::vector<std::size_t> prefix = {0};
    WireWriter one_by_one;
    for (std::uint64_t k = 0; k < n; ++k) {
      std::uint64_t rest = k;
      std::vector<const Key*> keys(c.positions.size());
      for (std::size_t p = c.positions.size(); p-- > 0;) {
        keys[p] = &c.positions[p][rest % c.positions[p].size()];
        rest /= c.positions[p].size();
      }
      std::string packed(10 * keys.size(), '\0'), json = "[";
      char* v = packed.data();
      for (std::size_t p = 0; p < keys.size(); ++p) {
        v = WireWriter::put_varint(v, static_cast<std::uint64_t>(keys[p]->component));
        json += (p > 0 ? "," : "") + keys[p]->text;
      }
      json += "]";
      packed.resize(static_cast<std::size_t>(v - packed.data()));
      prefix.push_back(prefix.back() + run.size(2, c.first_id + k, packed.size(), json.size()));
      run.write(one_by_one, 2, c.first_id + k, packed, json);
    }
    const std::string expected = one_by_one.take();
    ASSERT_EQ(expected.size(), prefix.back()) << c.what;
    for (const auto& [begin, end] : {std::pair{std::uint64_t{0}, n}, std::pair{n / 3, n / 2 + 7},
                                     std::pair{n - 1, n}, std::pair{n / 2, n / 2}}) {
      if (end > n) continue;
      const std::size_t size = run.product_size(2, columns, c.first_id, begin, end);
      EXPECT_EQ(size, prefix[end] - prefix[begin]) << c.what << " " << begin << "-" << end;
      // Written into room of exactly their size, with a guard after it.
      std::string room(size + 64, '#');
      const char* stop =
          run.write_product(room.data(), room.data() + size, 2, columns, c.first_id, begin, end);
      EXPECT_EQ(stop, room.data() + size) << c.what;
      EXPECT_EQ(room.substr(0, size), expected.substr(prefix[begin], size))
          << c.what << " " << begin << "-" << end;
      EXPECT_EQ(room.substr(size), std::string(64, '#')) << c.what;
    }
  }
}

}  // namespace
}  // namespace bq::ommx::v1
