/*
 * Exercises the namespace that gives decision variables their ids, from registration to the
 * written OMMX messages. Each registered family takes a consecutive block of ids in registration
 * order, and lookups by name, by id and through a variable source must all agree on it. Bounds and
 * fixed values are attached at registration; bounds are checked there, while some unacceptable
 * variables are refused only when their message is made. The later tests hold the fast ways of
 * writing many messages to the bytes of messages built one at a time.
 */
#include "compiler/dvar/dvar_namespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "compiler/dvar/element_subscripts.h"
#include "compiler_test_support.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "ommx/encode.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"
#include "support/internal_error.h"
#include "values/value_debug.h"

namespace bq::compiler {
namespace {

using model::DecisionVarKind;
using testing::k;
using testing::message_of;
using testing::sub;
using values::Value;

constexpr double kInf = std::numeric_limits<double>::infinity();

using testing::name;

// One number stands for the bound of all elements, so no domain is needed to build it.
AnyBound number_bound(double v) {
  return DecisionVarBound{
      values::EvaluatedBound{values::EvaluatedBound::Scalar{numbers::Number::floating(v)}}};
}
// Turns an evaluated value into a bound for the given domain. Success here does not mean that the
// value covers the domain: a vector that is too short passes and is refused at registration.
AnyBound of_value(Value v, const DecisionVarDomain& domain) {
  auto bound = bound_from_value(std::move(v), domain, *element_count(domain));
  EXPECT_TRUE(bound.has_value()) << message_of(bound);
  return std::move(*bound);
}
// The array reads its elements on demand, after this function has returned, so its producer keeps
// the items alive through a shared pointer. The length is taken before the items are moved away.
Value vector_value(std::vector<Value> items) {
  const std::size_t n = items.size();
  auto shared = std::make_shared<std::vector<Value>>(std::move(items));
  return values::tensor_value(containers::DelayedArray<Value>(
      containers::Dims{n}, containers::array_producer<Value>(
                               [shared](containers::Index i) { return (*shared)[i[0]]; })));
}

// The three nullopts stand for bounds, fixed values and description, in that order; tests that
// need one set it afterwards.
DecisionVarRegistration var(const char* n, std::vector<std::uint64_t> dims,
                            DecisionVarKind kind = DecisionVarKind::CONTINUOUS) {
  return DecisionVarRegistration{name(n),      DecisionVarDomain::shape(std::move(dims)),
                                 kind,         std::nullopt,
                                 std::nullopt, std::nullopt};
}
DecisionVarRegistration bounded(DecisionVarRegistration r, AnyBound lower, AnyBound upper) {
  r.bounds = std::make_pair(std::move(lower), std::move(upper));
  return r;
}

// A continuous variable over dictionary keys, with the description "desc".
DecisionVarRegistration described_dict(const char* n, DictKeys keys) {
  return DecisionVarRegistration{name(n),
                                 DecisionVarDomain::dict_keys(std::move(keys)),
                                 DecisionVarKind::CONTINUOUS,
                                 std::nullopt,
                                 std::nullopt,
                                 std::string("desc")};
}

// Registration must succeed for the ids in the calling test to hold, since each block starts where
// the previous one ended. ASSERT leaves just this helper, so the test itself continues.
void expect_registered(DecisionVarNamespace& ns, DecisionVarRegistration r) {
  auto result = ns.register_variable(std::move(r));
  ASSERT_TRUE(result.has_value()) << message_of(result.error());
}

std::string lookup_message(const DVarResult<ommx::v1::DecisionVariable>& r) {
  if (r) return "(success)";
  return diagnostics::dvar_namespace_error_message(r.error());
}

// A failed lookup yields the largest 64-bit number, which no test expects as an id, so the
// comparison fails instead of an empty result being read.
std::uint64_t variable_id(const DecisionVarNamespace& ns, const char* n, const DvarSubscript& s) {
  auto v = ns.decision_variable_by_name(name(n), s);
  EXPECT_TRUE(v.has_value()) << lookup_message(v);
  return v ? v->id : ~0ull;
}

// The domain's one-line debug form as a SubscriptOutOfRange of the namespace holds it.
std::string uncovered_domain_debug(const diagnostics::DVarNamespaceError& error) {
  using DV = diagnostics::DVarNamespaceError;
  return support::debug_string(std::get<DV::SubscriptOutOfRange>(error.value).shape);
}
// A registration failure wraps the namespace error inside a compiler error; this overload unwraps
// it and hands it to the one above.
std::string uncovered_domain_debug(const values::EvalError& error) {
  using CE = diagnostics::CompilerErrorMessage;
  return uncovered_domain_debug(*std::get<CE::DVarNamespaceError>(error.error->value).error);
}

// The element's decision-variable id, or its number when it is fixed.
std::string dvar_element_text(const Value& v) {
  // An unfixed element is a function made of a single variable, a fixed one a plain constant. The
  // "x" prefix keeps id 2 apart from the number 2.
  if (v.is<values::Function>())
    return "x" + std::to_string(v.as<values::Function>().repr.dec_var_id());
  return numbers::number_text(v.as<values::Constant>().number);
}

TEST(DecisionVarIds, BlocksFollowRegistrationOrder) {
  DecisionVarNamespace ns;
  // The blocks are: `s` takes id 0, `x` takes 1 to 6, `empty` takes none and `t` takes 7.
  expect_registered(ns, var("s", {}));
  expect_registered(ns, var("x", {2, 3}));
  expect_registered(ns, var("empty", {0, 4}));
  expect_registered(ns, var("t", {}));
  EXPECT_EQ(variable_id(ns, "s", sub({})), 0u);
  for (std::int64_t i = 0; i < 2; ++i)
    for (std::int64_t j = 0; j < 3; ++j)
      EXPECT_EQ(variable_id(ns, "x", sub({k(i), k(j)})), static_cast<std::uint64_t>(1 + 3 * i + j));
  EXPECT_EQ(variable_id(ns, "t", sub({})), 7u);  // the empty variable owns no id
  EXPECT_EQ(ns.next_id(), 8u);

  // The lookup by id must find the right block again, including past the empty family between `x`
  // and `t`.
  for (std::uint64_t id = 0; id < 8; ++id) {
    auto by_id = ns.decision_variable_by_id(id);
    ASSERT_TRUE(by_id.has_value()) << id;
    EXPECT_EQ(by_id->id, id);
  }
  // `x` starts at id 1, so id 4 is its element 3, which is 1 * 3 + 0 in rows of 3.
  EXPECT_EQ(ns.decision_variable_by_id(4)->subscripts, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(*ns.decision_variable_by_id(4)->name, "x");
  // The next free id is the first unknown one.
  EXPECT_EQ(lookup_message(ns.decision_variable_by_id(8)),
            "Internal error: unknown decision variable ID 8.");
  // The full list is ordered by id, so an id can serve as the index into it.
  auto all = ns.all_decision_variables();
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 8u);
  for (std::uint64_t id = 0; id < 8; ++id) EXPECT_EQ((*all)[id].id, id);
}

TEST(DecisionVarIds, LookupFailures) {
  DecisionVarNamespace ns;
  expect_registered(ns, var("x", {3}));
  struct Case {
    const char* variable;
    DvarSubscript subscript;
    std::string message;
  };
  // A subscript out of range, one of the wrong type and one with too few components share a
  // wording that names the domain; an unknown variable gets another.
  for (const Case& c : std::vector<Case>{
           {"x", sub({k(5)}),
            "Subscript `(5)` for decision variable `x` is not covered by the variable's domain "
            "(`(3)`)"},
           {"x", sub({k("a")}),
            "Subscript `(\"a\")` for decision variable `x` is not covered by the variable's "
            "domain (`(3)`)"},
           {"x", sub({}),
            "Subscript `()` for decision variable `x` is not covered by the variable's domain "
            "(`(3)`)"},
           {"y", sub({}),
            "Unknown decision variable name `y`.\n\nNo decision variable with this name is "
            "registered in the compiler."},
       }) {
    EXPECT_EQ(lookup_message(ns.decision_variable_by_name(name(c.variable), c.subscript)),
              c.message);
  }
  EXPECT_EQ(uncovered_domain_debug(ns.decision_variable_by_name(name("x"), sub({k(5)})).error()),
            "Tensor((3))");
}

TEST(DecisionVarIds, SecondRegistrationOfANameFails) {
  DecisionVarNamespace ns;
  expect_registered(ns, var("x", {2}));
  // Had the second registration reserved its five ids, the next id would be 7. The refusal comes
  // before any id is taken, so it stays 2.
  auto again = ns.register_variable(var("x", {5}));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(testing::code_of(again.error()), "E-CE0202");
  EXPECT_EQ(message_of(again.error()),
            "Internal error: decision variable `x` is registered twice.");
  EXPECT_EQ(ns.next_id(), 2u);
}

TEST(DecisionVarIds, IdsBeyond64BitsAreRefused) {
  DecisionVarNamespace ns;
  expect_registered(ns, var("x", {1ull << 63}));
  // Each variable alone fits, but 2^63 + 2^63 is 2^64, past the last id. The first family keeps
  // its block and the next id does not move.
  auto more = ns.register_variable(var("y", {1ull << 63}));
  ASSERT_FALSE(more.has_value());
  EXPECT_EQ(testing::code_of(more.error()), "E-TE0501");
  EXPECT_EQ(ns.next_id(), 1ull << 63);
  // Here the element count itself, 2^66, does not fit in 64 bits. It is reported under the same
  // code as the overflow of the ids.
  auto huge = ns.register_variable(var("z", {1ull << 33, 1ull << 33}));
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(testing::code_of(huge.error()), "E-TE0501");
}

TEST(DecisionVarBounds, ImpossiblePairsAreRefused) {
  struct Case {
    double lower;
    double upper;
    std::string message;
  };
  // The first pair is in the wrong order. The second is ordered, but a lower bound of +inf leaves
  // no finite value.
  for (const Case& c : std::vector<Case>{
           {5, 3,
            "Invalid bound for a decision variable: Lower is larger than Upper: lower(5) > "
            "upper(3)"},
           {kInf, kInf,
            "Invalid bound for a decision variable: lower(inf) = +inf or upper(inf) = -inf is not "
            "allowed"},
       }) {
    DecisionVarNamespace ns;
    auto r =
        ns.register_variable(bounded(var("x", {2}), number_bound(c.lower), number_bound(c.upper)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(message_of(r.error()), c.message);
    EXPECT_EQ(testing::code_of(r.error()), "E-CE0204");
    // A refused bound takes no ids, so a later registration would start at 0 as if this one had
    // not been tried.
    EXPECT_EQ(ns.next_id(), 0u);
  }
  // Numbers are never NaN, but the check itself refuses one with the OMMX text.
  auto nan_bound = check_bound(std::nan(""), 1);
  ASSERT_FALSE(nan_bound.has_value());
  EXPECT_EQ(message_of(nan_bound.error()),
            "Invalid bound for a decision variable: lower(NaN) or upper(1) never be NAN");
  // An empty variable has no element whose bounds could be checked.
  DecisionVarNamespace ns;
  expect_registered(ns, bounded(var("x", {0}), number_bound(5), number_bound(3)));
}

TEST(DecisionVarBounds, EmittedBoundsAndDefaults) {
  DecisionVarNamespace ns;
  // Ids for the checks below: `b` has 0 and 1, `c` has 2 and 3, `f` has 4 and `p` has 5 to 7.
  expect_registered(
      ns, bounded(var("b", {2}, DecisionVarKind::BINARY), number_bound(0), number_bound(1)));
  expect_registered(ns, bounded(var("c", {2}), number_bound(0), number_bound(kInf)));
  expect_registered(ns, bounded(var("f", {}), number_bound(-kInf), number_bound(kInf)));
  // A per-element bound brings its own domain, with the numbers in that domain's flat order.
  const DomainBound per_element{
      DecisionVarDomain::shape({3}),
      {numbers::Number::integer(0), numbers::Number::integer(1), numbers::Number::integer(2)}};
  expect_registered(ns, bounded(var("p", {3}), per_element, number_bound(10)));
  auto bound_of = [&](std::uint64_t id) {
    auto v = ns.decision_variable_by_id(id);
    return std::make_pair(v->bound->lower, v->bound->upper);
  };
  EXPECT_EQ(bound_of(0), std::make_pair(0.0, 1.0));
  EXPECT_EQ(bound_of(2), std::make_pair(0.0, kInf));
  EXPECT_EQ(bound_of(4), std::make_pair(-kInf, kInf));
  // Id 7 is the third element of `p`: its lower bound is its own number, 2, and its upper bound
  // the shared 10.
  EXPECT_EQ(bound_of(7), std::make_pair(2.0, 10.0));
  EXPECT_EQ(ns.bound_override(0), nullptr);  // binary default: nothing stored
  // A continuous variable is unbounded by default, so giving (-inf, inf) explicitly stores nothing
  // either.
  EXPECT_EQ(ns.bound_override(4), nullptr);
}

TEST(DecisionVarBounds, ArrayAndDictionaryBoundsMustCoverEveryElement) {
  {
    DecisionVarNamespace ns;
    const auto domain = DecisionVarDomain::shape({3});
    // The bound has two numbers for three elements. Elements 0 and 1 are covered, so the first one
    // reported is (2), together with the shape of the bound and not that of the variable.
    auto r = ns.register_variable(bounded(
        var("x", {3}),
        of_value(vector_value({values::integer_value(0), values::integer_value(1)}), domain),
        number_bound(5)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(message_of(r.error()),
              "Subscript `(2)` for decision variable `x` is not covered by the bound given for the "
              "variable (`(2)`)");
    EXPECT_EQ(uncovered_domain_debug(r.error()), "Tensor((2))");
  }
  {
    // A dictionary bound with the keys (2, b) and (1, a) on a variable with other keys.
    auto keys = std::make_shared<containers::KeySet>();
    // The keys go in out of order on purpose: the message lists them as inserted, (2,"b") first.
    keys->insert(containers::Subscript{sub({k(2), k("b")})});
    keys->insert(containers::Subscript{sub({k(1), k("a")})});
    Value dict = values::dict_value(containers::delayed_dict_from_keys<Value>(
        keys, [](const containers::Subscript&) { return values::integer_value(0); }));
    DictKeys var_keys;
    var_keys.kinds = {DictKeyKind{DictKeyKind::Int{}}, DictKeyKind{DictKeyKind::String{}}};
    KeyTuples tuples;
    // (1,"a") stands first here and second in the bound, and it still finds its number: keys are
    // matched by value, not by position. (3,"c") is the first without a match.
    tuples.insert(sub({k(1), k("a")}));
    tuples.insert(sub({k(3), k("c")}));
    var_keys.domain = from_key_tuples(std::move(tuples));
    const auto domain = DecisionVarDomain::dict_keys(std::move(var_keys));
    DecisionVarNamespace ns;
    DecisionVarRegistration r{name("d"),
                              domain,
                              DecisionVarKind::CONTINUOUS,
                              std::make_pair(of_value(dict, domain), number_bound(5)),
                              std::nullopt,
                              std::nullopt};
    auto result = ns.register_variable(std::move(r));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(message_of(result.error()),
              "Subscript `(3,\"c\")` for decision variable `d` is not covered by the bound given "
              "for the variable (`[(2,\"b\"), (1,\"a\")]`)");
    // The bound's keys, each position of the kind of the first key.
    EXPECT_EQ(uncovered_domain_debug(result.error()),
              R"(Dict(DictKeys { entries: Concrete { entries: {[Integer(2), String("b")], )"
              R"([Integer(1), String("a")]}, component_mappings: [None, Some({String("b"), )"
              R"(String("a")})] }, elem_type: [Int, String] }))");
  }
}

TEST(DecisionVarBounds, FailedBoundElementIsTheRegistrationFailure) {
  const auto domain = DecisionVarDomain::shape({2});
  // The error sits inside the vector as one of its values. `of_value` accepts the vector, and the
  // error surfaces when registration reads the element.
  Value failing = values::error_value(values::eval_error(diagnostics::CompilerErrorMessage{
      diagnostics::CompilerErrorMessage::StepCannotBeZero{"range"}}));
  DecisionVarNamespace ns;
  auto r = ns.register_variable(
      bounded(var("x", {2}), of_value(vector_value({values::integer_value(0), failing}), domain),
              number_bound(5)));
  ASSERT_FALSE(r.has_value());
  // The failure keeps its own code and is not wrapped as a bound error.
  EXPECT_EQ(testing::code_of(r.error()), "E-CE0010");

  // The same for a dictionary bound whose element fails when it is read.
  auto keys = std::make_shared<containers::KeySet>();
  keys->insert(containers::Subscript{sub({k(0)})});
  keys->insert(containers::Subscript{sub({k(1)})});
  Value dict = values::dict_value(
      containers::delayed_dict_from_keys<Value>(keys, [failing](const containers::Subscript& key) {
        // Key 0 reads normally and key 1 fails, so the failure depends on reading past the first
        // element.
        return key.items[0].as_integer() == 1 ? failing : values::integer_value(0);
      }));
  DictKeys range_keys;
  range_keys.kinds = {DictKeyKind{DictKeyKind::Int{}}};
  range_keys.domain = DictKeyDomain{DictKeyDomain::Product{{KeySet{KeySet::Range{2}}}}};
  const auto keyed = DecisionVarDomain::dict_keys(std::move(range_keys));
  DecisionVarNamespace dict_ns;
  auto d = dict_ns.register_variable(DecisionVarRegistration{
      name("d"), keyed, DecisionVarKind::CONTINUOUS,
      std::make_pair(of_value(dict, keyed), number_bound(5)), std::nullopt, std::nullopt});
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(testing::code_of(d.error()), "E-CE0010");
  // Failing on the last element still leaves no ids taken.
  EXPECT_EQ(dict_ns.next_id(), 0u);
}

TEST(BoundFunctions, CalledOncePerElementInFlatOrder) {
  // The log is shared because the function value owns its own copy of the lambda; both must write
  // to the same list.
  auto calls = std::make_shared<std::vector<std::string>>();
  values::Lam record = values::make_lam([calls](Value argument) {
    calls->push_back(support::debug_string(argument));
    // The n-th call returns n, so the results are integers that also tell the order of the calls.
    return values::integer_value(static_cast<std::int64_t>(calls->size()));
  });
  auto bound = eval_bound_function(record, DecisionVarDomain::shape({2, 2}), 4);
  ASSERT_TRUE(bound.has_value());
  // With two axes the function gets one argument, a tuple of both indices, and the last index
  // moves fastest.
  EXPECT_EQ(*calls, (std::vector<std::string>{
                        "Tuple(Tuple([Constant(Integer(0)), Constant(Integer(0))]))",
                        "Tuple(Tuple([Constant(Integer(0)), Constant(Integer(1))]))",
                        "Tuple(Tuple([Constant(Integer(1)), Constant(Integer(0))]))",
                        "Tuple(Tuple([Constant(Integer(1)), Constant(Integer(1))]))"}));
  EXPECT_EQ(bound->numbers.size(), 4u);

  calls->clear();
  auto identity = eval_bound_function(record, DecisionVarDomain::shape({3}), 3);
  ASSERT_TRUE(identity.has_value());
  // With a single axis the argument is the bare integer and not a tuple of one.
  EXPECT_EQ(calls->front(), "Constant(Integer(0))");
  EXPECT_TRUE(identity->numbers[2].is_integer());

  calls->clear();
  // An empty shape succeeds without calling the function, so a function that would fail is not
  // noticed there.
  ASSERT_TRUE(eval_bound_function(record, DecisionVarDomain::shape({0}), 0).has_value());
  EXPECT_TRUE(calls->empty());
}

TEST(BoundFunctions, ResultsAndFailures) {
  auto returning = [](Value v) { return values::make_lam([v](Value) { return v; }); };
  // Evaluates the bound for one subscript. The functions used here ignore their argument, so the
  // result depends on the returned value alone.
  auto at = [&](Value v) {
    return eval_bound_function_at(returning(std::move(v)), sub({k("a"), k(1)}));
  };
  EXPECT_EQ(at(values::float_value(2.5))->to_f64(), 2.5);
  // A function that is just a constant counts as a number: the bound is 4.
  EXPECT_EQ(at(values::function_value(values::FunctionRepr::constant(numbers::Number::integer(4))))
                ->to_f64(),
            4.0);
  // An error value returned by the function comes back as the error itself, under its own code.
  auto failed = at(values::error_value(values::eval_error(diagnostics::CompilerErrorMessage{
      diagnostics::CompilerErrorMessage::StepCannotBeZero{"slice"}})));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(testing::code_of(failed.error()), "E-CE0010");
  // A boolean is no possible bound, and it is treated as an internal inconsistency: it throws
  // instead of giving an error result.
  EXPECT_THROW(at(values::bool_value(true)), support::InternalError);
}

TEST(FixedValues, FamilyValueShowsFixedElements) {
  DecisionVarNamespace ns;
  // `s` takes id 0, so the elements of `x` have ids 1 to 3 and the fixed one, at (1), has id 2.
  expect_registered(ns, var("s", {}));
  DecisionVarRegistration x = var("x", {3});
  x.fixed_values = FixedValues{{sub({k(1)}), 2.5}};
  expect_registered(ns, std::move(x));
  auto family = ns.family_value_with_fixed(name("x"));
  ASSERT_TRUE(family.has_value());
  std::vector<std::string> elements;
  for (const Value& v : family->as<values::Tensor>().array.to_vec())
    elements.push_back(dvar_element_text(v));
  // The fixed element shows its number in place of its variable, while its neighbours keep their
  // ids; fixing an element does not renumber the family.
  EXPECT_EQ(elements, (std::vector<std::string>{"x1", "2.5", "x3"}));
  // Without the fixed values every element is the variable.
  auto plain = ns.family_value(name("x"))->as<values::Tensor>().array.to_vec();
  EXPECT_EQ(dvar_element_text(plain[1]), "x2");

  auto scalar = ns.family_value_with_fixed(name("s"));
  // A scalar family is a tensor without axes and not a bare value, so it is read with an empty
  // index.
  ASSERT_EQ(scalar->as<values::Tensor>().array.ndim(), 0u);
  EXPECT_EQ(dvar_element_text(scalar->as<values::Tensor>().array.at({})), "x0");

  // The fixed element is still emitted under its id, with the number as its substituted value.
  auto emitted = ns.decision_variable_by_id(2);
  ASSERT_TRUE(emitted.has_value());
  EXPECT_EQ(emitted->substituted_value, 2.5);
  EXPECT_FALSE(ns.decision_variable_by_id(1)->substituted_value.has_value());
}

TEST(FixedValues, DictionaryFamily) {
  DictKeys keys;
  keys.kinds = {DictKeyKind{DictKeyKind::Int{}}};
  keys.domain = DictKeyDomain{DictKeyDomain::Product{{KeySet{KeySet::Range{3}}}}};
  DecisionVarNamespace ns;
  expect_registered(ns, var("s", {}));
  expect_registered(ns, DecisionVarRegistration{name("d"), DecisionVarDomain::dict_keys(keys),
                                                DecisionVarKind::CONTINUOUS, std::nullopt,
                                                FixedValues{{sub({k(1)}), 2.5}}, std::nullopt});
  // The same substitution for dictionary keys: ids 1 to 3 again, with key 1 replaced by its
  // number.
  auto family = ns.family_value_with_fixed(name("d"));
  const auto& dict = family->as<values::Dict>().dict;
  EXPECT_EQ(dict.keys.len(), 3u);
  EXPECT_EQ(dvar_element_text(dict.get(containers::Subscript{sub({k(0)})})), "x1");
  EXPECT_EQ(dvar_element_text(dict.get(containers::Subscript{sub({k(1)})})), "2.5");
  EXPECT_EQ(dvar_element_text(dict.get(containers::Subscript{sub({k(2)})})), "x3");
  // A key with too many components and a key just past the range are both absent, though 0 alone
  // is a key.
  EXPECT_FALSE(dict.contains(containers::Subscript{sub({k(0), k(0)})}));
  EXPECT_FALSE(dict.contains(containers::Subscript{sub({k(3)})}));
}

TEST(EmittedVariables, SubscriptsParameterAndRefusals) {
  DictKeys keys;
  keys.kinds = {DictKeyKind{DictKeyKind::Int{}}, DictKeyKind{DictKeyKind::String{}}};
  KeySet::Labels letters;
  letters.strings.insert(name("a"));
  keys.domain = DictKeyDomain{DictKeyDomain::Product{{KeySet{KeySet::Range{2}}, KeySet{letters}}}};
  DecisionVarNamespace ns;
  expect_registered(ns, var("s", {}));
  expect_registered(ns, var("x", {2, 3}));
  expect_registered(ns, described_dict("d", keys));
  DecisionVarRegistration b = var("b", {2}, DecisionVarKind::BINARY);
  // 0.5 is not a value a binary variable can take, yet registration accepts it; the refusal comes
  // when the element's message is built.
  b.fixed_values = FixedValues{{sub({k(1)}), 0.5}};
  expect_registered(ns, std::move(b));

  auto subscripts_of = [&](const char* n, const DvarSubscript& s) {
    // The "subscripts" parameter holds the element's keys as JSON text, next to the integer
    // subscripts of the message.
    return ns.decision_variable_by_name(name(n), s)->parameters.at("subscripts");
  };
  EXPECT_EQ(subscripts_of("s", sub({})), "[]");
  EXPECT_EQ(subscripts_of("x", sub({k(1), k(2)})), "[1,2]");
  EXPECT_EQ(subscripts_of("d", sub({k(1), k("a")})), R"([1,"a"])");
  auto d = ns.decision_variable_by_name(name("d"), sub({k(1), k("a")}));
  // The integer form replaces "a" with its position 0; the parameter above keeps the string
  // itself.
  EXPECT_EQ(d->subscripts, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(d->description, "desc");

  // The sibling without a fixed value is still emitted, so the refusal concerns one element and
  // not the family.
  EXPECT_TRUE(ns.decision_variable_by_name(name("b"), sub({k(0)})).has_value());
  auto refused = ns.decision_variable_by_name(name("b"), sub({k(1)}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(diagnostics::code_text(diagnostics::dvar_namespace_error_code(refused.error())),
            "E-CE0205");
  // The ID in the text follows from the blocks: `s` has 0, `x` has 1 to 6, `d` has 7 and 8, and
  // `b` has 9 and 10.
  EXPECT_EQ(lookup_message(refused),
            "Invalid decision variable `b[1]`: Substituted value for ID=10 is inconsistent: "
            "kind=Binary, bound=[0, 1], substituted_value=0.5, atol=ATol(1e-6).\n\nPossible fix: "
            "check the declared bounds and any value given in `fixed_variables`.");
  // One refused variable is enough to make the full list fail.
  EXPECT_FALSE(ns.all_decision_variables().has_value());
}

// The run written from `start` has the bytes of the messages filled at its positions, as fields.
void expect_run_as_filled(const ommx::v1::DecisionVariableSource& source, std::size_t start,
                          const std::string& where) {
  ommx::WireWriter run;
  // The result is how many messages the run holds, counted from `start`. It can be 0 where a
  // family has to be written message by message.
  const std::size_t written = source.write_run(run, 2, start);
  ASSERT_LE(start + written, source.size()) << where;
  ommx::WireWriter filled;
  // One message is refilled for the whole run, so a field left over from the previous element
  // would show up as a difference.
  ommx::v1::DecisionVariable reused;
  for (std::size_t p = start; p < start + written; ++p) {
    source.fill(p, reused);
    filled.string_field(2, ommx::v1::encode(reused));
  }
  // Runs reach megabytes: the bytes from the first difference on are what tell.
  const std::string_view got = run.bytes(), want = filled.bytes();
  // If one side is a prefix of the other, the mismatch is at its end: one substring is then empty
  // and the other is not, so a difference in length fails too.
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  EXPECT_EQ(got.substr(same, 48), want.substr(same, 48))
      << where << ", byte " << same << " of " << want.size();
}

// The source an instance is encoded from gives, position by position, the message the per-id
// lookup builds: plain families written in place, families with fixed values or per-element
// bounds built ahead. One message is refilled across families in both directions.
TEST(VariableSource, SameMessagesAsPerIdLookups) {
  DictKeys keys;
  keys.kinds = {DictKeyKind{DictKeyKind::Int{}}, DictKeyKind{DictKeyKind::String{}}};
  KeySet::Labels letters;
  letters.strings.insert(name("a"));
  letters.strings.insert(name("b"));
  keys.domain = DictKeyDomain{DictKeyDomain::Product{{KeySet{KeySet::Range{2}}, KeySet{letters}}}};
  DecisionVarNamespace ns;
  // Ids by family: `s` has 0, `x` has 1 to 6, `d` has 7 to 10, `b` has 11 to 13 and `e` has 14 to
  // 16.
  expect_registered(ns, var("s", {}));
  expect_registered(
      ns, bounded(var("x", {2, 3}, DecisionVarKind::INTEGER), number_bound(-1.5), number_bound(4)));
  expect_registered(ns, described_dict("d", keys));
  DecisionVarRegistration b = var("b", {3}, DecisionVarKind::BINARY);
  b.fixed_values = FixedValues{{sub({k(1)}), 1.0}};
  expect_registered(ns, std::move(b));
  const auto per_element = DecisionVarDomain::shape({3});
  expect_registered(ns,
                    bounded(var("e", {3}),
                            of_value(vector_value({values::float_value(1), values::float_value(2),
                                                   values::float_value(3)}),
                                     per_element),
                            number_bound(10)));
  const std::uint64_t n = ns.next_id();
  ASSERT_EQ(n, 1u + 6u + 4u + 3u + 3u);

  auto expect_same = [&](const ommx::v1::DecisionVariableSource& source,
                         const std::vector<std::uint64_t>& ids) {
    ASSERT_EQ(source.size(), ids.size());
    ommx::v1::DecisionVariable reused;
    // The second pass goes backwards, so the message passes from families with fixed values or a
    // description to ones without. A field that was not cleared on the way would show in the
    // encoded bytes.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t step = 0; step < ids.size(); ++step) {
        const std::size_t position = pass == 0 ? step : ids.size() - 1 - step;
        source.fill(position, reused);
        auto expected = ns.decision_variable_by_id(ids[position]);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(ommx::v1::encode(reused), ommx::v1::encode(*expected))
            << "id " << ids[position] << " pass " << pass;
      }
    }
    // A run from any position writes the bytes of the messages filled there, as fields.
    for (std::size_t start = 0; start < ids.size(); ++start)
      expect_run_as_filled(source, start, "from id " + std::to_string(ids[start]));
  };

  // Without a list of used ids the source covers all registered variables, and position equals id.
  auto all = ns.variable_source(std::nullopt);
  ASSERT_TRUE(all.has_value()) << lookup_message(std::unexpected((all.error())));
  std::vector<std::uint64_t> every(n);
  for (std::uint64_t id = 0; id < n; ++id) every[id] = id;
  expect_same(**all, every);
  // Plain families run to their end; families with per-element data do not run.
  ommx::WireWriter sink;
  EXPECT_EQ((*all)->write_run(sink, 2, 0), 1u);   // s
  // Position 3 is the third of the six elements of `x`. Four are left, and the run stops at the
  // family's end even though `d` could be run as well.
  EXPECT_EQ((*all)->write_run(sink, 2, 3), 4u);   // x from its third element
  EXPECT_EQ((*all)->write_run(sink, 2, 7), 4u);   // d
  // A result of 0 tells the caller to fill these messages one by one.
  EXPECT_EQ((*all)->write_run(sink, 2, 11), 0u);  // b, with a fixed value
  EXPECT_TRUE((*all)->contains(n - 1));
  EXPECT_FALSE((*all)->contains(n));
  // Both ends of the range belong to it: n - 1 is accepted as the last id, and n is refused.
  EXPECT_TRUE((*all)->contains_all(0, n - 1));
  EXPECT_FALSE((*all)->contains_all(3, n));

  // With a list, positions count the listed ids: position 3 is id 6. Gaps inside a family and
  // families skipped altogether are both present.
  const std::vector<std::uint64_t> some = {2, 3, 4, 6, 7, 8, 12, 16};
  auto used = ns.variable_source(some);
  ASSERT_TRUE(used.has_value());
  expect_same(**used, some);
  EXPECT_TRUE((*used)->contains(12));
  EXPECT_FALSE((*used)->contains(11));
  EXPECT_TRUE((*used)->contains_all(2, 4));
  EXPECT_FALSE((*used)->contains_all(2, 6));  // 5 was pruned
  // These ids have no gap among them, so membership comes down to the two ends: 2 lies before the
  // first and 7 after the last.
  auto run = ns.variable_source(std::vector<std::uint64_t>{3, 4, 5, 6});
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE((*run)->contains_all(3, 6));
  EXPECT_FALSE((*run)->contains_all(2, 6));
  EXPECT_FALSE((*run)->contains_all(4, 7));

  // 3 is registered and n is not. The unknown id is refused when the source is made, with the text
  // of the per-id lookup.
  auto unknown = ns.variable_source(std::vector<std::uint64_t>{3, n});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(lookup_message(std::unexpected(unknown.error())),
            "Internal error: unknown decision variable ID " + std::to_string(n) + ".");
}

// Shape families are written by stepping each element's subscripts from the previous one's and
// mostly by copying the previous message: the steps where a subscript or id changes its size, a
// carry crosses axes, or a pruned id breaks the run must still give the filled messages' bytes.
TEST(VariableSource, ShapeRunsAsFilledAcrossSizeChanges) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::uint64_t>> families;  // registered in this order
    std::optional<std::vector<std::uint64_t>> used;
    std::vector<std::size_t> starts;  // empty: every position
  };
  // For a 4 by 30 shape these give single ids such as 5 and 33, and the run 29, 30, 31, which
  // carries from (0, 29) to (1, 0). 119 is the last element.
  std::vector<std::uint64_t> pruned = {0, 1, 2, 5, 9, 10, 11, 29, 30, 31, 33, 119};
  for (std::uint64_t id = 60; id < 72; ++id) pruned.push_back(id);
  // The block 60 to 71 was appended after 119, so the list has to be put back into ascending
  // order.
  std::sort(pruned.begin(), pruned.end());
  std::vector<std::uint64_t> long_pruned;
  // Dropping the ids with remainder 1 leaves 0, 2, 3, 5, 6 and so on: after the first, runs of two
  // with a gap between them. 220000 is the size of the 2 by 110000 family.
  for (std::uint64_t id = 0; id < 220000; ++id)
    if (id % 3 != 1) long_pruned.push_back(id);
  // Start positions are chosen to lie shortly before a change of size. In the 2 by 16390 shape,
  // 995 leads up to the subscript 1000, 16380 up to the id 16384, the first to need three varint
  // bytes, and 16389 is the last element before the carry into the second row at 16390.
  for (const Case& c : std::vector<Case>{
           // ids 0 (no id field), 1 and 128 (two id bytes) sit apart from subscripts 9, 99, 127.
           {"1-D after a scalar: digits 9 to 10 and 99 to 100, varint 127 to 128",
            {{}, {200}},
            {},
            {}},
           {"2-D: a carry at every row, the last axis 9 to 10", {{3, 12}}, {}, {}},
           {"2-D: the first axis 9 to 10 at a carry", {{12, 3}}, {}, {}},
           {"3-D: carries across two axes", {{2, 3, 11}, {11, 2, 2}}, {}, {}},
           {"1-D of one element after 1-D", {{5}, {1}, {4}}, {}, {}},
           {"digits 999 to 1000 and 9999 to 10000, varints and ids of three bytes",
            {{2, 16390}},
            {},
            {0, 995, 9990, 16380, 16386, 16389, 16390, 16391, 32770}},
           {"pruned ids with gaps, runs of one and a carry inside a run", {{4, 30}}, pruned, {}},
           // Long enough to be written in parts at once, the parts' borders anywhere.
           {"a long family in parts", {{7}, {3, 70001}}, {}, {0, 6, 7, 9, 100000}},
           {"a long family in parts, every third id pruned", {{2, 110000}}, long_pruned, {0, 1, 5}},
       }) {
    DecisionVarNamespace ns;
    // Three names are enough for the cases above; a case with more families would need a longer
    // list.
    const char* names[] = {"a", "b", "c"};
    for (std::size_t f = 0; f < c.families.size(); ++f)
      expect_registered(ns, var(names[f], c.families[f]));
    auto source = ns.variable_source(c.used);
    ASSERT_TRUE(source.has_value()) << c.what;
    std::vector<std::size_t> starts = c.starts;
    // Small cases start from each position, so a run also begins right at and right after a
    // change. The long ones name a few starts, since each start compares the whole rest of the
    // run.
    if (starts.empty())
      for (std::size_t p = 0; p < (*source)->size(); ++p) starts.push_back(p);
    for (std::size_t start : starts)
      expect_run_as_filled(**source, start,
                           std::string(c.what) + ", from " + std::to_string(start));
  }
}

// Stepping through a shape gives what setting each element gives: across carries, the wrap after
// the last element, and subscripts from 2^63 up (written as int64, as the message holds them).
TEST(ElementSubscriptsTest, StepsAsSet) {
  // 2^63 is the first subscript that turns negative when written as int64, which changes the
  // length of its text.
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  struct Case {
    std::vector<std::uint64_t> dims;
    std::uint64_t size;  // of the shape where the steps wrap, else 0
    std::uint64_t from;
    std::uint64_t steps;
  };
  // The first case takes 68 steps through 66 elements, so it wraps and ends on element 2. The last
  // starts four below the end of its first row and takes five steps, reaching (1, 1). Its element
  // count does not fit in 64 bits, hence the size 0.
  for (const Case& c : std::vector<Case>{
           {{3, 11, 2}, 66, 0, 68},
           // Carries across 9/10 and 127/128 on the first axis, with a short last one.
           {{300, 4}, 1200, 30, 600},
           {{kTop + 4}, 0, kTop - 3, 6},
           {{2, kTop + 2}, 0, kTop - 2, 5},
       }) {
    ElementSubscripts stepped;
    stepped.set_shape_element(c.dims, c.from);
    for (std::uint64_t step = 1; step <= c.steps; ++step) {
      // The texts are copied before the step, because `advance` changes the object's own buffers
      // and the previous element's form is needed below.
      std::string json(stepped.json()), packed(stepped.packed());
      const std::size_t axis = stepped.advance();
      // The expected element wraps where a size is given; with size 0 the plain sum stays inside
      // the shape.
      const std::uint64_t k = c.size != 0 ? (c.from + step) % c.size : c.from + step;
      ElementSubscripts set;
      set.set_shape_element(c.dims, k);
      EXPECT_EQ(stepped.json(), set.json()) << "element " << k;
      EXPECT_EQ(stepped.packed(), set.packed()) << "element " << k;
      // Where the sizes stay, the previous element's subscripts with the changed axes over
      // them are this one's.
      if (axis == ElementSubscripts::kResized) {
        // The resize answer must be justified: at least one of the two encodings has to have
        // changed its length.
        EXPECT_TRUE(json.size() != set.json().size() || packed.size() != set.packed().size())
            << "element " << k;
        continue;
      }
      // The sizes are unchanged here, so overwriting from the first changed axis on turns the
      // previous element's bytes into this one's. The axes before it are left as they were.
      stepped.write_axes_from(axis, packed.data(), json.data());
      EXPECT_EQ(json, set.json()) << "element " << k;
      EXPECT_EQ(packed, set.packed()) << "element " << k;
    }
  }
}

// A refused variable is found when the source is made, with the text of the per-id lookup of the
// first refused id included: through any element of a plain family, and element by element in a
// family with fixed values.
TEST(VariableSource, RefusalsOfTheFirstRefusedIdIncluded) {
  DecisionVarNamespace ns;
  expect_registered(ns, var("s", {}));
  // No integer lies between 0.2 and 0.8, so each element of `i` will be refused. The pair is in
  // order, though, and passes the bound check at registration.
  expect_registered(
      ns, bounded(var("i", {3}, DecisionVarKind::INTEGER), number_bound(0.2), number_bound(0.8)));
  DecisionVarRegistration b = var("b", {2}, DecisionVarKind::BINARY);
  b.fixed_values = FixedValues{{sub({k(1)}), 0.5}};
  expect_registered(ns, std::move(b));
  // Gives the outcome of making the source as text, to be compared with the text of the per-id
  // lookup.
  auto message_of_source = [&](std::optional<std::vector<std::uint64_t>> used) {
    auto made = ns.variable_source(std::move(used));
    return made ? std::string("(success)") : lookup_message(std::unexpected(made.error()));
  };
  // Id 0 is acceptable, so the first refused one is id 1, the first element of `i`.
  EXPECT_EQ(message_of_source(std::nullopt), lookup_message(ns.decision_variable_by_id(1)));
  // Ids 1 and 2 would be refused as well but are not in the list, so the message has to be that of
  // id 3.
  EXPECT_EQ(message_of_source(std::vector<std::uint64_t>{0, 3}),
            lookup_message(ns.decision_variable_by_id(3)));
  // The texts differ between ids of one family; without that, the check above could not tell which
  // element was reported.
  EXPECT_NE(lookup_message(ns.decision_variable_by_id(3)),
            lookup_message(ns.decision_variable_by_id(1)));
  // Id 4 is the element of `b` without a fixed value, so a family with a refused element is fine
  // as long as that element is left out.
  EXPECT_EQ(message_of_source(std::vector<std::uint64_t>{0, 4}), "(success)");
  // Adding id 5, the element fixed at 0.5, brings the refusal back.
  EXPECT_EQ(message_of_source(std::vector<std::uint64_t>{0, 4, 5}),
            lookup_message(ns.decision_variable_by_id(5)));
}

}  // namespace
}  // namespace bq::compiler
