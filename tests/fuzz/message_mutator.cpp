/*
 * Changes a problem message at random so that a fuzzer reaches more of the reader than random
 * bytes would. mutate_message first makes sure there is a problem, then runs one to four rounds,
 * each changing either the declarations or one expression found by expressions_of. An expression
 * is a flat list of nodes that refer to each other by index, with root_id naming the top one. The
 * results need not be valid: dangling indices, cycles and odd counts are wanted. Random choices
 * come from the caller's generator, so its state and the message decide the outcome.
 */
#include "message_mutator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <vector>

#include "ast/deep_recursion.h"
#include "protobuf/node_kinds.h"

namespace bq::protobuf::fuzzing {
namespace {

using Rng = std::mt19937_64;

// Draws from 0 to n - 1. For n = 0 it returns 0, since n - 1 would wrap to the largest integer;
// that 0 is no valid index into an empty list, so callers that index must check for emptiness
// first.
std::uint64_t below(Rng& rng, std::uint64_t n) {
  return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng);
}
bool one_in(Rng& rng, std::uint64_t n) { return below(rng, n) == 0; }

// Counts, offsets and axes where checks tend to sit: the edges of small ranges, of the limits
// the reader and the model keep, and of the integer widths.
std::uint64_t interesting_count(Rng& rng) {
  static constexpr std::array<std::uint64_t, 20> kValues = {
      0,          1,         2,          3,          7,          63,         64,
      65,         1000,      10'000'000, 1ull << 31, 1ull << 32, 1ull << 40, 1ull << 62,
      1ull << 63, ~0ull - 1, ~0ull,      255,        256,        4096};
  // One draw in four is any 64-bit number, so that values outside the table are tried too.
  if (one_in(rng, 4)) return rng();
  return kValues[below(rng, kValues.size())];
}

// Doubles and integers as a NumberLit holds them.
std::uint64_t interesting_number_bits(Rng& rng) {
  static constexpr std::array<double, 9> kFloats = {0.0,
                                                    -0.0,
                                                    1.5,
                                                    1e308,
                                                    -1e308,
                                                    std::numeric_limits<double>::infinity(),
                                                    -std::numeric_limits<double>::infinity(),
                                                    std::numeric_limits<double>::quiet_NaN(),
                                                    5e-324};
  // The bit cast keeps the exact pattern, so the sign of -0.0 and the NaN survive in the integer
  // field.
  if (one_in(rng, 2)) return std::bit_cast<std::uint64_t>(kFloats[below(rng, kFloats.size())]);
  return interesting_count(rng);
}

ExprNodeMsg plain_node(NodeKind kind) {
  ExprNodeMsg node;
  node.latex.set_empty();
  node.kind = kind;
  return node;
}

// The cast stores a negative value as its two's complement bits, so -1 would become the largest
// 64-bit number.
ExprNodeMsg integer_node(std::int64_t value) {
  ExprNodeMsg node = plain_node(NodeKind::Literal);
  node.literal = LiteralCase::Number;
  node.number_type = 1;
  node.number_value = static_cast<std::uint64_t>(value);
  return node;
}

// left and right are indices into the node list that the new node will be appended to, not into
// one of its own.
ExprNodeMsg binary_node(std::int32_t op, std::uint64_t left, std::uint64_t right) {
  ExprNodeMsg node = plain_node(NodeKind::BinaryNumeric);
  node.op = op;
  node.set_ref(0, left);
  node.set_ref(1, right);
  return node;
}

// Every expression of the message, where the reader meets them.
std::vector<ExprMsg*> expressions_of(Message& message) {
  std::vector<ExprMsg*> out;
  if (!message.problem) return out;
  ProblemMsg& problem = *message.problem;
  if (problem.objective) out.push_back(&*problem.objective);
  // The lambda receives itself as an argument because it cannot name itself in its own body; it
  // needs the recursion to reach expressions inside nested tuples.
  const auto add_dtype = [&](auto& self, DataTypeMsg& dtype) -> void {
    if (dtype.which == DataTypeMsg::Case::Expr) out.push_back(&dtype.expr);
    for (DataTypeMsg& member : dtype.tuple) self(self, member);
  };
  const auto add_dict = [&](DictSpecMsg& dict) {
    if (dict.key_expr) out.push_back(&*dict.key_expr);
    for (KeyTypeMsg& key : dict.key_types) {
      if (key.which == KeyTypeMsg::Case::RangeNat) out.push_back(&key.range_nat);
    }
  };
  if (problem.namespace_) {
    for (ParameterMsg& parameter : problem.namespace_->parameters) {
      if (auto* var = std::get_if<DecisionVarMsg>(&parameter.member)) {
        for (ExprMsg& shape : var->shapes) out.push_back(&shape);
        add_dict(var->dict);
        if (var->lower_bound) out.push_back(&*var->lower_bound);
        if (var->upper_bound) out.push_back(&*var->upper_bound);
      } else if (auto* placeholder = std::get_if<PlaceholderMsg>(&parameter.member)) {
        for (ExprMsg& shape : placeholder->shape_exprs) out.push_back(&shape);
        add_dict(placeholder->dict);
        if (placeholder->dtype) add_dtype(add_dtype, *placeholder->dtype);
      } else if (auto* named = std::get_if<NamedExprMsg>(&parameter.member)) {
        if (named->expr) out.push_back(&*named->expr);
      }
    }
  }
  for (auto& [key, list] : problem.constraints) {
    for (ConstraintMsg& constraint : list.constraints) {
      // Both the simple and the family sides are looked at, and whichever are present are
      // collected.
      for (auto* side : {&constraint.simple.left, &constraint.simple.right,
                         &constraint.family.domain, &constraint.family.body}) {
        if (*side) out.push_back(&**side);
      }
    }
  }
  return out;
}

// --- Expression mutations

// A child reference sent elsewhere: to another node (sharing it, or closing a cycle), or past
// the list.
void redirect_reference(ExprMsg& expr, Rng& rng) {
  if (expr.expr_nodes.empty()) return;
  ExprNodeMsg& node = expr.expr_nodes[below(rng, expr.expr_nodes.size())];
  // The + 1 lets the target be one past the end: with 5 nodes the draw is 0 to 5, and 5 names no
  // node.
  const std::uint64_t target =
      one_in(rng, 8) ? interesting_count(rng) : below(rng, expr.expr_nodes.size() + 1);
  if (!node.list(0).empty() && one_in(rng, 2)) {
    // The list is copied, changed in one place and written back whole, leaving its length as it
    // was.
    std::vector<std::uint64_t> ids(node.list(0).begin(), node.list(0).end());
    ids[below(rng, ids.size())] = target;
    node.set_list(0, ids);
    return;
  }
  // The slot is chosen without regard to the node's kind, so a reference may land where that kind
  // has no use for it.
  node.set_ref(below(rng, 3), target);
}

// k doublings of the root: the root shared by both sides of a sum, k times over.
void share_root(ExprMsg& expr, Rng& rng) {
  if (expr.expr_nodes.empty()) return;
  // The node count grows by one per round while the expanded tree doubles. Three rounds over a
  // lone node 0 append (0, 0), (1, 1) and (2, 2), which reach node 0 along 8 paths; 64 rounds make
  // 2^64 paths, more than a 64-bit count holds.
  const std::uint64_t rounds = 1 + below(rng, one_in(rng, 2) ? 12 : 64);
  // An earlier round may have left root_id out of range, so it is clamped to the last node: 9 with
  // 4 nodes becomes 3.
  std::uint64_t root = std::min<std::uint64_t>(expr.root_id, expr.expr_nodes.size() - 1);
  for (std::uint64_t k = 0; k < rounds; ++k) {
    const std::int32_t op = one_in(rng, 4) ? static_cast<std::int32_t>(1 + below(rng, 8)) : 1;
    expr.expr_nodes.push_back(binary_node(op, root, root));
    root = expr.expr_nodes.size() - 1;
  }
  expr.root_id = root;
}

// A chain of negations over the root: a few, or as many as the input may hold (a negation
// takes 8 bytes), toward the depth the reader allows.
void deepen_root(ExprMsg& expr, Rng& rng, std::size_t max_bytes) {
  if (expr.expr_nodes.empty()) return;
  // The extra level lets the chain go one past kDeepLevels when the input size allows it. With
  // max_bytes = 4096 the size is the limit if it is the smaller: 4096 / 8 = 512 levels.
  const std::uint64_t most = std::min<std::uint64_t>(ast::kDeepLevels + 1, max_bytes / 8);
  const std::uint64_t levels = one_in(rng, 8) ? most : 1 + below(rng, 200);
  std::uint64_t root = std::min<std::uint64_t>(expr.root_id, expr.expr_nodes.size() - 1);
  for (std::uint64_t k = 0; k < levels; ++k) {
    ExprNodeMsg neg = plain_node(NodeKind::UnaryNumeric);
    neg.op = 1;
    neg.set_ref(0, root);
    expr.expr_nodes.push_back(std::move(neg));
    // Each new node refers to the previous root, so the index must be taken after the append.
    root = expr.expr_nodes.size() - 1;
  }
  expr.root_id = root;
}

// Bound variables with other binder indices and positions, in bodies and in patterns.
void move_bound_variable(ExprMsg& expr, Rng& rng) {
  std::vector<ExprNodeMsg*> bvars;
  for (ExprNodeMsg& node : expr.expr_nodes)
    if (node.kind == NodeKind::BVar) bvars.push_back(&node);
  // With no bound variable to move, a random node is turned into one. References to its index
  // stay, so the variable now appears wherever that node was used.
  if (bvars.empty()) {
    if (expr.expr_nodes.empty()) return;
    ExprNodeMsg& node = expr.expr_nodes[below(rng, expr.expr_nodes.size())];
    // Clearing comes before the new kind is set, so that no fields of the old member stay behind.
    node.clear_member_fields();
    node.kind = NodeKind::BVar;
    bvars.push_back(&node);
  }
  ExprNodeMsg& bvar = *bvars[below(rng, bvars.size())];
  bvar.set_ref(below(rng, 2), one_in(rng, 2) ? below(rng, 4) : interesting_count(rng));
}

// Another member kind, enumeration value, literal or plain number on one node.
void change_node(ExprMsg& expr, Rng& rng) {
  if (expr.expr_nodes.empty()) return;
  ExprNodeMsg& node = expr.expr_nodes[below(rng, expr.expr_nodes.size())];
  switch (below(rng, 5)) {
    case 0:
      node.kind = static_cast<NodeKind>(is_node_kind(node.op) ? 2 + below(rng, kLastNodeKind - 1)
                                                              : 2 + below(rng, kLastNodeKind - 1));
      break;
    case 1:
      // Draws 0 to 11 for whatever kind the node has, including kinds that take no operator.
      node.op = static_cast<std::int32_t>(below(rng, 12));
      break;
    case 2:
      node.clear_member_fields();
      node.kind = NodeKind::Literal;
      node.literal = LiteralCase::Number;
      // The type is drawn apart from the bits, so a float's pattern may be labelled as an integer
      // and a count as a float.
      node.number_type = static_cast<std::int32_t>(1 + below(rng, 2));
      node.number_value = interesting_number_bits(rng);
      break;
    case 3:  // LenAt's and Roll's axis, a slice bound, a range end
      node.set_ref(below(rng, 3), interesting_count(rng));
      break;
    default: {  // a tensor fold's axes, or a list of many references to one node
      // The parentheses make this a count and a value: one id repeated 1 to 4 times, or in one
      // case of four up to 2000 times.
      std::vector<std::uint64_t> ids(
          1 + below(rng, one_in(rng, 4) ? 2000 : 4),
          one_in(rng, 2) ? interesting_count(rng) : below(rng, expr.expr_nodes.size()));
      node.set_list(below(rng, 2), ids);
      break;
    }
  }
}

// A new expression of a few nodes: a literal, a sum of shared literals, a range.
void small_expression(ExprMsg& expr, Rng& rng) {
  expr.expr_nodes.clear();
  expr.expr_nodes.push_back(integer_node(static_cast<std::int64_t>(below(rng, 4))));
  // Both operands are node 0, the literal just added. With literal 2 this makes node 1 the sum 2 +
  // 2.
  if (one_in(rng, 2)) expr.expr_nodes.push_back(binary_node(1, 0, 0));
  if (one_in(rng, 2)) {
    ExprNodeMsg range = plain_node(NodeKind::Range);
    // Refers to the last node so far, the sum if there is one and the literal otherwise, so it
    // must be set before the range itself is appended.
    range.set_ref(1, expr.expr_nodes.size() - 1);
    expr.expr_nodes.push_back(std::move(range));
  }
  expr.root_id = expr.expr_nodes.size() - 1;
}

// On an expression without nodes, the mutations that need one return early; small_expression is
// the one that gives it nodes.
void mutate_expression(ExprMsg& expr, Rng& rng, std::size_t max_bytes) {
  switch (below(rng, 7)) {
    case 0:
      redirect_reference(expr, rng);
      break;
    case 1:
      share_root(expr, rng);
      break;
    case 2:
      deepen_root(expr, rng, max_bytes);
      break;
    case 3:
      move_bound_variable(expr, rng);
      break;
    case 4:
      small_expression(expr, rng);
      break;
    case 5:
      // Half the draws stay within one past the last node, the rest take a count from the table or
      // a random one. share_root and deepen_root cope with such a root by clamping it.
      expr.root_id =
          one_in(rng, 2) ? below(rng, expr.expr_nodes.size() + 1) : interesting_count(rng);
      break;
    default:
      change_node(expr, rng);
      break;
  }
}

// --- Declaration mutations

PlaceholderMsg array_placeholder(std::string name, Rng& rng) {
  PlaceholderMsg placeholder;
  placeholder.name = std::move(name);
  placeholder.repr = PlaceholderMsg::Repr::ArrayRepr;
  // The number of axes is 0 to 2 and the jagged flag is drawn separately, so a jagged array with
  // no axes can come up.
  placeholder.ndim = below(rng, 3);
  placeholder.jagged = one_in(rng, 3);
  DataTypeMsg dtype;
  dtype.which = DataTypeMsg::Case::ScalarKind;
  dtype.scalar_kind = static_cast<std::int32_t>(1 + below(rng, 4));
  placeholder.dtype = std::move(dtype);
  return placeholder;
}

void mutate_placeholder(PlaceholderMsg& placeholder, Rng& rng) {
  switch (below(rng, 5)) {
    case 0:
      placeholder.repr = PlaceholderMsg::Repr::ArrayRepr;
      // shape_exprs is left alone, so the declared number of axes may disagree with the number of
      // shape entries.
      placeholder.ndim = interesting_count(rng);
      // An absent flag becomes an explicit false, while a flag already set is kept.
      placeholder.jagged = placeholder.jagged.value_or(false);
      break;
    case 1:
      placeholder.jagged = !placeholder.jagged.value_or(false);
      break;
    case 2: {  // as many shape entries as an interesting count (capped by the input size)
      const std::uint64_t entries = std::min<std::uint64_t>(interesting_count(rng), 200);
      // Resizing keeps the leading entries, drops those past the new length and adds default ones;
      // a count of 0 empties the list. About half of the entries then get a new expression.
      placeholder.shape_exprs.resize(entries);
      for (ExprMsg& shape : placeholder.shape_exprs) {
        if (one_in(rng, 2)) small_expression(shape, rng);
      }
      break;
    }
    case 3: {  // a tuple data type nested a few levels
      DataTypeMsg dtype;
      dtype.which = DataTypeMsg::Case::ScalarKind;
      dtype.scalar_kind = static_cast<std::int32_t>(below(rng, 6));
      // Wraps the type 0 to 7 times, each tuple holding one or two copies of what is inside. Seven
      // levels of pairs give 2^7 = 128 scalars, which bounds the size.
      for (std::uint64_t k = below(rng, 8); k > 0; --k) {
        DataTypeMsg outer;
        outer.which = DataTypeMsg::Case::Tuple;
        // assign copies dtype into the outer tuple before the move below replaces it.
        outer.tuple.assign(1 + below(rng, 2), dtype);
        dtype = std::move(outer);
      }
      placeholder.dtype = std::move(dtype);
      break;
    }
    default:
      placeholder.ndim.reset();
      break;
  }
}

void mutate_declarations(ProblemMsg& problem, Rng& rng) {
  // A missing namespace is created, so that each case below has a parameter list to work on.
  NamespaceMsg& ns = problem.namespace_ ? *problem.namespace_ : problem.namespace_.emplace();
  std::vector<ParameterMsg>& parameters = ns.parameters;
  switch (below(rng, 5)) {
    case 0: {
      ParameterMsg added;
      // Only the names p0 to p3 are drawn, so repeated additions soon produce duplicate names.
      added.member = array_placeholder("p" + std::to_string(below(rng, 4)), rng);
      // The + 1 allows insertion at the end, and makes position 0 valid for an empty list.
      parameters.insert(
          parameters.begin() + static_cast<std::ptrdiff_t>(below(rng, parameters.size() + 1)),
          std::move(added));
      break;
    }
    case 1:
      if (!parameters.empty()) {
        // Both draws may pick the same parameter, and then the swap changes nothing.
        const std::size_t a = below(rng, parameters.size());
        const std::size_t b = below(rng, parameters.size());
        std::swap(parameters[a], parameters[b]);
      }
      break;
    case 2:
      if (!parameters.empty())
        parameters.erase(parameters.begin() +
                         static_cast<std::ptrdiff_t>(below(rng, parameters.size())));
      break;
    case 3:
      for (ParameterMsg& parameter : parameters) {
        if (auto* var = std::get_if<DecisionVarMsg>(&parameter.member)) {
          // Each decision variable is changed with an even chance, to a kind from 0 to 6, so one
          // round can alter several at once or none.
          if (one_in(rng, 2)) var->kind = static_cast<std::int32_t>(below(rng, 7));
        }
      }
      for (auto& [key, list] : problem.constraints) {
        for (ConstraintMsg& constraint : list.constraints) {
          if (one_in(rng, 2)) constraint.simple.sense = static_cast<std::int32_t>(below(rng, 8));
        }
      }
      break;
    default: {
      // These pointers stay valid because the parameter list is not resized between collecting
      // them and using one.
      std::vector<PlaceholderMsg*> placeholders;
      for (ParameterMsg& parameter : parameters)
        if (auto* p = std::get_if<PlaceholderMsg>(&parameter.member)) placeholders.push_back(p);
      if (!placeholders.empty())
        mutate_placeholder(*placeholders[below(rng, placeholders.size())], rng);
      break;
    }
  }
}

}  // namespace

void mutate_message(Message& message, std::mt19937_64& rng, std::size_t max_bytes) {
  // The rounds below dereference the problem, so an empty message first gets a minimal one with a
  // namespace and a small objective. A problem already there keeps its version, name and sense at
  // this step.
  if (!message.problem) {
    message.version = 2;
    ProblemMsg& problem = message.problem.emplace();
    problem.name = "p";
    problem.sense = 1;
    problem.namespace_.emplace();
    small_expression(problem.objective.emplace(), rng);
  }
  const std::uint64_t rounds = 1 + below(rng, 4);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    // Collected anew in each round, since the previous one may have moved or removed expressions
    // by changing parameters or shape entries.
    std::vector<ExprMsg*> expressions = expressions_of(message);
    // With no expression to change, the round goes to the declarations; otherwise one round in
    // four does.
    if (expressions.empty() || one_in(rng, 4)) {
      mutate_declarations(*message.problem, rng);
    } else {
      mutate_expression(*expressions[below(rng, expressions.size())], rng, max_bytes);
    }
  }
}

}  // namespace bq::protobuf::fuzzing
