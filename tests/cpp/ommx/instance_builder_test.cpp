/*
 * Checks how build_instance turns loose parts into an instance sorted by id, how
 * add_constraint_hints attaches hints to a built one, and how merge_constraints orders constraints
 * from several sources. Ids reach the builder either in listed messages or through source objects,
 * which IdSource and ConstraintIds implement over a plain vector of ids. Tests of refusals start
 * from parts that build, spoil them and compare the exact error text, so the order of the checks
 * is fixed here too. The merge test also flips a switch shared through support::fast_road_state
 * and must put it back.
 */
#include "ommx/instance_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ommx/constraint_order.h"
#include "ommx/decision_variable.h"
#include "ommx/encode.h"
#include "ommx/function.h"
#include "support/fast_roads.h"

namespace bq::ommx {
namespace {

v1::DecisionVariable variable(std::uint64_t id) {
  return make_decision_variable(id, VariableKind::Continuous, Bound::of_binary(), std::nullopt)
      .value();
}

// Builds 1 plus one term for each id. The leading 1 means uses({}) is a constant that names no
// variable, which lets a case add a constraint without touching the variable checks.
v1::Function uses(std::initializer_list<VariableId> ids) {
  Function f = Function::from_float(1.0).value();
  for (auto id : ids) f = add(std::move(f), Function::variable(id)).value();
  return to_message(f);
}

v1::Constraint constraint(std::uint64_t id, v1::Function f) {
  v1::Constraint c;
  c.id = id;
  c.equality = v1::Equality::EqualToZero;
  c.function = std::move(f);
  return c;
}

v1::NamedFunction named(std::uint64_t id, v1::Function f) {
  v1::NamedFunction n;
  n.id = id;
  n.function = std::move(f);
  return n;
}

// Variables given by id, in the order given (a source promises ascending ids).
class IdSource final : public v1::DecisionVariableSource {
 public:
  explicit IdSource(std::vector<std::uint64_t> ids) : ids_(std::move(ids)) {}
  std::size_t size() const override { return ids_.size(); }
  bool contains(std::uint64_t id) const override {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
  }
  void fill(std::size_t position, v1::DecisionVariable& out) const override {
    out = variable(ids_[position]);
  }

