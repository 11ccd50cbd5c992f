// The lazy instances of a detected hint's constraint source: the subscript lists of a family's
// domain elements (positional, or a tuple's items), the instance ids looked up among the
// compiled constraints with the values the element pattern binds, errors as items after which
// the sequence goes on, and skipping.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/hints/source_instances.h"
#include "compiler/hints/subscript_sequences.h"
#include "compiler/problem/compiler_record.h"
#include "compiler_test_support.h"
#include "detected_expr_support.h"
#include "containers/delayed_array.h"
#include "model/model_builders.h"
#include "model/parameters/placeholder.h"
#include "values/value_debug.h"
#include "values/value_streams.h"

namespace bq::compiler {
namespace source_sequences {
namespace {

using constraint_detection::ConstraintDomain;
using constraint_detection::ConstraintSource;
using constraint_detection::DetExpr;
using testing::bound;
using testing::entry;
using testing::global;
using testing::list;
using testing::name;
using testing::number;
using testing::range_of;
using testing::tuple;
using values::Value;
namespace mt = model::testing;

// Takes the elements by value, so that a test's list can be moved into the delayed array that the
// stream then reads from.
values::ValueStreamBox stream_of(std::vector<Value> items) {
  return values::tensor_elements(containers::from_vec(std::move(items)));
}

// Each item as its subscript's text, or the error's code and message; "end" at the end.
std::vector<std::string> drain(SubscriptSequence& sequence) {
  std::vector<std::string> out;
  for (;;) {
    SubscriptSequenceItem item = sequence.next();
    // Two levels are tested here. An item that is empty ends the sequence, while an item that
    // holds an error is recorded below and the loop goes on. Texts that follow an error in an
    // expected list therefore show that the sequence carried on after it.
    if (!item) break;
    out.push_back(*item
                      ? "[" + subscript_text((*item)->subscript) + "]"
                      : testing::code_of(item->error()) + " " + testing::message_of(item->error()));
  }
  out.push_back("end");
  return out;
}

using Texts = std::vector<std::string>;

TEST(SubscriptSequences, ElementsAsSubscriptLists) {
  // A function of a decision variable has no subscript value, which makes it the odd element of
  // both kinds of sequence: the positional one falls back to its position, the tuple one reports a
  // conversion error.
  const Value decision_function = values::function_value(values::FunctionRepr::dec_var(0));
  struct Case {
    const char* what;
    // Chooses the sequence under test: true reads each element as a tuple whose items are the
    // subscripts, false makes each element one subscript.
    bool tuples;
    std::vector<Value> elements;
    Texts expected;
  };
  std::vector<Case> cases;
  // The function stands at position 1 and so becomes [1]. Its neighbours keep their own values: 4
  // at position 0 stays [4], not [0].
  cases.push_back({"no subscript value is known by its position",
                   false,
                   {values::integer_value(4), decision_function, values::string_value("a")},
                   {"[4]", "[1]", "[\"a\"]", "end"}});
  // The constant 9 stands at position 0, so [9] shows that its number was taken and not its
  // position.
  cases.push_back(
      {"a constant function is its number",
       false,
       {values::function_value(values::FunctionRepr::constant(numbers::Number::integer(9)))},
       {"[9]", "end"}});
  cases.push_back({"nothing", false, {}, {"end"}});
  // The number 3 is no tuple and fails whole. The tuple holding the function fails at its second
  // item, and its first item 2 is not given out alone: there is one error for the element and no
  // fallback to a position. The last tuple still comes through as [5, true].
  cases.push_back(
      {"a tuple's items, and conversion failures as items that the sequence goes on after",
       true,
       {values::integer_value(3),
        values::tuple_value({values::integer_value(1), values::string_value("b")}),
        values::tuple_value({values::integer_value(2), decision_function}),
        values::tuple_value({values::integer_value(5), values::bool_value(true)})},
       {"E-TE0500 Could not convert value from integer to Tuple", "[1, \"b\"]",
        "E-TE0500 Could not convert value from function of decision variable to "
        "SubscriptItem",
        "[5, true]", "end"}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SubscriptSequenceBox sequence = c.tuples ? tuple_subscript_sequence(stream_of(c.elements))
                                             : positional_subscript_sequence(stream_of(c.elements));
    // Read before draining. The hint promises nothing, a lower bound of 0 and no upper bound, even
    // though these elements come from a vector of known length.
    EXPECT_EQ(sequence->size_hint(), (containers::SizeHint{0, std::nullopt}));
    EXPECT_EQ(drain(*sequence), c.expected);
  }
}

TEST(SubscriptSequences, SingleListAndSkipping) {
  // A single list knows its length, so its hint is exact and follows what was taken: one item
  // before the drain, none after it.
  SubscriptSequenceBox single = single_subscript_sequence({SubscriptItem::integer(7)});
  EXPECT_EQ(single->size_hint(), (containers::SizeHint{1, 1}));
  EXPECT_EQ(drain(*single), (Texts{"[7]", "end"}));
  EXPECT_EQ(single->size_hint(), (containers::SizeHint{0, 0}));

  // Skipped elements still count positions: the third element is known by position 2.
  const Value decision_function = values::function_value(values::FunctionRepr::dec_var(0));
  SubscriptSequenceBox positional = positional_subscript_sequence(
      stream_of({values::integer_value(4), values::integer_value(5), decision_function}));
  // The result of skip is the number of items it could not pass over. Two elements were there to
  // skip, so 0 is left; on the ended sequence below, all 3 are left.
  EXPECT_EQ(positional->skip(2), 0u);
  EXPECT_EQ(drain(*positional), (Texts{"[2]", "end"}));
  EXPECT_EQ(positional->skip(3), 3u);
}

// The domain yields the elements that name the instances, and the pattern says which names each
// element binds.
ConstraintSource family(const char* constraint, DetExpr domain, DetExpr pattern) {
  return {constraint,
          ConstraintDomain{ConstraintDomain::Family{std::move(domain), std::move(pattern)}}};
}
// Names one instance by expressions, which are evaluated over the data: with K = 1, the subscript
// K names c[1].
ConstraintSource instantiated(const char* constraint, std::vector<DetExpr> subscripts) {
  return {constraint, ConstraintDomain{ConstraintDomain::Instantiated{std::move(subscripts)}}};
}

// Placeholders K = 1, N = 3, M = 4 and S = 7; binary y (id 0) and z (id 1); constraints c[0], c[1],
// c[2] (ids 0, 1, 2), d[1, 2] and d[3, 4] (ids 3, 4), and e without subscript (id 5).
struct Fixture {
  model::Namespace ns;
  std::optional<Compiler> compiler;

  Fixture() {
    for (const char* n : {"K", "N", "M", "S"})
      mt::declare(ns, mt::placeholder_args(n, ast::ScalarKind::Natural));
    for (const char* n : {"y", "z"})
      mt::declare(ns, mt::var_args(n, model::DecisionVarKind::BINARY));
    InstanceData data;
    data.emplace(name("K"), entry(mt::num(1)));
    data.emplace(name("N"), entry(mt::num(3)));
    data.emplace(name("M"), entry(mt::num(4)));
    data.emplace(name("S"), entry(mt::num(7)));
    compiler = testing::compiler_over(ns, std::move(data));
    if (!compiler) return;
    // Ids are given out in the order of registration, across constraint names: c takes 0 to 2, d
    // takes 3 and 4, e takes 5. Moving or resizing one of these registrations shifts the ids after
    // it and breaks the texts the tests expect.
    testing::register_numbered(*compiler, "c", 3);
    std::vector<ConstraintSubscript> d;
    d.push_back({SubscriptItem::integer(1), SubscriptItem::integer(2)});
    d.push_back({SubscriptItem::integer(3), SubscriptItem::integer(4)});
    EXPECT_TRUE(compiler->constraints.register_instances("d", std::move(d), testing::derived("d")));
    // One empty subscript list registers one instance that has no subscripts.
    EXPECT_TRUE(compiler->constraints.register_instances("e", {ConstraintSubscript{}},
                                                         testing::derived("e")));
  }

  // Each instance as "id: values", or the error's code and message; "end" at the end.
  Texts instances_text(SourceInstanceSequence& sequence) const {
    Texts out;
    while (SourceInstanceSequence::Item item = sequence.next()) {
      if (!*item) {
        out.push_back(testing::code_of(item->error()) + " " + testing::message_of(item->error()));
        continue;
      }
      // The colon is written even when no values follow, so an instance of a source without binder
      // names reads as "1:" alone.
      std::string text = std::to_string((*item)->id) + ":";
      for (const Value& v : (*item)->values) text += " " + values::value_debug_text(v);
      out.push_back(text);
    }
    out.push_back("end");
    return out;
  }
};

// The message shows 7, the value of S, and not the name S: the subscript is evaluated before it is
// looked up.
constexpr const char* kSevenOutOfDomain =
    "E-CE0400 Internal error: the subscript `7` for constraint `c` is out of domain.";

TEST(SourceInstanceSequence, InstancesOfEachSourceForm) {
  const Fixture f;
  struct Case {
    const char* what;
    ConstraintSource source;
    // How many names the pattern binds, which is also how many values follow each id: 2 for (i,
    // j), 1 for i, 0 without a pattern.
    std::size_t names;
    Texts expected;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"a family binds i to each element",
       family("c", range_of("N"), bound("i", 1)),
       1,
       {"0: Constant(Integer(0))", "1: Constant(Integer(1))", "2: Constant(Integer(2))", "end"}});
  // M = 4 gives the elements 0 to 3, but c has only three instances, so the lookup of 3 fails.
  cases.push_back({"an element never compiled is an item and the sequence goes on",
                   family("c", range_of("M"), bound("i", 1)),
                   1,
                   {"0: Constant(Integer(0))", "1: Constant(Integer(1))", "2: Constant(Integer(2))",
                    "E-CE0400 Internal error: the subscript `3` for constraint `c` is out of "
                    "domain.",
                    "end"}});
  cases.push_back({"the pattern (i, j) takes each tuple apart",
                   family("d", list({tuple({number(1), number(2)}), tuple({number(3), number(4)})}),
                          tuple({bound("i", 1), bound("j", 2)})),
                   2,
                   {"3: Constant(Integer(1)) Constant(Integer(2))",
                    "4: Constant(Integer(3)) Constant(Integer(4))", "end"}});
  // The pattern decides what is bound, not what is looked up: the tuple still finds d[1, 2], id 3,
  // while i receives the whole tuple.
  cases.push_back({"the pattern i takes each tuple whole",
                   family("d", list({tuple({number(1), number(2)})}), bound("i", 1)),
                   1,
                   {"3: Tuple(Tuple([Constant(Integer(1)), Constant(Integer(2))]))", "end"}});
  // y and z are looked up as c[0] and c[1] by their positions, yet i is bound to the function
  // itself. The number before the colon is the constraint's id; the DecisionVarId after it belongs
  // to the variable and matches only by coincidence.
  cases.push_back(
      {"elements that are no subscript values are named by position, bound whole",
       family("c", list({global("y"), global("z")}), bound("i", 1)),
       1,
       {"0: Function(DecVar(DecisionVarId(0)))", "1: Function(DecVar(DecisionVarId(1)))", "end"}});
  cases.push_back(
      {"one instance by its subscript", instantiated("c", {global("K")}), 0, {"1:", "end"}});
  cases.push_back(
      {"an unknown subscript", instantiated("c", {global("S")}), 0, {kSevenOutOfDomain, "end"}});
  cases.push_back({"a source without subscripts",
                   ConstraintSource{"e", ConstraintDomain{ConstraintDomain::Single{}}},
                   0,
                   {"5:", "end"}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sequence = SourceInstanceSequence::create(*f.compiler, f.ns, c.source);
    // Creation succeeds even for the unknown subscript; a failed lookup appears later, as an item.
    ASSERT_TRUE(sequence) << testing::message_of(sequence.error());
    EXPECT_EQ(sequence->names().size(), c.names);
    EXPECT_EQ(f.instances_text(*sequence), c.expected);
  }
}

// The id of a single source's one instance, read without its sequence, is the sequence's first
// item, an error for a name never compiled without subscripts alike; through one cursor kept
// across the names as the hints' compile keeps it.
TEST(SourceInstanceSequence, SingleSourceIdIsTheFirstItem) {
  const Fixture f;
  ConstraintLookupCursor lookups;
  // The names cover a constraint without subscripts, one registered only with subscripts, and one
  // not registered at all. Repeating "e" and "c" asks the cursor again for names after it has
  // served others in between.
  for (const char* name : {"e", "c", "never_compiled", "e", "c"}) {
    SCOPED_TRACE(name);
    const ConstraintSource source{name, ConstraintDomain{ConstraintDomain::Single{}}};
    auto sequence = SourceInstanceSequence::create(*f.compiler, f.ns, source);
    ASSERT_TRUE(sequence);
    SourceInstanceSequence::Item first = sequence->next();
    ASSERT_TRUE(first);
    const values::EvalResult<std::uint64_t> id = single_source_id(*f.compiler, source, lookups);
    // Both must agree on success before either is read, since the branches below compare ids in
    // one case and error messages in the other.
    ASSERT_EQ(id.has_value(), first->has_value());
    if (id)
      EXPECT_EQ(*id, (*first)->id);
    else
      EXPECT_EQ(testing::message_of(id.error()), testing::message_of(first->error()));
  }
}

// A family's binder names are typed in its environment, once for all its instances; a source
// without a pattern has the namespace's plain environment.
TEST(SourceInstanceSequence, EnvironmentsAndNames) {
  const Fixture f;
  auto family_sequence =
      SourceInstanceSequence::create(*f.compiler, f.ns, family("c", range_of("N"), bound("i", 1)));
  ASSERT_TRUE(family_sequence);
  ASSERT_EQ(family_sequence->names().size(), 1u);
  const support::Symbol i = family_sequence->names()[0];
  // The binder is added to the sequence's own environment, and the namespace's stays as it was.
  EXPECT_FALSE(f.ns.typing_env().types.contains(i));
  EXPECT_TRUE(family_sequence->env().types.contains(i));

  auto single = SourceInstanceSequence::create(
      *f.compiler, f.ns, ConstraintSource{"e", ConstraintDomain{ConstraintDomain::Single{}}});
  ASSERT_TRUE(single);
  EXPECT_EQ(single->env().types.size(), f.ns.typing_env().types.size());
  EXPECT_EQ(single->size_hint(), (containers::SizeHint{1, 1}));
  ASSERT_TRUE(single->next());
  EXPECT_EQ(single->size_hint(), (containers::SizeHint{0, 0}));
}

TEST(SourceInstanceSequence, SkipAndNthDoTheWorkOfTakingItems) {
  const Fixture f;
  auto sequence =
      SourceInstanceSequence::create(*f.compiler, f.ns, family("c", range_of("M"), bound("i", 1)));
  ASSERT_TRUE(sequence);
  EXPECT_EQ(sequence->size_hint(), (containers::SizeHint{0, std::nullopt}));
  // This takes two items, [0] and [1], and returns the second. The elements 2 and 3 remain for the
  // skip below.
  SourceInstanceSequence::Item second = sequence->nth(1);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->id, 1u);
  // The skipped element [3] fails its lookup like a taken one; the skip goes past it.
  EXPECT_EQ(sequence->skip(2), 0u);
  EXPECT_FALSE(sequence->next());
  // Past the end nothing can be skipped, so the whole count comes back, and nth gives an empty
  // item.
  EXPECT_EQ(sequence->skip(4), 4u);
  EXPECT_FALSE(sequence->nth(0));

  // A fresh sequence is needed because the first one is used up. Here nth lands on the failing
  // element 3 itself, and the result is an item holding the error, not the empty item that marks
  // the end.
  auto failing =
      SourceInstanceSequence::create(*f.compiler, f.ns, family("c", range_of("M"), bound("i", 1)));
  ASSERT_TRUE(failing);
  SourceInstanceSequence::Item fourth = failing->nth(3);
  ASSERT_TRUE(fourth);
  ASSERT_FALSE(*fourth);
  EXPECT_EQ(testing::code_of(fourth->error()), "E-CE0400");
}

}  // namespace
}  // namespace source_sequences
}  // namespace bq::compiler
