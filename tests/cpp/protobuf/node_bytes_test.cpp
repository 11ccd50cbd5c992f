// The writers of single nodes against the writer of whole messages: the one-pass writer of a
// node's record (whose lengths are widened after the fact) and the writer of plain nodes
// (straight from their fields) must give the bytes the message writer puts in a node list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protobuf/encode_plain_node.h"
#include "protobuf/message_codec.h"
#include "protobuf/node_table.h"

namespace bq::protobuf {
namespace {

// The node field as the writer of a whole expression writes it (no root: the field alone).
std::string listed_bytes(const ExprNodeMsg& node) {
  ExprMsg expr;
  expr.expr_nodes.push_back(node);
  return encode_expr(expr);
}

ExprNodeMsg record_of(const PlainNode& plain) {
  ExprNodeMsg node;
  node.latex.set_empty();
  node.kind = plain.kind;
  node.op = plain.op;
  for (std::size_t slot = 0; slot < plain.refs.size(); ++slot) node.set_ref(slot, plain.refs[slot]);
  node.set_list(0, plain.list);
  return node;
}

ExprNodeMsg number_record(std::int32_t type, std::uint64_t bits) {
  ExprNodeMsg node;
  node.latex.set_empty();
  node.kind = NodeKind::Literal;
  node.literal = LiteralCase::Number;
  node.number_type = type;
  node.number_value = bits;
  return node;
}

constexpr std::uint64_t kTenBytes = ~std::uint64_t{0};

TEST(NodeBytesTest, TheOnePassWriterWritesWhatTheMessageWriterWrites) {
  ExprNodeMsg long_name;  // lengths of two bytes at both levels
  long_name.latex.set_empty();
  long_name.kind = NodeKind::FVar;
  long_name.set_text(std::string(300, 'x'));
  ExprNodeMsg long_text = number_record(0, 0);  // a length of three bytes
  long_text.literal = LiteralCase::String;
  long_text.set_text(std::string(20000, 's'));
  ExprNodeMsg settings;  // settings that take more than 127 bytes, then a short member
  settings.latex.settings().custom_latex = std::string(200, 'L');
  settings.latex.settings().subscript_styles = {1, 2, 1};
  settings.kind = NodeKind::Enumerate;
  settings.set_ref(0, 12);
  std::vector<std::uint64_t> wide(100, kTenBytes);
  ExprNodeMsg tuple;  // a packed list of 1,000 bytes
  tuple.latex.set_empty();
  tuple.kind = NodeKind::Tuple;
  tuple.set_list(0, wide);
  ExprNodeMsg axes;  // a list written one field per entry, past 127 bytes
  axes.latex.set_empty();
  axes.kind = NodeKind::TensorFold;
  axes.op = 2;
  axes.set_ref(0, 1);
  axes.set_list(0, wide);
  ExprNodeMsg bare;
  ExprNodeMsg kind_only;
  kind_only.kind = NodeKind::Comparison;
  const struct {
    const char* what;
    ExprNodeMsg node;
  } cases[] = {
      {"integer 7", number_record(1, 7)},
      {"float -0.5", number_record(2, 0xBFE0000000000000)},
      {"a long name", long_name},
      {"a long string literal", long_text},
      {"long settings", settings},
      {"a long packed list", tuple},
      {"a long unpacked list", axes},
      {"neither settings nor kind", bare},
      {"a kind without settings", kind_only},
  };
  NodeFieldWriter writer;  // one writer for all, as a table uses it
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(writer.write(c.node)), listed_bytes(c.node)) << c.what;
  }
}

TEST(NodeBytesTest, PlainNodesAreWrittenAsTheirRecords) {
  const std::uint64_t two[] = {3, 4};
  const std::uint64_t wide_two[] = {kTenBytes, std::uint64_t{1} << 35};
  const std::uint64_t three[] = {kTenBytes, kTenBytes, kTenBytes};
  const std::vector<std::uint64_t> six(6, kTenBytes);
  const std::vector<std::uint64_t> seven(7, 5);
  const std::vector<std::uint64_t> many(40, kTenBytes);  // a member of over 127 bytes
  const std::uint64_t one[] = {9};
  const std::uint64_t wide_one[] = {kTenBytes};
  const struct {
    const char* what;
    PlainNode node;
  } cases[] = {
      {"an addition", {NodeKind::BinaryNumeric, 1, two, {}}},
      {"wide references", {NodeKind::BinaryNumeric, 3, wide_two, {}}},
      {"operator zero (absent)", {NodeKind::BinaryNumeric, 0, two, {}}},
      {"a negative operator (ten bytes)", {NodeKind::BinaryNumeric, -1, wide_two, {}}},
      {"a negation", {NodeKind::UnaryNumeric, 2, one, {}}},
      {"a reference left absent", {NodeKind::Slice, 0, one, {}}},
      {"three wide references", {NodeKind::Slice, 0, three, {}}},
      {"a subscript without positions", {NodeKind::Subscript, 0, one, {}}},
      {"a subscript of two", {NodeKind::Subscript, 0, one, two}},
      {"the longest short list", {NodeKind::Subscript, 0, wide_one, six}},
      {"a list one past the short ones", {NodeKind::Subscript, 0, one, seven}},
      {"a list past 127 bytes", {NodeKind::Tuple, 0, {}, many}},
      {"an empty tuple", {NodeKind::Tuple, 0, {}, {}}},
  };
  PlainNodeWriter plain;
  NodeFieldWriter records;
  for (const auto& c : cases) {
    ASSERT_TRUE(plain_node_kind(c.node.kind)) << c.what;
    EXPECT_EQ(std::string(plain.node(c.node)), std::string(records.write(record_of(c.node))))
        << c.what;
  }
  const struct {
    std::int32_t type;
    std::uint64_t bits;
  } numbers[] = {{1, 0}, {1, 7}, {1, kTenBytes}, {2, 0}, {2, 0x3FF8000000000000}, {0, 5}, {0, 0}};
  for (const auto& n : numbers) {
    EXPECT_EQ(std::string(plain.number(n.type, n.bits)),
              std::string(records.write(number_record(n.type, n.bits))))
        << "number of type " << n.type << ", bits " << n.bits;
  }
}

