// Lists (and dict keys and values) of tuples and of lists, their literal string components' and
// elements' names gathered as the elements are joined, against the join of one element at a time
// that the switch of every fast road forces: the same type, the same spans where the type keeps
// one, the same errors.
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
// components, array elements and axes and dict keys and values.
bool same_spans(const Type& a, const Type& b);

// Compares the span of the cell itself before going into the type it holds, so a difference at any
// level is found.
bool same_cell_spans(const TypeRef& a, const TypeRef& b) {
  return a->src_span == b->src_span && same_spans(a->inner, b->inner);
}

// Equal tags come first: after that check, `get_if` on `b` for the kind found in `a` cannot be
// null, and the branches below dereference it without asking again.
bool same_spans(const Type& a, const Type& b) {
  if (a.tag() != b.tag()) return false;
  if (const auto* x = a.get_if<Type::LiteralString>())
    return x->variants.src_span == b.get_if<Type::LiteralString>()->variants.src_span;
  if (const auto* x = a.get_if<Type::Tuple>()) {
    const auto& y = *b.get_if<Type::Tuple>();
    // The sizes are compared before the loop, which indexes both lists by the length of the first.
    if (x->components.size() != y.components.size()) return false;
    for (std::size_t i = 0; i < x->components.size(); ++i)
      if (!same_cell_spans(x->components[i], y.components[i])) return false;
    return true;
  }
  if (const auto* x = a.get_if<Type::Tensor>()) {
    const auto& y = b.get_if<Type::Tensor>()->spec;
    if (x->spec.shape.size() != y.shape.size()) return false;
    for (std::size_t i = 0; i < y.shape.size(); ++i) {
      // An inferred axis has no cell to compare. Both sides must agree on this before `specified`
      // is dereferenced.
      if (x->spec.shape[i].is_inferred() != y.shape[i].is_inferred()) return false;
      if (!y.shape[i].is_inferred() &&
          !same_cell_spans(*x->spec.shape[i].specified, *y.shape[i].specified))
        return false;
    }
    return same_cell_spans(x->spec.element, y.element);
  }
  if (const auto* x = a.get_if<Type::PartialDict>()) {
    const auto& y = *b.get_if<Type::PartialDict>();
    return same_cell_spans(x->key, y.key) && same_cell_spans(x->value, y.value);
  }
  // A kind without a branch above passes on its tag alone. A type that starts to keep a span worth
  // comparing needs a branch here, or a difference in it goes unnoticed.
  return true;
}

// `type` is empty when the inference failed, and then `message` holds the error. Callers test it
// before reading it.
struct Typed {
  std::string message;  // the type's text or the error's
  std::optional<Type> type;
  std::uint64_t tuple_runs = 0;  // how often tuples or lists were joined component by component
};

// Types `tree` in a new environment, with the fast roads open or, when `general` is set, closed.
// The switch and the counter are global state, so each call sets both before the inference and
// opens the roads again after it.
Typed typed(const LRef& tree, bool general) {
  auto& state = support::fast_road_state;
  auto& taken = state.taken[static_cast<std::size_t>(support::FastRoad::kTupleJoins)];
  // The counter runs on from one inference to the next, so it is cleared here for `tuple_runs` to
  // count this one alone.
  taken.store(0);
  state.general_only.store(general);
  TypingEnv env;
  const TypingResult<ExprRef> result = infer_type(env, tree);
  // Put back at once, so that code typed after this call does not stay on the general road.
  state.general_only.store(false);
  Typed out{message_of(result), std::nullopt, taken.load()};
  if (failure_of(result) == nullptr) out.type = recorded_type(*std::get<ExprRef>(result));
  return out;
}

// Literals each at a span of their own, so that a span the type keeps tells which literal it is.
class Written {
 public:
  // Each literal takes the next line when it is made. Arguments inside braces are evaluated from
  // left to right, so the lines follow the order in which a case is written.
  LRef s(const char* text) { return text_at(text, next()); }
  LRef n(std::int64_t value) { return integer_at(value, next()); }
  LRef f(double value) { return flt(value, next()); }
  // `text` typed as the literal string of every name in `names`, located at the names.
  LRef among(const char* text, const std::vector<const char*>& names) {
    // The names take their line before the text does, because the type is built in an earlier
    // statement. The two spans therefore differ, and a test can tell the names' place from that of
    // the literal.
    std::vector<support::Symbol> symbols;
    for (const char* n : names) symbols.push_back(name(n));
    LType type = LType::LiteralString{ast::located(ast::Variants(symbols), next())};
    return sig(s(text), lt(std::move(type)));
  }

