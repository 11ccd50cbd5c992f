// The wire form of the schema: the bytes the writer produces for the schema's examples, the
// reading rules (stricter than the standard's decoders where the schema says so), and
// messages that read back to what was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "protobuf/message_codec.h"
#include "support/interrupt.h"

namespace bq::protobuf {
namespace {

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string from_hex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  }
  return out;
}

// A length-delimited field in hex: key, length, body (all in hex).
std::string wrap(std::uint32_t field, const std::string& body) {
  auto varint = [](std::uint64_t v) {
    std::string out;
    char buf[3];
    while (v >= 0x80) {
      std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>((v & 0x7f) | 0x80));
      out += buf;
      v >>= 7;
    }
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(v));
    return out + buf;
  };
  return varint((std::uint64_t{field} << 3) | 2) + varint(body.size() / 2) + body;
}

ExprNodeMsg leaf(NodeKind kind) {
  ExprNodeMsg node;
  node.latex.set_empty();
  node.kind = kind;
  return node;
}

ExprNodeMsg number(std::int32_t type, std::uint64_t value) {
  ExprNodeMsg node = leaf(NodeKind::Literal);
  node.literal = LiteralCase::Number;
  node.number_type = type;
  node.number_value = value;
  return node;
}

// The bytes of one node inside its Expr (the Expr's own key and length stripped).
std::string node_bytes(ExprNodeMsg node) {
  ExprMsg expr;
  expr.expr_nodes.push_back(std::move(node));
  const std::string bytes = encode_expr(expr);
  return to_hex(bytes.substr(2));
}