TEST(NodeBytesTest, OnlyKindsOfOperatorsReferencesAndOneListArePlain) {
  const struct {
    NodeKind kind;
    bool plain;
  } cases[] = {
      {NodeKind::BinaryNumeric, true}, {NodeKind::Subscript, true},
      {NodeKind::Tuple, true},         {NodeKind::Slice, true},
      {NodeKind::Literal, false},      {NodeKind::FVar, false},
      {NodeKind::TensorFold, false},   {NodeKind::Dict, false},
      {NodeKind::None, false},         {NodeKind::CategoryLabelCount, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_node_kind(c.kind), c.plain) << static_cast<int>(c.kind);
  }
}

// A long list's integer literals are numbered by value apart from the other nodes: equal bytes
// must still find one id whenever they are listed (before that started or after), and bytes
// that differ (a float, settings, a value past the numbered ones) never share one.
TEST(NodeBytesTest, EqualNodesKeepOneIdWhereverTheyAreNumbered) {
  EncodedNodeTable table;
  std::vector<std::string> distinct;  // the bytes of each id, in order
  std::size_t lookups = 0;
  const auto list = [&](const ExprNodeMsg& node) {
    ++lookups;
    const std::uint64_t id = table.intern(ExprNodeMsg(node));
    const std::string bytes(NodeFieldWriter().write(node));
    if (id == distinct.size()) {
      distinct.push_back(bytes);
    } else {
      ASSERT_LT(id, distinct.size());
      ASSERT_EQ(distinct[id], bytes) << "after " << lookups << " lookups";
    }
  };
  ExprNodeMsg styled = number_record(1, 5);
  styled.latex.settings().custom_latex = "k";
  const std::uint64_t limit = std::uint64_t{1} << 24;
  const std::uint64_t values[] = {0,     1,         5,     127,       128,      16383,
                                  16384, limit - 1, limit, limit + 1, kTenBytes};
  constexpr std::uint64_t kRun = 40000;  // new literals a round: the second crosses the start
  for (std::uint64_t round = 0; round < 3; ++round) {  // before the numbering, across, after
    for (const std::uint64_t v : values) {
      list(number_record(1, v));
      list(number_record(2, v));
    }
    list(styled);
    const std::uint64_t base = 100000 + round * kRun;
    for (std::uint64_t k = 0; k < kRun; ++k) list(number_record(1, base + k));
    if (round > 0) {
      for (std::uint64_t k = 0; k < kRun; k += 7) list(number_record(1, base - kRun + k));
    }
  }
  for (std::uint64_t k = 0; k < kRun; ++k) list(number_record(2, 100000 + k));
  EXPECT_EQ(distinct.size(), 2 * std::size(values) + 1 + 4 * kRun);
  EXPECT_EQ(table.size(), distinct.size());
}

// Nodes that referred to the newest node when listed are never hashed; listed again later,
// when they no longer do, each must still be found, and only an equal node.
TEST(NodeBytesTest, NodesListedWithoutALookupAreFoundAgain) {
  EncodedNodeTable table;
  const auto leaf = [&](std::uint64_t v) {
    return table.intern(number_record(2, v), EncodedNodeTable::kNoChild);
  };
  const auto binary = [&](std::int32_t op, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t refs[] = {a, b};
    return table.intern(record_of({NodeKind::BinaryNumeric, op, refs, {}}),
                        EncodedNodeTable::last_of(refs));
  };
  const std::uint64_t a = leaf(1), b = leaf(2);
  const std::uint64_t ab = binary(1, a, b);  // holds b, the newest
  const std::uint64_t ba = binary(1, b, a);  // refers to no newest node: hashed
  const std::uint64_t c = leaf(3);
  const std::uint64_t abc = binary(1, ab, c);  // holds c
  const std::uint64_t top = binary(3, abc, ba);
  EXPECT_EQ(binary(1, a, b), ab);
  EXPECT_EQ(binary(1, b, a), ba);
  EXPECT_EQ(binary(1, ab, c), abc);
  EXPECT_EQ(binary(3, abc, ba), top);
  EXPECT_EQ(leaf(2), b);
  const std::size_t listed = table.size();
  // Unequal nodes whose last child is the same: new ones.
  const std::uint64_t other_op = binary(2, a, b);
  const std::uint64_t other_left = binary(1, c, b);
  EXPECT_EQ(other_op, listed);
  EXPECT_EQ(other_left, listed + 1);
  EXPECT_EQ(binary(1, a, b), ab);
  EXPECT_EQ(binary(2, a, b), other_op);
  EXPECT_EQ(table.size(), listed + 2);
}

}  // namespace
}  // namespace bq::protobuf
