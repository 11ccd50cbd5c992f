// Lists (and dict keys) of tuples, their literal string components' names gathered as the
// elements are joined, against the join of one element at a time that the switch of every fast
// road forces: the same type, the same spans where the type keeps one, the same errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "latex_trees.h"
#include "support/fast_roads.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {
namespace {

using namespace testing_latex;

// Whether two types keep the same spans: a literal string's names, and the cells of tuple
// components, array elements and dict keys and values.
bool same_spans(const Type& a, const Type& b);

bool same_cell_spans(const TypeRef& a, const TypeRef& b) {
  return a->src_span == b->src_span && same_spans(a->inner, b->inner);
}

bool same_spans(const Type& a, const Type& b) {
  if (a.tag() != b.tag()) return false;
  if (const auto* x = a.get_if<Type::LiteralString>())
    return x->variants.src_span == b.get_if<Type::LiteralString>()->variants.src_span;
  if (const auto* x = a.get_if<Type::Tuple>()) {
    const auto& y = *b.get_if<Type::Tuple>();
    if (x->components.size() != y.components.size()) return false;
    for (std::size_t i = 0; i < x->components.size(); ++i)
      if (!same_cell_spans(x->components[i], y.components[i])) return false;
    return true;
  }
  if (const auto* x = a.get_if<Type::Tensor>())
    return same_cell_spans(x->spec.element, b.get_if<Type::Tensor>()->spec.element);
  if (const auto* x = a.get_if<Type::PartialDict>()) {
    const auto& y = *b.get_if<Type::PartialDict>();
    return same_cell_spans(x->key, y.key) && same_cell_spans(x->value, y.value);
  }
  return true;
}

struct Typed {
  std::string message;  // the type's text or the error's
  std::optional<Type> type;
  std::uint64_t tuple_runs = 0;  // how often the tuples were joined component by component
};

Typed typed(const LRef& tree, bool general) {
  auto& state = support::fast_road_state;
  auto& taken = state.taken[static_cast<std::size_t>(support::FastRoad::kTupleJoins)];
  taken.store(0);
  state.general_only.store(general);
  TypingEnv env;
  const TypingResult<ExprRef> result = infer_type(env, tree);
  state.general_only.store(false);
  Typed out{message_of(result), std::nullopt, taken.load()};
  if (failure_of(result) == nullptr) out.type = recorded_type(*std::get<ExprRef>(result));
  return out;
}

// Literals each at a span of their own, so that a span the type keeps tells which literal it is.
class Written {
 public:
  LRef s(const char* text) { return text_at(text, next()); }
  LRef n(std::int64_t value) { return integer_at(value, next()); }
  LRef f(double value) { return flt(value, next()); }
  // `text` typed as the literal string of every name in `names`, located at the names.
  LRef among(const char* text, const std::vector<const char*>& names) {
    std::vector<support::Symbol> symbols;
    for (const char* n : names) symbols.push_back(name(n));
    LType type = LType::LiteralString{ast::located(ast::Variants(symbols), next())};
    return sig(s(text), lt(std::move(type)));
  }