 private:
  ast::SrcSpan next() { return line(++at_); }
  std::uint64_t at_ = 0;
};

// With `error` null, the elements must join into one type. Otherwise both roads must fail with the
// same message, and that message must contain `error`.
struct TupleListCase {
  const char* what;
  std::vector<LRef> items;
  const char* error;  // a part of the error's text when the elements have no join, else null
};

// Looked for as a part of the message, so the types named around it do not have to be written out
// in each case.
constexpr const char* kIncompatible = "incompatible types";

// Each case typed on both roads; `runs` is how many runs of tuples or lists a case starts.
void expect_as_joined_one_by_one(const TupleListCase& c, std::uint64_t runs) {
  // Both roads type the same tree, so the spans in the two results come from the same literals and
  // can be compared directly.
  const LRef tree = list(c.items, line(1));
  const Typed fast = typed(tree, false);
  const Typed general = typed(tree, true);
  EXPECT_EQ(fast.message, general.message) << c.what;
  // Shows that the switch really closes the fast road; otherwise the comparison would set that
  // road against itself.
  EXPECT_EQ(general.tuple_runs, 0u) << c.what;
  // A failing case ends here, after its messages were compared. Its `runs` is not checked, since a
  // join that stops early has no finished count to hold to.
  if (c.error != nullptr) {
    EXPECT_FALSE(fast.type) << c.what;
    EXPECT_NE(fast.message.find(c.error), std::string::npos) << c.what << ": " << fast.message;
    return;
  }
  // Leaves the function if either road failed, because the lines below dereference both types.
  ASSERT_TRUE(fast.type && general.type) << c.what << ": " << fast.message;
  // Equality and spans are checked separately, so a failure tells whether the type is wrong or
  // only the place it points at.
  EXPECT_TRUE(*fast.type == *general.type) << c.what;
  EXPECT_TRUE(same_spans(*fast.type, *general.type)) << c.what;
  // Without this, a case that silently fell back to the general road would still pass all the
  // checks above.
  EXPECT_EQ(fast.tuple_runs, runs) << c.what;
}

// A case whose inner lists (of lists, tuples or dicts) start runs of their own.
struct ListCase {
  // `runs` is given case by case because inner lists are joined too, and each such join counts as
  // a run.
  TupleListCase list;
  std::uint64_t runs;
};

