// Hint records whose set is their constraint's side: which constraints make such a set, and an
// instance encoded with side records gives the bytes of the same instance with every record
// listed (what the compiler wrote before the sets were taken while encoding), whether the
// records are known before the constraints are written or only after.
#include "ommx/side_records.h"

#include <gtest/gtest.h>

#include <algorithm>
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
                          bool takes) {
  StringStorage storage;
  GivenLater late(binaries(), std::move(hints), takes);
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
class SourcedConstraints final : public ConstraintSource {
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

 private:
  std::vector<Constraint> constraints_;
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