TEST(WireCodecTest, NodeBytesOfTheSchemaExamples) {
  ExprNodeMsg boolean = leaf(NodeKind::Literal);
  boolean.literal = LiteralCase::Bool;
  ExprNodeMsg axes = leaf(NodeKind::TensorFold);
  axes.op = 1;
  axes.set_ref(0, 3);
  const std::uint64_t zero_one[] = {0, 1};
  axes.set_list(1, zero_one);
  ExprNodeMsg axis_ids = axes;
  axis_ids.set_list(1, {});
  axis_ids.set_list(0, zero_one);
  ExprNodeMsg comparison = leaf(NodeKind::Comparison);
  ExprNodeMsg count = leaf(NodeKind::CategoryLabelCount);
  ExprNodeMsg enumerate = leaf(NodeKind::Enumerate);
  ExprNodeMsg tuple = leaf(NodeKind::Tuple);
  ExprNodeMsg bare;
  const struct {
    const char* what;
    ExprNodeMsg node;
    const char* bytes;
  } cases[] = {
      {"integer 7", number(1, 7), "0a0012060a0408011007"},
      {"float 1.5", number(2, 0x3FF8000000000000), "0a00120e0a0c08021080808080808080fc3f"},
      {"integer 0", number(1, 0), "0a0012040a020801"},
      {"float 0.0", number(2, 0), "0a0012040a020802"},
      {"integer -1 (ten bytes)", number(1, ~std::uint64_t{0}),
       "0a00120f0a0d0801"
       "10ffffffffffffffffff01"},
      {"false", std::move(boolean), "0a0012021800"},
      {"tensor fold with axes", std::move(axes),
       "0a0092010808011003220200"
       "01"},
      {"tensor fold with axis_ids", std::move(axis_ids), "0a009201080801100318001801"},
      {"comparison key", std::move(comparison), "0a00820100"},
      {"category label count key", std::move(count), "0a00fa0100"},
      {"operand absent", std::move(enumerate), "0a00ca0100"},
      {"empty tuple", std::move(tuple), "0a002a00"},
      {"neither latex nor kind", std::move(bare), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(node_bytes(c.node), c.bytes) << c.what;
}

std::string message_bytes(const Message& message) {
  std::string out;
  EXPECT_FALSE(append_message(message, out).has_value());
  return to_hex(out);
}

TEST(WireCodecTest, PresenceOfProblemFields) {
  Message message;
  EXPECT_EQ(message_bytes(message), "");  // version 0 and no problem: nothing
  message.version = 2;
  message.problem.emplace();
  EXPECT_EQ(message_bytes(message), "08021200");
  message.problem->name = "";
  message.problem->sense = 0;
  EXPECT_EQ(message_bytes(message), "080212040a001800");
  ProblemMsg& problem = *message.problem;
  problem.name.reset();
  problem.sense.reset();
  problem.constraints.emplace_back();  // empty key, empty list
  EXPECT_EQ(message_bytes(message), "080212023200");
  problem.constraints.clear();
  PlaceholderMsg placeholder;
  placeholder.dtype.emplace();  // a set DataType whose oneof is unset
  ParameterMsg parameter;
  parameter.member = placeholder;
  problem.namespace_.emplace().parameters.push_back(parameter);
  EXPECT_EQ(message_bytes(message),
            "0802120822060a04120222"
            "00");
  std::get<PlaceholderMsg>(problem.namespace_->parameters[0].member).dtype->which =
      DataTypeMsg::Case::ScalarKind;
  EXPECT_EQ(message_bytes(message),
            "0802120a22080a0612042202"
            "0800");
  KeyTypeMsg str;
  str.which = KeyTypeMsg::Case::Str;
  PlaceholderMsg& dict = std::get<PlaceholderMsg>(problem.namespace_->parameters[0].member);
  dict.dtype.reset();
  dict.repr = PlaceholderMsg::Repr::PartialDict;
  dict.dict.which = DictSpecMsg::Case::DictType;
  dict.dict.key_types.push_back(str);
  EXPECT_EQ(message_bytes(message),
            "0802120e220c0a0a12083a060a040a02"
            "2000");
}

TEST(WireCodecTest, AnEncodingLargerThanTheRoomLeftIsRefusedWhole) {
  Message message;
  message.version = 2;
  message.problem.emplace().name = "p";
  std::string out = "kept";
  const auto error = append_message(message, out, 3);
  ASSERT_TRUE(error.has_value());
  const auto* capacity =
      std::get_if<diagnostics::EncodeError::InsufficientBufferCapacity>(&error->value);
  ASSERT_NE(capacity, nullptr);
  EXPECT_EQ(capacity->required, 7u);
  EXPECT_EQ(capacity->remaining, 3u);
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(diagnostics::encode_error_message(*error),
            "Internal error: failed to encode the protobuf message: failed to encode Protobuf "
            "message; insufficient buffer capacity (required: 7, remaining: 3).");
}

// Asks to stop at its `stop_at`-th call and lets the work go on, flagged again, before it.
int handler_calls = 0;
int stop_at = 0;
bool stop_at_the_nth_call() {
  if (++handler_calls == stop_at) return true;
  support::request_interrupt();
  return false;
}

// A write of many nodes stopped by Ctrl-C in its sizing pass or in its writing pass (a poll
// every 4096 nodes: two in each pass here) leaves nothing appended; the next write is whole.
TEST(WireCodecTest, AWriteStoppedByAnInterruptAppendsNothing) {
  Message message;
  message.version = 2;
  ProblemMsg& problem = message.problem.emplace();
  problem.name = "p";
  ExprMsg& objective = problem.objective.emplace();
  for (std::uint64_t i = 0; i < 10000; ++i) objective.expr_nodes.push_back(number(1, i));
  std::string whole;
  ASSERT_FALSE(append_message(message, whole));
  support::set_interrupt_handler(&stop_at_the_nth_call);
  for (const int stop : {1, 2, 3, 4}) {
    handler_calls = 0;
    stop_at = stop;
    support::request_interrupt();
    std::string out = "kept";
    EXPECT_THROW((void)append_message(message, out), support::Interrupted) << stop;
    EXPECT_TRUE(out == "kept") << "stopped at poll " << stop << ": " << out.size() << " bytes";
    EXPECT_FALSE(support::interrupt_requested());
    support::clear_interrupt_request();
  }
  support::set_interrupt_handler(nullptr);
  std::string again = "kept";
  ASSERT_FALSE(append_message(message, again));
  EXPECT_EQ(again, "kept" + whole);
}

std::optional<WireFailure> read(const std::string& hex_bytes, Message& out) {
  const std::string bytes = from_hex(hex_bytes);
  return decode_message({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out);
}

TEST(WireCodecTest, ReadingRules) {
  using K = WireFailureKind;
  const struct {
    const char* what;
    std::string bytes;
    std::optional<K> failure;
  } cases[] = {
      {"empty input", "", std::nullopt},
      {"ten-byte varint with a last byte of 1", "08ffffffffffffffffff01", std::nullopt},
      {"tenth byte above 1", "08ffffffffffffffffff02", K::MalformedVarint},
      {"eleven-byte varint", "08ffffffffffffffffffff01", K::MalformedVarint},
      {"varint cut short", "08ff", K::Truncated},
      {"key above 32 bits", "8080808080010a", K::InvalidKey},
      {"field number 0", "0000", K::InvalidKey},
      {"wire type 6", "0e00", K::InvalidKey},
      {"wire type 7", "0f00", K::InvalidKey},
      {"length past the end", "120500", K::LengthPastEnd},
      {"length near 2^64", "12ffffffffffffffffff01", K::LengthPastEnd},
      {"nested length past its message", "12030a0500", K::LengthPastEnd},
      {"known field, wrong wire type", "0a00", K::WrongWireType},
      {"string sent as varint", "12020800", K::WrongWireType},
      {"invalid UTF-8", "12030a01ff", K::InvalidUtf8},
      {"overlong UTF-8", "12040a02c080", K::InvalidUtf8},
      {"surrogate in UTF-8", "12050a03eda080", K::InvalidUtf8},
      {"unknown varint", "1805", std::nullopt},
      {"unknown fixed64", "190102030405060708", std::nullopt},
      {"unknown fixed32 cut short", "1d0102", K::Truncated},
      {"unknown group", "1b080110021c", std::nullopt},
      {"nested unknown groups", "1b2308011c241c", K::UnmatchedGroup},
      {"group closed by another number", "1b24", K::UnmatchedGroup},
      {"end group alone", "1c", K::UnmatchedGroup},
      {"group left open", "1b0801", K::UnmatchedGroup},
      // With ten or more bytes of input left, varints are read several bytes at a time.
      {"tenth byte above 1, input after it",
       "08ffffffffffffffffff02"
       "1805",
       K::MalformedVarint},
      {"eleven-byte varint, input after it",
       "08ffffffffffffffffffff01"
       "1805",
       K::MalformedVarint},
      {"varint running past its message, input after it",
       "1202"
       "18ff"
       "1805180518051805",
       K::Truncated},
      {"length running past its message, input after it",
       "1202"
       "0a05"
       "1805180518051805",
       K::LengthPastEnd},
      {"two-byte key of an unknown field", "800105", std::nullopt},
      {"two-byte key of field 0", "808000", K::InvalidKey},
  };
  for (const auto& c : cases) {
    Message message;
    const auto failure = read(c.bytes, message);
    EXPECT_EQ(failure.has_value(), c.failure.has_value()) << c.what;
    if (failure && c.failure) {
      EXPECT_EQ(failure->kind, *c.failure) << c.what;
    }
  }
}

TEST(WireCodecTest, VarintsOfEveryLengthReadAlikeWhereverTheyStand) {
  const std::uint64_t values[] = {0,
                                  1,
                                  127,
                                  128,
                                  300,
                                  16383,
                                  16384,
                                  (std::uint64_t{1} << 21) - 1,
                                  std::uint64_t{1} << 28,
                                  (std::uint64_t{1} << 35) + 5,
                                  std::uint64_t{1} << 42,
                                  (std::uint64_t{1} << 49) - 1,
                                  std::uint64_t{1} << 56,
                                  (std::uint64_t{1} << 63) - 1,
                                  std::uint64_t{1} << 63,
                                  ~std::uint64_t{0}};
  for (const std::uint64_t value : values) {
    std::string varint;
    for (std::uint64_t v = value;; v >>= 7) {
      char byte[3];
      std::snprintf(byte, sizeof byte, "%02x",
                    static_cast<unsigned>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
      varint += byte;
      if (v < 0x80) break;
    }
    // Last in the input, and followed by ten bytes of an unknown field.
    for (const std::string& after : {std::string(), std::string("1a08") + "0001020304050607"}) {
      Message message;
      EXPECT_FALSE(read("08" + varint + after, message)) << varint << after;
      EXPECT_EQ(message.version, value) << varint << after;
    }
  }
}

TEST(WireCodecTest, RepeatedFieldsAndOneofsMerge) {
  Message message;
  // version twice: the last one; the problem twice: merged field by field.
  ASSERT_FALSE(
      read("0801"
           "0802"
           "12030a0161"
           "1202"
           "1801",
           message));
  EXPECT_EQ(message.version, 2u);
  EXPECT_EQ(message.problem->name, "a");
  EXPECT_EQ(message.problem->sense, 1);

  // A repeated id list packed, unpacked, and both mixed read alike.
  const auto tuple_ids = [](const std::string& member) {
    Message m;
    // Message.problem, Problem.objective, Expr.expr_nodes, ExprNode.Tuple.
    EXPECT_FALSE(read(wrap(2, wrap(5, wrap(2, wrap(5, member)))), m));
    const auto ids = m.problem->objective->expr_nodes.at(0).list(0);
    return std::vector<std::uint64_t>(ids.begin(), ids.end());
  };
  const std::vector<std::uint64_t> ids{1, 300, 2};
  EXPECT_EQ(tuple_ids("0a04"
                      "01ac0202"),
            ids);
  EXPECT_EQ(tuple_ids("0801"
                      "08ac02"
                      "0802"),
            ids);
  EXPECT_EQ(tuple_ids("0801"
                      "0a03"
                      "ac0202"),
            ids);

  // Dict values before keys, then more values: each list keeps its own.
  Message dict;
  ASSERT_FALSE(read(wrap(2, wrap(5, wrap(2, wrap(7,
                                                 "12020304"
                                                 "0a020102"
                                                 "1005"
                                                 "0806")))),
                    dict));
  const ExprNodeMsg& dict_node = dict.problem->objective->expr_nodes.at(0);
  EXPECT_EQ(std::vector<std::uint64_t>(dict_node.list(0).begin(), dict_node.list(0).end()),
            (std::vector<std::uint64_t>{1, 2, 6}));
  EXPECT_EQ(std::vector<std::uint64_t>(dict_node.list(1).begin(), dict_node.list(1).end()),
            (std::vector<std::uint64_t>{3, 4, 5}));

  // A oneof member other than the one held starts afresh; the same member merges.
  const auto objective_node = [](const std::string& node) {
    return wrap(2, wrap(5, wrap(2, node)));
  };
  ASSERT_FALSE(read(objective_node(wrap(2, wrap(1, "0801"))), message));
  ExprNodeMsg& literal = message.problem->objective->expr_nodes.at(0);
  EXPECT_EQ(literal.kind, NodeKind::Literal);
  EXPECT_EQ(literal.number_type, 1);
  Message switched;
  ASSERT_FALSE(read(objective_node(wrap(2, wrap(1, "0801")) + wrap(4, "08011002")), switched));
  const ExprNodeMsg& fvar = switched.problem->objective->expr_nodes.at(0);
  EXPECT_EQ(fvar.kind, NodeKind::BVar);
  EXPECT_EQ(fvar.ref(0), 1u);
  EXPECT_EQ(fvar.number_type, 0);
}

// A node list read in place is read again, node by node, as the decoder reaches each: every
// form reads again as the record the strict reader makes of it. Records whose fields fit are kept
// as records (whatever bytes wrote them), the others as their bytes, read again by the reader
// that trusts checked bytes when of the common form, else (merged, repeated, unknown, styled) by
// the strict one.
TEST(WireCodecTest, NodesReadInPlaceReadAgainAsTheirRecords) {
  const std::string empty_latex = "0a00";
  const struct {
    const char* what;
    bool record;       // kept as its record, not read from its bytes again
    std::string node;  // ExprNode fields in hex
  } cases[] = {
      {"binary numeric", true, empty_latex + wrap(14, "080210071803")},
      {"binary numeric without operator", true, empty_latex + wrap(14, "10071803")},
      {"binary numeric with one operand", true, empty_latex + wrap(14, "08021807")},
      {"operator of a byte", true, empty_latex + wrap(14, "08ff0110071803")},
      {"operator 2^32 + 1", true, empty_latex + wrap(14, "08818080801010071803")},
      {"operands out of order", true, empty_latex + wrap(14, "080218071003")},
      {"negation", true, empty_latex + wrap(12, "08011005")},
      {"subscript of one position", true, empty_latex + wrap(23, "0801120105")},
      {"position beyond 32 bits", false, empty_latex + wrap(23, "080112058080808010")},
      {"number value before its type", true, empty_latex + wrap(2, wrap(1, "10050802"))},
      {"number type alone", true, empty_latex + wrap(2, wrap(1, "0802"))},
      {"number type twice", true, empty_latex + wrap(2, wrap(1, "080208011005"))},
      {"number type 2^32 + 3", true, empty_latex + wrap(2, wrap(1, "0883808080101005"))},
      {"number and a second case", false, empty_latex + wrap(2, wrap(1, "0801") + "1801")},
      {"subscript of two positions", true, empty_latex + wrap(23, "0801120302ac02")},
      {"two positions below 2^24", true, empty_latex + wrap(23, "08011205ffffff0705")},
      {"two positions, one of 2^24", false, empty_latex + wrap(23, "08011205808080080a")},
      {"reference of 2^24 and two positions", false, empty_latex + wrap(23, "08808080081202020a")},
      {"two positions without a reference", true, empty_latex + wrap(23, "12020203")},
      {"three positions", false, empty_latex + wrap(23, "0801120302030a")},
      {"list of two entries", true, empty_latex + wrap(6, "0a020203")},
      {"subscript without positions", true, empty_latex + wrap(23, "08011200")},
      {"name", false, empty_latex + wrap(3, "0a0178")},
      {"integer", true, empty_latex + wrap(2, wrap(1, "080110ffffffffffffffffff01"))},
      {"float bits", true, empty_latex + wrap(2, wrap(1, "08021080808080808080f83f"))},
      {"number zero", true, empty_latex + wrap(2, wrap(1, "0801"))},
      {"string", false, empty_latex + wrap(2, "1203616263")},
      {"member before its latex", true, wrap(14, "08011001") + empty_latex},
      {"without latex", false, wrap(3, "0a0178")},
      {"bool", false, empty_latex + wrap(2, "1801")},
      {"styled", false, wrap(1, "0a0178") + wrap(3, "0a0178")},
      {"list element unpacked", true, empty_latex + wrap(23, "08011005")},
      {"list twice", true, empty_latex + wrap(23, "0801120105120106")},
      {"reference twice", true, empty_latex + wrap(14, "0801100210031804")},
      {"unknown member field", true, empty_latex + wrap(14, "0801100218032009")},
      {"unknown node field", false, empty_latex + wrap(3, "0a0178") + "c00201"},
      {"number merged", true, empty_latex + wrap(2, wrap(1, "0801") + wrap(1, "1005"))},
      {"latex twice", false, empty_latex + empty_latex + wrap(3, "0a0178")},
      {"member switched", true, empty_latex + wrap(2, wrap(1, "0801")) + wrap(4, "08011002")},
      {"dict lists", false, empty_latex + wrap(7, "0a02010212020304")},
      {"tensor fold axes", false, empty_latex + wrap(18, "08011002180322020102")},
      {"reference beyond 32 bits", false, empty_latex + wrap(14, "08021080808080101803")},
      {"reference of 32 bits", true, empty_latex + wrap(14, "080210ffffffff0f1803")},
      {"operator beyond a byte", false, empty_latex + wrap(14, "08ac0210071803")},
      {"negative operator", false, empty_latex + wrap(14, "08ffffffffffffffffff0110071803")},
      {"number type beyond a byte", false, empty_latex + wrap(2, wrap(1, "08ac021005"))},
      {"number without latex", true, wrap(2, wrap(1, "08021005"))},
      {"literal without a case", true, empty_latex + wrap(2, "")},
      {"subscript without latex", true, wrap(23, "0801120105")},
      {"third reference", false, empty_latex + wrap(8, "080110021803")},
      {"no member", true, empty_latex},
  };
  for (const auto& c : cases) {
    // Message.problem, Problem.objective, Expr.expr_nodes.
    const std::string bytes = from_hex(wrap(2, wrap(5, wrap(2, c.node))));
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    Message records;
    ASSERT_FALSE(decode_message(span, records)) << c.what;
    Message in_place;
    ASSERT_FALSE(decode_message_in_place(span, in_place)) << c.what;
    ASSERT_EQ(in_place.problem->objective->node_bytes.size(), 1u) << c.what;
    const KeptNode& kept = in_place.problem->objective->node_bytes[0];
    EXPECT_EQ(!kept.as_bytes(), c.record) << c.what;
    // However the reader came to the record, it is the one the record's own fields make.
    if (c.record) {
      EXPECT_EQ(kept, KeptNode::of(records.problem->objective->expr_nodes.at(0), nullptr))
          << c.what;
    }
    ExprNodeMsg again;
    read_node_in_place(kept, again);
    EXPECT_EQ(again, records.problem->objective->expr_nodes.at(0)) << c.what;
  }
}

// The reader of a list in place counts each node's parents as the decoder reads its children: a
// list's entries and references once per mention, not a BVar's positions or a fold's axes; a child
// listed after its parent leaves the count to the decoder.
TEST(WireCodecTest, AListReadInPlaceCountsEachNodesParents) {
  const auto with_refs = [](NodeKind kind, std::int32_t op, std::vector<std::uint64_t> refs) {
    ExprNodeMsg node = leaf(kind);
    node.op = op;
    for (std::size_t k = 0; k < refs.size(); ++k) node.set_ref(k, refs[k]);
    return node;
  };
  const auto with_list = [](ExprNodeMsg node, std::size_t list, std::vector<std::uint64_t> ids) {
    node.set_list(list, ids);
    return node;
  };
  ExprNodeMsg name = leaf(NodeKind::FVar);
  name.set_text() = "x";
  std::vector<ExprNodeMsg> nodes{
      name,
      number(1, 2),
      with_list(with_refs(NodeKind::Subscript, 0, {0}), 0, {1, 1}),
      with_refs(NodeKind::BinaryNumeric, 1, {2, 2}),
      with_list(with_refs(NodeKind::TensorFold, 1, {3}), 1, {5, 6}),
      with_refs(NodeKind::BVar, 0, {0, 6}),
      with_list(leaf(NodeKind::Tuple), 0, {4, 3, 1}),
      with_list(with_refs(NodeKind::Subscript, 0, {0}), 0, {3}),
      with_refs(NodeKind::UnaryNumeric, 1, {7}),
      with_refs(NodeKind::BinaryNumeric, 1, {1, 8}),
  };
  const auto read = [](std::vector<ExprNodeMsg> list) {
    ExprMsg expr;
    expr.expr_nodes = std::move(list);
    const std::string bytes = from_hex(wrap(2, wrap(5, to_hex(encode_expr(expr)))));
    Message message;
    EXPECT_FALSE(decode_message_in_place(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size()),
        message));
    return std::move(*message.problem->objective);
  };
  const ExprMsg counted = read(nodes);
  EXPECT_TRUE(counted.child_uses_complete);
  EXPECT_EQ(counted.child_uses, (std::vector<std::uint16_t>{2, 4, 2, 3, 1, 0, 0, 1, 1, 0}));
  // A child after its parent, met by the reader of each common form and by the general one.
  for (const ExprNodeMsg& parent :
       {with_refs(NodeKind::App, 0, {11, 0}), with_refs(NodeKind::BinaryNumeric, 1, {0, 11}),
        with_refs(NodeKind::UnaryNumeric, 1, {11}),
        with_list(with_refs(NodeKind::Subscript, 0, {0}), 0, {11}),
        with_list(with_refs(NodeKind::Subscript, 0, {0}), 0, {1, 11})}) {
    std::vector<ExprNodeMsg> later = nodes;
    later.push_back(parent);
    later.push_back(name);
    EXPECT_FALSE(read(later).child_uses_complete);
  }
}

// A chain of DataType.Tuple and DataType messages in a placeholder's dtype; the innermost
// of `tuples` Tuples holds `inner` (hex).
std::string tuple_chain(int tuples, const std::string& inner) {
  std::string body = inner;
  for (int i = 0; i < tuples; ++i) {
    body = wrap(2, body);                      // DataType.Tuple as DataType member 2
    if (i + 1 < tuples) body = wrap(1, body);  // as an element of the enclosing Tuple
  }
  // Placeholder.dtype, Parameter.Placeholder, Namespace.parameters, Problem.namespace,
  // Message.problem.
  return wrap(2, wrap(4, wrap(1, wrap(2, wrap(4, body)))));
}

TEST(WireCodecTest, TheNestingBudgetIsOneHundredLevels) {
  // Message 0, Problem 1, Namespace 2, Parameter 3, Placeholder 4, DataType 5, then one Tuple
  // and one DataType per level: the 48th Tuple is 100 levels down.
  Message message;
  EXPECT_FALSE(read(tuple_chain(48, ""), message));
  const auto deeper = read(tuple_chain(48, "0a00"), message);  // a DataType 101 levels down
  ASSERT_TRUE(deeper);
  EXPECT_EQ(deeper->kind, WireFailureKind::NestingTooDeep);
  const auto unknown = read(tuple_chain(48, "1001"), message);  // an unknown field at 100
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->kind, WireFailureKind::NestingTooDeep);
  EXPECT_FALSE(read(tuple_chain(47, "1001"), message));  // the same field at 98 is skipped
}

// A node list read in place is checked node by node the quick way when a node has the common
// form, and by the strict reader otherwise: either way a break fails as the record reader fails
// (the same kind, message and field), and what one reads the other reads. Each break is placed
// in the common form, where only the quick check sees it first, and the list is also read at
// the edge of the nesting budget, where a node's messages are the last levels it allows.
TEST(WireCodecTest, ANodeListReadInPlaceFailsAsItsRecordsFail) {
  const std::string latex = "0a00";
  const std::string operands = "08011002";  // BinaryNumeric: kind 1, left 2
  const struct {
    const char* what;
    std::string node;  // ExprNode fields in hex
  } cases[] = {
      {"plain addition", latex + wrap(14, operands + "1803")},
      {"plain name", latex + wrap(3, "0a0178")},
      {"plain number", latex + wrap(2, wrap(1, "08021080808080808080f83f"))},
      {"plain string", latex + wrap(2, "1203616263")},
      {"plain subscript", latex + wrap(23, "0801120302ac02")},
      {"ten-byte reference", latex + wrap(14, operands + "18ffffffffffffffffff01")},
      {"reference's tenth byte above 1", latex + wrap(14, operands + "18ffffffffffffffffff02")},
      {"eleven-byte reference", latex + wrap(14, operands + "18ffffffffffffffffffff01")},
      {"reference cut short", latex + wrap(14, operands + "18ff")},
      {"number's tenth byte above 1", latex + wrap(2, wrap(1, "080110ffffffffffffffffff02"))},
      {"list entry's tenth byte above 1", latex + wrap(23, "0801120affffffffffffffffff02")},
      {"list entry cut short", latex + wrap(23, "08011201ff")},
      {"name not UTF-8", latex + wrap(3, "0a01ff")},
      {"name overlong UTF-8", latex + wrap(3, "0a02c080")},
      {"string not UTF-8", latex + wrap(2, "1202c080")},
      {"reference as a length", latex + wrap(14, operands + "1a00")},
      {"kind as a length", latex + wrap(14, "0a001002")},
      {"name as a varint", latex + wrap(3, "0801")},
      {"latex as a varint", "0800" + wrap(3, "0a0178")},
      {"member as a varint", latex + "7001"},
      {"member field 0", latex + wrap(14, "0001")},
      {"member wire type 6", latex + wrap(14, "0e01")},
      {"member key above 32 bits", latex + wrap(14, "80808080800108")},
      {"member length past the node", latex + "7205080110021803"},
      {"number length past its member", latex + wrap(2, "0a05080110")},
      {"unknown group in a member", latex + wrap(14, operands + "2308011c")},
      {"group left open in a member", latex + wrap(14, operands + "2b")},
      {"node length past the list", ""},
  };
  const auto failure_text = [](const std::optional<WireFailure>& failure) {
    if (!failure) return std::string("read");
    return std::to_string(static_cast<int>(failure->kind)) + " in " + failure->message +
           " at field " + std::to_string(failure->field);
  };
  for (const auto& c : cases) {
    const std::string listed = c.node.empty() ? "1205" + latex : wrap(2, c.node);
    // Message.problem, Problem.objective, Expr.expr_nodes; and the same list as the expression
    // of a DataType in a placeholder's type, nested until a literal's number is 99 levels down
    // (the last but one), 101 (one past) or the node itself is.
    std::vector<std::string> placings{wrap(2, wrap(5, listed))};
    for (const int tuples : {45, 46, 47})
      placings.push_back(tuple_chain(tuples, wrap(1, wrap(3, "0800" + listed))));
    for (const std::string& hex : placings) {
      const std::string bytes = from_hex(hex);
      const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size());
      Message records;
      Message in_place;
      EXPECT_EQ(failure_text(decode_message_in_place(span, in_place)),
                failure_text(decode_message(span, records)))
          << c.what << " in " << hex;
    }
  }
}

TEST(WireCodecTest, ConstraintMapEntries) {
  // Key "c" with an empty list, key "c" again with one constraint, then an entry with
  // neither key nor value: the later "c" replaces the earlier; the last is the empty key.
  const std::string one_constraint = wrap(2, wrap(1, "0a00"));
  Message message;
  ASSERT_FALSE(
      read(wrap(2, wrap(6, "0a0163") + wrap(6, "0a0163" + one_constraint) + wrap(6, "")), message));
  const auto& entries = message.problem->constraints;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "c");
  ASSERT_EQ(entries[0].second.constraints.size(), 1u);
  EXPECT_EQ(entries[0].second.constraints[0].name, "");
  EXPECT_EQ(entries[1].first, "");
  EXPECT_TRUE(entries[1].second.constraints.empty());
}