TEST(TupleListsTest, NamesGatheredAsTheJoinOfEachElementGivesThem) {
  // Shared by all the cases, so that no literal in the table has the same span as another.
  Written w;
  const auto t = [](std::vector<LRef> components) { return tuple(std::move(components)); };
  // Most rows turn on whose names and whose span survive. A name can be new, met again, or come in
  // a literal string of several names, before or after the single ones. The later rows fail at the
  // top or inside a nested tuple, with the odd element first or last, so that leaving the fast
  // road partway gives the same error as never taking it.
  std::vector<TupleListCase> cases = {
      {"labels and integers",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.n(2)}), t({w.s("a"), w.n(3)})},
       nullptr},
      {"two label components",
       {t({w.s("a"), w.s("x")}), t({w.s("b"), w.s("y")}), t({w.s("a"), w.s("y")})},
       nullptr},
      // The last element's names are kept where they are while no element adds one.
      {"one label throughout",
       {t({w.s("a"), w.n(1)}), t({w.s("a"), w.n(1)}), t({w.s("a"), w.n(1)})},
       nullptr},
      {"one label in one component",
       {t({w.s("a"), w.s("x")}), t({w.s("b"), w.s("x")}), t({w.s("c"), w.s("x")})},
       nullptr},
      {"a label met again",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.n(1)}), t({w.s("c"), w.n(1)}), t({w.s("a"), w.n(1)}),
        t({w.s("d"), w.n(1)})},
       nullptr},
      {"nested tuples",
       {t({t({w.s("a"), w.n(1)}), w.s("x")}), t({t({w.s("b"), w.n(2)}), w.s("y")}),
        t({t({w.s("a"), w.n(1)}), w.s("x")})},
       nullptr},
      {"floats and integers in a component",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.f(2.5)}), t({w.s("c"), w.n(-3)})},
       nullptr},
      {"lists in a component",
       {t({w.s("a"), list({w.n(1), w.n(2)})}), t({w.s("b"), list({w.n(3), w.n(4)})})},
       nullptr},
      {"a single tuple", {t({w.s("a"), w.n(1)})}, nullptr},
      {"empty tuples", {t({}), t({})}, nullptr},
      // Names typed as a literal string of several: joined whole, the names before them added.
      {"several names among single ones",
       {t({w.s("a"), w.n(1)}), t({w.among("q", {"p", "q"}), w.n(2)}), t({w.s("b"), w.n(3)}),
        t({w.s("p"), w.n(4)})},
       nullptr},
      // Their join with the names so far is they themselves, where they are.
      {"several names that start with the names so far",
       {t({w.among("p", {"p", "q"}), w.n(1)}), t({w.s("p"), w.n(2)})},
       nullptr},
      {"several names last",
       {t({w.s("a"), w.n(1)}), t({w.s("q"), w.n(2)}), t({w.among("p", {"p", "q"}), w.n(3)})},
       nullptr},
      {"plain strings before tuples", {w.s("a"), t({w.s("b"), w.n(1)})}, kIncompatible},
      {"tuples before plain strings",
       {t({w.s("b"), w.n(1)}), t({w.s("c"), w.n(1)}), w.s("a")},
       kIncompatible},
      {"another arity",
       {t({w.s("a"), w.n(1)}), t({w.s("b"), w.n(1)}), t({w.s("c"), w.n(1), w.n(2)})},
       kIncompatible},
      {"another arity inside",
       {t({t({w.s("a"), w.n(1)}), w.s("x")}), t({t({w.s("b"), w.n(1), w.n(2)}), w.s("y")})},
       kIncompatible},
      {"a label against a number", {t({w.s("a"), w.n(1)}), t({w.n(2), w.n(1)})}, kIncompatible},
      {"a number against a label", {t({w.n(2), w.n(1)}), t({w.s("a"), w.n(1)})}, kIncompatible},
      {"a tuple against a number inside",
       {t({t({w.s("a"), w.n(1)}), w.s("x")}), t({w.n(5), w.s("y")})},
       kIncompatible},
      {"a label against a tuple inside",
       {t({w.s("a"), w.s("x")}), t({t({w.s("b"), w.n(1)}), w.s("y")})},
       kIncompatible},
  };
  TupleListCase many{"many labels, some repeated", {}, nullptr};
  // 3000 tuples over 700 labels, so each label comes back at least four times: `l5` at 5, 705,
  // 1405, 2105 and 2805. The second component mixes floats and integers, with 2.5 at each multiple
  // of three, and the third alternates between two names.
  for (int i = 0; i < 3000; ++i) {
    const std::string label = "l" + std::to_string(i % 700);
    many.items.push_back(
        t({w.s(label.c_str()), i % 3 == 0 ? w.f(2.5) : w.n(i), w.s(i % 2 ? "odd" : "even")}));
  }
  cases.push_back(std::move(many));
  // A list of one element has nothing to join and starts no run. Nested tuples are joined within
  // the run of the list around them, so one is the most expected here.
  for (const TupleListCase& c : cases) expect_as_joined_one_by_one(c, c.items.size() > 1 ? 1 : 0);
}

