#include "protobuf/encode_expression.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ast/latex_print.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "ast/text_list.h"
#include "protobuf/encode_plain_node.h"
#include "protobuf/node_children.h"
#include "protobuf/node_table.h"
#include "support/background_release.h"
#include "support/hash.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::protobuf {
namespace {

using typing::Expr;
using typing::LocatedExpr;
using TypedPattern = ast::Pattern<ast::TypedPhase>;

ExprNodeMsg new_node(NodeKind kind, const ast::TypedExt& ext) {
  ExprNodeMsg node;
  node.kind = kind;
  const ast::LaTeXMetadata& latex = ast::typed_ext_latex(ext);
  if (latex.is_empty()) {
    node.latex.set_empty();
  } else {
    node.latex.assign(latex_metadata_to_message(latex));
  }
  return node;
}

// ComparisonKind of the model's comparison operators, in their order (==, !=, <=, >=, <, >).
constexpr std::int32_t kComparisonKinds[] = {1, 2, 5, 6, 3, 4};
static_assert(std::size(kComparisonKinds) == ast::kComparisonOpCount,
              "every comparison operator has its ComparisonKind");

template <class Op>
std::int32_t op_plus_one(Op op) {
  return static_cast<std::int32_t>(op) + 1;
}

// A child to encode; `shared` when its cell has other owners than this parent, so that the
// walk may reach it again.
struct Child {
  const LocatedExpr* node;
  bool shared;
};

// The children of a node in encoding order (a lambda's pattern comes apart, after its body).
void collect_children(const Expr& expr, std::vector<Child>& out) {
  auto add = [&](const typing::ExprRef& child) {
    out.push_back({child.get(), child.shared().use_count() > 1});
  };
  std::visit(
      [&](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, Expr::Tuple>) {
          for (const auto& c : n.components) add(c);
        } else if constexpr (std::is_same_v<N, Expr::List>) {
          for (const auto& c : n.elements) add(c);
        } else if constexpr (std::is_same_v<N, Expr::Dict>) {
          for (const auto& entry : n.entries) add(entry.first);
          for (const auto& entry : n.entries) add(entry.second);
        } else if constexpr (std::is_same_v<N, Expr::Slice>) {
          if (n.spec->inner.start) add(*n.spec->inner.start);
          if (n.spec->inner.stop) add(*n.spec->inner.stop);
          if (n.spec->inner.step) add(*n.spec->inner.step);
        } else if constexpr (std::is_same_v<N, Expr::Lam>) {
          add(n.body);
        } else if constexpr (std::is_same_v<N, Expr::OverloadedComparison>) {
          add(n.comparison.lhs);
          add(n.comparison.rhs);
        } else if constexpr (std::is_same_v<N, Expr::Subscript>) {
          add(n.body);
          for (const auto& c : n.subscripts.inner) add(c);
        } else if constexpr (std::is_same_v<N, Expr::Range>) {
          std::visit(
              [&](const auto& spec) {
                using S = std::decay_t<decltype(spec)>;
                if constexpr (std::is_same_v<S, ast::RangeSpec<ast::TypedPhase>::To>) {
                  add(spec.stop);
                } else if constexpr (std::is_same_v<S, ast::RangeSpec<ast::TypedPhase>::FromTo>) {
                  add(spec.start);
                  add(spec.stop);
                } else {
                  add(spec.start);
                  add(spec.stop);
                  add(spec.step);
                }
              },
              n.spec.node);
        } else if constexpr (std::is_same_v<N, Expr::GenArray>) {
          add(n.func);
          for (const auto& c : n.shape) add(c);
        } else if constexpr (requires {
                               n.lhs;
                               n.rhs;
                             }) {  // App and the binary operators
          add(n.lhs);
          add(n.rhs);
        } else if constexpr (requires {
                               n.func;
                               n.arg;
                             }) {  // Map, FlatMap
          add(n.func);
          add(n.arg);
        } else if constexpr (requires { n.predicate; }) {
          add(n.predicate);
          add(n.operand);
        } else if constexpr (requires {
                               n.array;
                               n.offset;
                             }) {
          add(n.array);
          add(n.offset);
        } else if constexpr (requires { n.key_set; }) {
          add(n.key_set);
          add(n.func);
        } else if constexpr (requires { n.arg; }) {
          add(n.arg);
        } else if constexpr (requires { n.operand; }) {
          add(n.operand);
        } else if constexpr (requires { n.array; }) {
          add(n.array);
        } else if constexpr (requires { n.dict; }) {
          add(n.dict);
        }
        // Literal, FVar, BVar, Sig and the category-label nodes have no children.
      },
      expr.node);
}

ExprNodeMsg literal_node(const Expr::Literal& n) {
  ExprNodeMsg node = new_node(NodeKind::Literal, n.ext);
  std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        using L = ast::LiteralValue<ast::TypedPhase>;
        if constexpr (std::is_same_v<V, L::Integer>) {
          node.literal = LiteralCase::Number;
          node.number_type = 1;
          node.number_value = static_cast<std::uint64_t>(value.value.inner);
        } else if constexpr (std::is_same_v<V, L::Float>) {
          node.literal = LiteralCase::Number;
          node.number_type = 2;
          node.number_value = std::bit_cast<std::uint64_t>(value.value.inner);
        } else if constexpr (std::is_same_v<V, L::String>) {
          node.literal = LiteralCase::String;
          node.set_text(value.value.inner);
        } else {
          node.literal = LiteralCase::Bool;
          node.bool_value = value.value.inner;
        }
      },
      n.literal.inner.node);
  return node;
}