 private:
  std::vector<std::uint64_t> ids_;
};

std::shared_ptr<const v1::DecisionVariableSource> source_of(std::vector<std::uint64_t> ids) {
  return std::make_shared<const IdSource>(std::move(ids));
}

// Variables 1 and 2, constraint 0 over both, named function 0 over variable 2.
InstanceParts valid_parts() {
  InstanceParts parts;
  parts.sense = v1::Sense::Maximize;
  parts.objective = uses({1});
  // Listed out of order, so a test that reads back 1 then 2 shows that the builder sorts.
  parts.decision_variables = {variable(2), variable(1)};
  parts.constraints = {constraint(0, uses({1, 2}))};
  parts.named_functions = {named(0, uses({2}))};
  return parts;
}

// The ids of a row of products are sorted in blocks and merged: across block edges, with repeats
// among the lows, the highs and between them, the list is the one sort gives.
TEST(RequiredIds, ProductsPastSeveralBlocksAreSortedAndUnique) {
  // 65'536 fills blocks of any smaller power of two exactly, while 200'003 is odd and leaves a
  // part block. Each product brings two ids, so the largest case sorts 400'006 of them.
  for (const std::uint64_t terms :
       {std::uint64_t{5}, std::uint64_t{65'536}, std::uint64_t{200'003}}) {
    v1::Quadratic quadratic;
    std::vector<std::uint64_t> expected;
    for (std::uint64_t k = 0; k < terms; ++k) {
      // k / 3 repeats each id up to three times in a row, while the multiplied id jumps about.
      // With 5 terms the first ids are 0, 0, 0, 1, 1 and the second 0, 15, 14, 13, 12, leaving 0,
      // 1, 12, 13, 14, 15 as the expected list.
      const VariablePair pair = VariablePair::of(k / 3, (k * 7919) % (terms + 11));
      quadratic.terms.push_back({pair, 1.0});
      expected.push_back(pair.low);
      expected.push_back(pair.high);
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(required_ids(v1::Function{std::move(quadratic)}), expected) << terms;
  }
}

TEST(BuildInstance, KeepsThePartsSortedById) {
  auto instance = build_instance(valid_parts());
  ASSERT_TRUE(instance.has_value()) << instance.error().message;
  EXPECT_EQ(instance->sense, v1::Sense::Maximize);
  ASSERT_EQ(instance->decision_variables.size(), 2u);
  EXPECT_EQ(instance->decision_variables[0].id, 1u);
  EXPECT_EQ(instance->decision_variables[1].id, 2u);
  EXPECT_EQ(instance->constraints.size(), 1u);
  EXPECT_EQ(instance->named_functions.size(), 1u);
  EXPECT_FALSE(instance->description.has_value());
  EXPECT_FALSE(instance->constraint_hints.has_value());
}

// Variables of a source define ids as listed ones do and are written after the list, so the
// bytes are those of the same variables all listed.
TEST(BuildInstance, SourceVariablesAreDefinedAndWrittenAfterTheList) {
  InstanceParts parts = valid_parts();
  // The source's ids 3 and 5 lie above the listed 1 and 2, so writing the source after the list
  // keeps the ids ascending, as in the fully listed instance.
  parts.decision_variable_source = source_of({3, 5});
  parts.objective = uses({1, 5});
  parts.named_functions = {named(0, uses({3, 2}))};
  InstanceParts listed = valid_parts();
  listed.decision_variables = {variable(1), variable(2), variable(3), variable(5)};
  listed.objective = uses({1, 5});
  listed.named_functions = {named(0, uses({3, 2}))};
  auto instance = build_instance(std::move(parts));
  ASSERT_TRUE(instance.has_value()) << instance.error().message;
  auto expected = build_instance(std::move(listed));
  ASSERT_TRUE(expected.has_value());
  // The two instances hold their variables differently, so they are compared by their encoded
  // bytes and not field by field.
  EXPECT_EQ(v1::encode(*instance), v1::encode(*expected));
  EXPECT_EQ(v1::materialize(*instance->decision_variable_source).size(), 2u);
}

TEST(BuildInstance, EmptyPartsGiveAZeroObjective) {
  auto instance = build_instance({});
  ASSERT_TRUE(instance.has_value());
  ASSERT_TRUE(std::holds_alternative<double>(instance->objective.value));
  EXPECT_EQ(std::get<double>(instance->objective.value), 0.0);
  EXPECT_TRUE(instance->decision_variables.empty());
}

TEST(BuildInstance, RefusalsAndTheirTexts) {
  struct Case {
    const char* label;
    // A plain function pointer, so each lambda must capture nothing and work only on the parts it
    // is given.
    void (*spoil)(InstanceParts&);
    ErrorKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"repeated variable", [](InstanceParts& p) { p.decision_variables.push_back(variable(2)); },
       ErrorKind::DuplicatedVariable,
       "Duplicated variable ID is found in definition: VariableID(2)"},
      {"repeated constraint",
       [](InstanceParts& p) { p.constraints.push_back(constraint(0, uses({}))); },
       ErrorKind::DuplicatedConstraint,
       "Duplicated constraint ID is found in definition: ConstraintID(0)"},
      {"repeated named function",
       [](InstanceParts& p) { p.named_functions.push_back(named(0, uses({}))); },
       ErrorKind::DuplicatedNamedFunction,
       "Duplicated named function ID is found in definition: NamedFunctionID(0)"},
      {"objective",
       [](InstanceParts& p) {
         // Both 4 and 9 are undefined; the lower one is reported, although 9 was named first.
         p.objective = uses({9, 1, 4});
       },
       ErrorKind::UndefinedVariable, "Undefined variable ID is used: VariableID(4)"},
      {"constraint", [](InstanceParts& p) { p.constraints.push_back(constraint(1, uses({5}))); },
       ErrorKind::UndefinedVariable, "Undefined variable ID is used: VariableID(5)"},
      {"named function", [](InstanceParts& p) { p.named_functions.push_back(named(3, uses({7}))); },
       ErrorKind::UndefinedVariable, "Undefined variable ID is used: VariableID(7)"},
      {"quadratic part",
       [](InstanceParts& p) {
         auto f = multiply(Function::variable(1), Function::variable(8)).value();
         p.objective = to_message(f);
       },
       ErrorKind::UndefinedVariable, "Undefined variable ID is used: VariableID(8)"},
      {"variable listed and in the source",
       [](InstanceParts& p) {
         p.decision_variable_source = source_of({5, 2});
       },
       ErrorKind::DuplicatedVariable,
       "Duplicated variable ID is found in definition: VariableID(2)"},
      {"gap among the listed ids",
       [](InstanceParts& p) {
         // The listed ids become 1, 2 and 4, so 3 lies between the smallest and the largest
         // without being defined; comparing with the ends alone would let it through.
         p.decision_variables.push_back(variable(4));
         p.objective = uses({4, 3});
       },
       ErrorKind::UndefinedVariable, "Undefined variable ID is used: VariableID(3)"},
      {"outside the source",
       [](InstanceParts& p) {
         p.decision_variable_source = source_of({3, 5});
         // 4 falls between the source's 3 and 5, so the source has to be asked about the id
         // itself.
         p.objective = uses({1, 5, 4});
       },
       ErrorKind::UndefinedVariable, "Undefined variable ID is used: VariableID(4)"},
      // Objective before constraints.
      {"order",
       [](InstanceParts& p) {
         // Both parts are wrong, and 6 is reported although 3 is lower: the lowest id counts only
         // within one function.
         p.objective = uses({6});
         p.constraints.push_back(constraint(1, uses({3})));
       },
       ErrorKind::UndefinedVariable, "Undefined variable ID is used: VariableID(6)"},
  };
  for (const auto& c : cases) {
    InstanceParts parts = valid_parts();
    c.spoil(parts);
    auto instance = build_instance(std::move(parts));
    ASSERT_FALSE(instance.has_value()) << c.label;
    EXPECT_EQ(instance.error().kind, c.kind) << c.label;
    EXPECT_EQ(instance.error().message, c.text) << c.label;
  }
}

TEST(ConstraintHints, AttachedWhenEveryIdIsDefined) {
  auto instance = build_instance(valid_parts()).value();
  v1::ConstraintHints hints;
  // The first number is the hint's constraint. An SOS1 hint then gives its big-M constraints and
  // last its variables, so here constraint 0 serves in both roles and variable 2 is the only
  // member.
  hints.one_hot_constraints = {v1::OneHot{0, {1, 2}}};
  hints.sos1_constraints = {v1::Sos1{0, {0}, {2}}};
  ASSERT_TRUE(add_constraint_hints(instance, hints));
  ASSERT_TRUE(instance.constraint_hints.has_value());
  EXPECT_EQ(instance.constraint_hints->one_hot_constraints.size(), 1u);
  EXPECT_EQ(instance.constraint_hints->sos1_constraints.size(), 1u);

  // Distinctness holds within one hint only: two hints may name the same constraint and
  // variables, and an SOS1 hint may use its binary constraint as a big-M one.
  auto repeated = build_instance(valid_parts()).value();
  v1::ConstraintHints twice;
  twice.one_hot_constraints = {v1::OneHot{0, {1, 2}}, v1::OneHot{0, {1, 2}}};
  twice.sos1_constraints = {v1::Sos1{0, {0}, {1}}};
  EXPECT_TRUE(add_constraint_hints(repeated, twice));

  auto empty = build_instance(valid_parts()).value();
  ASSERT_TRUE(add_constraint_hints(empty, {}));
  EXPECT_TRUE(empty.constraint_hints.has_value());  // an empty hint set is still attached
}

TEST(ConstraintHints, RefusalsLeaveTheInstanceUnchanged) {
  struct Case {
    v1::ConstraintHints hints;
    const char* text;
  };
  // The first brace holds one-hot hints and the second SOS1 hints. Ids are taken from left to
  // right, each tested for being defined and then for repeating: {8, 1, 1} stops at the undefined
  // 8, while {1, 1, 8} stops at the second 1 and never reaches 8.
  const Case cases[] = {
      {{{v1::OneHot{5, {1, 2}}}, {}, {}}, "Undefined constraint ID is used: ConstraintID(5)"},
      {{{v1::OneHot{0, {1, 8}}}, {}, {}}, "Undefined variable ID is used: VariableID(8)"},
      {{{}, {v1::Sos1{6, {0}, {1}}}, {}}, "Undefined constraint ID is used: ConstraintID(6)"},
      {{{}, {v1::Sos1{0, {0, 4}, {1}}}, {}}, "Undefined constraint ID is used: ConstraintID(4)"},
      {{{}, {v1::Sos1{0, {0}, {1, 9}}}, {}}, "Undefined variable ID is used: VariableID(9)"},
      // Within one hint an id may not repeat; each id is checked for being defined first.
      {{{v1::OneHot{0, {1, 2, 1}}}, {}, {}},
       "Non-unique variable ID is found where uniqueness is required: VariableID(1)"},
      {{{v1::OneHot{0, {8, 1, 1}}}, {}, {}}, "Undefined variable ID is used: VariableID(8)"},
      {{{v1::OneHot{0, {1, 1, 8}}}, {}, {}},
       "Non-unique variable ID is found where uniqueness is required: VariableID(1)"},
      {{{}, {v1::Sos1{0, {0}, {2, 2}}}, {}},
       "Non-unique variable ID is found where uniqueness is required: VariableID(2)"},
      {{{}, {v1::Sos1{0, {0, 0}, {1}}}, {}},
       "Non-unique constraint ID is found where uniqueness is required: ConstraintID(0)"},
      // Big-M constraints are checked before the variables.
      {{{}, {v1::Sos1{0, {7}, {9}}}, {}}, "Undefined constraint ID is used: ConstraintID(7)"},
  };
  for (const auto& c : cases) {
    auto instance = build_instance(valid_parts()).value();
    auto added = add_constraint_hints(instance, c.hints);
    ASSERT_FALSE(added.has_value()) << c.text;
    EXPECT_EQ(added.error().message, c.text);
    // A refusal must come before anything is attached, even when the faulty id is the last one
    // looked at.
    EXPECT_FALSE(instance.constraint_hints.has_value());
  }
}

// Ascending lists, as the compiler writes them, are checked by their ends only within one run
// of defined ids: across a gap, or across the list and the source, id by id.
TEST(ConstraintHints, AscendingListsAcrossGapsInTheDefinedIds) {
  // Defines variables 1, 2 and 4 in the list and 10 to 12 in the source, and constraints 0, 1, 2
  // and 5. It is a lambda because building consumes the parts and each case needs its own.
  auto parts = [] {
    InstanceParts p;
    p.decision_variables = {variable(1), variable(2), variable(4)};
    p.decision_variable_source = source_of({10, 11, 12});
    for (std::uint64_t id : {0, 1, 2, 5}) p.constraints.push_back(constraint(id, uses({1})));
    return p;
  };
  struct Case {
    v1::ConstraintHints hints;
    const char* text;  // nullptr: attached
  };
  // {1, 2, 3, 4} ascends and has both ends defined, yet 3 is missing, so the ends prove nothing
  // across a gap. {2, 4, 10, 12} passes although it spans the list and the source and skips 11: a
  // hint need not name neighbouring ids. In the last case the SOS1 hint's own constraint, 4, falls
  // in the gap between 2 and 5.
  const Case cases[] = {
      {{{v1::OneHot{0, {1, 2, 4}}}, {}, {}}, nullptr},
      {{{v1::OneHot{0, {2, 4, 10, 12}}}, {}, {}}, nullptr},
      {{{v1::OneHot{0, {1, 2, 3, 4}}}, {}, {}}, "Undefined variable ID is used: VariableID(3)"},
      {{{v1::OneHot{0, {4, 9, 10}}}, {}, {}}, "Undefined variable ID is used: VariableID(9)"},
      {{{}, {v1::Sos1{0, {0, 1, 2, 5}, {10, 11}}}, {}}, nullptr},
      {{{}, {v1::Sos1{0, {1, 2, 3}, {10}}}, {}},
       "Undefined constraint ID is used: ConstraintID(3)"},
      {{{}, {v1::Sos1{4, {}, {10}}}, {}}, "Undefined constraint ID is used: ConstraintID(4)"},
  };
  for (const auto& c : cases) {
    auto instance = build_instance(parts()).value();
    auto added = add_constraint_hints(instance, c.hints);
    if (c.text == nullptr) {
      // The streamed error() is evaluated only when the expectation fails, so it is not read on
      // success.
      EXPECT_TRUE(added.has_value()) << added.error().message;
    } else {
      ASSERT_FALSE(added.has_value()) << c.text;
      EXPECT_EQ(added.error().message, c.text);
    }
  }
}

// Constraints over variable 1 given by id (ascending), for the checks of hints; never written.
class ConstraintIds final : public v1::ConstraintSource {
 public:
  explicit ConstraintIds(std::vector<std::uint64_t> ids) : ids_(std::move(ids)) {}
  std::size_t size() const override { return ids_.size(); }
  std::uint64_t id(std::size_t k) const override { return ids_[k]; }
  v1::Constraint message(std::size_t k) const override { return constraint(ids_[k], uses({1})); }
  v1::Constraint function_message(std::size_t k) const override { return message(k); }
  void write(WireWriter&, std::uint32_t, std::size_t, std::size_t) const override {
    ADD_FAILURE() << "written";
  }
  std::size_t encoded_size() const override { return 0; }
  // Smallest and largest variable id, both 1; the pair has to agree with message() and
  // variable_ids(), which name variable 1 and no other.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> variable_id_range() const override {
    return std::pair<std::uint64_t, std::uint64_t>{1, 1};
  }
  // Appends to out without clearing it, so ids already collected there stay.
  void variable_ids(std::size_t, std::vector<std::uint64_t>& out) const override {
    out.push_back(1);
  }