TEST(TupleListsTest, ListsOfLabelsAsTheJoinOfEachElement) {
  Written w;
  const auto t = [](std::vector<LRef> components) { return tuple(std::move(components)); };
  const auto l = [](std::vector<LRef> items) { return list(std::move(items)); };
  // The number after each case is its runs. For `nested lists` it is four: each of the three outer
  // elements joins its two inner lists, and the outer list then joins the three. Inner lists of
  // plain labels start none, so `lists of labels` has only the outer run. A list beside a tuple
  // has no common form to gather into and is written with 0.
  std::vector<ListCase> cases = {
      {{"lists of labels",
        {l({w.s("a"), w.s("b")}), l({w.s("c"), w.s("d")}), l({w.s("a"), w.s("e")})},
        nullptr},
       1},
      {{"one label throughout", {l({w.s("a")}), l({w.s("a")}), l({w.s("a")})}, nullptr}, 1},
      {{"a label repeated inside",
        {l({w.s("a"), w.s("a")}), l({w.s("a"), w.s("b")}), l({w.s("b"), w.s("b")})},
        nullptr},
       1},
      {{"more names than the names so far",
        {l({w.s("a")}), l({w.among("q", {"p", "q", "r"})}), l({w.s("d")})},
        nullptr},
       1},
      // The join of the last list's names with these is these, where they are.
      {{"names that start with the names so far",
        {l({w.among("p", {"p", "q"})}), l({w.s("p")})},
        nullptr},
       1},
      {{"several names among lists of labels",
        {l({w.s("a"), w.s("b")}), l({w.among("q", {"p", "q"}), w.s("c")}), l({w.s("p"), w.s("b")})},
        nullptr},
       1},
      {{"lists of three",
        {l({w.s("a"), w.s("b"), w.s("c")}), l({w.s("d"), w.s("e"), w.s("a")})},
        nullptr},
       1},
      {{"lists of numbers",
        {l({w.n(1), w.n(2)}), l({w.n(3), w.f(2.5)}), l({w.n(-3), w.n(0)})},
        nullptr},
       1},
      {{"lists of tuples",
        {l({t({w.s("a"), w.n(1)})}), l({t({w.s("b"), w.n(2)})}), l({t({w.s("a"), w.n(3)})})},
        nullptr},
       1},
      {{"nested lists",
        {l({l({w.s("a")}), l({w.s("b")})}), l({l({w.s("c")}), l({w.s("d")})}),
         l({l({w.s("a")}), l({w.s("e")})})},
        nullptr},
       4},
      {{"lists in a tuple",
        {t({w.s("a"), l({w.s("x"), w.s("y")})}), t({w.s("b"), l({w.s("y"), w.s("z")})}),
         t({w.s("a"), l({w.s("z"), w.s("w")})})},
        nullptr},
       1},
      {{"a single list", {l({w.s("a"), w.s("b")})}, nullptr}, 0},
      {{"lists of other lengths", {l({w.s("a"), w.s("b")}), l({w.s("c")})}, kIncompatible}, 1},
      {{"lists of other lengths inside",
        {t({w.s("a"), l({w.s("x")})}), t({w.s("b"), l({w.s("y"), w.s("z")})})},
        kIncompatible},
       1},
      {{"a list against a tuple",
        {l({w.s("a"), w.s("b")}), t({w.s("a"), w.s("b")})},
        kIncompatible},
       0},
      {{"a tuple against a list",
        {t({w.s("a"), w.s("b")}), l({w.s("a"), w.s("b")})},
        kIncompatible},
       0},
      {{"a list against a tuple inside",
        {t({w.s("a"), l({w.s("x")})}), t({w.s("b"), t({w.s("x")})})},
        kIncompatible},
       1},
      {{"labels against numbers", {l({w.s("a"), w.s("b")}), l({w.n(1), w.n(2)})}, kIncompatible},
       1},
      {{"numbers against labels", {l({w.n(1), w.n(2)}), l({w.s("a"), w.s("b")})}, kIncompatible},
       1},
      {{"a list against a label", {l({w.s("a")}), w.s("b")}, kIncompatible}, 0},
      {{"a list against a label inside",
        {t({w.s("a"), w.s("x")}), t({w.s("b"), l({w.s("x")})})},
        kIncompatible},
       1},
      {{"lists of other depths", {l({w.s("a")}), l({l({w.s("b")})})}, kIncompatible}, 1},
      {{"an empty list inside", {l({w.s("a")}), l({})}, "empty list"}, 0},
  };
  ListCase many{{"many lists of labels, some repeated", {}, nullptr}, 1};
  ListCase many_in_tuples{{"many lists in tuples", {}, nullptr}, 1};
  // Labels repeat every 700 elements and the second names every 50. As 50 divides 700, a label
  // always comes with the same second name: `l5` with `x5`, both at 5 and at 705. The tuples hold
  // the same labels one level deeper, inside a list.
  for (int i = 0; i < 3000; ++i) {
    const std::string label = "l" + std::to_string(i % 700);
    const std::string other = "x" + std::to_string(i % 50);
    many.list.items.push_back(l({w.s(label.c_str()), w.s(other.c_str())}));
    many_in_tuples.list.items.push_back(
        t({w.s(other.c_str()), l({w.s(label.c_str()), w.s(i % 2 ? "odd" : "even")})}));
  }
  cases.push_back(std::move(many));
  cases.push_back(std::move(many_in_tuples));
  for (const ListCase& c : cases) expect_as_joined_one_by_one(c.list, c.runs);
}

