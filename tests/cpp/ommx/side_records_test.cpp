// Hint records whose set is their constraint's side: which constraints make such a set, and an
// instance encoded with side records gives the bytes of the same instance with every record
// listed (what the compiler wrote before the sets were taken while encoding), whether the
// records are known before the constraints are written or only after.
#include "ommx/side_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ommx/constraint_source.h"
#include "ommx/encode.h"
#include "ommx/messages.h"
#include "ommx/linear_constraint.h"
#include "ommx/wire_writer.h"
#include "support/fast_roads.h"

namespace bq::ommx::v1 {
namespace {

using testing::linear;

constexpr Equality eq = Equality::EqualToZero;
constexpr Equality le = Equality::LessThanOrEqualToZero;

// Binaries 1 to 5 and 7 to 9; 6 is not one.
IdRuns binaries() { return IdRuns({{7, 10}, {1, 6}}); }

TEST(SideRecords, AConstraintSideIsASetOnlyAsASumOfDistinctBinariesWithOneCoefficient) {
  using Ids = std::optional<std::vector<std::uint64_t>>;
  const SideSetKind one_hot = SideSetKind::OneHot, at_most_one = SideSetKind::AtMostOne;
  struct Case {
    const char* what;
    Constraint c;
    SideSetKind kind;
    Ids expected;
  };
  const std::vector<Case> cases = {
      {"x1 + x2 + x3 == 1", linear(0, eq, {{1, 1}, {2, 1}, {3, 1}}, -1), one_hot, Ids({1, 2, 3})},
      {"2 x1 + 2 x2 == 2", linear(0, eq, {{1, 2}, {2, 2}}, -2), one_hot, Ids({1, 2})},
      {"terms out of order", linear(0, eq, {{3, 1}, {1, 1}}, -1), one_hot, Ids({1, 3})},
      {"over two runs of binaries", linear(0, eq, {{5, 1}, {7, 1}, {9, 1}}, -1), one_hot,
       Ids({5, 7, 9})},
      {"x1 + x2 <= 1", linear(0, le, {{1, 1}, {2, 1}}, -1), at_most_one, Ids({1, 2})},
      {"-x1 - x2 <= -1 is at least one", linear(0, le, {{1, -1}, {2, -1}}, 1), at_most_one,
       std::nullopt},
      {"an equality is no at-most-one", linear(0, eq, {{1, 1}, {2, 1}}, -1), at_most_one,
       std::nullopt},
      {"an at-most-one is no one-hot", linear(0, le, {{1, 1}, {2, 1}}, -1), one_hot, std::nullopt},
      {"an empty sum", linear(0, eq, {}, -1), one_hot, std::nullopt},
      {"a variable fixed to 1 left 0", linear(0, eq, {{1, 1}, {2, 1}}, 0), one_hot, std::nullopt},
      {"x1 + 2 x2 == 1", linear(0, eq, {{1, 1}, {2, 2}}, -1), one_hot, std::nullopt},
      {"a variable twice", linear(0, eq, {{1, 1}, {1, 1}}, -1), one_hot, std::nullopt},
      {"a variable that is not binary", linear(0, eq, {{5, 1}, {6, 1}}, -1), one_hot, std::nullopt},
      {"past the last binary", linear(0, eq, {{9, 1}, {10, 1}}, -1), one_hot, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(side_set_ids(c.c, c.kind, binaries()), c.expected) << c.what;
  const Constraint constant{0, eq, Function{1.0}, {}, std::nullopt, std::nullopt, {}};
  EXPECT_EQ(side_set_ids(constant, one_hot, binaries()), std::nullopt);
}

// Constraints 0 to 7 (ids ascending, as an instance holds them), some of them no side sets.
std::vector<Constraint> constraints() {
  return {
      linear(0, eq, {{1, 1}, {2, 1}, {3, 1}}, -1),  // one-hot
      linear(1, le, {{1, 1}, {4, 1}}, -1),          // at most one
      linear(2, eq, {{1, 1}, {6, 1}}, -1),          // 6 is not binary
      linear(3, le, {{3, 2}, {2, 2}}, -2),          // at most one, terms out of order
      linear(4, eq, {{2, 1}, {2, 1}}, -1),          // a variable twice
      linear(5, le, {{7, 1}, {300, -4}}, 0),        // a big-M constraint
      linear(6, eq, {{8, 1}, {9, 1}}, -1),          // one-hot
      linear(7, eq, {{5, 1}, {7, 1}}, -1),          // one-hot over two runs of binaries
  };
}

class StringStorage final : public ByteStorage {
 public:
  char* resize(std::size_t keep, std::size_t size) override {
    bytes.resize(std::max(keep, size));
    return bytes.data();
  }
  std::string bytes;
};

// Hints handed over once the constraints are written; counts the calls. With `takes`, their
// side records' sets are taken by this maker, not by the encoder.
class GivenLater final : public LateHints {
 public:
  GivenLater(IdRuns binaries, std::optional<ConstraintHints> hints, bool takes)
      : binaries_(std::move(binaries)), hints_(std::move(hints)), takes_(takes) {}
  const IdRuns& binaries() const override { return binaries_; }
  std::optional<ConstraintHints> hints(const Instance& instance) override {
    ++calls;
    if (instance.constraint_sources.empty()) {
      EXPECT_EQ(instance.constraints.size(), constraints().size());  // written by now
    }
    if (takes_ && hints_) {
      std::optional<SideSetCapture> sets;
      if (hints_->side_records) {
        sets.emplace(*hints_->side_records);
        take_side_sets(instance, *sets);
      }
      fields_ = encode_hint_fields(*hints_, sets ? &*sets : nullptr);
    }
    return hints_;
  }
  bool takes_side_sets() const override { return takes_; }
  const std::string* hint_fields() const override { return fields_ ? &*fields_ : nullptr; }
  int calls = 0;

 private:
  IdRuns binaries_;
  std::optional<ConstraintHints> hints_;
  bool takes_;
  std::optional<std::string> fields_;
};

std::string encoded_later(const Instance& instance, std::optional<ConstraintHints> hints,
                          bool takes, const IdRuns& binary_runs = binaries()) {
  StringStorage storage;
  GivenLater late(binary_runs, std::move(hints), takes);
  const std::size_t size = encode_to(instance, storage, &late);
  EXPECT_EQ(late.calls, 1);
  return storage.bytes.substr(0, size);
}

TEST(SideRecords, EncodedAsTheSameRecordsListed) {
  // Side records among listed ones, at positions that interleave them with the SOS1 records;
  // those over constraints 2 and 4 make no record.
  ConstraintHints sides;
  sides.sos1_constraints = {Sos1{1, {5}, {7}}, Sos1{3, {5}, {300}}};
  sides.side_records =
      std::make_shared<const SideRecords>(std::vector<SideRecord>{{SideSetKind::OneHot, 6, 0},
                                                                  {SideSetKind::AtMostOne, 3, 0},
                                                                  {SideSetKind::OneHot, 2, 1},
                                                                  {SideSetKind::OneHot, 0, 2},
                                                                  {SideSetKind::AtMostOne, 1, 2},
                                                                  {SideSetKind::OneHot, 4, 3},
                                                                  {SideSetKind::OneHot, 7, 4}},
                                          binaries(), 256);
  ConstraintHints listed;
  listed.one_hot_constraints = {OneHot{6, {8, 9}}, OneHot{0, {1, 2, 3}}, OneHot{7, {5, 7}}};
  listed.sos1_constraints = {Sos1{3, {}, {2, 3}}, Sos1{1, {5}, {7}}, Sos1{1, {}, {1, 4}},
                             Sos1{3, {5}, {300}}};

  Instance with_sides;
  with_sides.constraints = constraints();
  with_sides.constraint_hints = sides;
  Instance with_lists = with_sides;
  with_lists.constraint_hints = listed;
  EXPECT_EQ(encode(with_sides), encode(with_lists));
  // Known only once the constraints are written: every candidate set is taken by the encoder,
  // then matched, or the records' sets are taken by the hints' maker.
  Instance without_hints = with_sides;
  without_hints.constraint_hints.reset();
  for (const bool takes : {false, true}) {
    EXPECT_EQ(encoded_later(without_hints, sides, takes), encode(with_lists)) << takes;
    EXPECT_EQ(encoded_later(without_hints, std::nullopt, takes), encode(without_hints)) << takes;
  }

  const ConstraintHints read = listed_hints(sides, with_sides.constraints);
  EXPECT_EQ(read.side_records, nullptr);
  EXPECT_EQ(encode(read), encode(listed));
}

TEST(SideRecords, IdsOfEveryVarintLengthAreWrittenAsListed) {
  // Sets whose ids cross the lengths of their varints, from one byte to six, or start past the
  // first; the side records are written from the constraints' terms, or computed from the first
  // id and the step where the ids are one step apart.
  std::vector<std::uint64_t> crossing = {1, 127, 128};
  for (unsigned shift = 14; shift <= 35; shift += 7) {
    crossing.push_back((std::uint64_t{1} << shift) - 1);
    crossing.push_back(std::uint64_t{1} << shift);
  }
  auto stepped = [](std::uint64_t first, std::uint64_t step, std::size_t count) {
    std::vector<std::uint64_t> ids;
    for (std::size_t k = 0; k < count; ++k) ids.push_back(first + k * step);
    return ids;
  };
  const std::vector<std::vector<std::uint64_t>> sets = {
      crossing,
      {200, 300, 20000},
      {200000, 300000},
      {std::uint64_t{1} << 36},
      stepped(1, 1, 300),                                          // one byte to two
      stepped(100, 7, 3000),                                       // one byte to three
      stepped((std::uint64_t{1} << 21) - 2500, 1000, 12),          // three bytes to four
      stepped((std::uint64_t{1} << 28) - 3, 1, 6),                 // four bytes to five
      stepped(5, std::uint64_t{1} << 20, 300),                     // one byte to five, one of each
      stepped(std::uint64_t{1} << 14, std::uint64_t{1} << 14, 4),  // from the first of a length
      {1, 2, 3, 5, 6},                                             // one step apart but for one
  };
  Instance with_sides;
  ConstraintHints sides;
  std::vector<SideRecord> records;
  // The same records, those of sets one apart given as the runs read from their constraints
  // while other hints were checked.
  ConstraintHints sides_read;
  std::vector<SideRecord> records_read;
  ConstraintHints listed;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    std::vector<std::pair<std::uint64_t, double>> terms;
    for (std::uint64_t id : sets[k]) terms.emplace_back(id, 1.0);
    with_sides.constraints.push_back(linear(k, eq, terms, -1));
    records.push_back({SideSetKind::OneHot, k, k});
    records_read.push_back(records.back());
    if (sets[k].back() - sets[k].front() + 1 == sets[k].size()) {
      records_read.back().run_first = sets[k].front();
      records_read.back().run_count = sets[k].size();
    }
    listed.one_hot_constraints.push_back(OneHot{k, sets[k]});
  }
  const IdRuns all_binaries({{1, std::uint64_t{1} << 40}});
  sides.side_records = std::make_shared<const SideRecords>(std::move(records), all_binaries, 1024);
  sides_read.side_records =
      std::make_shared<const SideRecords>(std::move(records_read), all_binaries, 1024);
  with_sides.constraint_hints = sides;
  Instance with_lists = with_sides;
  with_lists.constraint_hints = listed;
  EXPECT_EQ(encode(with_sides), encode(with_lists));
  Instance with_sides_read = with_sides;
  with_sides_read.constraint_hints = sides_read;
  EXPECT_EQ(encode(with_sides_read), encode(with_lists));
}

// Constraints written from an owner of their own; every third gives only its message, as an
// owner of functions other than linear ones does.
class SourcedConstraints : public ConstraintSource {
 public:
  explicit SourcedConstraints(std::vector<Constraint> constraints)
      : constraints_(std::move(constraints)) {}
  std::size_t size() const override { return constraints_.size(); }
  std::uint64_t id(std::size_t k) const override { return constraints_[k].id; }
  Constraint message(std::size_t k) const override { return constraints_[k]; }
  Constraint function_message(std::size_t k) const override { return constraints_[k]; }
  void write(WireWriter& out, std::uint32_t field, std::size_t first,
             std::size_t end) const override {
    for (std::size_t k = first; k < end; ++k) out.string_field(field, encode(constraints_[k]));
  }
  std::size_t encoded_size() const override {
    std::size_t size = 0;
    for (const Constraint& c : constraints_) size += encode(c).size() + 16;
    return size;
  }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> variable_id_range() const override {
    return std::pair<std::uint64_t, std::uint64_t>{1, 300};
  }
  void variable_ids(std::size_t k, std::vector<std::uint64_t>& out) const override {
    std::vector<std::uint64_t> ids;
    for (const LinearTerm& term : std::get<Linear>(constraints_[k].function.value).terms)
      ids.push_back(term.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.insert(out.end(), ids.begin(), ids.end());
  }
  std::optional<LinearParts> linear_parts(std::size_t k) const override {
    if (k % 3 == 2) return std::nullopt;
    const Linear& f = std::get<Linear>(constraints_[k].function.value);
    return LinearParts{constraints_[k].equality, f.terms, f.constant};
  }

 protected:
  std::vector<Constraint> constraints_;
};

// Linear constraints of as many terms each, one constant and one equality, also read at once:
// their terms in three lists of whole constraints, as a family's parts hold them.
class UniformConstraints final : public SourcedConstraints {
 public:
  explicit UniformConstraints(std::vector<Constraint> constraints)
      : SourcedConstraints(std::move(constraints)) {
    for (const Constraint& c : constraints_)
      for (const LinearTerm& t : std::get<Linear>(c.function.value).terms) terms_.push_back(t);
    per_ = terms_.size() / constraints_.size();
  }
  std::optional<LinearParts> linear_parts(std::size_t k) const override {
    const Linear& f = std::get<Linear>(constraints_[k].function.value);
    return LinearParts{constraints_[k].equality, f.terms, f.constant};
  }
  std::optional<UniformLinear> uniform_linear(std::size_t first, std::size_t end) const override {
    const Linear& f = std::get<Linear>(constraints_.front().function.value);
    UniformLinear out{constraints_.front().equality, f.constant, per_, {}};
    const std::size_t cuts[] = {first, first + (end - first) / 3, first + (end - first) / 2, end};
    for (std::size_t l = 0; l < 3; ++l)
      out.lists.push_back(
          std::span(terms_).subspan(cuts[l] * per_, (cuts[l + 1] - cuts[l]) * per_));
    return out;
  }

 private:
  std::vector<LinearTerm> terms_;
  std::size_t per_ = 0;
};

TEST(SideRecords, ALongSourceGivesTheSetsOfItsConstraints) {
  // Copies of the constraints above, ids 8r + id, long enough to be read in parts (megabytes
  // of constraints); the records of each kind ascend by position, the one-hot ones of every
  // copy listed first.
  constexpr std::uint64_t copies = 15000;
  std::vector<Constraint> all;
  std::vector<SideRecord> records;
  for (std::uint64_t r = 0; r < copies; ++r) {
    for (Constraint c : constraints()) {
      c.id += 8 * r;
      all.push_back(std::move(c));
    }
    for (std::uint64_t id : {0, 2, 4, 6, 7})
      records.push_back({SideSetKind::OneHot, 8 * r + id, records.size()});
  }
  for (std::uint64_t r = 0; r < copies; ++r)
    for (std::uint64_t id : {1, 3})
      records.push_back({SideSetKind::AtMostOne, 8 * r + id, records.size() - 5 * copies});
  ConstraintHints sides;
  sides.side_records = std::make_shared<const SideRecords>(std::move(records), binaries(), 4096);
  const ConstraintHints listed = listed_hints(sides, all);
  EXPECT_EQ(listed.one_hot_constraints.size(), 3 * copies);  // those over 2 and 4 make none
  EXPECT_EQ(listed.sos1_constraints.size(), 2 * copies);

  Instance with_lists;
  with_lists.constraints = all;
  with_lists.constraint_hints = listed;
  Instance with_sides;
  with_sides.constraint_sources = {std::make_shared<SourcedConstraints>(all)};
  with_sides.constraint_order = {ConstraintSegment{0, 0, all.size()}};
  with_sides.constraint_hints = sides;
  EXPECT_EQ(encode(with_sides), encode(with_lists));
  Instance without_hints = with_sides;
  without_hints.constraint_hints.reset();
  for (const bool takes : {false, true})
    EXPECT_EQ(encoded_later(without_hints, sides, takes), encode(with_lists)) << takes;
}

TEST(SideRecords, FewRecordsOfALongSourceGiveTheSetsOfTheirConstraints) {
  // Copies of the constraints above, ids 10r + id (none ends in 8 or 9), with records of a few:
  // the first and the last constraint, two records of one constraint, constraints that make no
  // set, ids the source does not hold (between copies, and past its last), and an id listed
  // twice; or of every other constraint, and of every one. They are found at their places
  // (but for records of every constraint, which the walk reads); under the general road every
  // constraint is read.
  constexpr std::uint64_t copies = 400;
  std::vector<Constraint> all;
  for (std::uint64_t r = 0; r < copies; ++r) {
    for (Constraint c : constraints()) {
      c.id += 10 * r;
      all.push_back(std::move(c));
    }
  }
  const std::uint64_t last = all.back().id;
  const std::vector<SideRecord> few = {
      {SideSetKind::OneHot, 0, 0},       {SideSetKind::AtMostOne, 1001, 1},
      {SideSetKind::OneHot, 1000, 2},    {SideSetKind::OneHot, 1006, 3},
      {SideSetKind::AtMostOne, 1006, 4}, {SideSetKind::OneHot, 2002, 5},
      {SideSetKind::OneHot, 2008, 6},    {SideSetKind::OneHot, 3007, 7},
      {SideSetKind::OneHot, 3007, 8},    {SideSetKind::AtMostOne, 3503, 9},
      {SideSetKind::OneHot, last, 10},   {SideSetKind::OneHot, last + 3, 11}};
  auto of_every = [&](std::size_t stride) {
    std::vector<SideRecord> records;
    for (std::size_t k = 0; k < all.size(); k += stride)
      records.push_back({all[k].equality == eq ? SideSetKind::OneHot : SideSetKind::AtMostOne,
                         all[k].id, records.size()});
    return records;
  };
  const std::pair<std::vector<SideRecord>, bool> cases[] = {
      {few, true}, {of_every(2), true}, {of_every(3), true}, {of_every(1), false}};
  std::atomic<std::uint64_t>& by_place =
      support::fast_road_state.taken[static_cast<std::size_t>(support::FastRoad::kSideSetsByPlace)];
  for (const auto& [records, placed] : cases) {
    ConstraintHints sides;
    sides.side_records = std::make_shared<const SideRecords>(records, binaries(), 256);
    Instance with_lists;
    with_lists.constraints = all;
    with_lists.constraint_hints = listed_hints(sides, all);
    Instance without_hints;
    without_hints.constraint_sources = {std::make_shared<SourcedConstraints>(all)};
    without_hints.constraint_order = {ConstraintSegment{0, 0, all.size()}};
    for (const bool general : {false, true}) {
      support::fast_road_state.general_only.store(general);
      by_place.store(0);
      EXPECT_EQ(encoded_later(without_hints, sides, /*takes=*/true), encode(with_lists))
          << records.size() << " " << general;
      EXPECT_EQ(by_place.load() != 0, placed && !general) << records.size();
    }
  }
  support::fast_road_state.general_only.store(false);
  ConstraintHints few_sides;
  few_sides.side_records = std::make_shared<const SideRecords>(few, binaries(), 256);
  const ConstraintHints listed_few = listed_hints(few_sides, all);
  EXPECT_EQ(listed_few.one_hot_constraints.size(), 6);  // 2002 and the ids not held make none
  EXPECT_EQ(listed_few.sos1_constraints.size(), 2);
}

// Constraints of three terms each over binaries 1 to 999 and 2000 to 2999, `constant` their
// constant: of every seven, the set written from its first id and step (two kinds), none for a
// coefficient other than -constant, a set taken from terms out of order, a variable twice, one
// that is not binary, and ascending ids not one step apart.
std::vector<Constraint> three_term_constraints(std::uint64_t first_id, std::size_t count,
                                               Equality equality) {
  std::vector<Constraint> out;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t base = 1 + (k * 13) % 900;
    std::vector<std::pair<std::uint64_t, double>> terms;
    switch (k % 7) {
      case 0:
        terms = {{base, 1}, {base + 1, 1}, {base + 2, 1}};
        break;
      case 1:
        terms = {{2000 + base % 90, 1}, {2100 + base % 90, 1}, {2200 + base % 90, 1}};
        break;
      case 2:
        terms = {{base, 2}, {base + 1, 2}, {base + 2, 2}};
        break;
      case 3:
        terms = {{base + 2, 1}, {base, 1}, {base + 1, 1}};
        break;
      case 4:
        terms = {{base, 1}, {base, 1}, {base + 1, 1}};
        break;
      case 5:
        terms = {{base, 1}, {1500, 1}, {2000, 1}};
        break;
      default:
        terms = {{base, 1}, {base + 3, 1}, {base + 50, 1}};
        break;
    }
    out.push_back(linear(first_id + k, equality, terms, -1));
  }
  return out;
}

// Where two encodings part, for a failure that does not print megabytes.
std::string parting(const std::string& got, const std::string& want) {
  if (got == want) return "equal";
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", parting at " + std::to_string(at.first - got.begin());
}

TEST(SideRecords, RecordsOfManyConstraintsAreTheRecordsOfEach) {
  // A one-hot family in two stretches, an at-most-one family, and a record of many over the
  // one-hot family's constraints of the other kind (which makes none); among them a record of
  // one constraint and listed SOS1 records. Each source is read as uniform terms or one
  // constraint at a time, and as listed constraints.
  constexpr std::size_t n = 7 * 12000;  // long enough for a family's records in parts at once
  constexpr std::size_t m = 7 * 40;
  const IdRuns runs({{1, 1000}, {2000, 3000}});
  std::vector<Constraint> one_hot = three_term_constraints(0, n, eq);
  std::vector<Constraint> at_most_one = three_term_constraints(n, m, le);
  std::vector<Constraint> all = one_hot;
  all.insert(all.end(), at_most_one.begin(), at_most_one.end());
  ConstraintHints sides;
  sides.sos1_constraints = {Sos1{n + 1, {5}, {7}}, Sos1{n + 3, {5}, {300}}};
  const std::size_t half = n / 2;
  sides.side_records = std::make_shared<const SideRecords>(
      std::vector<SideRecord>{
          {.kind = SideSetKind::OneHot, .constraint_id = 0, .position = 0, .constraints = half},
          {.kind = SideSetKind::AtMostOne, .constraint_id = n, .position = 1, .constraints = m},
          {.kind = SideSetKind::OneHot, .constraint_id = half + 7, .position = half},
          {.kind = SideSetKind::OneHot,
           .constraint_id = half + 10,
           .position = half + 1,
           .constraints = n - half - 10},
          {.kind = SideSetKind::AtMostOne,
           .constraint_id = 0,
           .position = m + 1,
           .constraints = 20},
      },
      runs, 64 * (n + m));
  const ConstraintHints listed = listed_hints(sides, all);
  // Four of every seven constraints make a set: two from their first ids and steps, one from
  // its terms out of order, one from ascending ids.
  auto sets_among = [](std::size_t first, std::size_t end) {
    std::size_t sets = 0;
    for (std::size_t k = first; k < end; ++k)
      sets += k % 7 == 0 || k % 7 == 1 || k % 7 == 3 || k % 7 == 6;
    return sets;
  };
  EXPECT_EQ(listed.one_hot_constraints.size(),
            sets_among(0, half) + sets_among(half + 7, half + 8) + sets_among(half + 10, n));
  EXPECT_EQ(listed.sos1_constraints.size(), 2 + 4 * m / 7);
  Instance with_lists;
  with_lists.constraints = all;
  with_lists.constraint_hints = listed;
  const std::string expected = encode(with_lists);

  for (const bool uniform : {true, false}) {
    Instance with_sides;
    if (uniform)
      with_sides.constraint_sources = {std::make_shared<UniformConstraints>(one_hot),
                                       std::make_shared<UniformConstraints>(at_most_one)};
    else
      with_sides.constraint_sources = {std::make_shared<SourcedConstraints>(one_hot),
                                       std::make_shared<SourcedConstraints>(at_most_one)};
    with_sides.constraint_order = {ConstraintSegment{0, 0, n / 3}, ConstraintSegment{0, n / 3, n},
                                   ConstraintSegment{1, 0, m}};
    with_sides.constraint_hints = sides;
    EXPECT_EQ(parting(encode(with_sides), expected), "equal") << uniform;
    Instance without_hints = with_sides;
    without_hints.constraint_hints.reset();
    for (const bool takes : {false, true})
      EXPECT_EQ(parting(encoded_later(without_hints, sides, takes, runs), expected), "equal")
          << uniform << takes;
  }
  Instance listed_with_sides;
  listed_with_sides.constraints = all;
  listed_with_sides.constraint_hints = sides;
  EXPECT_EQ(parting(encode(listed_with_sides), expected), "equal");
}

TEST(SideRecords, OnlyTheConstraintsOfAnInstanceGiveTheirSets) {
  ConstraintHints sides;
  sides.side_records = std::make_shared<const SideRecords>(
      std::vector<SideRecord>{{SideSetKind::OneHot, 0, 0}}, binaries(), 64);
  EXPECT_THROW(encode(sides), std::exception);  // no constraints to take the set from
  Instance without_the_constraint;
  without_the_constraint.constraint_hints = sides;
  Instance without_hints;
  without_hints.constraint_hints = ConstraintHints{};
  EXPECT_EQ(encode(without_the_constraint), encode(without_hints));
}

}  // namespace
}  // namespace bq::ommx::v1