 private:
  std::vector<std::uint64_t> ids_;
};

TEST(ConstraintHints, ConstraintIdsOfSourcesWithAndWithoutGaps) {
  struct Case {
    std::vector<std::vector<std::uint64_t>> sources;
    std::vector<std::uint64_t> listed;
    std::vector<std::uint64_t> big_m;
    const char* text;  // nullptr: attached
  };
  // Sources 0 to 2 and 3 to 4 meet without a gap and act as one run from 0 to 4, while 0 to 2 and
  // 4 to 5 leave out 3. A listed constraint can close a gap: sources {0, 1} and {3} with 2 listed
  // define 0 to 3.
  const Case cases[] = {
      {{{0, 1, 2}, {3, 4}}, {}, {0, 1, 2, 3, 4}, nullptr},
      {{{0, 1, 2}, {3, 4}}, {}, {4, 5}, "Undefined constraint ID is used: ConstraintID(5)"},
      {{{0, 1, 2}, {4, 5}}, {}, {4, 5}, nullptr},
      {{{0, 1, 2}, {4, 5}}, {}, {2, 3}, "Undefined constraint ID is used: ConstraintID(3)"},
      {{{1, 2}}, {}, {0}, "Undefined constraint ID is used: ConstraintID(0)"},
      {{{0, 1}, {3}}, {2}, {0, 1, 2, 3}, nullptr},
      {{{0, 1}, {4}}, {2}, {3}, "Undefined constraint ID is used: ConstraintID(3)"},
  };
  for (const auto& c : cases) {
    InstanceParts parts;
    parts.decision_variables = {variable(1)};
    for (const auto& ids : c.sources)
      parts.constraint_sources.push_back(std::make_shared<const ConstraintIds>(ids));
    for (std::uint64_t id : c.listed) parts.constraints.push_back(constraint(id, uses({1})));
    auto instance = build_instance(std::move(parts)).value();
    // The first big-M id doubles as the hint's own constraint, so big_m must not be empty, and an
    // undefined first id is refused whichever of the two is checked first.
    auto added =
        add_constraint_hints(instance, {{}, {v1::Sos1{c.big_m.front(), c.big_m, {1}}}, {}});
    if (c.text == nullptr) {
      EXPECT_TRUE(added.has_value()) << added.error().message;
    } else {
      ASSERT_FALSE(added.has_value()) << c.text;
      EXPECT_EQ(added.error().message, c.text);
    }
  }
}

// A side record of many constraints names each of them: all defined, by the ends of one run of
// ids or one by one across a gap.
TEST(ConstraintHints, SideRecordsOfManyConstraintsNameEachOfThem) {
  struct Case {
    std::vector<std::vector<std::uint64_t>> sources;
    // A record covers the ids from first to first + constraints - 1.
    std::uint64_t first;
    std::size_t constraints;
    const char* text;  // nullptr: attached
  };
  // Three constraints from 3 cover 3, 4 and 5, and 5 is undefined. With sources {0, 1, 2} and {4,
  // 5}, two from 1 or two from 4 stay inside one run, while three from 2 cover 2, 3 and 4 and fail
  // at 3 although both ends are defined.
  const Case cases[] = {
      {{{0, 1, 2}, {3, 4}}, 0, 5, nullptr},
      {{{0, 1, 2}, {3, 4}}, 3, 3, "Undefined constraint ID is used: ConstraintID(5)"},
      {{{0, 1, 2}, {4, 5}}, 1, 2, nullptr},
      {{{0, 1, 2}, {4, 5}}, 4, 2, nullptr},
      {{{0, 1, 2}, {4, 5}}, 2, 3, "Undefined constraint ID is used: ConstraintID(3)"},
      {{{0, 1, 2}, {4, 5}}, 4, 3, "Undefined constraint ID is used: ConstraintID(6)"},
  };
  for (const auto& c : cases) {
    InstanceParts parts;
    parts.decision_variables = {variable(1)};
    for (const auto& ids : c.sources)
      parts.constraint_sources.push_back(std::make_shared<const ConstraintIds>(ids));
    auto instance = build_instance(std::move(parts)).value();
    v1::ConstraintHints hints;
    hints.side_records = std::make_shared<const v1::SideRecords>(
        std::vector<v1::SideRecord>{{.kind = v1::SideSetKind::OneHot,
                                     .constraint_id = c.first,
                                     .position = 0,
                                     .constraints = c.constraints}},
        v1::IdRuns({{1, 2}}), 64);
    auto added = add_constraint_hints(instance, hints);
    if (c.text == nullptr) {
      EXPECT_TRUE(added.has_value()) << added.error().message;
    } else {
      ASSERT_FALSE(added.has_value()) << c.text;
      EXPECT_EQ(added.error().message, c.text);
    }
  }
}

// Sources each below the next (a constraint per row of a loop) are taken in turn without the
// heap; anything else (a listed constraint or a source among another's ids, heads out of order
// or shared, an empty source between) is merged, and both roads give the same segments.
TEST(ConstraintOrder, SourcesInOrderAreTheMergesSegments) {
  struct Case {
    std::vector<std::vector<std::uint64_t>> sources;
    std::vector<std::uint64_t> listed;
    bool in_order;
  };
  // {2}, {3} with 0 and 1 listed is in order because the listed ids lie below the first source; 1
  // and 2 listed between {0} and {3} are not. {0, 5}, {3} has ascending heads, but 5 lies above 3,
  // so comparing heads alone is not enough.
  const Case cases[] = {
      {{{0}, {1}, {2}, {5}}, {}, true}, {{{0, 1, 2}, {}, {3, 4}, {7}}, {}, true},
      {{{2}, {3}}, {0, 1}, true},       {{{0}, {3}}, {1, 2}, false},
      {{{0, 2}, {1, 3}}, {}, false},    {{{3}, {1}, {2}}, {}, false},
      {{{1}, {1}}, {}, false},          {{{0, 5}, {3}}, {}, false},
      {{{0, 1}, {1, 2}}, {}, false},    {{}, {}, true},
  };
  auto& state = support::fast_road_state;
  auto& taken = state.taken[static_cast<std::size_t>(support::FastRoad::kSourcesInOrder)];
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<const v1::ConstraintSource>> sources;
    for (const auto& ids : c.sources) sources.push_back(std::make_shared<const ConstraintIds>(ids));
    std::vector<v1::Constraint> listed;
    for (std::uint64_t id : c.listed) listed.push_back(constraint(id, uses({1})));
    // Cleared before the call, so that a count of 1 below can come only from this merge.
    taken.store(0);
    const MergedConstraints fast = merge_constraints(listed, sources);
    EXPECT_EQ(taken.load() == 1, c.in_order);
    // Forces the heap merge on the same input. The switch is shared, so it goes back to false
    // straight after the call, before the ASSERT below can leave the test and before the next case
    // needs the fast road.
    state.general_only.store(true);
    const MergedConstraints general = merge_constraints(listed, sources);
    state.general_only.store(false);
    EXPECT_EQ(fast.repeated, general.repeated);
    ASSERT_EQ(fast.segments.size(), general.segments.size());
    for (std::size_t k = 0; k < fast.segments.size(); ++k) {
      EXPECT_EQ(fast.segments[k].source, general.segments[k].source);
      EXPECT_EQ(fast.segments[k].first, general.segments[k].first);
      EXPECT_EQ(fast.segments[k].end, general.segments[k].end);
    }
  }
  taken.store(0);
}

}  // namespace
}  // namespace bq::ommx
