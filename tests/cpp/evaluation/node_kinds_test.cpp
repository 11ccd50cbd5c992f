// Node kinds whose rules go beyond handing values to an operation: list and dictionary
// literals, slices, lambdas and their names, the fused fold, ranges, category labels, shape
// queries and dictionary views.
#include <gtest/gtest.h>

#include "containers/delayed_dict.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "eval_fixtures.h"
#include "diagnostics/records/type_error.h"
#include "evaluation/evaluator_ops.h"
#include "typing/inference/typing_env.h"
#include "values/value_streams.h"

namespace bq::evaluation::testing {
namespace {

using ast::OverloadedFoldOp;

// The span goes to the list node alone and the element literals get none, so an error carrying
// this span can only have come from the list itself.
LRef natural_list(std::vector<std::int64_t> items, ast::SrcSpan span = {}) {
  std::vector<LRef> refs;
  for (std::int64_t i : items) refs.push_back(lit(i));
  return list(std::move(refs), std::move(span));
}

TEST(ListLiterals, FirstAxisLengthIsCheckedWhenKnown) {
  auto r = model_resolver();  // m = 4
  // Wraps one dimension type into a one-axis tensor of naturals. The dimension decides whether
  // there is a length to check: a range over `m` fixes it at 4, a plain natural leaves it open.
  auto typed_by = [](LType dim) { return lt(ltensor({std::move(dim)}, lnatural())); };
  // Three elements, and seventy (a list long enough to be lowered whole).
  for (const std::size_t length : {3u, 70u}) {
    // The signature asks for 4 elements and the list has 3, then 70, so both a list that is too
    // short and one that is too long must fail. The parentheses of the vector make `length` copies
    // of 1, where braces would be read as a list of two elements.
    auto mismatch = lower_and_evaluate(
        r, *checked(sig(natural_list(std::vector<std::int64_t>(length, 1), line(8)),
                        typed_by(lrange(var("m"))))));
    // Reading `error()` of a result that holds a value is undefined, so success has to end the
    // test before the next statement looks inside.
    ASSERT_FALSE(mismatch.has_value());
    const auto* type_error =
        std::get_if<diagnostics::CompilerErrorMessage::TypeError>(&mismatch.error().error->value);
    ASSERT_NE(type_error, nullptr);
    // The reason sits two variants deep: the compiler error holds a type error, which holds the
    // mismatch. Each `get_if` gives null for another alternative, hence an assertion before each
    // dereference.
    const auto* first = std::get_if<diagnostics::TypeErrorMessage::FirstDimensionMismatch>(
        &type_error->error->value);
    ASSERT_NE(first, nullptr);
    // The expected length is the looked-up value of `m`, the actual one is counted from the
    // literal, and the place reported is the span of the list.
    EXPECT_EQ(first->expected, 4u);
    EXPECT_EQ(first->actual, length);
    EXPECT_EQ(first->loc, line(8));
  }

  // With a plain natural as the dimension there is nothing to compare with, so the same three
  // elements are accepted and the shape takes its 3 from the literal.
  Value unknown = eval_ok(r, sig(natural_list({1, 2, 3}), typed_by(lnatural())));
  ASSERT_TRUE(unknown.is<values::Tensor>());
  EXPECT_EQ(unknown.as<values::Tensor>().array.shape().size(), 1u);
  EXPECT_EQ(unknown.as<values::Tensor>().array.shape()[0], 3u);
}

// A long list of literals, lowered whole, evaluates as the same list with an element written as
// an expression (lowered a node per element) does.
TEST(ListLiterals, LongListsOfLiteralsEvaluateAsListsOfNodes) {
  auto r = model_resolver();
  // The first element is passed apart from the rest so that two lists can differ in how that one
  // is written and in nothing else. The loop therefore starts at 1 and the list still has `n`
  // elements.
  auto listed = [](std::size_t n, auto element, LRef first) {
    std::vector<LRef> items{std::move(first)};
    for (std::size_t i = 1; i < n; ++i) items.push_back(element(i));
    return list(std::move(items));
  };
  // Each generator would give at index 0 the value the calls below pass as `first`: 0 % 7 is 0,
  // "k" with 0 % 9 is "k0", and 0 % 3 == 0 is true. Both lists thus follow one pattern from the
  // start.
  auto number = [](std::size_t i) { return lit(static_cast<std::int64_t>(i % 7)); };
  auto text = [](std::size_t i) { return str("k" + std::to_string(i % 9)); };
  auto truth = [](std::size_t i) { return boolean(i % 3 == 0); };
  // `[first][0]`: the first element read through a subscript, so that the list is not all literals.
  auto read = [](LRef first) { return sub(list({std::move(first)}), {lit(0)}); };
  for (std::size_t n : {64u, 300u}) {
    // Comparing debug forms checks the kinds of the elements as well as their values, for numbers,
    // strings and booleans in turn.
    EXPECT_EQ(debug_of(eval_ok(r, listed(n, number, lit(0)))),
              debug_of(eval_ok(r, listed(n, number, read(lit(0))))));
    EXPECT_EQ(debug_of(eval_ok(r, listed(n, text, str("k0")))),
              debug_of(eval_ok(r, listed(n, text, read(str("k0"))))));
    EXPECT_EQ(debug_of(eval_ok(r, listed(n, truth, boolean(true)))),
              debug_of(eval_ok(r, listed(n, truth, read(boolean(true))))));
  }
}

TEST(ListLiterals, NestedListsStackOrNest) {
  auto r = model_resolver();
  // Rows of equal length stack into one tensor without a signature asking for it.
  auto square = list({natural_list({1, 2}), natural_list({3, 4})});
  Value tensor = eval_ok(r, square);
  ASSERT_TRUE(tensor.is<values::Tensor>()) << debug_of(tensor);
  const auto& array = tensor.as<values::Tensor>().array;
  ASSERT_EQ(array.ndim(), 2u);
  EXPECT_EQ(array.shape()[0], 2u);
  EXPECT_EQ(array.shape()[1], 2u);
  // Row 1, column 0 holds 3, while the transposed position (0, 1) holds 2, so a mix-up of the axes
  // would show.
  const std::size_t at[] = {1, 0};
  EXPECT_EQ(debug_of(array.at(at)), "Constant(Integer(3))");

  // The signature has one dimension spec per level, two in all, which matches the depth checked
  // below. The rows have lengths 2 and 1, so they could not form a rectangular tensor.
  std::vector<ast::DimSpec<LP>> two_levels(2);
  LType jagged = LType::Jagged{ast::JaggedSpec<LP>{std::move(two_levels), lt(lnatural())}};
  Value ragged =
      eval_ok(r, sig(list({natural_list({1, 2}), natural_list({3})}), lt(std::move(jagged))));
  ASSERT_TRUE(ragged.is<values::JaggedArray>()) << debug_of(ragged);
  EXPECT_EQ(ragged.as<values::JaggedArray>().array.depth(), 2u);
}

TEST(DictionaryLiterals, EntriesInOrderARepeatedKeyTakingTheLaterValue) {
  auto r = model_resolver();
  // Key 3 is given first with 2 and last with 5. The expected texts keep it in its first place,
  // before key 1, but with the value 5, so a repeat replaces the value and does not move the key.
  Value value = eval_ok(r, dict({{lit(3), lit(2)}, {lit(1), lit(4)}, {lit(3), lit(5)}}));
  ASSERT_TRUE(value.is<values::Dict>()) << debug_of(value);
  const containers::DelayedDict<Value>& entries = value.as<values::Dict>().dict;
  std::vector<std::string> texts;
  // The keys are walked in their stored order and each value is fetched by its key, so the texts
  // check the order and the lookup together. A key is a subscript, here with a single integer
  // item.
  entries.keys.for_each_indexed([&](containers::Index, containers::Subscript key) {
    texts.push_back(std::to_string(key.items.at(0).as_integer()) + ": " +
                    debug_of(entries.get(key)));
    return true;
  });
  EXPECT_EQ(texts,
            (std::vector<std::string>{"3: Constant(Integer(5))", "1: Constant(Integer(4))"}));
}

TEST(Slices, AbsentPartsTakeNoOccurrence) {
  auto r = model_resolver();
  // Only the middle part, the stop, is given. It must come back as the value of `n`, 3, with start
  // and step still absent and not filled in with defaults.
  auto only_stop =
      e(ast::build::slice(ast::located(ast::SliceSpec<LP>{std::nullopt, var("n"), std::nullopt})));
  Value v = eval_ok(r, only_stop);
  ASSERT_TRUE(v.is<values::Slice>());
  const auto& parts = *v.as<values::Slice>().parts;
  EXPECT_FALSE(parts.start.has_value());
  EXPECT_FALSE(parts.step.has_value());
  ASSERT_TRUE(parts.stop.has_value());
  EXPECT_EQ(debug_of(*parts.stop), "Constant(Integer(3))");
  // The stop's failure is reported at the slice's first child occurrence.
  auto failing = e(ast::build::slice(
      ast::located(ast::SliceSpec<LP>{std::nullopt, var("bad", line(3)), std::nullopt})));
  auto error = lower_and_evaluate(r, *checked(failing));
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(diagnostics::compiler_item_span(error.error().call_stack.items.front()), line(3));
}

TEST(Lambdas, NamesCombineTheHintsOfTheirPattern) {
  auto r = model_resolver();
  // `name` is the hint expected on the lambda, and an empty one means that the lambda must have no
  // hint at all. In a pair with one named variable the other is filled in by position, giving
  // "i_x1"; a pair with no names stays unnamed.
  struct Case {
    LPatternRef pattern;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {pvar(0, "i"), "i"},
      {pvar(0), std::nullopt},
      {ptuple({pvar(0, "i"), pvar(1)}), "i_x1"},
      {ptuple({pvar(0), pvar(1)}), std::nullopt},
  };
  for (const Case& c : cases) {
    // Index 0 of the pattern's variant is the single variable, so any other index here is a pair.
    // The domain has to follow the pattern, or the lambda would not type.
    const bool pair = c.pattern->inner.node.index() != 0;
    LTypeRef domain = pair ? lt(ltuple({lnatural(), lnatural()})) : lt(lnatural());
    Value v = eval_ok(r, lam(c.pattern, lit(1), domain));
    ASSERT_TRUE(v.is<values::Lam>());
    const auto& hint = v.as<values::Lam>().hint;
    EXPECT_EQ(hint ? std::optional<std::string>(std::string(hint->text())) : std::nullopt, c.name);
  }
}

TEST(Lambdas, CalledAfterTheEvaluationReturnedStillReadTheCachedNames) {
  auto r = model_resolver();
  // `eval_ok` has returned before the first call of the lambda, so the value must itself keep
  // alive all that its body reads, the resolver's answers included.
  Value f = eval_ok(r, lam(pvar(0, "i"), sub(var("c"), {bvar(0)}), lt(lnatural())));
  ASSERT_TRUE(f.is<values::Lam>());
  const values::Lam& lambda = f.as<values::Lam>();
  EXPECT_EQ(debug_of(lambda(values::integer_value(1))), "Constant(Float(2.0))");
  EXPECT_EQ(debug_of(lambda(values::integer_value(2))), "Constant(Float(4.0))");
  // Two calls have read `c` by now, giving 2.0 at index 1 and 4.0 at index 2, yet the resolver was
  // asked once: later calls use the cached value.
  EXPECT_EQ(r->lookups["c"], 1);
  // A call gives back a plain value and has no separate error channel, so a failure, here index 9
  // into three elements, arrives as an error value.
  Value failed = lambda(values::integer_value(9));
  EXPECT_TRUE(failed.is<values::Error>());
}

TEST(FusedFolds, EmptyCollections) {
  auto r = model_resolver();
  // `range_to(lit(0))` yields no items, so the result comes from the operation alone. Sum gives 0
  // and Prod gives 1, both as integers inside a function although the elements of `v` would be
  // float variables.
  auto over_nothing = [](OverloadedFoldOp op) {
    return fold(op, map_over(lam(pvar(0, "i"), sub(var("v"), {bvar(0)})), range_to(lit(0))));
  };
  EXPECT_EQ(debug_of(eval_ok(r, over_nothing(OverloadedFoldOp::Sum))),
            "Function(Constant(Integer(0)))");
  EXPECT_EQ(debug_of(eval_ok(r, over_nothing(OverloadedFoldOp::Prod))),
            "Function(Constant(Integer(1)))");
  // Min and Max have no neutral element to fall back on, so an empty collection is an error, and
  // the error must name the operation that met it.
  for (OverloadedFoldOp op : {OverloadedFoldOp::Min, OverloadedFoldOp::Max}) {
    auto error = lower_and_evaluate(r, *checked(over_nothing(op)));
    ASSERT_FALSE(error.has_value());
    const auto* empty =
        std::get_if<diagnostics::CompilerErrorMessage::EmptyFold>(&error.error().error->value);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->operator_, op);
  }
}

TEST(FusedFolds, AFailingElementEndsTheFoldWithItsItems) {
  auto r = model_resolver();
  // sum(c[i] for i in range(m)): c has three elements, m is 4.
  auto body = sub(var("c"), {bvar(0)}, line(2));
  // Indices 0, 1 and 2 succeed and index 3 fails, so the partial sum has to be dropped and the
  // error returned.
  auto expr = fold(OverloadedFoldOp::Sum, map_over(lam(pvar(0, "i"), body), range_to(var("m"))));
  auto error = lower_and_evaluate(r, *checked(expr));
  ASSERT_FALSE(error.has_value());
  const std::vector<std::string> texts = item_texts(error.error());
  ASSERT_FALSE(texts.empty());
  // The item shows the value of the bound variable at the failure, `c[3]`, and not its name. It
  // stands at the front of the stack with the span of the body, ahead of anything the fold adds.
  EXPECT_EQ(texts.front(), "evaluating expression `c[3]`");
  EXPECT_EQ(diagnostics::compiler_item_span(error.error().call_stack.items.front()), line(2));
}

TEST(Ranges, BoundsAndDefaults) {
  auto r = model_resolver();
  // Folding the identity lambda over a range reduces its items to one number: 0+1+2+3+4 = 10 and
  // 2+3+4 = 9, the stop being left out.
  auto items = [&](const LRef& range) {
    return debug_of(
        eval_ok(r, fold(OverloadedFoldOp::Sum, map_over(lam(pvar(0), bvar(0)), range))));
  };
  EXPECT_EQ(items(range_to(lit(5))), "Function(Constant(Integer(10)))");
  EXPECT_EQ(items(range_from(lit(2), lit(5))), "Function(Constant(Integer(9)))");
  // A negative step counts down from the start: 5, 3, 1, and the next item, -1, would be past the
  // stop, so the sum is 9.
  EXPECT_EQ(items(range_step(lit(5), lit(0), lit(-2))), "Function(Constant(Integer(9)))");
}

TEST(CategoryLabels, ValuesInStoredOrderAndTheirCount) {
  auto r = model_resolver();
  // "b" is stored before "a" on purpose: sorted labels would come out the other way round.
  r->labels["L"] = {containers::SubscriptItem::string("b"), containers::SubscriptItem::string("a")};
  typing::TypingEnv env = model_env();
  env.declare_category_label(name("L"));
  env.declare_category_label(name("M"));
  // The nodes are typed against the local environment, which declares both labels. `std::get`
  // throws if typing gave an error instead of a tree.
  auto typed = [&](L node) {
    return std::get<typing::ExprRef>(typing::infer_type(env, e(std::move(node))));
  };
  auto n = lower_and_evaluate(r, *typed(L::CategoryLabelCount{name("L"), {}}));
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(debug_of(*n), "Constant(Integer(2))");
  auto labels = lower_and_evaluate(r, *typed(L::IterCategoryLabels{name("L"), {}}));
  ASSERT_TRUE(labels.has_value());
  auto items = values::stream_iter(*labels->as<values::Stream>().form);
  std::vector<std::string> texts;
  while (auto v = (*items)->next()) texts.push_back(debug_of(*v));
  EXPECT_EQ(texts, (std::vector<std::string>{"String(\"b\")", "String(\"a\")"}));
  // `M` is declared for typing but has no entry in the resolver, so the node types and the failure
  // appears only on evaluation.
  auto missing = lower_and_evaluate(r, *typed(L::CategoryLabelCount{name("M"), {}}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(std::holds_alternative<diagnostics::CompilerErrorMessage::NamespaceError>(
      missing.error().error->value));
}

TEST(ShapeQueries, TensorsAndJaggedArrays) {
  const Value matrix = values::tensor_value(containers::DelayedArray<Value>(
      containers::Dims{2, 3}, containers::array_producer<Value>(
                                  [](containers::Index) { return values::integer_value(0); })));
  // Rows of lengths 2 and 1 give the jagged array an outer length of 2 and no common inner length,
  // which the shape queries below depend on.
  std::vector<containers::DelayedJaggedArray<Value>> rows;
  rows.push_back(
      containers::jagged_from_values<Value>({values::integer_value(1), values::integer_value(2)}));
  rows.push_back(containers::jagged_from_values<Value>({values::integer_value(3)}));
  const Value ragged = values::jagged_value(*containers::jagged_from_rows(std::move(rows)));
  struct Case {
    const char* what;
    Value operand;
    bool jagged;
    ShapeQuery query;
    // Null marks the cases for which the loop compares nothing; their outcomes are checked one by
    // one after it.
    const char* result;  // debug form, or the message of the failure
  };
  const std::vector<Case> cases = {
      {"tensor shape",
       matrix,
       false,
       {},
       "Tuple(Tuple([Constant(Integer(2)), Constant(Integer(3))]))"},
      {"tensor axis 1", matrix, false, {1}, "Constant(Integer(3))"},
      {"tensor axis 2", matrix, false, {2}, nullptr},
      {"jagged shape", ragged, true, {}, nullptr},
      {"jagged axis 0", ragged, true, {0}, "Constant(Integer(2))"},
      {"jagged axis 1", ragged, true, {1}, nullptr},
      {"jagged axis 2", ragged, true, {2}, nullptr},
  };
  for (const Case& c : cases) {
    auto r = apply_shape_op(c.operand, c.query, c.jagged);
    if (c.result) {
      ASSERT_TRUE(r.has_value()) << c.what << ": " << message(r.error());
      EXPECT_EQ(debug_of(*r), c.result) << c.what;
    }
  }
  auto jagged_shape = apply_shape_op(ragged, {}, true);
  ASSERT_TRUE(jagged_shape.has_value());
  // The outer length is known, but the rows differ in length, so the second item is an empty
  // option and not a number.
  const auto& items = jagged_shape->as<values::Tuple>().items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(debug_of(items[0]), "Constant(Integer(2))");
  EXPECT_TRUE(items[1].is<values::Option>());
  EXPECT_FALSE(items[1].as<values::Option>().value->has_value());
  using CE = diagnostics::CompilerErrorMessage;
  auto beyond = apply_shape_op(matrix, {2}, false);
  ASSERT_FALSE(beyond.has_value());
  const auto* exceeds = std::get_if<CE::LenAtExceedsDimension>(&beyond.error().error->value);
  ASSERT_NE(exceeds, nullptr);
  // Axes count from 0, so a tensor of two dimensions has axes 0 and 1, and 2 is the first one
  // refused.
  EXPECT_EQ(exceeds->index, 2u);
  EXPECT_EQ(exceeds->shape_len, 2u);
  auto positive = apply_shape_op(ragged, {1}, true);
  ASSERT_FALSE(positive.has_value());
  EXPECT_TRUE(
      std::holds_alternative<CE::PositiveLenAtOnJaggedArray>(positive.error().error->value));
  // Axis 2 is positive too, yet the error is the one for an axis beyond the depth, so that check
  // takes precedence over the refusal of positive axes.
  auto deep = apply_shape_op(ragged, {2}, true);
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(std::holds_alternative<CE::LenAtExceedsDimension>(deep.error().error->value));
}

TEST(DictionaryViews, KeysValuesAndItemsInKeyOrder) {
  auto map = std::make_shared<containers::KeyMap<containers::Subscript, Value>>();
  containers::Subscript three;
  three.items.push_back(containers::SubscriptItem::integer(3));
  containers::Subscript one;
  one.items.push_back(containers::SubscriptItem::integer(1));
  // Key 3 goes in before key 1, so the views must follow the order of insertion; sorting by key
  // would reverse the expected lists.
  map->insert(three, values::string_value("c"));
  map->insert(one, values::string_value("a"));
  const Value dict = values::dict_value(containers::delayed_dict_from_map<Value>(
      std::shared_ptr<const containers::KeyMap<containers::Subscript, Value>>(map),
      [](const Value& v) { return v; }));
  // Reads a view to its end, turning each item into text, so that whole sequences can be compared.
  auto listed = [](ast::DictOpKind view, const Value& d) {
    auto stream = eval_op_dict_view(d, view);
    EXPECT_TRUE(stream.has_value());
    auto items = values::stream_iter(*stream->as<values::Stream>().form);
    std::vector<std::string> out;
    while (auto v = (*items)->next()) out.push_back(debug_of(*v));
    return out;
  };
  EXPECT_EQ(listed(ast::DictOpKind::Keys, dict),
            (std::vector<std::string>{"Constant(Integer(3))", "Constant(Integer(1))"}));
  EXPECT_EQ(listed(ast::DictOpKind::Values, dict),
            (std::vector<std::string>{"String(\"c\")", "String(\"a\")"}));
  EXPECT_EQ(listed(ast::DictOpKind::Items, dict).front(),
            "Tuple(Tuple([Constant(Integer(3)), String(\"c\")]))");
  // An operand that is not a dictionary is refused with an error result.
  auto refused = eval_op_dict_view(values::integer_value(1), ast::DictOpKind::Keys);
  EXPECT_FALSE(refused.has_value());
}

}  // namespace
}  // namespace bq::evaluation::testing