 private:
  ast::SrcSpan next() { return line(++at_); }
  std::uint64_t at_ = 0;
};

struct TupleListCase {
  const char* what;
  std::vector<LRef> items;
  bool joins;  // whether the elements have a join
};

TEST(TupleListsTest, NamesGatheredAsTheJoinOfEachElementGivesThem) {
  Written w;
  const auto t = [](std::vector<LRef> components) { return tuple(std::move(components)); };
  std::vector<TupleListCase> cases = {
      {"labels and integers",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.n(2)}), t({w.s("a"), w.n(3)})},
       true},
      {"two label components",
       {t({w.s("a"), w.s("x")}), t({w.s("b"), w.s("y")}), t({w.s("a"), w.s("y")})},
       true},
      // The last element's names are kept where they are while no element adds one.
      {"one label throughout",
       {t({w.s("a"), w.n(1)}), t({w.s("a"), w.n(1)}), t({w.s("a"), w.n(1)})},
       true},
      {"one label in one component",
       {t({w.s("a"), w.s("x")}), t({w.s("b"), w.s("x")}), t({w.s("c"), w.s("x")})},
       true},
      {"a label met again",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.n(1)}), t({w.s("c"), w.n(1)}), t({w.s("a"), w.n(1)}),
        t({w.s("d"), w.n(1)})},
       true},
      {"nested tuples",
       {t({t({w.s("a"), w.n(1)}), w.s("x")}), t({t({w.s("b"), w.n(2)}), w.s("y")}),
        t({t({w.s("a"), w.n(1)}), w.s("x")})},
       true},
      {"floats and integers in a component",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.f(2.5)}), t({w.s("c"), w.n(-3)})},
       true},
      {"lists in a component",
       {t({w.s("a"), list({w.n(1), w.n(2)})}), t({w.s("b"), list({w.n(3), w.n(4)})})},
       true},
      {"a single tuple", {t({w.s("a"), w.n(1)})}, true},
      {"empty tuples", {t({}), t({})}, true},
      // Names typed as a literal string of several: joined whole, the names before them added.
      {"several names among single ones",
       {t({w.s("a"), w.n(1)}), t({w.among("q", {"p", "q"}), w.n(2)}), t({w.s("b"), w.n(3)}),
        t({w.s("p"), w.n(4)})},
       true},
      // Their join with the names so far is they themselves, where they are.
      {"several names that start with the names so far",
       {t({w.among("p", {"p", "q"}), w.n(1)}), t({w.s("p"), w.n(2)})},
       true},
      {"several names last",
       {t({w.s("a"), w.n(1)}), t({w.s("q"), w.n(2)}), t({w.among("p", {"p", "q"}), w.n(3)})},
       true},
      {"plain strings before tuples", {w.s("a"), t({w.s("b"), w.n(1)})}, false},
      {"tuples before plain strings",
       {t({w.s("b"), w.n(1)}), t({w.s("c"), w.n(1)}), w.s("a")},
       false},
      {"another arity",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.n(1)}), t({w.s("c"), w.n(1), w.n(2)})},
       false},
      {"another arity inside",
       {t({t({w.s("a"), w.n(1)}), w.s("x")}), t({t({w.s("b"), w.n(1), w.n(2)}), w.s("y")})},
       false},
      {"a label against a number", {t({w.s("a"), w.n(1)}), t({w.n(2), w.n(1)})}, false},
      {"a number against a label", {t({w.n(2), w.n(1)}), t({w.s("a"), w.n(1)})}, false},
      {"a tuple against a number inside",
       {t({t({w.s("a"), w.n(1)}), w.s("x")}), t({w.n(5), w.s("y")})},
       false},
      {"a label against a tuple inside",
       {t({w.s("a"), w.s("x")}), t({t({w.s("b"), w.n(1)}), w.s("y")})},
       false},
  };
  TupleListCase many{"many labels, some repeated", {}, true};
  for (int i = 0; i < 3000; ++i) {
    const std::string label = "l" + std::to_string(i % 700);
    many.items.push_back(
        t({w.s(label.c_str()), i % 3 == 0 ? w.f(2.5) : w.n(i), w.s(i % 2 ? "odd" : "even")}));
  }
  cases.push_back(std::move(many));
  for (const TupleListCase& c : cases) {
    const LRef tree = list(c.items, line(1));
    const Typed fast = typed(tree, false);
    const Typed general = typed(tree, true);
    EXPECT_EQ(fast.message, general.message) << c.what;
    EXPECT_EQ(general.tuple_runs, 0u) << c.what;
    if (!c.joins) {
      EXPECT_NE(fast.message.find("incompatible types"), std::string::npos)
          << c.what << ": " << fast.message;
      continue;
    }
    ASSERT_TRUE(fast.type && general.type) << c.what << ": " << fast.message;
    EXPECT_TRUE(*fast.type == *general.type) << c.what;
    EXPECT_TRUE(same_spans(*fast.type, *general.type)) << c.what;
    EXPECT_EQ(fast.tuple_runs, c.items.size() > 1 ? 1u : 0u) << c.what;
  }
}

TEST(TupleListsTest, DictKeysOfTuplesAsTheJoinOfEachKey) {
  Written w;
  const auto t = [](std::vector<LRef> components) { return tuple(std::move(components)); };
  std::vector<std::pair<LRef, LRef>> entries;
  for (int i = 0; i < 40; ++i)
    entries.emplace_back(t({w.s(i % 4 ? "a" : "b"), w.s(("k" + std::to_string(i % 9)).c_str())}),
                         i % 5 ? w.n(i) : w.f(0.5));
  const Typed fast = typed(dict(entries), false);
  const Typed general = typed(dict(entries), true);
  ASSERT_TRUE(fast.type && general.type) << fast.message;
  EXPECT_EQ(fast.message, general.message);
  EXPECT_TRUE(*fast.type == *general.type);
  EXPECT_TRUE(same_spans(*fast.type, *general.type));
  EXPECT_EQ(fast.tuple_runs, 1u);
}

}  // namespace
}  // namespace bq::typing