TEST(WireCodecTest, MessagesReadBackAsWritten) {
  Message message;
  message.version = 2;
  ProblemMsg& problem = message.problem.emplace();
  problem.name = "p";
  problem.description = "d";
  problem.sense = 2;
  ExprMsg expr;
  for (std::uint32_t kind = 2; kind <= kLastNodeKind; ++kind) {
    ExprNodeMsg node = leaf(static_cast<NodeKind>(kind));
    node.op = 1;
    node.set_ref(0, 0);
    node.set_ref(1, 7);
    node.set_ref(2, 9);
    const std::uint64_t first[] = {1, 2};
    const std::uint64_t second[] = {3};
    node.set_list(0, first);
    node.set_list(1, second);
    node.set_text("t");
    node.literal = LiteralCase::String;
    node.latex.settings().custom_latex = "\\x";
    node.latex.settings().set_style = SetStyleMsg{"e", 2};
    node.latex.settings().subscript_styles = {1, 4};
    expr.expr_nodes.push_back(node);
  }
  expr.root_id = 5;
  problem.objective = expr;
  std::string bytes;
  ASSERT_FALSE(append_message(message, bytes));
  Message read_back;
  ASSERT_FALSE(decode_message({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                              read_back));
  std::string again;
  ASSERT_FALSE(append_message(read_back, again));
  EXPECT_EQ(to_hex(again), to_hex(bytes));
  EXPECT_EQ(read_back.problem->objective->root_id, 5u);
}

}  // namespace
}  // namespace bq::protobuf
