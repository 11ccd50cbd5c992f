/*
 * Exercises lazy streams of values, from the forms that describe them to the items they yield. The
 * function stream_iter turns a form into an iterator, and listed drains that into text, which lets
 * most tests compare one string. Errors have two places to appear: building the iterator can fail
 * as a whole, or a single item can be an error while the rest still follows. Later tests build
 * forms from values through coerce_value_to_type and apply set operations to values, including
 * neutral ones that must stay deferred.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/nested_vec.h"
#include "value_test_helpers.h"
#include "values/value_streams.h"

namespace bq::values {
namespace {

using namespace test;
using F_ = StreamForm;

// The items joined by ", ", or "error: " and the message when building fails.
std::string listed(const StreamForm& form) {
  auto built = stream_iter(form);
  // An error item does not end up here: the loop below writes it in its place among the others, as
  // in "error: Internal error: boom., 1".
  if (!built) return "error: " + message(built.error());
  std::string out;
  auto& stream = *(*built);
  while (auto item = stream.next()) out += (out.empty() ? "" : ", ") + text(*item);
  return out;
}

// Wraps both item lists as boxed forms and combines them by kind. A kind other than the three
// named ends up as a symmetric difference, so testing another set form here needs a case of its
// own.
F_ pair_form(F_::Kind kind, std::vector<Value> a, std::vector<Value> b) {
  auto lhs = boxed(items_form(std::move(a)));
  auto rhs = boxed(items_form(std::move(b)));
  switch (kind) {
    case F_::Kind::Intersect:
      return F_{F_::Intersect{lhs, rhs}};
    case F_::Kind::Union:
      return F_{F_::Union{lhs, rhs}};
    case F_::Kind::Diff:
      return F_{F_::Diff{lhs, rhs}};
    default:
      return F_{F_::SymmetricDiff{lhs, rhs}};
  }
}

Lam plus_one() {
  // Returns an error value for a non-number instead of casting it, so a test can show the function
  // failing on a single item.
  return make_lam([](Value v) {
    if (!v.is<Constant>()) return failing("not a number");
    return I(v.as<Constant>().number.as_integer() + 1);
  });
}

TEST(ValueStreams, SetFormsYieldTheirItemsInOrder) {
  struct Case {
    F_::Kind kind;
    std::vector<Value> lhs, rhs;
    std::string items;
  };
  // Union chains its sides and keeps the shared 2 twice. The symmetric difference gives the first
  // side's leftovers and then the second's: 1, 2, 3 against 3, 4 leaves 1, 2 and then 4. There an
  // error in the first side fails the build, unlike in the intersection.
  const std::vector<Case> cases = {
      {F_::Kind::Union, {I(1), I(2)}, {I(2), I(3)}, "1, 2, 2, 3"},
      {F_::Kind::Intersect, {I(1), I(2)}, {I(2), I(3)}, "2"},
      {F_::Kind::SymmetricDiff, {I(1), I(2)}, {I(2), I(3)}, "1, 3"},
      {F_::Kind::Diff, {I(1), I(2)}, {I(2), I(3)}, "1"},
      {F_::Kind::SymmetricDiff, {I(1), I(2), I(3)}, {I(3), I(4)}, "1, 2, 4"},
      {F_::Kind::Diff, {I(1), I(2)}, {}, "1, 2"},
      {F_::Kind::Intersect, {I(1), I(2)}, {}, ""},
      // An integer and a float of one value are one element; repeats of the first stay.
      {F_::Kind::Intersect, {I(1), I(1), S("a")}, {F(1.0)}, "1, 1"},
      {F_::Kind::Diff, {F(2.0), I(3), S("a")}, {I(2), S("a")}, "3"},
      // Error items of the first stream pass; one in the second fails the building.
      {F_::Kind::Intersect, {failing(), I(1)}, {I(1)}, "error: Internal error: boom., 1"},
      {F_::Kind::Intersect, {}, {I(1), failing()}, "error: Internal error: boom."},
      {F_::Kind::SymmetricDiff, {failing()}, {}, "error: Internal error: boom."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listed(pair_form(c.kind, c.lhs, c.rhs)), c.items) << static_cast<int>(c.kind);
}

TEST(ValueStreams, UniqueKeepsFirstOccurrences) {
  EXPECT_EQ(listed(F_{F_::Unique{boxed(items_form({I(2), I(1), I(2), I(3), I(1)}))}}), "2, 1, 3");
  // Equality reaches into tuples: (1, a) and (1.0, a) count as one item, and the first seen, the
  // integer one, is kept.
  EXPECT_EQ(listed(F_{F_::Unique{boxed(items_form(
                {I(1), F(1.0), tuple_value({I(1), S("a")}), tuple_value({F(1.0), S("a")})}))}}),
            "1, (1, a)");
  // An error item does not pass through as it would in a map; it fails the build.
  EXPECT_EQ(listed(F_{F_::Unique{boxed(items_form({I(1), failing()}))}}),
            "error: Internal error: boom.");
}

TEST(ValueStreams, ProductsAreLexicographicWithTheLastComponentFastest) {
  // With no components there is exactly one combination, the empty tuple, whereas a single empty
  // component, as in with_empty below, leaves none.
  F_::Product none;
  EXPECT_EQ(listed(F_{none}), "()");
  F_::Product two;
  two.components.push_back(items_form({I(1), I(2)}));
  two.components.push_back(items_form({S("a"), S("b")}));
  EXPECT_EQ(listed(F_{two}), "(1, a), (1, b), (2, a), (2, b)");
  F_::Product three = two;
  three.components.push_back(F_{F_::Range{0, 2}});
  EXPECT_EQ(listed(F_{three}),
            "(1, a, 0), (1, a, 1), (1, b, 0), (1, b, 1), (2, a, 0), (2, a, 1), (2, b, 0), "
            "(2, b, 1)");
  F_::Product with_empty = two;
  with_empty.components.push_back(F_{F_::Range{0, 0}});
  EXPECT_EQ(listed(F_{with_empty}), "");
}

TEST(ValueStreams, ArraysRangesAndJaggedLeaves) {
  std::vector<Value> six;
  for (int i = 0; i < 6; ++i) six.push_back(I(i));
  auto grid = containers::DelayedArray<Value>(
      containers::Dims{2, 3}, containers::array_producer<Value>([](containers::Index i) {
        return tuple_value(
            {I(static_cast<std::int64_t>(i[0])), I(static_cast<std::int64_t>(i[1]))});
      }));
  EXPECT_EQ(listed(F_{F_::FromTensor{grid}}), "(0, 0), (0, 1), (0, 2), (1, 0), (1, 1), (1, 2)");
  // The producer throws if called, so listing this 0 x 5 array also proves that no element is
  // read.
  auto empty = containers::DelayedArray<Value>(
      containers::Dims{0, 5},
      containers::array_producer<Value>([](containers::Index) -> Value { throw 1; }));
  EXPECT_EQ(listed(F_{F_::FromTensor{empty}}), "");
  auto scalar = containers::DelayedArray<Value>(
      containers::Dims{},
      containers::array_producer<Value>([](containers::Index) { return I(7); }));
  EXPECT_EQ(listed(F_{F_::FromTensor{scalar}}), "7");

  auto elements = tensor_elements(grid);
  EXPECT_EQ(elements->size_hint(), (containers::SizeHint{6, 6}));
  elements->next();
  EXPECT_EQ(elements->size_hint(), (containers::SizeHint{5, 5}));

  EXPECT_EQ(listed(F_{F_::Range{3, 3}}), "");
  // A range whose start is past its stop is empty. The size hint is checked as well, because a
  // plain 2 - 5 would not give the zero count expected.
  EXPECT_EQ(listed(F_{F_::Range{5, 2}}), "");
  EXPECT_EQ((*stream_iter(F_{F_::Range{5, 2}}))->size_hint(), (containers::SizeHint{0, 0}));
  EXPECT_EQ(listed(F_{F_::Range{2, 5}}), "2, 3, 4");

  EXPECT_EQ(listed(F_{F_::FromJaggedArray{jagged({{1, 2}, {}, {3}})}}), "1, 2, 3");
}

TEST(ValueStreams, MapFilterEnumerateChainAndFlatMap) {
  auto three = boxed(items_form({I(1), S("a"), I(3)}));
  // The function fails on one item: the building succeeds, that item is an error.
  EXPECT_EQ(listed(F_{F_::Map{plus_one(), three}}), "2, error: Internal error: not a number., 4");

  // Strings get the integer 1, which is not a Bool, so that item turns into an error in place
  // while the items after it are still filtered.
  Lam odd = make_lam([](Value v) {
    if (v.is<String>()) return I(1);
    return bool_value(v.as<Constant>().number.as_integer() % 2 == 1);
  });
  EXPECT_EQ(listed(F_{F_::Filter{odd, boxed(items_form({I(1), I(2), S("s"), I(3)}))}}),
            "1, error: Could not convert value from integer to Bool, 3");

  EXPECT_EQ(listed(F_{F_::Enumerate{three}}), "(0, 1), (1, a), (2, 3)");

  // Both sides share one boxed form, and each must run through it from the beginning.
  auto twice = F_{F_::Union{three, three}};
  EXPECT_EQ(listed(twice), "1, a, 3, 1, a, 3");

  // Each x becomes range(x) read through the natural-number reading.
  auto counts = boxed(items_form({I(2), I(0), S("bad"), I(1)}));
  // The items 2, 0, "bad" and 1 expand to 0, 1, to nothing, to one error item and to 0. Failing to
  // read "bad" leaves the item after it intact.
  F_ flat{F_::FlatMap{make_lam([](Value v) { return v; }), counts,
                      std::make_shared<const ast::ToStreamDict>(natural_dict())}};
  EXPECT_EQ(listed(flat), "0, 1, error: Could not convert value from string to Constant, 0");
}

TEST(ValueStreams, DrainsStopAtTheFirstErrorItem) {
  auto good = *stream_iter(items_form({I(1), I(2)}));
  EXPECT_EQ(drain_values(*good)->size(), 2u);
  auto bad = *stream_iter(items_form({I(1), failing("first"), failing("second")}));
  // Draining turns an error item into a failure of the whole, and since it stops there the message
  // is that of the first error, not the second.
  auto drained = drain_values(*bad);
  ASSERT_FALSE(drained.has_value());
  EXPECT_EQ(message(drained.error()), "Internal error: first.");
}

TEST(ValueStreams, ClonesIterateIndependently) {
  int calls = 0;
  Lam counted = make_lam([&calls](Value v) {
    ++calls;
    return v;
  });
  F_ map{F_::Map{counted, boxed(F_{F_::Range{0, 3}})}};
  F_ copy = map;
  EXPECT_EQ(listed(copy), "0, 1, 2");
  EXPECT_EQ(listed(map), "0, 1, 2");
  // Results are not cached between iterations: two listings of three items call the function six
  // times.
  EXPECT_EQ(calls, 6);

  auto product = (*stream_iter(F_{F_::Product{{F_{F_::Range{0, 2}}, F_{F_::Range{0, 2}}}}}));
  product->next();
  // The clone is taken after (0, 0) and starts from that position; the original moving on to (0,
  // 1) must not advance it.
  auto later = product->clone();
  EXPECT_EQ(text(*product->next()), "(0, 1)");
  EXPECT_EQ(text(*later->next()), "(0, 1)");
  EXPECT_EQ(text(*later->next()), "(1, 0)");
}

TEST(ValueStreams, ReadingValuesAsSets) {
  struct Case {
    ast::ToStreamDict dict;
    Value value;
    std::string items;
  };
  // Natural numbers accept a float with no fraction, so 3.0 reads like 3, while 2.5 and -1 are
  // refused. A tensor is not taken as a jagged array. A product needs a tuple and reads each
  // component with its own dictionary, so 2 paired with a stream of a becomes (0, a), (1, a).
  const std::vector<Case> cases = {
      {natural_dict(), I(3), "0, 1, 2"},
      {natural_dict(), F(3.0), "0, 1, 2"},
      {natural_dict(), I(0), ""},
      {natural_dict(), I(-1), "error: Could not convert value from negative integer -1 to usize"},
      {natural_dict(), F(2.5),
       "error: Could not convert value from floating point number 2.5 to usize"},
      {natural_dict(), failing(), "error: Internal error: boom."},
      {tensor_dict(), stream_of({I(1)}), "error: Could not convert value from stream to Tensor"},
      {tensor_dict(), tensor_value(array({I(4), I(5)})), "4, 5"},
      {jagged_dict(), tensor_value(array({})),
       "error: Could not convert value from tensor to JaggedArray"},
      {jagged_dict(), jagged_value(jagged({{1}, {2, 3}})), "1, 2, 3"},
      {stream_dict(), stream_of({I(9)}), "9"},
      {stream_dict(), I(9), "error: Could not convert value from integer to Stream"},
      {ast::ToStreamDict::Product{{natural_dict(), stream_dict()}},
       tuple_value({I(2), stream_of({S("a")})}), "(0, a), (1, a)"},
      {ast::ToStreamDict::Product{{natural_dict(), stream_dict()}}, tuple_value({I(2), I(1)}),
       "error: Could not convert value from integer to Stream"},
      {ast::ToStreamDict::Product{{natural_dict()}}, I(2),
       "error: Could not convert value from integer to Tuple"},
      {dict_dict(), I(2), "error: Could not convert value from integer to Dict"},
  };
  for (const Case& c : cases) {
    auto form = coerce_value_to_type(c.dict, c.value);
    const std::string got = !form ? "error: " + message(form.error()) : listed((*form));
    EXPECT_EQ(got, c.items) << text(c.value);
  }
}

TEST(ValueStreams, DictionariesYieldTheirValuesInKeyOrder) {
  // The key 3 goes in before 1 and its value comes out first, so the order is that of insertion
  // and not of size.
  auto keys = std::make_shared<containers::KeySet>();
  keys->insert(containers::Subscript{{containers::SubscriptItem::integer(3)}});
  keys->insert(containers::Subscript{{containers::SubscriptItem::integer(1)}});
  auto d = containers::delayed_dict_from_keys<Value>(
      keys, [](const containers::Subscript& k) { return I(10 * k.items[0].as_integer()); });
  auto form = coerce_value_to_type(dict_dict(), dict_value(d));
  EXPECT_EQ(listed((*form)), "30, 10");
  auto none = containers::delayed_dict_from_keys<Value>(
      std::make_shared<containers::KeySet>(), [](const containers::Subscript&) { return I(0); });
  EXPECT_EQ(listed((*coerce_value_to_type(dict_dict(), dict_value(none)))), "");
}

TEST(ValueStreams, UniqueAndEnumerateOfAValueReadAsASet) {
  // Here eval_op_coerce_arg_b enumerates the set, while eval_op_coerce_arg removes its duplicates.
  EXPECT_EQ(listed((*eval_op_coerce_arg_b(natural_dict(), I(2)))), "(0, 0), (1, 1)");
  EXPECT_EQ(listed((*eval_op_coerce_arg(stream_dict(), stream_of({I(2), I(1), I(2)})))), "2, 1");
  EXPECT_EQ(text(eval_op_coerce_arg(stream_dict(), I(1))),
            "error: Could not convert value from integer to Stream");
}

TEST(ValueStreams, SetOperationsOfValues) {
  auto listed_value = [](EvalResult<Value> r) {
    if (!r) return "error: " + message(r.error());
    return listed(*(*r).as<Stream>().form);
  };
  using Op = ast::BinaryLogicalOp;
  EXPECT_EQ(
      listed_value(stream_set_operation(Op::Or, stream_of({I(1), I(2)}), stream_of({I(2), I(3)}))),
      "1, 2, 2, 3");
  EXPECT_EQ(
      listed_value(stream_set_operation(Op::And, stream_of({I(1), I(2)}), stream_of({I(2), I(3)}))),
      "2");
  EXPECT_EQ(
      listed_value(stream_set_operation(Op::Xor, stream_of({I(1), I(2)}), stream_of({I(2), I(3)}))),
      "1, 3");
  EXPECT_EQ(listed_value(
                stream_set_operation(Op::Diff, stream_of({I(1), I(2)}), stream_of({I(2), I(3)}))),
            "1");
  // The error of the left operand wins over that of the failing right one. With a valid left the
  // right one's error appears, even though that left is empty.
  EXPECT_EQ(listed_value(stream_set_operation(Op::Or, I(1), failing())),
            "error: Could not convert value from integer to Stream");
  EXPECT_EQ(listed_value(stream_set_operation(Op::Or, stream_of({}), failing())),
            "error: Internal error: boom.");

  // Neutral operands: only the concrete one is read.
  EXPECT_EQ(text(stream_set_operation(Op::And, unknown(), I(1))),
            "error: Could not convert value from integer to Stream");
  auto both = stream_set_operation(Op::Xor, unknown(), unknown(1));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(value_kind_name((*both)), "stream operation");
  // The neutral operand is on the left, and the term must record that side, because a difference
  // is not symmetric.
  auto left = stream_set_operation(Op::Diff, unknown(), stream_of({I(1)}));
  ASSERT_TRUE(left.has_value());
  const auto& term = *(*left).as<Neutral>().term;
  const auto& op = std::get<NeutralTerm::StreamBinaryLogical>(term.node);
  EXPECT_EQ(op.op, Op::Diff);
  EXPECT_TRUE(std::holds_alternative<NeutralPair::NeutralLeft>(op.operands.node));
}

}  // namespace
}  // namespace bq::values
