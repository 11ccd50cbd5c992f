// A term of a compact chain (ast/term_sum.h) read from the nodes of a list, without making its
// cells: the decoder reads each addition's right operand this way first, and decodes it node
// by node only when it is not a term whose every node has empty LaTeX settings.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ast/term_sum.h"
#include "ast/term_sum_reader.h"
#include "protobuf/expr_messages.h"

namespace bq::protobuf {

// The nodes of a term as the decoder walks them: each with its children in the order it reads
// them (a product: its operands; an element: its name, then its positions).
struct TermNodePart {
  std::uint64_t id = 0;
  std::uint8_t child_count = 0;
  std::array<std::uint8_t, 1 + ast::kMaxTermIndices> children{};  // into TermNodes::parts
};
struct TermNodes {
  ast::PlainTerm term;
  std::vector<TermNodePart> parts;  // the term's root first
};

// What the term reader reads of a node, however the decoder holds it: a record, or a kept node's
// 12 bytes read without making a record of them (the reader reads millions of nodes, each of a
// few fields). `list` (the first list) and `text` point into the holder.
struct TermNodeFields {
  NodeKind kind = NodeKind::None;
  bool plain = false;  // LaTeX settings present and empty
  LiteralCase literal = LiteralCase::None;
  std::uint8_t refs = 0;  // bit k: reference k present
  std::int32_t op = 0;
  std::int32_t number_type = 0;
  std::uint64_t number_value = 0;
  std::array<std::uint64_t, 2> ref{};
  std::span<const std::uint64_t> list;
  const std::string* text = nullptr;
  std::array<std::uint64_t, 2> entries{};  // a kept node's list entries, which `list` then shows

  void read(const ExprNodeMsg& n) {
    kind = n.kind;
    plain = n.latex.has_value() && n.latex->empty();
    literal = n.literal;
    refs = 0;
    for (std::size_t k = 0; k < ref.size(); ++k)
      if (const auto r = n.ref(k)) {
        refs |= static_cast<std::uint8_t>(1u << k);
        ref[k] = *r;
      }
    op = n.op;
    number_type = n.number_type;
    number_value = n.number_value;
    list = n.list(0);
    text = n.text();
  }
  // As KeptNode::read reads it into a record; false for a node kept as its bytes.
  bool read(const KeptNode& k) {
    if (k.as_bytes()) return false;
    kind = static_cast<NodeKind>(k.kind);
    plain = (k.flags & KeptNode::kLatex) != 0;
    literal = k.literal;
    text = nullptr;
    list = {};
    refs = 0;
    if (literal == LiteralCase::Number) {
      op = 0;
      number_type = k.small;
      number_value = static_cast<std::uint64_t>(k.b) << 32 | k.a;
      return true;
    }
    op = k.op();
    number_type = 0;
    number_value = 0;
    if ((k.flags & KeptNode::kRef0) != 0) {
      refs |= 1u;
      ref[0] = k.ref0();
    }
    if ((k.flags & KeptNode::kRef1) != 0) {
      refs |= 2u;
      ref[1] = k.b;
    }
    if ((k.flags & (KeptNode::kEntry | KeptNode::kTwoEntries)) != 0) {
      const std::array<std::uint32_t, 2> kept = k.entries();
      entries = {kept[0], kept[1]};
      list = {entries.data(), (k.flags & KeptNode::kTwoEntries) != 0 ? 2u : 1u};
    }
    return true;
  }
  std::optional<std::uint64_t> reference(std::size_t k) const {
    if ((refs >> k & 1u) == 0) return std::nullopt;
    return ref[k];
  }
};

// Reads a term rooted at `root`: `node(id)` gives a node's fields (null when the decoder may not
// read it here: out of the list, or open), valid until the next call; `name(id)` the symbol of a
// node already decoded as a free name without LaTeX settings, if it is one (its node is then not
// read). False when the nodes are not such a term.
template <class Node, class Name>
bool read_term_nodes(std::uint64_t root, Node&& node, Name&& name, TermNodes& out);

namespace term_nodes_detail {

enum class What : std::uint8_t { Product, Coefficient, Element };
struct Read {
  What what = What::Coefficient;
  std::uint8_t part = 0;
  std::uint8_t lhs = 0;  // products: their operands, as reads
  std::uint8_t rhs = 0;
  bool is_float = false;
  std::uint64_t coefficient = 0;
  support::Symbol name;
  std::uint8_t axes = 0;
  // Only the first `axes` are read: left unset, as a read is made millions of times.
  std::array<std::int64_t, ast::kMaxTermIndices> indices;

  void reset(std::uint8_t at) {
    what = What::Coefficient;
    part = at;
    lhs = rhs = 0;
    is_float = false;
    coefficient = 0;
    name = {};
    axes = 0;
  }
};

inline constexpr std::size_t kMaxParts = 40;

template <class Node, class Name>
class Reader {
 public:
  Reader(Node& node, Name& name, TermNodes& out) : node_(node), name_(name), out_(out) {}

