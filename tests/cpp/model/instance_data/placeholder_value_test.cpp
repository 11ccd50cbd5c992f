// Converting whole placeholder values: arrays from nested lists and object arrays, jagged
// arrays, dictionaries, and converted values read again as sources.
#include <gtest/gtest.h>

#include "model/instance_data/placeholder_value.h"
#include "tree_source.h"

namespace bq::model {
namespace {

using namespace testing;

// Default element type of the helpers below; it rejects negative numbers, which gives the tables a
// simple element error.
const ResolvedDtype kNatural{ResolvedDtype::Scalar{ast::ScalarKind::Natural}};
// Fixes the rank at two and leaves both sizes open, since nullopt on an axis accepts any length.
const DeclaredShape kAny2{std::nullopt, std::nullopt};

// Writes numbers and labels plainly and recurses into tuples. The text starts with "(", so a size
// above 1 means an item has been written and a comma is due. A tuple of 1 and 2 gives "(1, 2)".
std::string element_text(const ElementValue& e) {
  if (const auto* n = std::get_if<numbers::Number>(&e.node)) return numbers::number_text(*n);
  if (const auto* l = std::get_if<DictKeyElement>(&e.node)) return key_plain_text(*l);
  std::string out = "(";
  for (const ElementValue& item : std::get<ElementValue::Tuple>(e.node).items)
    out += (out.size() > 1 ? ", " : "") + element_text(item);
  return out + ")";
}

// Recurses to the elements and keeps empty lists visible as "[]", so that a value's depth and its
// empty rows can be compared as text.
std::string tree_text(const containers::NestedVec<ElementValue>& node) {
  if (node.is_element()) return element_text(node.element());
  std::string out = "[";
  for (const auto& child : node.children()) out += (out.size() > 1 ? ", " : "") + tree_text(child);
  return out + "]";
}

// "scalar 7", "array [2, 2]: 1 2 3 4", "jagged 2: [[1], []]", "dict: 1=>2 3=>4".
std::string describe(const PlaceholderValue& value) {
  if (const auto* s = std::get_if<PlaceholderValue::Scalar>(&value.node))
    return "scalar " + element_text(s->element);
  if (const auto* a = std::get_if<PlaceholderValue::Array>(&value.node)) {
    // The shape is written before the elements because the elements alone are flat: "array [0, 3,
    // 0]:" has nothing after the colon, yet still shows its three axes.
    std::string out = "array " + support::debug_string(a->array.shape()) + ":";
    for (const ElementValue& e : a->array) out += " " + element_text(e);
    return out;
  }
  // The compact form of numeric arrays reads as the array of its numbers.
  if (const auto* n = std::get_if<PlaceholderValue::Numbers>(&value.node))
    return describe(PlaceholderValue{PlaceholderValue::Array{number_array_elements(n->array)}});
  if (const auto* j = std::get_if<PlaceholderValue::JaggedArray>(&value.node))
    return "jagged " + std::to_string(j->jagged->dim) + ": " + tree_text(j->jagged->data);
  // Last alternative, so std::get throws if the value is none of the kinds handled above. Entries
  // are written in stored order, which lets a test see the place of a repeated key.
  std::string out = "dict:";
  for (const auto& [k, v] : *std::get<PlaceholderValue::Dict>(value.node).entries)
    out += " " + dict_key_text(k) + "=>" + element_text(v);
  return out;
}

// Folds success and failure into one string, so a table can list converted values next to error
// messages. A case that expects a value but fails then shows the message in the test output.
std::string placeholder_outcome(const PlaceholderSchema& schema, Tree tree,
                                const CategoryLabelTable& labels = {}) {
  TreeSource source(std::move(tree));
  auto converted = convert_placeholder_value(schema, labels, source);
  if (!converted) return ast::conversion_error_message(converted.error());
  return describe(*converted);
}

// Accepts rows of different lengths on purpose: rows({{1, 2}, {3}}) serves both as valid jagged
// input and as an array that cannot be stacked.
Tree rows(std::vector<std::vector<std::int64_t>> values) {
  std::vector<Tree> out;
  for (const auto& row : values) {
    std::vector<Tree> items;
    for (std::int64_t v : row) items.push_back(num(v));
    out.push_back(list(std::move(items)));
  }
  return list(std::move(out));
}

PlaceholderSchema array(DeclaredShape shape) {
  return PlaceholderSchema{PlaceholderSchema::Array{kNatural, std::move(shape)}};
}
PlaceholderSchema jagged_schema(DeclaredShape shape) {
  return PlaceholderSchema{PlaceholderSchema::JaggedArray{kNatural, std::move(shape)}};
}

// Common start of the message given when rows convert one by one but their shapes do not fit
// together.
const std::string kStackFailure = "Invalid array shape while constructing an array: ";

// Nested lists are checked level by level, object arrays at once. Three rows against {2, any} are
// reported as a list of length 3, while a 3 by 3 object array is reported with its full shape.
// With no declared size on the inner axis, rows of lengths 2 and 1 each pass and fail only when
// stacked.
TEST(PlaceholderValueTest, ArraysFromNestedListsAndObjectArrays) {
  const struct {
    PlaceholderSchema schema;
    Tree input;
    std::string expected;
  } cases[] = {
      {array({2, std::nullopt}), rows({{1, 2, 3}, {4, 5, 6}}), "array [2, 3]: 1 2 3 4 5 6"},
      {array({2, std::nullopt}), rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
       "Could not convert value from list of length 3 to array of shape [Some(2), None]"},
      {array({2, std::nullopt}),
       object_array({3, 3},
                    {num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9)}),
       "Could not convert value from array of shape [3, 3] to array of shape [Some(2), None]"},
      {array(kAny2), object_array({2, 1}, {num(1), num(2)}), "array [2, 1]: 1 2"},
      // Deeper sizes are checked by the nested calls, against the rest of the shape.
      {array({std::nullopt, 3}), rows({{1, 2}, {3, 4}}),
       "Could not convert value from list of length 2 to array of shape [Some(3)]"},
      {array(kAny2), rows({{1, 2}, {3}}),
       kStackFailure + "incompatible shapes.\n\nPossible fix: "
                       "ensure the data matches the declared shape."},
      {array({std::nullopt}), list({}), "array [0]:"},
      // No rows: the empty array of the declared rank, other axes as declared.
      {array(kAny2), list({}), "array [0, 0]:"},
      {array({0, 3, std::nullopt}), list({}), "array [0, 3, 0]:"},
      {array({2, 3}), list({}),
       "Could not convert value from list of length 0 to array of shape [Some(2), Some(3)]"},
      {array({std::nullopt}), text("abc"),
       "Could not convert value from Python object of type <class 'str'> to vector"},
      {array({std::nullopt}), num(3),
       "Could not convert value from Python object of type <class 'int'> to vector"},
      {array({}), num(7), "scalar 7"},
      {PlaceholderSchema{PlaceholderSchema::Scalar{kNatural}}, flt(2.0), "scalar 2"},
      // Lists, tuples and object arrays mix at different levels.
      {array(kAny2), tuple({list({num(1)}), object_array({1}, {num(2)})}), "array [2, 1]: 1 2"},
      {array({std::nullopt}), list({num(1), num(-1)}),
       "Value `-1` is out of the valid range: non-negative integers"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(placeholder_outcome(c.schema, c.input), c.expected) << c.expected;
}

// A declared size binds every list of its level, not just the first: under {any, 2} the rows {1,
// 2} and {3} fail at the second, with length 1. Object arrays are checked for rank before sizes,
// so the message names dimensions when the ranks differ and shapes when only the sizes do.
TEST(PlaceholderValueTest, JaggedArraysCheckEveryListOfADeclaredLevel) {
  const struct {
    PlaceholderSchema schema;
    Tree input;
    std::string expected;
  } cases[] = {
      {jagged_schema({2, std::nullopt}), rows({{1, 2, 3}, {4}}), "jagged 2: [[1, 2, 3], [4]]"},
      {jagged_schema({2, std::nullopt}), rows({{1, 2, 3}, {4}, {5}}),
       "Could not convert value from list of length 3 to jagged array of shape [Some(2), None]"},
      {jagged_schema({std::nullopt, 2}), rows({{1, 2}, {3}}),
       "Could not convert value from list of length 1 to jagged array of shape [Some(2)]"},
      // The depth is the declared one, also when the first row is empty.
      {jagged_schema(kAny2), rows({{}, {1}}), "jagged 2: [[], [1]]"},
      {jagged_schema({std::nullopt, std::nullopt, std::nullopt}),
       list({list({}), list({list({num(1)})})}), "jagged 3: [[], [[1]]]"},
      {jagged_schema({}), num(4), "jagged 0: 4"},
      {jagged_schema({std::nullopt}), list({}), "jagged 1: []"},
      {jagged_schema({std::nullopt, std::nullopt, std::nullopt}),
       object_array({1, 2}, {num(1), num(2)}),
       "Could not convert value from tensor of dimension 2 to jagged array of dimension 3"},
      {jagged_schema({3, std::nullopt}), object_array({1, 2}, {num(1), num(2)}),
       "Could not convert value from tensor of shape [1, 2] to jagged array of shape [Some(3), "
       "None]"},
      {jagged_schema(kAny2), object_array({2, 1}, {num(1), num(2)}), "jagged 2: [[1], [2]]"},
      {jagged_schema(kAny2), list({num(1)}),
       "Could not convert value from Python object of type <class 'int'> to vector"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(placeholder_outcome(c.schema, c.input), c.expected) << c.expected;
}

TEST(PlaceholderValueTest, DictionariesCheckEachKeyBeforeItsValue) {
  // Keys and values are both naturals but word their range errors differently, so a message tells
  // which side of an entry failed.
  const DictKeysSpec natural_keys{
      KeyKinds<DictKeyKind>{DictKeyKind{DictKeyKind::Scalar{ScalarKeyKind::Natural}}}};
  const PlaceholderSchema schema{PlaceholderSchema::PartialDict{natural_keys, kNatural}};
  // A key given twice keeps its first place and takes the later value.
  EXPECT_EQ(
      placeholder_outcome(schema, dict({{key(3), num(1)}, {key(1), num(2)}, {key(3), num(5)}})),
      "dict: 3=>5 1=>2");
  // Both entries are bad, the first in its key and the second in its value. The key error is
  // reported because the first entry comes first.
  EXPECT_EQ(placeholder_outcome(schema, dict({{key(-1), num(1)}, {key(1), num(-2)}})),
            "Value `-1` is out of the valid range: natural number key");
  // The same faults in the other order: the value of the first entry fails before the key of the
  // second is looked at. Checking all keys ahead of all values would report -1 here.
  EXPECT_EQ(placeholder_outcome(schema, dict({{key(1), num(-2)}, {key(-1), num(1)}})),
            "Value `-2` is out of the valid range: non-negative integers");
  // An empty list is not taken for an empty dictionary; the kind of the source counts even when
  // there is nothing to convert.
  EXPECT_EQ(placeholder_outcome(schema, list({})),
            "Could not convert value from Python object of type <class 'list'> to dict");

  // Label K has the single value "x", so "y" is a well-formed string key that fails only on the
  // lookup in the table.
  auto values = std::make_shared<CategoryLabelValues>();
  values->insert(DictKeyElement::string("x"));
  CategoryLabelTable labels;
  labels.insert(support::Symbol::intern("K"), values);
  const TotalDictKeysSpec label_keys{KeyKinds<TotalDictKeyKind>{
      TotalDictKeyKind{DictKeyKind::CategoryLabel{support::Symbol::intern("K")}}}};
  const PlaceholderSchema total{PlaceholderSchema::TotalDict{label_keys, kNatural}};
  // Keys missing from the data are not asked for.
  EXPECT_EQ(placeholder_outcome(total, dict({{key("x"), num(1)}}), labels), "dict: \"x\"=>1");
  // The message lists the allowed labels, which come from the table passed in and not from the
  // schema, as the schema holds just the name K.
  EXPECT_EQ(placeholder_outcome(total, dict({{key("y"), num(1)}}), labels),
            "Value `y` is out of the valid range: one of `x`");
}

// Makes one read on a fresh source and returns its error message, or "ok" when the read succeeds.
// The value is taken by copy, so a table can use one value for several reads.
std::string read_failure(PlaceholderValue value, int read) {
  PlaceholderValueSource source(std::move(value));
  std::optional<ast::ConversionError> error;
  // Generic because each read has its own result type. Only the error is kept, as callers ask
  // whether a read is allowed and how a refusal is worded.
  auto keep = [&](auto result) {
    if (!result) error = result.error();
  };
  switch (read) {
    case 0:
      keep(source.as_number());
      break;
    case 1:
      keep(source.as_category_label());
      break;
    case 2:
      keep(source.as_sequence());
      break;
    case 3:
      keep(source.as_array());
      break;
    case 4:
      keep(source.as_jagged());
      break;
    default:
      keep(source.as_dict());
      break;
  }
  return error ? ast::conversion_error_message(*error) : "ok";
}

// Dereferences the result unchecked, so the tree must fit the schema. Inputs expected to fail go
// through placeholder_outcome instead.
PlaceholderValue converted(const PlaceholderSchema& schema, Tree tree) {
  TreeSource source(std::move(tree));
  return *convert_placeholder_value(schema, {}, source);
}

TEST(PlaceholderValueTest, ConvertedValuesReadAsSources) {
  // The order must match the case numbers in read_failure, where Number is 0 and Dict falls to the
  // default branch. Reordering one without the other would pair reads with the wrong messages.
  enum { Number, Label, Sequence, Array, Jagged, Dict };
  // A declared shape without axes yields a scalar, not an array of rank 0. That scalar still reads
  // as an array and as a jagged array, but not as a sequence.
  const PlaceholderValue seven = converted(array({}), num(7));
  const PlaceholderValue grid = converted(array(kAny2), rows({{1, 2}, {3, 4}}));
  // Converted by the same schema as the next value; only the row lengths differ. Equal rows let a
  // jagged value read as an array, and unequal ones make that read fail.
  const PlaceholderValue ragged = converted(jagged_schema(kAny2), rows({{1, 2}, {3}}));
  const PlaceholderValue square = converted(jagged_schema(kAny2), rows({{1, 2}, {3, 4}}));
  const PlaceholderValue keyed = make_dict_value({});
  const PlaceholderValue label{
      PlaceholderValue::Scalar{ElementValue::label(DictKeyElement::string("a"))}};
  const std::string prefix = "Could not convert value from ";
  const struct {
    // A reference to one of the values above, which outlive the table.
    const PlaceholderValue& value;
    int read;
    std::string expected;
  } cases[] = {
      {seven, Number, "ok"},
      {seven, Label, prefix + "scalar to category label value"},
      {seven, Sequence, prefix + "scalar to vector"},
      {seven, Array, "ok"},
      {seven, Jagged, "ok"},
      {seven, Dict, prefix + "primitive value to dict"},
      {label, Number, prefix + "category label value to scalar"},
      {label, Label, "ok"},
      {label, Array, prefix + "category label value to array"},
      {grid, Number, prefix + "array to scalar"},
      {grid, Sequence, prefix + "array of shape [2, 2] to vector"},
      {grid, Jagged, prefix + "array to jagged array"},
      {ragged, Sequence, prefix + "jagged array of dimension 2 to vector"},
      {ragged, Array, prefix + "jagged array to array"},
      {square, Array, "ok"},
      {ragged, Dict, prefix + "jagged array to dict"},
      {keyed, Number, prefix + "dict to scalar"},
      {keyed, Sequence, prefix + "dict to vector"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_failure(c.value, c.read), c.expected) << describe(c.value) << " " << c.read;
}

// Feeds a converted value back through the schema that produced it. The jagged inputs contain
// empty rows, where the depth cannot be seen in the data and has to survive the round trip.
TEST(PlaceholderValueTest, ConvertingAConvertedValueAgainChangesNothing) {
  const struct {
    PlaceholderSchema schema;
    Tree input;
  } cases[] = {
      {array({2, std::nullopt}), rows({{1, 2, 3}, {4, 5, 6}})},
      {jagged_schema({2, std::nullopt}), rows({{1, 2, 3}, {}})},
      {jagged_schema({std::nullopt, std::nullopt, std::nullopt}),
       list({list({}), list({list({num(1)})})})},
  };
  for (const auto& c : cases) {
    const PlaceholderValue first = converted(c.schema, c.input);
    // Built from a const value and therefore a copy, which leaves the first result intact for the
    // comparison below.
    PlaceholderValueSource again(first);
    auto second = convert_placeholder_value(c.schema, {}, again);
    // Stops the case with the message, since the next line dereferences the result.
    ASSERT_TRUE(second.has_value()) << ast::conversion_error_message(second.error());
    EXPECT_EQ(describe(*second), describe(first));
  }
  // A square jagged value reads as an array of its shape.
  PlaceholderValueSource square(converted(jagged_schema(kAny2), rows({{1, 2}, {3, 4}})));
  // Changes the target kind, from jagged to array, and declares both sizes, so the row lengths of
  // the jagged value must supply the shape [2, 2].
  auto as_array = convert_placeholder_value(array({2, 2}), {}, square);
  ASSERT_TRUE(as_array.has_value());
  EXPECT_EQ(describe(*as_array), "array [2, 2]: 1 2 3 4");
}

// A converted array knows its whole shape, so a mismatch names [2, 2] where the nested lists it
// came from would have been reported by length. The jagged target says "tensor" for the same
// source.
TEST(PlaceholderValueTest, AConvertedArrayReadAgainWordsItsOwnMismatches) {
  const PlaceholderValue first = converted(array({2, std::nullopt}), rows({{1, 2}, {3, 4}}));
  const struct {
    PlaceholderSchema schema;
    std::string expected;
  } cases[] = {
      {array({2, 2}), "array [2, 2]: 1 2 3 4"},
      {array({3, std::nullopt}),
       "Could not convert value from array of shape [2, 2] to array of shape [Some(3), None]"},
      {jagged_schema({std::nullopt, 3}),
       "Could not convert value from tensor of shape [2, 2] to jagged array of shape [None, "
       "Some(3)]"},
      {jagged_schema(kAny2), "jagged 2: [[1, 2], [3, 4]]"},
  };
  for (const auto& c : cases) {
    // Every case gets its own source over the same value, so no read can influence the next one.
    PlaceholderValueSource again(first);
    auto second = convert_placeholder_value(c.schema, {}, again);
    EXPECT_EQ(second ? describe(*second) : ast::conversion_error_message(second.error()),
              c.expected);
  }
}

// ---- numeric blocks (the fast path of arrays of numbers) ----

// Offers a block of numbers (handed over two at a time) besides the tree it falls back to, and
// counts what was asked of it.
class BlockSource final : public ValueSource {
 public:
  // Lives in the test and not in the source, which only holds a reference; the caller reads the
  // totals after the conversion.
  struct Counts {
    int blocks = 0;  // blocks requested
    int chunks = 0;  // chunks handed over
  };
  // The counts must outlive the source. The fallback is an empty list and never the given numbers,
  // so a result of "array [0]:" proves that the conversion took the element route.
  BlockSource(std::vector<std::size_t> shape, std::vector<numbers::Number> numbers,
              std::optional<ast::ConversionError> unreadable, Counts& counts)
      : shape_(std::move(shape)),
        numbers_(std::move(numbers)),
        unreadable_(std::move(unreadable)),
        counts_(counts),
        fallback_(Tree{Tree::List{}}) {}

  // The ordinary reads all go to the fallback and are not counted; only block requests and chunks
  // are.
  SourceRead<numbers::Number> as_number() override { return fallback_.as_number(); }
  SourceRead<DictKeyElement> as_category_label() override { return fallback_.as_category_label(); }
  SourceRead<std::vector<SourcePtr>> as_sequence() override { return fallback_.as_sequence(); }
  SourceRead<SourceArray> as_array() override { return fallback_.as_array(); }
  SourceRead<SourceNode> as_jagged() override { return fallback_.as_jagged(); }
  SourceRead<std::vector<SourceEntry>> as_dict() override { return fallback_.as_dict(); }

  // Counts the request before deciding, so a refused block still shows as one. Only the rank is
  // compared here: with an equal rank the block is offered whatever its sizes are, and the size
  // errors are left to the conversion.
  NumberBlockPtr as_number_block(std::span<const std::optional<std::uint64_t>> declared) override {
    ++counts_.blocks;
    if (declared.size() != shape_.size()) return nullptr;
    return std::make_unique<Block>(*this);
  }

 private:
  // Borrows the source for its numbers, its error and its counts, so a block must not be used
  // after the source is gone.
  struct Block final : NumberBlock {
    explicit Block(BlockSource& owner) : NumberBlock(owner.shape_), owner(owner) {}
    // Hands over runs of at most two numbers until the taker returns false. A refused run ends the
    // read without an error, because the taker already knows why it stopped.
    std::optional<ast::ConversionError> read(const Take& take) override {
      const std::span<const numbers::Number> all(owner.numbers_);
      // Six numbers make three chunks, three numbers make one of two and one of one, and an empty
      // list makes none. The counts expected in the tables follow from this step.
      for (std::size_t at = 0; at < all.size(); at += 2) {
        ++owner.counts_.chunks;
        if (!take(all.subspan(at, std::min<std::size_t>(2, all.size() - at)))) return std::nullopt;
      }
      // Reached only when every chunk was accepted, which places the unreadable number after all
      // the readable ones.
      return owner.unreadable_;
    }
    BlockSource& owner;
  };
  std::vector<std::size_t> shape_;
  std::vector<numbers::Number> numbers_;
  std::optional<ast::ConversionError> unreadable_;
  Counts& counts_;
  TreeSource fallback_;
};

std::vector<numbers::Number> ints(std::vector<std::int64_t> values) {
  std::vector<numbers::Number> out;
  for (std::int64_t v : values) out.push_back(numbers::Number::integer(v));
  return out;
}

// One conversion of a block. The shape is given apart from the numbers, so a case can announce
// more numbers than it delivers before an unreadable one.
struct BlockCase {
  const char* name;
  PlaceholderSchema schema;
  std::vector<std::size_t> shape;
  std::vector<numbers::Number> numbers;
  // When set, the read ends with the NaN conversion error after the last chunk.
  bool unreadable;
  std::string expected;
  BlockSource::Counts counts;  // what the conversion should have asked
};

TEST(NumberBlock, ConvertsLikeTheElementRouteAndStopsAtTheFirstFailure) {
  const ResolvedDtype kFloat{ResolvedDtype::Scalar{ast::ScalarKind::Float}};
  const ResolvedDtype kBinary{ResolvedDtype::Scalar{ast::ScalarKind::Binary}};
  const ResolvedDtype kBelow3{ResolvedDtype::RangeNat{3, std::nullopt}};
  // Tuple elements are not plain numbers, so for this type the conversion is expected not to ask
  // for a block at all.
  const ResolvedDtype kTuple{ResolvedDtype::Tuple{{kNatural}}};
  const DeclaredShape k2x3{2, 3};
  // Taken from the error itself, so the table does not depend on its wording.
  const std::string nan = ast::conversion_error_message(ast::nan_conversion_error());
  // Hides the function of the same name above, because the cases here vary the element type as
  // well as the shape.
  auto array = [](ResolvedDtype d, DeclaredShape s) {
    return PlaceholderSchema{PlaceholderSchema::Array{std::move(d), std::move(s)}};
  };
  auto jagged = [](ResolvedDtype d, DeclaredShape s) {
    return PlaceholderSchema{PlaceholderSchema::JaggedArray{std::move(d), std::move(s)}};
  };
  // Sizes come before numbers: shape {2, 4} against {3, 5} is wrong on both axes, is reported for
  // the outer one and costs no chunk. Element errors stop the read: in {1, 3, 0, 0, 0, 0} the 3
  // fails in the first of three possible chunks, so one is counted. An unreadable number is
  // reported only if all numbers before it converted.
  const std::vector<BlockCase> cases = {
      {"array",
       array(kNatural, kAny2),
       {2, 2},
       ints({1, 2, 3, 4}),
       false,
       "array [2, 2]: 1 2 3 4",
       {1, 2}},
      {"declared sizes",
       array(kNatural, k2x3),
       {2, 3},
       ints({1, 2, 3, 4, 5, 6}),
       false,
       "array [2, 3]: 1 2 3 4 5 6",
       {1, 3}},
      {"jagged",
       jagged(kNatural, kAny2),
       {2, 1},
       ints({7, 8}),
       false,
       "jagged 2: [[7], [8]]",
       {1, 1}},
      {"integral floats of a binary type",
       array(kBinary, {std::nullopt}),
       {2},
       {numbers::Number::floating(1.0), numbers::Number::floating(-0.0)},
       false,
       "array [2]: 1 0",
       {1, 1}},
      {"outermost size first",
       array(kNatural, {3, 5}),
       {2, 4},
       ints({}),
       false,
       "Could not convert value from list of length 2 to array of shape [Some(3), Some(5)]",
       {1, 0}},
      {"inner size",
       jagged(kNatural, {std::nullopt, 5}),
       {2, 4},
       ints({}),
       false,
       "Could not convert value from list of length 4 to jagged array of shape [Some(5)]",
       {1, 0}},
      {"an element error stops the read",
       array(kBelow3, {std::nullopt}),
       {6},
       ints({1, 3, 0, 0, 0, 0}),
       true,
       "Value `3` is out of the valid range: natural number less than 3",
       {1, 1}},
      {"converted numbers come before the unreadable one",
       array(kNatural, {std::nullopt}),
       {3},
       ints({1, 2}),
       true,
       nan,
       {1, 1}},
      {"an error before the unreadable one wins",
       array(kNatural, {std::nullopt}),
       {3},
       ints({1, -1}),
       true,
       "Value `-1` is out of the valid range: non-negative integers",
       {1, 1}},
      {"other rank: element route",
       array(kNatural, {std::nullopt}),
       {2, 2},
       ints({1, 2, 3, 4}),
       false,
       "array [0]:",
       {1, 0}},
      {"tuple elements: element route",
       array(kTuple, {std::nullopt}),
       {1},
       ints({1}),
       false,
       "array [0]:",
       {0, 0}},
  };
  for (const BlockCase& c : cases) {
    // Starts from zero in each case, as the expected counts are per conversion.
    BlockSource::Counts counts;
    BlockSource source(c.shape, c.numbers,
                       c.unreadable ? std::optional(ast::nan_conversion_error()) : std::nullopt,
                       counts);
    auto converted = convert_placeholder_value(c.schema, {}, source);
    EXPECT_EQ(converted ? describe(*converted) : ast::conversion_error_message(converted.error()),
              c.expected)
        << c.name;
    // Checked besides the outcome, since the text alone cannot tell whether reading went on after
    // a failure.
    EXPECT_EQ(counts.blocks, c.counts.blocks) << c.name;
    EXPECT_EQ(counts.chunks, c.counts.chunks) << c.name;
  }
}

// Looks at the stored alternative and the kinds directly. describe turns both array forms into the
// same text, so it would not notice a lost compact form or a 1.0 turned into 1.
TEST(NumberBlock, ArraysOfNumbersTakeTheCompactFormWithTheirKinds) {
  const ResolvedDtype kFloat{ResolvedDtype::Scalar{ast::ScalarKind::Float}};
  const ResolvedDtype kBinary{ResolvedDtype::Scalar{ast::ScalarKind::Binary}};
  using N = numbers::Number;
  const struct {
    const char* name;
    ResolvedDtype dtype;
    std::vector<N> numbers;
    // Float keeps each number as given, including -0.0 and the integers between floats, while the
    // binary type turns 1.0 and 0.0 into integers.
    std::string expected;
  } cases[] = {
      {"floats stay floats",
       kFloat,
       {N::floating(1.0), N::floating(-0.0)},
       "Float(1.0) Float(-0.0)"},
      {"mixed kinds kept",
       kFloat,
       {N::integer(1), N::floating(2.5), N::integer(3)},
       "Integer(1) Float(2.5) Integer(3)"},
      {"integral floats of a binary type become integers",
       kBinary,
       {N::floating(1.0), N::floating(0.0)},
       "Integer(1) Integer(0)"},
  };
  for (const auto& c : cases) {
    BlockSource::Counts counts;
    BlockSource source({c.numbers.size()}, c.numbers, std::nullopt, counts);
    auto converted = convert_placeholder_value(
        PlaceholderSchema{PlaceholderSchema::Array{c.dtype, {std::nullopt}}}, {}, source);
    ASSERT_TRUE(converted.has_value()) << c.name;
    const auto* compact = std::get_if<PlaceholderValue::Numbers>(&converted->node);
    // Shows that the result has the compact form, and guards the pointer used below.
    ASSERT_NE(compact, nullptr) << c.name;
    std::string out;
    compact->array.for_each(
        [&](N n) { out += (out.empty() ? "" : " ") + support::debug_string(n); });
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(NumberBlock, CompactArraysReadAgainAsTheArrayOfTheirElements) {
  using N = numbers::Number;
  // One float among integers forces mixed kinds. As 5.5 is no natural number, the two arrays
  // holding it also bring the natural schema below an element it cannot accept.
  const std::vector<N> six{N::integer(1), N::integer(2),    N::integer(3),
                           N::integer(4), N::floating(5.5), N::integer(6)};
  const std::vector<NumberArray> arrays = {
      NumberArray::from_numbers({6}, six),
      NumberArray::from_numbers({2, 3}, six),
      NumberArray::from_numbers({1, 1}, std::span(six).first(1)),
  };
  for (const NumberArray& numbers : arrays) {
    // The same numbers in both stored forms. Each check below compares the two with each other and
    // not with fixed texts, so the element form serves as the reference.
    const PlaceholderValue compact{PlaceholderValue::Numbers{numbers}};
    const PlaceholderValue elements{PlaceholderValue::Array{number_array_elements(numbers)}};
    // Covers all six reads of read_failure, with 5 reaching its default branch.
    for (int read = 0; read < 6; ++read)
      EXPECT_EQ(read_failure(compact, read), read_failure(elements, read))
          << describe(elements) << " read " << read;
    const ResolvedDtype kFloat{ResolvedDtype::Scalar{ast::ScalarKind::Float}};
    // Takes the rank from the array and leaves the sizes open, so neither rank nor size can be the
    // cause of a failure.
    const DeclaredShape any(numbers.ndim(), std::nullopt);
    for (const PlaceholderSchema& schema :
         {PlaceholderSchema{PlaceholderSchema::Array{kFloat, any}},
          PlaceholderSchema{PlaceholderSchema::JaggedArray{kFloat, any}},
          PlaceholderSchema{PlaceholderSchema::Array{kNatural, any}}}) {
      PlaceholderValueSource from_compact(compact), from_elements(elements);
      auto a = convert_placeholder_value(schema, {}, from_compact);
      auto b = convert_placeholder_value(schema, {}, from_elements);
      // Compares messages as well as values, so both forms must also fail in the same way.
      EXPECT_EQ(a ? describe(*a) : ast::conversion_error_message(a.error()),
                b ? describe(*b) : ast::conversion_error_message(b.error()))
          << describe(elements);
    }
  }
}

}  // namespace
}  // namespace bq::model