TEST(TupleListsTest, ListsOfDictsAsTheJoinOfEachElement) {
  Written w;
  const auto t = [](std::vector<LRef> components) { return tuple(std::move(components)); };
  const auto d = [](std::vector<std::pair<LRef, LRef>> entries) {
    return dict(std::move(entries));
  };
  // Dicts differ from lists in that their keys may disagree without an error: the cases met to
  // fewer keys and to none still have a type. The first case also writes the same keys in another
  // order. Values that do not join are errors as before.
  std::vector<ListCase> cases = {
      {{"dicts of labels",
        {d({{w.s("a"), w.s("x")}, {w.s("b"), w.s("y")}}),
         d({{w.s("a"), w.s("z")}, {w.s("b"), w.s("x")}}),
         d({{w.s("b"), w.s("w")}, {w.s("a"), w.s("y")}})},
        nullptr},
       1},
      {{"keys met to fewer",
        {d({{w.s("a"), w.n(1)}, {w.s("b"), w.n(2)}}), d({{w.s("b"), w.f(0.5)}})},
        nullptr},
       1},
      {{"keys met to none", {d({{w.s("a"), w.s("x")}}), d({{w.s("b"), w.s("y")}})}, nullptr}, 1},
      {{"one value throughout",
        {d({{w.s("a"), w.s("x")}}), d({{w.s("a"), w.s("x")}}), d({{w.s("a"), w.s("x")}})},
        nullptr},
       1},
      {{"dicts of lists",
        {d({{w.s("a"), list({w.s("x"), w.s("y")})}}), d({{w.s("a"), list({w.s("z"), w.s("x")})}})},
        nullptr},
       1},
      {{"dicts of tuples",
        {d({{w.s("a"), t({w.s("x"), w.n(1)})}}), d({{w.s("a"), t({w.s("y"), w.n(2)})}})},
        nullptr},
       1},
      {{"dicts of dicts",
        {d({{w.s("a"), d({{w.s("k"), w.s("x")}})}}), d({{w.s("a"), d({{w.s("k"), w.s("y")}})}})},
        nullptr},
       1},
      {{"tuples of dicts",
        {t({w.s("p"), d({{w.s("a"), w.s("x")}})}), t({w.s("q"), d({{w.s("a"), w.s("y")}})})},
        nullptr},
       1},
      {{"labels against numbers",
        {d({{w.s("a"), w.s("x")}}), d({{w.s("a"), w.n(1)}})},
        kIncompatible},
       1},
      {{"a dict against a list", {d({{w.s("a"), w.s("x")}}), list({w.s("x")})}, kIncompatible}, 0},
      {{"a dict against a label inside",
        {t({w.s("p"), d({{w.s("a"), w.s("x")}})}), t({w.s("q"), w.s("x")})},
        kIncompatible},
       1},
  };
  ListCase many{{"many dicts of labels", {}, nullptr}, 1};
  // The second key changes along the way: `c` at each multiple of five and `b` elsewhere. Element
  // 0 has the keys `a` and `c`, element 1 has `a` and `b`, so `a` is the only key found in all the
  // dicts, while its value still runs through 700 labels.
  for (int i = 0; i < 3000; ++i) {
    const std::string label = "l" + std::to_string(i % 700);
    many.list.items.push_back(
        d({{w.s("a"), w.s(label.c_str())}, {w.s(i % 5 ? "b" : "c"), w.s(i % 2 ? "odd" : "even")}}));
  }
  cases.push_back(std::move(many));
  for (const ListCase& c : cases) expect_as_joined_one_by_one(c.list, c.runs);
}

// Here the joins happen inside a single dict, over its keys or over its values, and not between
// the elements of a list.
TEST(TupleListsTest, DictKeysOfTuplesAndValuesOfListsAsTheJoinOfEachEntry) {
  Written w;
  const auto t = [](std::vector<LRef> components) { return tuple(std::move(components)); };
  std::vector<std::pair<LRef, LRef>> tuple_keys;
  std::vector<std::pair<LRef, LRef>> list_values;
  // The keys in `tuple_keys` repeat: entries 1 and 10 are both `("a", "k1")`, with the values 1
  // and 0.5. In `list_values` each entry has a key of its own, `k0` to `k39`, and only the names
  // inside the lists come back.
  for (int i = 0; i < 40; ++i) {
    const std::string key = "k" + std::to_string(i % 9);
    tuple_keys.emplace_back(t({w.s(i % 4 ? "a" : "b"), w.s(key.c_str())}),
                            i % 5 ? w.n(i) : w.f(0.5));
    const std::string own = "k" + std::to_string(i);
    list_values.emplace_back(w.s(own.c_str()), list({w.s(key.c_str()), w.s(i % 2 ? "a" : "b")}));
  }
  for (const auto* entries : {&tuple_keys, &list_values}) {
    // The dict is built anew for each road, but from the same entries, so the literals and their
    // spans are the same in both.
    const Typed fast = typed(dict(*entries), false);
    const Typed general = typed(dict(*entries), true);
    ASSERT_TRUE(fast.type && general.type) << fast.message;
    EXPECT_EQ(fast.message, general.message);
    EXPECT_TRUE(*fast.type == *general.type);
    EXPECT_TRUE(same_spans(*fast.type, *general.type));
    // Only one side of each dict holds tuples or lists, the keys in the first and the values in
    // the second, so each starts a single run.
    EXPECT_EQ(fast.tuple_runs, 1u);
  }
}

}  // namespace
}  // namespace bq::typing