// The record of a node whose children have the ids `ids` (in collect_children's order).
ExprNodeMsg node_record(const Expr& expr, const std::uint64_t* ids, std::size_t count,
                        std::uint64_t pattern_id) {
  return std::visit(
      [&](const auto& n) -> ExprNodeMsg {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, Expr::Literal>) {
          return literal_node(n);
        } else if constexpr (std::is_same_v<N, Expr::FVar>) {
          ExprNodeMsg node = new_node(NodeKind::FVar, n.ext);
          node.set_text(std::string(n.name.text()));
          return node;
        } else if constexpr (std::is_same_v<N, Expr::BVar>) {
          ExprNodeMsg node = new_node(NodeKind::BVar, n.ext);
          node.set_ref(0, n.index.binder_index);
          node.set_ref(1, n.index.var_offset);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Tuple> || std::is_same_v<N, Expr::List>) {
          ExprNodeMsg node =
              new_node(std::is_same_v<N, Expr::Tuple> ? NodeKind::Tuple : NodeKind::List, n.ext);
          node.set_list(0, std::span<const std::uint64_t>(ids, count));
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Dict>) {
          ExprNodeMsg node = new_node(NodeKind::Dict, n.ext);
          node.set_list(0, std::span<const std::uint64_t>(ids, count / 2));
          node.set_list(1, std::span<const std::uint64_t>(ids + count / 2, count / 2));
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Slice>) {
          ExprNodeMsg node = new_node(NodeKind::Slice, n.ext);
          std::size_t next = 0;
          if (n.spec->inner.start) node.set_ref(0, ids[next++]);
          if (n.spec->inner.stop) node.set_ref(1, ids[next++]);
          if (n.spec->inner.step) node.set_ref(2, ids[next++]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Lam>) {
          ExprNodeMsg node = new_node(NodeKind::Lambda, n.ext);
          node.set_ref(0, ids[0]);
          node.set_ref(1, pattern_id);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::App>) {
          ExprNodeMsg node = new_node(NodeKind::App, n.ext);
          node.set_ref(0, ids[0]);
          node.set_ref(1, ids[1]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::IterCategoryLabels> ||
                             std::is_same_v<N, Expr::CategoryLabelCount>) {
          ExprNodeMsg node =
              new_node(std::is_same_v<N, Expr::IterCategoryLabels> ? NodeKind::IterCategoryLabels
                                                                   : NodeKind::CategoryLabelCount,
                       n.ext);
          node.set_text(std::string(n.name.text()));
          return node;
        } else if constexpr (std::is_same_v<N, Expr::OverloadedShapeOp>) {
          const bool len_at = n.operator_.inner.is_len_at();
          ExprNodeMsg node = new_node(len_at ? NodeKind::LenAt : NodeKind::ArrayOp, n.ext);
          node.set_ref(0, ids[0]);
          if (len_at) {
            node.set_ref(1, n.operator_.inner.axis().inner);
          } else {
            node.op = 1;
          }
          return node;
        } else if constexpr (std::is_same_v<N, Expr::OverloadedUnaryNumeric>) {
          ExprNodeMsg node = new_node(NodeKind::UnaryNumeric, n.ext);
          node.op = op_plus_one(n.operator_.inner);
          node.set_ref(0, ids[0]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::OverloadedUnaryLogical>) {
          ExprNodeMsg node = new_node(NodeKind::UnaryLogical, n.ext);
          node.op = 1;
          node.set_ref(0, ids[0]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::OverloadedBinaryLogical> ||
                             std::is_same_v<N, Expr::OverloadedBinaryNumeric>) {
          ExprNodeMsg node =
              new_node(std::is_same_v<N, Expr::OverloadedBinaryLogical> ? NodeKind::BinaryLogical
                                                                        : NodeKind::BinaryNumeric,
                       n.ext);
          node.op = op_plus_one(n.operator_.inner);
          node.set_ref(0, ids[0]);
          node.set_ref(1, ids[1]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::OverloadedComparison>) {
          ExprNodeMsg node = new_node(NodeKind::Comparison, n.comparison.ext);
          node.op = kComparisonKinds[static_cast<std::size_t>(n.comparison.operator_.inner)];
          node.set_ref(0, ids[0]);
          node.set_ref(1, ids[1]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::OverloadedNumericFold>) {
          ExprNodeMsg node = new_node(NodeKind::NumericFold, n.ext);
          node.op = op_plus_one(n.operator_.inner);
          node.set_ref(0, ids[0]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::FoldTensorLike>) {
          ExprNodeMsg node = new_node(NodeKind::TensorFold, n.ext);
          node.op = op_plus_one(n.operator_.inner);
          node.set_ref(0, ids[0]);
          if (n.axis) {
            std::vector<std::uint64_t> axes;
            axes.reserve(n.axis->size());
            for (const auto& axis : *n.axis) axes.push_back(axis.inner);
            node.set_list(1, axes);
          }
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Map> || std::is_same_v<N, Expr::FlatMap> ||
                             std::is_same_v<N, Expr::Filter>) {
          ExprNodeMsg node = new_node(NodeKind::ArrayApplication, n.ext);
          node.op = std::is_same_v<N, Expr::Map> ? 1 : std::is_same_v<N, Expr::FlatMap> ? 2 : 3;
          node.set_ref(0, ids[0]);
          node.set_ref(1, ids[1]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Roll>) {
          ExprNodeMsg node = new_node(NodeKind::Roll, n.ext);
          node.set_ref(0, ids[0]);
          node.set_ref(1, ids[1]);
          if (n.axis) node.set_ref(2, *n.axis);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Rows> || std::is_same_v<N, Expr::Indices> ||
                             std::is_same_v<N, Expr::ToStream>) {
          ExprNodeMsg node = new_node(NodeKind::ArrayOp, n.ext);
          node.op = std::is_same_v<N, Expr::Rows> ? 2 : std::is_same_v<N, Expr::Indices> ? 3 : 4;
          node.set_ref(0, ids[0]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Enumerate> ||
                             std::is_same_v<N, Expr::NDEnumerate> ||
                             std::is_same_v<N, Expr::Unique>) {
          ExprNodeMsg node = new_node(std::is_same_v<N, Expr::Enumerate>     ? NodeKind::Enumerate
                                      : std::is_same_v<N, Expr::NDEnumerate> ? NodeKind::NdEnumerate
                                                                             : NodeKind::Unique,
                                      n.ext);
          node.set_ref(0, ids[0]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Subscript> ||
                             std::is_same_v<N, Expr::GenArray>) {
          ExprNodeMsg node = new_node(
              std::is_same_v<N, Expr::Subscript> ? NodeKind::Subscript : NodeKind::GenArray, n.ext);
          node.set_ref(0, ids[0]);
          node.set_list(0, std::span<const std::uint64_t>(ids + 1, count - 1));
          return node;
        } else if constexpr (std::is_same_v<N, Expr::DictOp>) {
          ExprNodeMsg node = new_node(NodeKind::DictOp, n.ext);
          node.op = op_plus_one(n.operator_.inner);
          node.set_ref(0, ids[0]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::Range>) {
          ExprNodeMsg node = new_node(NodeKind::Range, n.ext);
          if (count == 1) {
            node.set_ref(1, ids[0]);
          } else {
            node.set_ref(0, ids[0]);
            node.set_ref(1, ids[1]);
            if (count == 3) node.set_ref(2, ids[2]);
          }
          return node;
        } else if constexpr (std::is_same_v<N, Expr::GenDict>) {
          ExprNodeMsg node = new_node(NodeKind::GenDict, n.ext);
          node.set_ref(0, ids[0]);
          node.set_ref(1, ids[1]);
          return node;
        } else if constexpr (std::is_same_v<N, Expr::TermSum>) {
          support::throw_internal_error("a compact sum reached the node records unexpanded");
        } else if constexpr (std::is_same_v<N, Expr::TextList>) {
          support::throw_internal_error("a compact list reached the node records unexpanded");
        } else {
          static_assert(std::is_same_v<N, Expr::Sig>);
          support::throw_internal_error("a signature node reached the node records");
        }
      },
      expr.node);
}

// Whether the walk writes a compact sum of `form` a record at a time: a chain on the left (its
// base, then each term and the node adding it), a tree (each term, then the additions its steps
// make next), a list, and a chain on the right (its terms from the last record to the first, its
// base, then the nodes adding them from the innermost out: the order its tree lists them in).
constexpr bool walked_a_term_at_a_time(ast::TermSumForm form) {
  switch (form) {
    case ast::TermSumForm::Chain:
    case ast::TermSumForm::WrappedChain:
    case ast::TermSumForm::List:
    case ast::TermSumForm::Tree:
    case ast::TermSumForm::RightChain:
      return true;
  }
  return false;
}

// The records of a typed compact sum in the order its tree lists their terms (a chain on the
// right's from the last to the first), each with the typed term it is written as (up to its
// values), in a chain on the left the annotation of the node that adds it and, in a wrapped
// chain, those of the nodes it writes around the sum below: what ast::TermSumTerms makes of
// them, without making the terms.
class TypedSumRecords {
 public:
  explicit TypedSumRecords(const Expr::TermSum& node)
      : node_(node),
        reader_(*node.sum->records, node.sum->count),
        reverse_(*node.sum->records, node.sum->count, node.sum->index_count),
        reversed_(node.sum->form == ast::TermSumForm::RightChain) {}

  struct Record {
    const ast::TermTemplate* shape_of;  // the template: shape and adding operator
    const typing::ExprRef* term;
    std::size_t term_index;        // of `term` among the sum's typed terms
    const ast::TypedExt* add_ext;  // chains only
  };
  std::optional<Record> next(ast::TermValues& values) {
    const ast::TermSumNode<ast::TypedPhase>& sum = *node_.sum;
    const std::size_t k = reader_.position();
    if (!(reversed_ ? reverse_.next(values) : reader_.next(values))) return std::nullopt;
    const ast::TermTemplate& t = sum.records->template_at(values.template_id);
    // Its position too: a sum may hold a typed term per record, and the walk keeps what it made
    // of each by that position.
    const ast::TypedTermParts::Term* found = sum.typed->term_entry(ast::typed_term_key(t, values));
    if (found == nullptr) support::throw_internal_error("a typed compact sum without a term");
    const typing::ExprRef* term = &found->term;
    const ast::TypedExt* add_ext = nullptr;
    if (sum.form == ast::TermSumForm::Chain || sum.form == ast::TermSumForm::WrappedChain) {
      if (k + 1 == sum.count) {
        add_ext = &node_.ext;
      } else {
        add_ext = &sum.typed->add_exts.at(k, run_);
      }
    }
    return Record{&t, term, static_cast<std::size_t>(found - sum.typed->terms.data()), add_ext};
  }

  // The annotation of the next wrap of the records read, wraps numbered in record order and,
  // within a record, innermost first.
  const ast::TypedExt& next_wrap_ext() {
    return node_.sum->typed->wrap_exts.at(wrap_number_++, wrap_run_);
  }

 private:
  const Expr::TermSum& node_;
  ast::TermRecords::Reader reader_;
  ast::TermRecords::ReverseReader reverse_;
  bool reversed_;
  std::size_t run_ = 0;
  std::size_t wrap_run_ = 0;
  std::size_t wrap_number_ = 0;
};

// Whether the sum is a chain on the left: its base is its first child, and each record's term is
// added to what comes before it.
bool left_chain(const ast::TermSumNode<ast::TypedPhase>& sum) {
  return sum.form == ast::TermSumForm::Chain || sum.form == ast::TermSumForm::WrappedChain;
}

// The literal of wrap `w` (a product or a quotient) of template `id`, listed.
std::uint64_t wrap_literal_id(EncodedNodeTable& table, const ast::TermSumNode<ast::TypedPhase>& sum,
                              std::uint32_t id, std::size_t w) {
  const typing::ExprRef literal = ast::wrap_literal(sum, id, w);
  return table.intern(node_record(literal->inner, nullptr, 0, 0));
}

// `node` annotated `ext`, listed: written straight to its bytes when the annotation holds no
// LaTeX settings, else as its record.
std::uint64_t intern_plain(EncodedNodeTable& table, PlainNodeWriter& plain, const PlainNode& node,
                           const ast::TypedExt& ext) {
  const std::uint64_t last = EncodedNodeTable::last_of(EncodedNodeTable::last_of(node.refs),
                                                       EncodedNodeTable::last_of(node.list));
  if (ast::typed_ext_latex(ext).is_empty())
    return table.intern_bytes(plain.node(node), is_leaf_kind(node.kind), last);
  ExprNodeMsg record = new_node(node.kind, ext);
  record.op = node.op;
  for (std::size_t slot = 0; slot < node.refs.size(); ++slot) record.set_ref(slot, node.refs[slot]);
  record.set_list(0, node.list);
  return table.intern(std::move(record), last);
}

// The ids of a wrapped chain's literals (its templates' products' and quotients'), each made
// and listed when first met, then kept: a literal listed again would keep its id.
// They lie in one array, each template's after the one before it: a sum may hold a template per
// record, and a list per template would cost more than the bytes the record writes.
class WrapLiteralIds {
 public:
  std::uint64_t id(EncodedNodeTable& table, const ast::TermSumNode<ast::TypedPhase>& sum,
                   std::uint32_t template_id, std::size_t w) {
    if (first_.empty()) lay_out(*sum.records);
    std::uint64_t& id = ids_.at(first_.at(template_id) + w);
    if (id == kNone) id = wrap_literal_id(table, sum, template_id, w);
    return id;
  }

 private:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  void lay_out(const ast::TermRecords& records) {
    first_.reserve(records.template_count() + 1);
    std::size_t wraps = 0;
    for (std::uint32_t t = 0; t < records.template_count(); ++t) {
      first_.push_back(static_cast<std::uint32_t>(wraps));
      wraps += records.template_at(t).wraps.size();
      if (wraps > std::numeric_limits<std::uint32_t>::max())
        support::throw_internal_error("a compact sum's templates hold over 2^32 wraps");
    }
    first_.push_back(static_cast<std::uint32_t>(wraps));
    ids_.assign(wraps, kNone);
  }

  std::vector<std::uint32_t> first_;  // per template, where its wraps' ids start
  std::vector<std::uint64_t> ids_;
};

// The nodes of a chain on the right over its terms (the last record's on the bottom of the top
// `count + 1` ids) and its base (on top), each adding a record's term to what the records before
// it make, the first record's first; `root_ext` annotates the last.
template <class AddTopTwo>
void add_right_chain_nodes(const ast::TermSumNode<ast::TypedPhase>& sum,
                           const ast::TypedExt& root_ext, AddTopTwo&& add_top_two) {
  std::size_t run = 0;
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < sum.count; ++k) {
    countdown.tick();
    const ast::TermTemplate& t = sum.records->template_at(sum.records->template_id_of(k));
    if (k + 1 == sum.count) {
      add_top_two(t.op.inner, root_ext);
    } else {
      add_top_two(t.op.inner, sum.typed->add_exts.at(k, run));
    }
  }
}

// A wrapped chain's products with a literal on the left, `c * (...)`, list their literal before
// the sum they wrap, which holds the records below: walking the tree from the root, the literals
// of those wraps are listed first, from the last record in and each record's wraps from the
// outermost in, before the base. Listing each template's literal at its last record lists them
// in that order (a literal listed again keeps its id).
void list_left_literals(EncodedNodeTable& table, WrapLiteralIds& literals,
                        const ast::TermSumNode<ast::TypedPhase>& sum) {
  const ast::TermRecords& records = *sum.records;
  std::vector<bool> listed(records.template_count(), false);
  support::InterruptCountdown countdown;
  for (std::size_t k = sum.count; k-- > 0;) {
    countdown.tick();
    const std::uint32_t id = records.template_id_of(k);
    if (listed[id]) continue;
    listed[id] = true;
    const std::vector<ast::TermWrap>& wraps = records.template_at(id).wraps;
    for (std::size_t w = wraps.size(); w-- > 0;)
      if (wraps[w].form == ast::WrapForm::ConstantTimes) literals.id(table, sum, id, w);
  }
}

// A wrap of form `form` written around the operand on top of `ids` (which it replaces), listed:
// a negation, or a product or quotient with the literal `literal_id()` lists.
template <class LiteralId>
void wrap_form_top(EncodedNodeTable& table, PlainNodeWriter& plain, ast::WrapForm form,
                   const LiteralId& literal_id, const ast::TypedExt& ext,
                   std::vector<std::uint64_t>& ids) {
  const std::uint64_t below = ids.back();
  ids.pop_back();
  const bool negated = form == ast::WrapForm::Negated;
  const std::uint64_t literal = negated ? 0 : literal_id();
  const bool left = form == ast::WrapForm::ConstantTimes;
  const std::uint64_t refs[2] = {left ? literal : below, left ? below : literal};
  const PlainNode node =
      negated
          ? PlainNode{NodeKind::UnaryNumeric,
                      op_plus_one(ast::UnaryNumericOp::Neg),
                      std::span<const std::uint64_t>(refs, 1),
                      {}}
          : PlainNode{NodeKind::BinaryNumeric, op_plus_one(ast::wrap_binary_op(form)), refs, {}};
  ids.push_back(intern_plain(table, plain, node, ext));
}

// Wrap `w` of template `id` written around the sum on top of `ids` (which it replaces), listed.
void wrap_top(EncodedNodeTable& table, PlainNodeWriter& plain, WrapLiteralIds& literals,
              const ast::TermSumNode<ast::TypedPhase>& sum, std::uint32_t id, std::size_t w,
              const ast::TypedExt& ext, std::vector<std::uint64_t>& ids) {
  wrap_form_top(
      table, plain, sum.records->template_at(id).wraps[w].form,
      [&] { return literals.id(table, sum, id, w); }, ext, ids);
}

// A tree's products with a literal on the left, `c * (...)`, list their literal before the
// operand they wrap: walking the tree from the root, it comes before the operand's first term,
// and of two such wraps over operands from one term the outer one's first (its step later).
// The (first term, wrap id) of each, in the order they are listed.
std::vector<std::pair<std::size_t, std::uint32_t>> tree_left_literals(
    const ast::TermSumNode<ast::TypedPhase>& sum) {
  struct Found {
    std::size_t first;
    std::size_t step;
    std::uint32_t wrap;
  };
  std::vector<Found> found;
  if (sum.steps->wrap_count() == 0) return {};
  std::vector<std::size_t> firsts;  // the first term of each operand made and not yet added
  std::size_t terms = 0;
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < sum.step_count; ++k) {
    countdown.tick();
    const ast::TermSteps::Decoded step = sum.steps->step(k);
    switch (step.kind) {
      case ast::TermSteps::Kind::Term:
        firsts.push_back(terms++);
        break;
      case ast::TermSteps::Kind::Addition:
        if (firsts.size() < 2) support::throw_internal_error("a compact tree's addition unfed");
        firsts.pop_back();
        break;
      case ast::TermSteps::Kind::Wrap:
        if (firsts.empty()) support::throw_internal_error("a compact tree's wrap unfed");
        if (sum.steps->wrap(step.id).form == ast::WrapForm::ConstantTimes)
          found.push_back({firsts.back(), k, step.id});
        break;
    }
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.first != b.first ? a.first < b.first : a.step > b.step;
  });
  std::vector<std::pair<std::size_t, std::uint32_t>> out;
  out.reserve(found.size());
  for (const Found& f : found) out.emplace_back(f.first, f.wrap);
  return out;
}

// The literal of a tree's wrap step `wrap_id`, listed (again: it keeps its id).
std::uint64_t tree_wrap_literal_id(EncodedNodeTable& table,
                                   const ast::TermSumNode<ast::TypedPhase>& sum,
                                   std::uint32_t wrap_id) {
  const typing::ExprRef literal = ast::tree_wrap_literal(sum, wrap_id);
  return table.intern(node_record(literal->inner, nullptr, 0, 0));
}

// A tree's wrap step `wrap_id` written around the operand on top of `ids` (which it replaces),
// listed: a negation, or a product or quotient with the wrap's literal.
void tree_wrap_top(EncodedNodeTable& table, PlainNodeWriter& plain,
                   const ast::TermSumNode<ast::TypedPhase>& sum, std::uint32_t wrap_id,
                   const ast::TypedExt& ext, std::vector<std::uint64_t>& ids) {
  wrap_form_top(
      table, plain, sum.steps->wrap(wrap_id).form,
      [&] { return tree_wrap_literal_id(table, sum, wrap_id); }, ext, ids);
}

// A compact sum's term written from its typed template and a record's values, without making
// the term: the template's nodes in the order the walk lists them, each literal that takes a
// value from the record marked with where it takes it from. Leaves of fixed bytes (the names)
// keep their id once listed. A template with nodes of other kinds, or a value literal not met,
// has no program (`valid` false): its terms are made and walked as any expression.
class TermProgram {
 public:
  TermProgram(const typing::ExprRef& term, const ast::TermShape& shape) {
    // Where each value literal of the template takes its value from: 0 the coefficient, 1 + k
    // position k.
    std::vector<std::pair<const LocatedExpr*, std::uint8_t>> sources;
    const ast::TermLeaves<ast::TypedPhase> leaves = ast::term_leaves(term, shape);
    if (leaves.coefficient != nullptr) sources.emplace_back(leaves.coefficient->get(), 0);
    for (std::size_t e = 0; e < 2; ++e) {
      if (leaves.elements[e] == nullptr) continue;
      const auto* sub = (*leaves.elements[e])->inner.get_if<Expr::Subscript>();
      if (sub == nullptr) return;
      const std::size_t first = e == 0 ? 0 : shape.first_axes;
      for (std::size_t k = 0; k < sub->subscripts.inner.size(); ++k)
        sources.emplace_back(sub->subscripts.inner[k].get(),
                             static_cast<std::uint8_t>(1 + first + k));
    }
    std::vector<std::size_t> uses(sources.size(), 0);
    // The template's nodes in post-order, children in collect_children's order.
    struct Frame {
      const LocatedExpr* node;
      std::size_t first_child;
      std::size_t count;
      std::size_t next = 0;
    };
    std::vector<Child> children;
    std::vector<Frame> stack;
    const auto push = [&](const LocatedExpr* node) {
      const std::size_t first = children.size();
      collect_children(node->inner, children);
      stack.push_back({node, first, children.size() - first});
    };
    push(term.get());
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next < frame.count) {
        push(children[frame.first_child + frame.next++].node);
        continue;
      }
      const Expr& expr = frame.node->inner;
      Step step{&expr, static_cast<std::uint8_t>(frame.count), -1, std::nullopt};
      if (const auto* literal = expr.get_if<Expr::Literal>()) {
        using L = ast::LiteralValue<ast::TypedPhase>;
        const auto& value = literal->literal.inner.node;
        const bool number =
            std::holds_alternative<L::Integer>(value) || std::holds_alternative<L::Float>(value);
        if (ast::typed_ext_latex(literal->ext).is_empty()) {
          step.plain = NodeKind::Literal;
          step.number_type = std::holds_alternative<L::Integer>(value) ? 1 : 2;
          step.recent.resize(std::size_t{1} << kRecentBits);
        }
        for (std::size_t i = 0; i < sources.size(); ++i) {
          if (sources[i].first != frame.node) continue;
          if (!number) return;
          step.value = static_cast<std::int8_t>(sources[i].second);
          ++uses[i];
        }
        // A literal met through two sources is two leaves in one cell: made terms tell them apart.
        if (std::count_if(sources.begin(), sources.end(),
                          [&](const auto& s) { return s.first == frame.node; }) > 1)
          return;
      } else if (const auto* sub = expr.get_if<Expr::Subscript>()) {
        if (ast::typed_ext_latex(sub->ext).is_empty()) step.plain = NodeKind::Subscript;
      } else if (const auto* binary = expr.get_if<Expr::OverloadedBinaryNumeric>()) {
        if (ast::typed_ext_latex(binary->ext).is_empty()) {
          step.plain = NodeKind::BinaryNumeric;
          step.op = op_plus_one(binary->operator_.inner);
        }
      } else if (!expr.is<Expr::FVar>()) {
        return;
      }
      steps_.push_back(step);
      children.resize(frame.first_child);
      stack.pop_back();
    }
    // A value literal met more than once lies in a node met more than once (a squared
    // difference's `d`): each meeting writes the same node from the same record, which the
    // table interns once, as the tree's walk writes it.
    valid_ = std::all_of(uses.begin(), uses.end(), [](std::size_t n) { return n >= 1; });
  }

  bool valid() const { return valid_; }

  // Whether `other` writes every term as this program does (equal steps, each leaf or record
  // made from the template equal to this one's), and a hash that equal programs share.
  bool writes_as(const TermProgram& other) const {
    return std::equal(steps_.begin(), steps_.end(), other.steps_.begin(), other.steps_.end(),
                      [](const Step& a, const Step& b) {
                        return a.children == b.children && a.value == b.value &&
                               a.plain == b.plain && a.op == b.op &&
                               a.number_type == b.number_type &&
                               (!a.writes_template_node() || *a.expr == *b.expr);
                      });
  }
  std::size_t writing_hash() const {
    std::size_t hash = steps_.size();
    for (const Step& step : steps_) {
      hash = support::hash_combine(hash,
                                   (std::size_t{step.children} << 40) ^
                                       (std::size_t{static_cast<std::uint8_t>(step.value)} << 32) ^
                                       (static_cast<std::size_t>(step.plain) << 24) ^
                                       static_cast<std::uint32_t>(step.op));
      if (step.writes_template_node()) hash = support::hash_combine(hash, hash_value(*step.expr));
    }
    return hash;
  }

  // Lists the term of `values` and returns its id; `ids` is the walk's id stack, left as it was.
  std::uint64_t write(EncodedNodeTable& table, PlainNodeWriter& plain,
                      const ast::TermValues& values, std::vector<std::uint64_t>& ids) {
    const std::size_t base = ids.size();
    for (Step& step : steps_) {
      if (step.id) {
        ids.push_back(*step.id);
        continue;
      }
      const std::uint64_t* child_ids = ids.data() + (ids.size() - step.children);
      std::uint64_t id = 0;
      if (step.value >= 0) {
        const std::uint64_t value =
            step.value == 0 ? values.coefficient
                            : static_cast<std::uint64_t>(values.indices[step.value - 1]);
        if (step.plain == NodeKind::Literal) {
          RecentValue& recent = step.recent[(value * 0x9E3779B97F4A7C15u) >> (64 - kRecentBits)];
          if (recent.id == EncodedNodeTable::kNoChild || recent.value != value) {
            recent = {value, table.intern_bytes(plain.number(step.number_type, value), true,
                                                EncodedNodeTable::kNoChild)};
          }
          id = recent.id;
        } else {
          ExprNodeMsg node = literal_node(std::get<Expr::Literal>(step.expr->node));
          node.number_value = value;
          id = table.intern(std::move(node));
        }
      } else if (step.plain == NodeKind::Subscript || step.plain == NodeKind::BinaryNumeric) {
        const std::span<const std::uint64_t> children(child_ids, step.children);
        const bool subscript = step.plain == NodeKind::Subscript;
        const PlainNode node{step.plain, step.op, children.first(subscript ? 1 : 2),
                             subscript ? children.subspan(1) : children.last(0)};
        id = table.intern_bytes(plain.node(node), false, EncodedNodeTable::last_of(children));
      } else {
        id = table.intern(node_record(*step.expr, child_ids, step.children, 0),
                          EncodedNodeTable::last_of({child_ids, step.children}));
        if (step.children == 0) step.id = id;
      }
      ids.resize(ids.size() - step.children);
      ids.push_back(id);
    }
    const std::uint64_t id = ids.back();
    ids.resize(base);
    return id;
  }

 private:
  // A value literal's ids of the values it took last, by a few bits of a hash of the value: a
  // coefficient drawn from a few numbers is listed again every few terms.
  struct RecentValue {
    std::uint64_t value = 0;
    std::uint64_t id = EncodedNodeTable::kNoChild;
  };
  static constexpr unsigned kRecentBits = 6;
  struct Step {
    const Expr* expr;
    std::uint8_t children;
    std::int8_t value;                // -1: the template's own literal or no literal
    std::optional<std::uint64_t> id;  // a leaf of fixed bytes, once listed
    // The kind of a node without LaTeX settings written straight to its bytes (a number
    // literal, a subscript, an arithmetic node), else None; its operator or number type.
    NodeKind plain = NodeKind::None;
    std::int32_t op = 0;
    std::int32_t number_type = 0;
    std::vector<RecentValue> recent{};  // a plain value literal's

    // Whether `write` makes this step's node from the template's own (not from a record's
    // value over a plain literal, nor from the children's ids alone).
    bool writes_template_node() const {
      if (value >= 0) return plain != NodeKind::Literal;
      return plain != NodeKind::Subscript && plain != NodeKind::BinaryNumeric;
    }
  };
  std::vector<Step> steps_;
  bool valid_ = false;
};

// The programs of a walk's typed terms, each distinct program once: a sum may hold a typed term
// per record (a wrap whose literal drifts from level to level makes a template per level), and
// a program per term would be kept and searched per record. A sum's terms are known by their
// position among its typed terms (`TermProgramOfTerm`), each built into a program once, which
// is kept only when no equal program was (equal programs list the same nodes for equal values).
using TermProgramOfTerm = std::vector<std::uint32_t>;
class TermPrograms {
 public:
  // The program of typed term `index` of a sum (`term`, of `shape`), null when it has none
  // (its terms are made and walked).
  TermProgram* of(TermProgramOfTerm& of_term, std::size_t index, std::size_t term_count,
                  const typing::ExprRef& term, const ast::TermShape& shape) {
    if (of_term.empty()) of_term.assign(term_count, kUnseen);
    std::uint32_t& slot = of_term.at(index);
    if (slot == kUnseen) slot = find_or_keep(TermProgram(term, shape));
    return slot == kNoProgram ? nullptr : &programs_[slot];
  }

 private:
  static constexpr std::uint32_t kUnseen = ~std::uint32_t{0};
  static constexpr std::uint32_t kNoProgram = kUnseen - 1;

  std::uint32_t find_or_keep(TermProgram&& program) {
    if (!program.valid()) return kNoProgram;
    const std::size_t hash = program.writing_hash();
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (programs_[it->second].writes_as(program)) return it->second;
    const auto kept = static_cast<std::uint32_t>(programs_.size());
    programs_.push_back(std::move(program));
    by_hash_.emplace(hash, kept);
    return kept;
  }

  std::vector<TermProgram> programs_;
  std::unordered_multimap<std::size_t, std::uint32_t> by_hash_;
};

// From this many terms or texts expanded, the expansions are released on another thread.
constexpr std::size_t kExpandedItemsReleasedInBackground = std::size_t{1} << 15;

// A lambda's pattern, parts before the whole; patterns hold nothing that cannot be written.
std::uint64_t encode_pattern_node(EncodedNodeTable& table, const ast::Located<TypedPattern>& root) {
  struct Frame {
    const TypedPattern* pattern;
    std::size_t next = 0;
  };
  std::vector<Frame> stack{{&root.inner}};
  std::vector<std::uint64_t> ids;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const auto* tuple = frame.pattern->get_if<TypedPattern::Tuple>();
    if (tuple != nullptr && frame.next < tuple->patterns.size()) {
      stack.push_back({&tuple->patterns[frame.next++]->inner});
      continue;
    }
    ExprNodeMsg node;
    if (tuple != nullptr) {
      node = new_node(NodeKind::Tuple, tuple->ext);
      node.set_list(0, std::span<const std::uint64_t>(ids).last(tuple->patterns.size()));
      ids.resize(ids.size() - tuple->patterns.size());
    } else if (const auto* bvar = frame.pattern->get_if<TypedPattern::BVar>()) {
      node = new_node(NodeKind::BVar, bvar->ext);
      node.set_ref(1, bvar->var_offset);
    } else {
      const auto& fvar = std::get<TypedPattern::FVar>(frame.pattern->node);
      node = new_node(NodeKind::FVar, fvar.ext);
      node.set_text(std::string(fvar.var.text()));
    }
    ids.push_back(table.intern(std::move(node)));
    stack.pop_back();
  }
  return ids.back();
}

constexpr std::size_t kNoSum = static_cast<std::size_t>(-1);

// A node the walk has opened.
struct WalkFrame {
  const LocatedExpr* node;
  std::size_t first_child;  // into `children`
  std::size_t child_count;
  std::size_t next = 0;
  bool remember = false;
  std::size_t sum = kNoSum;  // into `sums`: a compact sum, walked a term at a time
  // A node written as its expansion (the last of `expansions` while the frame is open): the
  // node the walk remembers it as.
  const LocatedExpr* expanded_from = nullptr;
};

// A compact sum is written as the tree it stands for, without building that tree: its base
// (a chain's only child), then each term as it is made, then the node that adds it (a
// chain) or, after the last, the list and the fold over it.
struct WalkedSum {
  const Expr::TermSum* sum;
  TypedSumRecords records;
  std::optional<typing::ExprRef> term;  // the term being walked, made (no program for it)
  ast::BinaryNumericOp op = ast::BinaryNumericOp::Add;
  const ast::TypedExt* add_ext = nullptr;
  std::size_t first_id;  // into `ids`: a list's first element
  // A tree: the step taking the record written last, the additions made and the run of
  // their annotations, the wraps made and the run of theirs, the records read, and the
  // literals listed before terms (tree_left_literals) with the next one to list.
  std::size_t step = 0, additions = 0, run = 0, wraps = 0, wrap_run = 0, records_read = 0;
  std::vector<std::pair<std::size_t, std::uint32_t>> left_literals{};
  std::size_t next_left_literal = 0;
  bool base_listed = false;  // a chain on the right: its base, after its terms
  WrapLiteralIds literals{};
  TermProgramOfTerm programs{};
};

// The room walks work in, kept on each thread from one walk to the next: a problem's rows are
// thousands of expressions of a few nodes each, whose walks would otherwise ask the heap for
// their stacks, table and lists every time. What a long walk grew is let go as it ends, where
// the walk's own locals died before.
struct WalkRoom {
  // Entries a list keeps room for between walks.
  static constexpr std::size_t kKeptEntries = 1024;
  static constexpr std::size_t kKeptBuckets = 256;

  EncodedNodeTable table;
  std::vector<WalkFrame> stack;
  std::vector<WalkedSum> sums;
  std::vector<Child> children;
  std::vector<std::uint64_t> ids;  // the ids of the finished children of the open frames
  // Cells held by more than one owner, seen before: only they can be reached again (a cell
  // whose only owner is its parent, as in chains built by loops, needs no entry). The terms of
  // a compact sum are made and dropped one at a time, so nothing inside them is remembered: a
  // later term's cell may take a dropped one's address. (A term is a few nodes; its cells that
  // live on are the template's, and the table gives an equal node its id again anyway.)
  std::unordered_map<const LocatedExpr*, std::uint64_t> finished;
  // A list of texts is written as the list it stands for, held here while the walk reads it
  // (and given back as its frame closes).
  std::vector<typing::ExprRef> expansions;
  bool in_use = false;  // by a walk on this thread
  bool tidy = true;     // left empty by the last walk (one stopped or refused may leave anything)

  void begin() {
    if (!tidy) *this = WalkRoom();
    in_use = true;
    tidy = false;
  }
  // After a walk that ended well (its result taken from the table).
  void finish() {
    let_go_if_long(stack);
    let_go_if_long(sums);
    let_go_if_long(children);
    let_go_if_long(ids);
    let_go_if_long(expansions);
    if (finished.bucket_count() > kKeptBuckets)
      finished = {};
    else
      finished.clear();
    tidy = true;
  }

  template <class T>
  static void let_go_if_long(std::vector<T>& v) {
    if (v.capacity() > kKeptEntries)
      std::vector<T>().swap(v);
    else
      v.clear();
  }
};

// The thread's room while a walk holds it; a walk started inside another (none does today)
// works in a room of its own.
class HeldWalkRoom {
 public:
  HeldWalkRoom() {
    thread_local WalkRoom kept;
    room_ = kept.in_use ? &own_.emplace() : &kept;
    room_->begin();
  }
  ~HeldWalkRoom() { room_->in_use = false; }
  HeldWalkRoom(const HeldWalkRoom&) = delete;
  HeldWalkRoom& operator=(const HeldWalkRoom&) = delete;
  WalkRoom& operator*() const { return *room_; }

 private:
  std::optional<WalkRoom> own_;
  WalkRoom* room_;
};

}  // namespace

LatexMetadataMsg latex_metadata_to_message(const ast::LaTeXMetadata& metadata) {
  LatexMetadataMsg message;
  if (metadata.is_empty()) return message;
  if (metadata.custom_latex())
    message.custom_latex = ast::latex_node_text(**metadata.custom_latex());
  if (const auto& style = metadata.set_style()) {
    SetStyleMsg set_style;
    set_style.kind = static_cast<std::int32_t>(style->kind) + 1;
    if (style->element) set_style.element = ast::latex_node_text(**style->element);
    message.set_style = std::move(set_style);
  }
  for (const ast::SubscriptStyle style : metadata.subscript_styles()) {
    message.subscript_styles.push_back(static_cast<std::int32_t>(style) + 1);
  }
  return message;
}

std::expected<ExprMsg, diagnostics::EncodeError> walk_expression_into_fresh_map(
    const LocatedExpr& root) {
  using Frame = WalkFrame;
  using SumWalk = WalkedSum;
  TermPrograms programs;
  const HeldWalkRoom held;
  WalkRoom& room = *held;
  EncodedNodeTable& table = room.table;
  PlainNodeWriter plain;
  std::vector<Frame>& stack = room.stack;
  std::vector<SumWalk>& sums = room.sums;
  std::vector<Child>& children = room.children;
  std::vector<std::uint64_t>& ids = room.ids;
  std::unordered_map<const LocatedExpr*, std::uint64_t>& finished = room.finished;
  std::size_t open_terms = 0;  // the sums whose term is being walked
  std::vector<typing::ExprRef>& expansions = room.expansions;
  std::size_t expanded_items = 0;  // the texts they stand for
  // Stopped by Ctrl-C, a walk of millions of nodes leaves what it built to another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(table, stack, children, ids, finished,
                                                       expansions);

  auto open = [&](const LocatedExpr* node, bool remember) -> bool {
    if (node->inner.is<Expr::Sig>()) return false;
    if (const auto* sum = node->inner.get_if<Expr::TermSum>();
        sum != nullptr && walked_a_term_at_a_time(sum->sum->form)) {
      const std::size_t first = children.size();
      sums.push_back(SumWalk{sum, TypedSumRecords(*sum), std::nullopt, ast::BinaryNumericOp::Add,
                             nullptr, ids.size()});
      if (sum->sum->form == ast::TermSumForm::Tree)
        sums.back().left_literals = tree_left_literals(*sum->sum);
      if (left_chain(*sum->sum)) {
        if (sum->sum->form == ast::TermSumForm::WrappedChain)
          list_left_literals(table, sums.back().literals, *sum->sum);
        const typing::ExprRef& base = *sum->sum->base;
        children.push_back({base.get(), base.shared().use_count() > 1});
      }
      stack.push_back({node, first, children.size() - first, 0, remember, sums.size() - 1});
      return true;
    }
    const LocatedExpr* expanded_from = nullptr;
    if (const auto* sum = node->inner.get_if<Expr::TermSum>()) {
      // A sum whose records the walk does not take in order is written as its tree.
      expanded_items += sum->sum->count;
      expansions.push_back(ast::expand_term_sum(*node));
      expanded_from = node;
    } else if (const auto* list = node->inner.get_if<Expr::TextList>()) {
      expanded_items += list->texts->texts.size();
      expansions.push_back(
          ast::located_expr(ast::expanded_text_list<ast::TypedPhase>(*list), node->src_span));
      expanded_from = node;
    }
    if (expanded_from != nullptr) node = expansions.back().get();
    const std::size_t first = children.size();
    collect_children(node->inner, children);
    stack.push_back({node, first, children.size() - first, 0, remember, kNoSum, expanded_from});
    return true;
  };

  // The id of the finished frame on top, which leaves the stack.
  auto close = [&](std::uint64_t id) {
    const Frame& frame = stack.back();
    children.resize(frame.first_child);
    const LocatedExpr* expanded_from = frame.expanded_from;
    if (frame.remember) finished.emplace(expanded_from ? expanded_from : frame.node, id);
    stack.pop_back();
    // Nothing refers to the nodes of an expansion whose frame closed (a shared cell inside it
    // is a template's, which lives on).
    if (expanded_from != nullptr) expansions.pop_back();
    ids.push_back(id);
  };
  const diagnostics::EncodeError unsupported{
      diagnostics::EncodeError::SerializationUnsupported{"Expression::Sig"}};
  if (!open(&root, false)) return std::unexpected(unsupported);
  support::InterruptCountdown countdown;  // a chain built in a loop has millions of nodes
  while (!stack.empty()) {
    countdown.tick();
    Frame& frame = stack.back();
    if (frame.next < frame.child_count) {
      const Child child = children[frame.first_child + frame.next++];
      if (auto it = child.shared ? finished.find(child.node) : finished.end();
          it != finished.end()) {
        ids.push_back(it->second);
      } else if (!open(child.node, child.shared && open_terms == 0)) {
        return std::unexpected(unsupported);
      }
      continue;
    }
    if (frame.sum != kNoSum) {
      SumWalk& walk = sums[frame.sum];
      const ast::TermSumNode<ast::TypedPhase>& sum = *walk.sum->sum;
      // The node of `op` annotated `ext` over the two top ids.
      const auto add_top_two = [&](ast::BinaryNumericOp op, const ast::TypedExt& ext) {
        const std::span<const std::uint64_t> operands = std::span(ids).last(2);
        const std::uint64_t id = intern_plain(
            table, plain, {NodeKind::BinaryNumeric, op_plus_one(op), operands, {}}, ext);
        ids.resize(ids.size() - 2);
        ids.push_back(id);
      };
      // A tree's additions after the record just written, in the order of its steps.
      const auto add_tree_steps = [&] {
        const ast::TermSteps& steps = *sum.steps;
        for (++walk.step;
             walk.step < sum.step_count && steps.at(walk.step) != ast::TermSteps::kTerm;
             ++walk.step) {
          // A tree nested on the right lists its terms first and then all of its steps.
          countdown.tick();
          const ast::TermSteps::Decoded step = steps.step(walk.step);
          switch (step.kind) {
            case ast::TermSteps::Kind::Term:
              support::throw_internal_error("a compact tree's term among its additions");
            case ast::TermSteps::Kind::Wrap: {
              tree_wrap_top(table, plain, sum, step.id,
                            sum.typed->wrap_exts.at(walk.wraps, walk.wrap_run), ids);
              ++walk.wraps;
              continue;
            }
            case ast::TermSteps::Kind::Addition:
              break;
          }
          const ast::TermAddition& a = steps.addition(step.id);
          if (walk.step + 1 == sum.step_count) {
            add_top_two(a.op.inner, walk.sum->ext);
          } else {
            add_top_two(a.op.inner, sum.typed->add_exts.at(walk.additions, walk.run));
          }
          ++walk.additions;
        }
      };
      // The term just written (the top id), added to what comes before it.
      const auto add_term = [&] {
        if (sum.form == ast::TermSumForm::Tree) return add_tree_steps();
        if (left_chain(sum)) add_top_two(walk.op, *walk.add_ext);
      };
      if (walk.term) {
        add_term();
        --open_terms;
        walk.term.reset();
      }
      ast::TermValues values;
      bool opened = false;
      while (const auto record = walk.records.next(values)) {
        countdown.tick();
        walk.op = record->shape_of->op.inner;
        walk.add_ext = record->add_ext;
        // Literals of products that a tree's wraps write on the left of an operand from here.
        while (walk.next_left_literal < walk.left_literals.size() &&
               walk.left_literals[walk.next_left_literal].first == walk.records_read)
          tree_wrap_literal_id(table, sum, walk.left_literals[walk.next_left_literal++].second);
        ++walk.records_read;
        for (std::size_t w = 0; w < record->shape_of->wraps.size(); ++w)
          wrap_top(table, plain, walk.literals, sum, values.template_id, w,
                   walk.records.next_wrap_ext(), ids);
        if (TermProgram* program =
                programs.of(walk.programs, record->term_index, sum.typed->terms.size(),
                            *record->term, record->shape_of->shape)) {
          ids.push_back(program->write(table, plain, values, ids));
          add_term();
          continue;
        }
        walk.term = ast::term_with_values(*record->term, record->shape_of->shape, values);
        ++open_terms;
        if (!open(walk.term->get(), false)) return std::unexpected(unsupported);
        opened = true;
        break;
      }
      if (opened) continue;
      if (sum.form == ast::TermSumForm::RightChain) {
        if (!walk.base_listed) {
          walk.base_listed = true;
          const typing::ExprRef& base = *sum.base;
          children.push_back({base.get(), base.shared().use_count() > 1});
          ++frame.child_count;
          continue;
        }
        add_right_chain_nodes(sum, walk.sum->ext, add_top_two);
      }
      std::uint64_t id = 0;
      if (left_chain(sum) || sum.form == ast::TermSumForm::Tree ||
          sum.form == ast::TermSumForm::RightChain) {
        id = ids.back();
        ids.pop_back();
      } else {
        ExprNodeMsg list = new_node(NodeKind::List, *sum.list_ext);
        const std::span<const std::uint64_t> elements = std::span(ids).subspan(walk.first_id);
        list.set_list(0, elements);
        const std::uint64_t last_element = EncodedNodeTable::last_of(elements);
        ids.resize(walk.first_id);
        ExprNodeMsg fold = new_node(NodeKind::NumericFold, walk.sum->ext);
        fold.op = op_plus_one(sum.fold_op.inner);
        const std::uint64_t list_id = table.intern(std::move(list), last_element);
        fold.set_ref(0, list_id);
        id = table.intern(std::move(fold), list_id);
      }
      sums.pop_back();
      close(id);
      continue;
    }
    std::uint64_t pattern_id = 0;
    if (const auto* lam = frame.node->inner.get_if<Expr::Lam>()) {
      pattern_id = encode_pattern_node(table, *lam->pattern);
    }
    const std::uint64_t* child_ids = ids.data() + (ids.size() - frame.child_count);
    std::uint64_t last_child = EncodedNodeTable::last_of({child_ids, frame.child_count});
    if (pattern_id != 0) last_child = EncodedNodeTable::last_of(last_child, pattern_id);
    const std::uint64_t id = table.intern(
        node_record(frame.node->inner, child_ids, frame.child_count, pattern_id), last_child);
    ids.resize(ids.size() - frame.child_count);
    close(id);
  }
  // The release of expansions of millions of nodes would keep a Ctrl-C waiting a tenth of a
  // second; short ones are not worth a thread.
  if (expanded_items >= kExpandedItemsReleasedInBackground)
    support::release_in_background(expansions);
  ExprMsg message;
  message.root_id = ids.back();
  message.encoded = std::make_shared<const EncodedNodes>(std::move(table).take());
  room.finish();
  return message;
}

}  // namespace bq::protobuf