  // The read of the node at `id` (its index in reads_), or -1. `products`: how many levels of
  // products may still be below.
  int read(std::uint64_t id, int products) {
    const TermNodeFields* n = node_(id);
    if (n == nullptr || !n->plain || out_.parts.size() >= kMaxParts) return -1;
    const auto part = static_cast<std::uint8_t>(out_.parts.size());
    out_.parts.emplace_back().id = id;
    // Its read is made in its slot (taken before its operands'), not copied there: a term's few
    // nodes are read millions of times over.
    if (read_count_ == reads_.size()) return -1;
    const auto at = static_cast<int>(read_count_++);
    Read& r = reads_[static_cast<std::size_t>(at)];
    r.reset(part);
    switch (n->kind) {
      case NodeKind::BinaryNumeric: {
        if (products == 0 || n->op - 1 != static_cast<std::int32_t>(ast::BinaryNumericOp::Mul) ||
            n->refs != 3u)
          return -1;
        const std::uint64_t lhs = n->ref[0];
        const std::uint64_t rhs = n->ref[1];
        r.what = What::Product;
        const int a = read(lhs, products - 1);
        if (a < 0) return -1;
        child(part, reads_[a].part);
        const int b = read(rhs, products - 1);
        if (b < 0) return -1;
        child(part, reads_[b].part);
        r.lhs = static_cast<std::uint8_t>(a);
        r.rhs = static_cast<std::uint8_t>(b);
        break;
      }
      case NodeKind::Literal:
        if (n->literal != LiteralCase::Number) return -1;
        if (n->number_type == 2) {
          if (std::isnan(std::bit_cast<double>(n->number_value))) return -1;
          r.is_float = true;
        } else if (n->number_type != 1) {
          return -1;
        }
        r.coefficient = n->number_value;
        break;
      case NodeKind::Subscript: {
        const std::span<const std::uint64_t> list = n->list;
        if ((n->refs & 1u) == 0 || list.empty() || list.size() > ast::kMaxTermIndices) return -1;
        const std::uint64_t body = n->ref[0];
        std::array<std::uint64_t, ast::kMaxTermIndices> positions{};
        for (std::size_t k = 0; k < list.size(); ++k) positions[k] = list[k];
        r.what = What::Element;
        r.axes = static_cast<std::uint8_t>(list.size());
        if (const std::optional<support::Symbol> known = name_(body)) {
          r.name = *known;
        } else {
          const TermNodeFields* b = node_(body);
          if (b == nullptr || !b->plain || b->kind != NodeKind::FVar || b->text == nullptr)
            return -1;
          r.name = support::Symbol::intern(*b->text);
        }
        if (!leaf(part, body)) return -1;
        for (std::size_t k = 0; k < r.axes; ++k) {
          const TermNodeFields* index = node_(positions[k]);
          if (index == nullptr || !index->plain || index->kind != NodeKind::Literal ||
              index->literal != LiteralCase::Number || index->number_type != 1)
            return -1;
          r.indices[k] = static_cast<std::int64_t>(index->number_value);
          if (!leaf(part, positions[k])) return -1;
        }
        break;
      }
      default:
        return -1;
    }
    return at;
  }

  // The shape and values of the term read at `top`, in the first form it has (as
  // chain_with_term tries them).
  bool finish(int top) {
    for (ast::TermForm form : ast::kTermForms)
      if (of_form(top, form)) return true;
    return false;
  }

 private:
  void child(std::uint8_t parent, std::uint8_t part) {
    TermNodePart& p = out_.parts[parent];
    p.children[p.child_count++] = part;
  }
  bool leaf(std::uint8_t parent, std::uint64_t id) {
    if (out_.parts.size() >= kMaxParts) return false;
    const auto part = static_cast<std::uint8_t>(out_.parts.size());
    out_.parts.emplace_back().id = id;
    child(parent, part);
    return true;
  }

  bool of_form(int top, ast::TermForm form) {
    const ast::TermLayout& layout = ast::term_layout(form);
    std::array<const Read*, 3> leaves{};
    const Read& t = reads_[top];
    if (layout.count == 1) {
      leaves[0] = &t;
    } else {
      if (t.what != What::Product) return false;
      if (layout.count == 2) {
        leaves = {&reads_[t.lhs], &reads_[t.rhs], nullptr};
      } else {
        const Read& inner = reads_[layout.right_nested ? t.rhs : t.lhs];
        if (inner.what != What::Product) return false;
        leaves =
            layout.right_nested
                ? std::array<const Read*, 3>{&reads_[t.lhs], &reads_[inner.lhs], &reads_[inner.rhs]}
                : std::array<const Read*, 3>{&reads_[inner.lhs], &reads_[inner.rhs],
                                             &reads_[t.rhs]};
      }
    }
    ast::PlainTerm& term = out_.term;
    term.shape = ast::TermShape{form, false, 0, 0};
    term.values = ast::TermValues{};
    term.names = {};
    std::size_t element = 0;
    for (std::size_t k = 0; k < layout.count; ++k) {
      const Read& leaf = *leaves[k];
      switch (layout.leaves[k]) {
        case ast::TermLeaf::Coefficient:
          if (leaf.what != What::Coefficient) return false;
          term.shape.float_coefficient = leaf.is_float;
          term.values.coefficient = leaf.coefficient;
          continue;
        case ast::TermLeaf::Element:
          break;
        case ast::TermLeaf::Difference:
          // A difference is no node read here: such terms are read back as trees.
          return false;
      }
      if (leaf.what != What::Element || term.shape.index_count + leaf.axes > ast::kMaxTermIndices)
        return false;
      for (std::size_t i = 0; i < leaf.axes; ++i)
        term.values.indices[term.shape.index_count + i] = leaf.indices[i];
      if (element == 0) term.shape.first_axes = leaf.axes;
      term.names[element++] = leaf.name;
      term.shape.index_count = static_cast<std::uint8_t>(term.shape.index_count + leaf.axes);
    }
    return true;
  }

  Node& node_;
  Name& name_;
  TermNodes& out_;
  std::array<Read, 8> reads_;  // a term has at most two products and three leaves
  std::size_t read_count_ = 0;
};

}  // namespace term_nodes_detail

template <class Node, class Name>
bool read_term_nodes(std::uint64_t root, Node&& node, Name&& name, TermNodes& out) {
  out.parts.clear();
  term_nodes_detail::Reader<Node, Name> reader(node, name, out);
  const int top = reader.read(root, 2);
  return top >= 0 && reader.finish(top);
}

}  // namespace bq::protobuf
