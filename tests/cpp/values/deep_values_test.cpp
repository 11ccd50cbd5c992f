// Values nested as deep as a Python loop builds them (a tuple in a tuple, a neutral operation on
// a neutral operation, 10^5 times) compare, hash, print and drop without exhausting the stack.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ast/deep_recursion.h"
#include "support/debug_writer.h"
#include "typing/deep_levels.h"
#include "values/value_debug.h"
#include "values/value_equality.h"
#include "values/value_hash.h"

namespace bq::values {
namespace {

// The sanitizer's large stack is smaller; the depth follows it.
using typing::testing_depth::kDeepLevels;

// ((((bottom,),),),) with `levels` tuples around the bottom.
Value nested_tuple(int levels, Value bottom) {
  Value v = std::move(bottom);
  for (int i = 0; i < levels; ++i) {
    std::vector<Value> items;
    items.push_back(std::move(v));
    v = tuple_value(std::move(items));
  }
  return v;
}

// The variable of `bottom_level` under `levels` steps that alternate a negation and an
// application to 1.
Value nested_neutral(int levels, std::uint64_t bottom_level) {
  auto term = std::make_shared<const NeutralTerm>(NeutralTerm{NeutralTerm::Var{bottom_level}});
  for (int i = 0; i < levels; ++i) {
    if (i % 2 == 0)
      term = std::make_shared<const NeutralTerm>(
          NeutralTerm{NeutralTerm::UnaryLogical{{std::move(term)}}});
    else
      term = std::make_shared<const NeutralTerm>(
          NeutralTerm{NeutralTerm::App{std::move(term), integer_value(1)}});
  }
  return neutral_value(NeutralTerm{*term});
}

struct DeepCase {
  const char* name;
  Value (*build)(int bottom);
  const char* text_start;
};

const DeepCase kCases[] = {
    {"tuple", [](int bottom) { return nested_tuple(kDeepLevels, integer_value(bottom)); },
     "Tuple(Tuple([Tuple(Tuple([Tuple(Tuple(["},
    {"neutral", [](int bottom) { return nested_neutral(kDeepLevels, bottom); }, "Neutral(! ! ! "},
    // Tuples around a neutral chain: both kinds of nesting in one traversal.
    {"mixed",
     [](int bottom) {
       return nested_tuple(kDeepLevels / 2, nested_neutral(kDeepLevels / 2, bottom));
     },
     "Tuple(Tuple([Tuple(Tuple(["},
};

TEST(DeepValues, CompareHashAndPrint) {
  for (const DeepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Value a = c.build(0);
    const Value b = c.build(0);
    const Value other = c.build(1);
    EXPECT_TRUE(values_equal(a, b));
    EXPECT_FALSE(values_equal(a, other));
    EXPECT_EQ(hash_value(a), hash_value(b));
    EXPECT_NE(hash_value(a), hash_value(other));
    const std::string text = value_debug_text(a);
    EXPECT_EQ(text.rfind(c.text_start, 0), 0u) << text.substr(0, 80);
  }
}

TEST(DeepValues, NeutralTextNestsOperators) {
  const std::string text = value_debug_text(nested_neutral(kDeepLevels, 0));
  // Negations nest without parentheses; the applications close at the end.
  EXPECT_EQ(text.rfind("Neutral(! ! ", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("! _0(Constant(Integer(1)))(Constant(Integer(1)))"), std::string::npos);
  const std::string end = "(Constant(Integer(1))))";
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(DeepValues, DropDeepNests) {
  // Far deeper than the recursive teardown of any stack would survive.
  const struct {
    const char* name;
    Value (*build)();
  } cases[] = {
      {"tuple", [] { return nested_tuple(10 * kDeepLevels, integer_value(0)); }},
      {"neutral", [] { return nested_neutral(10 * kDeepLevels, 0); }},
      {"tuples around neutral",
       [] { return nested_tuple(5 * kDeepLevels, nested_neutral(5 * kDeepLevels, 0)); }},
      // A neutral subscript whose receiver is the deeper nest: values inside terms.
      {"neutral around tuples",
       [] {
         Value inner = nested_tuple(5 * kDeepLevels, nested_neutral(5 * kDeepLevels, 0));
         return neutral_value(NeutralTerm{NeutralTerm::Subscript{std::move(inner), {}}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value v = c.build();
    v = integer_value(1);  // the nest dies here
    EXPECT_TRUE(v.is<Constant>());
  }
}

// A stream whose form nests `levels` deep: maps and unions over a range.
Value nested_stream(int levels) {
  auto form = std::make_shared<const StreamForm>(StreamForm::Range{0, 3});
  const Lam id = make_lam([](Value v) { return v; });
  for (int i = 0; i < levels; ++i) {
    if (i % 2 == 0)
      form = std::make_shared<const StreamForm>(StreamForm::Map{id, std::move(form)});
    else
      form = std::make_shared<const StreamForm>(StreamForm::Union{
          {std::move(form), std::make_shared<const StreamForm>(StreamForm::Range{0, 1})}});
  }
  return stream_value(StreamForm{*form});
}

// `levels` wrappings of `bottom`, each made by `wrap`.
template <class Wrap>
Value nested(int levels, Value bottom, Wrap wrap) {
  Value v = std::move(bottom);
  for (int i = 0; i < levels; ++i) v = wrap(std::move(v));
  return v;
}

TEST(DeepValues, CompareHashAndPrintSharedParts) {
  const struct {
    const char* name;
    Value (*build)(int bottom);
    const char* text_start;
  } cases[] = {
      {"options",
       [](int bottom) {
         return nested(kDeepLevels, integer_value(bottom),
                       [](Value v) { return option_value(std::move(v)); });
       },
       "Option(Some(Option(Some("},
      {"comparisons",
       [](int bottom) {
         return nested(kDeepLevels, integer_value(bottom), [](Value v) {
           return comparison_value(ast::ComparisonOp::Leq, integer_value(1), std::move(v));
         });
       },
       "Comparison(Constant(Integer(1)) <= "},
      // f(f(f(...))) with f stuck: each argument a stuck value of its own.
      {"applications to stuck values",
       [](int bottom) {
         return nested(kDeepLevels, integer_value(bottom), [](Value v) {
           auto f = std::make_shared<const NeutralTerm>(NeutralTerm{NeutralTerm::Var{0}});
           return neutral_value(NeutralTerm{NeutralTerm::App{std::move(f), std::move(v)}});
         });
       },
       "Neutral(_0(Neutral(_0("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value a = c.build(0);
    EXPECT_TRUE(values_equal(a, c.build(0)));
    EXPECT_FALSE(values_equal(a, c.build(1)));
    EXPECT_EQ(hash_value(a), hash_value(c.build(0)));
    const std::string text = value_debug_text(a);
    EXPECT_EQ(text.rfind(c.text_start, 0), 0u) << text.substr(0, 80);
  }
}

TEST(DeepValues, CopyDeepTuple) {
  const Value original = nested_tuple(kDeepLevels, integer_value(7));
  const Value copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(values_equal(copy, original));
  Value assigned = integer_value(0);
  assigned = original;
  EXPECT_TRUE(values_equal(assigned, original));
  // Assigning a value its own item: the item is copied before the old value dies.
  Value outer = nested_tuple(3, integer_value(1));
  outer = outer.as<Tuple>().items.front();
  EXPECT_TRUE(values_equal(outer, nested_tuple(2, integer_value(1))));
}

TEST(DeepValues, DropDeepSharedParts) {
  const struct {
    const char* name;
    Value (*build)();
  } cases[] = {
      {"comparisons",
       [] {
         return nested(10 * kDeepLevels, integer_value(0), [](Value v) {
           return comparison_value(ast::ComparisonOp::Leq, std::move(v), integer_value(1));
         });
       }},
      {"options",
       [] {
         return nested(10 * kDeepLevels, integer_value(0),
                       [](Value v) { return option_value(std::move(v)); });
       }},
      {"slices",
       [] {
         return nested(10 * kDeepLevels, integer_value(0), [](Value v) {
           return slice_value(std::nullopt, std::move(v), integer_value(1));
         });
       }},
      {"stream forms", [] { return nested_stream(10 * kDeepLevels); }},
      {"options around tuples",
       [] {
         return nested(5 * kDeepLevels, nested_tuple(5 * kDeepLevels, integer_value(0)),
                       [](Value v) { return option_value(std::move(v)); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value v = c.build();
    const Value shared = v;  // a second owner: the parts die with the last one
    v = integer_value(1);
    EXPECT_TRUE(v.is<Constant>());
  }
}

}  // namespace
}  // namespace bq::values
