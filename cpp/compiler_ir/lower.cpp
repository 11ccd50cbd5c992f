#include "compiler_ir/lower.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <span>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/pattern_ops.h"
#include "ast/term_sum.h"
#include "ast/text_list.h"
#include "compiler_ir/ir_operands.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/ordered_map.h"
#include "typing/evidence/operator_dicts.h"

namespace bq::compiler_ir {

using ast::TypedExpr;
using ast::TypedPhase;
using support::check_invariant;

namespace {

const ast::DictionaryRef& dictionary_of(const TypedExpr& expr) {
  const auto* ext = std::get_if<ast::WithTypeAndDictionary>(&expr.ext());
  check_invariant(ext != nullptr && ext->dictionary != nullptr,
                  "typed node without its typing dictionary");
  return ext->dictionary;
}

const TypeKey& type_cell_of(const TypedExpr& expr) {
  return std::visit([](const auto& ext) -> const TypeKey& { return ext.type_; }, expr.ext());
}

// Whether a typed cell has other holders than the parent it is reached through: only such a
// cell can be met again in the same walk (a cell held once is met once per visit of its holder,
// and a shared holder is lowered once).
bool may_recur(const ast::ExprRef<TypedPhase>& ref) { return ref.shared().use_count() > 1; }

// The walk over one tree; `lower` is re-entered once per source node. A shared sub-expression
// (`e = e + e` in Python, a node a decoded message refers to twice) is lowered once: lowering
// depends on nothing but the node, so the node and occurrence found the first time stand for
// every later meeting, and the walk costs what the distinct cells cost.
class Lowering {
  // Lists this long make room in the builder's tables before their elements are lowered.
  static constexpr std::size_t kListReserved = 4096;
  // Lists this short keep their ids on the stack.
  static constexpr std::size_t kListOnStack = 8;
  // Lists of literals this long are kept whole (`is_literal_run`).
  static constexpr std::size_t kLiteralRunMinimum = 64;
  // Spines this long make room for their levels from what the levels measured added (the
  // first level left out: it may make what all the others share), at most so many entries of
  // a table a level: levels that share what the first ones made (equal terms written again)
  // leave unused room no larger than the tree that spine is.
  static constexpr std::size_t kSpineReserved = 4096;
  static constexpr std::size_t kSpineMeasured = 32;
  static constexpr std::size_t kSpineLevelMost = 16;

 public:
  explicit Lowering(IrModuleBuilder& builder) : b_(builder) {}
  Lowering(const Lowering&) = delete;
  Lowering& operator=(const Lowering&) = delete;

  LoweredRoot lower(const TypedLocatedExpr& expr) {
    ast::RecursionStep step;
    countdown_.tick();  // a sum from a Python loop has a million nodes
    const TypedLocatedExpr* e = &expr;
    while (const auto* sig = e->inner.get_if<TypedExpr::Sig>()) e = sig->body.get();
    if (const ast::ExprRef<TypedPhase>* first = spine_operand(*e);
        first != nullptr && spine_operand(**first) != nullptr)
      return lower_left_spine(*e);
    return node_of(*e, [&] {
      return std::visit([&](const auto& v) { return build(e->inner, v); }, e->inner.node);
    });
  }

 private:
  NodeId child(const ast::ExprRef<TypedPhase>& ref) {
    if (!may_recur(ref)) {
      // A leaf held once, lowered as `lower` would, without its recursion step and spine test.
      if (const auto* literal = ref->inner.get_if<TypedExpr::Literal>())
        return lower_literal(*ref, *literal);
      if (const auto* name = ref->inner.get_if<TypedExpr::FVar>())
        return lower_free_name(*ref, *name);
      return lower(*ref).node;
    }
    if (const LoweredRoot* found = lowered_shared_.find(ref.get())) {
      b_.occurrences().record_again(found->occurrence);
      return found->node;
    }
    const LoweredRoot lowered = lower(*ref);
    lowered_shared_.try_emplace(ref.get(), lowered);
    return lowered.node;
  }
  NodeId optional_child(const std::optional<ast::ExprRef<TypedPhase>>& ref) {
    return ref ? child(*ref) : kAbsentNode;
  }
  ChildRange list(std::span<const ast::ExprRef<TypedPhase>> refs) {
    // Most lists are a subscript's few indices: their ids stay on the stack.
    if (refs.size() <= kListOnStack) {
      std::array<NodeId, kListOnStack> ids;
      for (std::size_t k = 0; k < refs.size(); ++k) ids[k] = element(refs[k]);
      return b_.intern_child_list(std::span<const NodeId>(ids.data(), refs.size()));
    }
    // Each element is a node and an occurrence at least (fewer nodes when elements repeat).
    if (refs.size() >= kListReserved) b_.reserve_more(refs.size());
    std::vector<NodeId> ids;
    ids.reserve(refs.size());
    for (const auto& ref : refs) ids.push_back(element(ref));
    return b_.intern_child_list(ids);
  }
  NodeId element(const ast::ExprRef<TypedPhase>& ref) {
    const auto* literal = ref->inner.get_if<TypedExpr::Literal>();
    return literal != nullptr && !may_recur(ref) ? lower_literal(*ref, *literal) : child(ref);
  }
  // What `lower` makes of a literal (a leaf: no recursion, no spine), for the elements of a list
  // of 10^6 strings written in Python.
  NodeId lower_literal(const TypedLocatedExpr& e, const TypedExpr::Literal& literal) {
    countdown_.tick();
    return leaf_of(e, build(e.inner, literal),
                   [&](const IrNode& node) { return b_.intern_node(node); })
        .node;
  }
  // What `lower` makes of a free name. A name is one node per module, so the last one's id
  // stands for it when it comes again (`x[i] - x[i + 1]`), without a lookup.
  NodeId lower_free_name(const TypedLocatedExpr& e, const TypedExpr::FVar& name) {
    countdown_.tick();
    // A name met again at a place of the user's code it was met at (`x` of `x[i]`, once a term)
    // is the occurrence recorded there, held again by the open frame as a shared cell is.
    const ast::RealSrcSpan* cell = e.src_span.get_if();
    if (cell != nullptr) {
      for (const PlacedName& placed : placed_names_) {
        if (placed.cell == cell && placed.name == name.name &&
            support::fast_road(support::FastRoad::kFreshEntries)) {
          b_.occurrences().record_again(placed.occurrence);
          return placed.node;
        }
      }
    }
    const LoweredRoot lowered = leaf_of(e, build(e.inner, name), [&](const IrNode& node) {
      if (!last_free_name_ || last_free_name_->first != name.name)
        last_free_name_.emplace(name.name, b_.intern_node(node));
      return last_free_name_->second;
    });
    if (cell != nullptr)
      placed_names_[placed_next_++ % kPlacedNames] = {cell, name.name, lowered.node,
                                                      lowered.occurrence};
    return lowered.node;
  }
  // The node `make` builds for `e` (lowering its children), in a frame of its own, and its
  // occurrence.
  template <class Make>
  LoweredRoot node_of(const TypedLocatedExpr& e, Make make) {
    return node_of(e, make, [&](const IrNode& node) { return b_.intern_node(node); });
  }
  // The same, the node's id given by `intern`.
  template <class Make, class Intern>
  LoweredRoot node_of(const TypedLocatedExpr& e, Make make, Intern intern) {
    b_.occurrences().open_frame();
    located_ = &e;
    const NodeId id = intern(make());
    return {id, b_.occurrences().record(id, e.src_span)};
  }
  // What node_of makes of a leaf `node`, whose frame would close with nothing lowered in it.
  template <class Intern>
  LoweredRoot leaf_of(const TypedLocatedExpr& e, const IrNode& node, Intern intern) {
    located_ = &e;
    const NodeId id = intern(node);
    return {id, b_.occurrences().record_leaf(id, e.src_span)};
  }
  SideTables& tables() { return b_.side_tables(); }

  // A node with one child, then its dictionary in `table`, then the kind's other operands.
  template <class Kind, class... Rest>
  IrNode unary(const TypedExpr& e, const ast::ExprRef<TypedPhase>& operand, DictionaryTable& table,
               Rest... rest) {
    const NodeId a = child(operand);
    return Kind::make(a, table.intern(dictionary_of(e)), rest...);
  }
  // A node with two children, then its dictionary in `table`, then the kind's other operands.
  template <class Kind, class... Rest>
  IrNode binary(const TypedExpr& e, const ast::ExprRef<TypedPhase>& first,
                const ast::ExprRef<TypedPhase>& second, DictionaryTable& table, Rest... rest) {
    const NodeId a = child(first);
    const NodeId b = child(second);
    return Kind::make(a, b, table.intern(dictionary_of(e)), rest...);
  }

  static bool is_numeric_operation(const TypedLocatedExpr& e) {
    return e.inner.get_if<TypedExpr::OverloadedBinaryNumeric>() != nullptr ||
           e.inner.get_if<TypedExpr::OverloadedUnaryNumeric>() != nullptr;
  }
  // Whether `e` is a numeric operation with an operand that is one too: a link of a chain, not
  // a term such as `c * x[i]`.
  static bool is_chain_link(const TypedLocatedExpr& e) {
    if (const auto* v = e.inner.get_if<TypedExpr::OverloadedBinaryNumeric>())
      return is_numeric_operation(*v->lhs) || is_numeric_operation(*v->rhs);
    if (const auto* v = e.inner.get_if<TypedExpr::OverloadedUnaryNumeric>())
      return is_numeric_operation(*v->arg);
    return false;
  }
  // The operand a spine goes on through, null where it ends: the only one of a unary numeric
  // node (a negation); of a binary numeric node the left one when it is a chain link (a sum
  // accumulated on the left), else the right one when it is (a sum accumulated on the right, a
  // constant factor on the left). `right` tells which.
  static const ast::ExprRef<TypedPhase>* spine_operand(const TypedLocatedExpr& e,
                                                       bool* right = nullptr) {
    if (right != nullptr) *right = false;
    if (const auto* v = e.inner.get_if<TypedExpr::OverloadedUnaryNumeric>()) return &v->arg;
    const auto* v = e.inner.get_if<TypedExpr::OverloadedBinaryNumeric>();
    if (v == nullptr) return nullptr;
    if (is_chain_link(*v->lhs)) return &v->lhs;
    if (!is_chain_link(*v->rhs)) return nullptr;
    if (right != nullptr) *right = true;
    return &v->rhs;
  }

  // A sum written in a loop nests once per term: on the left (`e = e + t`), on the right
  // (`e = t + e`, `e = t - e`, `e = 1.0 * (e + t)`) or through negations (`e = -(e + t)`,
  // `e = -e + t`). The spine's operands are lowered in a loop, with the same frames, nodes and
  // occurrences, in the same order, as the recursion would make them: a left operand off the
  // spine on the way down, a right one on the way up. A shared operand ends the spine: `child`
  // finds or keeps it.
  LoweredRoot lower_left_spine(const TypedLocatedExpr& top) {
    struct Level {
      const TypedLocatedExpr* e;
      bool right;      // the spine goes on through the right operand
      NodeId off = 0;  // the left operand, lowered on the way down, when `right`
    };
    std::vector<Level> spine{{&top, false}};
    const ast::ExprRef<TypedPhase>* next = nullptr;
    for (;;) {
      Level& last = spine.back();
      next = spine_operand(*last.e, &last.right);
      b_.occurrences().open_frame();
      if (last.right)
        last.off = child(last.e->inner.get_if<TypedExpr::OverloadedBinaryNumeric>()->lhs);
      if (spine_operand(**next) == nullptr || may_recur(*next)) break;
      countdown_.tick();
      spine.push_back({next->get(), false});
    }
    LoweredRoot lowered{child(*next), 0};
    BuilderTableSizes measured_from;
    for (std::size_t k = spine.size(); k-- > 0;) {
      countdown_.tick();
      // A long spine's levels are a loop's terms, alike: once some have been lowered, room for
      // the rest is made from what they added.
      const std::size_t done = spine.size() - 1 - k;
      if (done == 1) measured_from = b_.table_sizes();
      if (done == 1 + kSpineMeasured && k + 1 >= kSpineReserved)
        b_.reserve_like(measured_from, kSpineMeasured, k + 1, kSpineLevelMost);
      const Level& level = spine[k];
      const TypedLocatedExpr& e = *level.e;
      NodeId id = 0;
      if (const auto* v = e.inner.get_if<TypedExpr::OverloadedBinaryNumeric>()) {
        const NodeId lhs = level.right ? level.off : lowered.node;
        const NodeId rhs = level.right ? lowered.node : child(v->rhs);
        id = b_.intern_node(binary_numeric(e.inner, *v, lhs, rhs));
      } else {
        id = b_.intern_node(unary_numeric(
            e.inner, *e.inner.get_if<TypedExpr::OverloadedUnaryNumeric>(), lowered.node));
      }
      lowered = {id, b_.occurrences().record(id, e.src_span)};
    }
    return lowered;
  }

  IrNode build(const TypedExpr&, const TypedExpr::Literal& v) {
    return std::visit(
        [&](const auto& lit) -> IrNode {
          using L = std::decay_t<decltype(lit)>;
          using LV = ast::LiteralValue<TypedPhase>;
          if constexpr (std::is_same_v<L, LV::Integer>) {
            return operands::Literal::make_integer(lit.value.inner);
          } else if constexpr (std::is_same_v<L, LV::Float>) {
            return operands::Literal::make_float(lit.value.inner);
          } else if constexpr (std::is_same_v<L, LV::Bool>) {
            return operands::Literal::make_bool(lit.value.inner);
          } else {
            return operands::Literal::make_string(tables().string_literals.intern(lit.value.inner));
          }
        },
        v.literal.inner.node);
  }
  IrNode build(const TypedExpr&, const TypedExpr::FVar& v) { return operands::FVar::make(v.name); }
  IrNode build(const TypedExpr&, const TypedExpr::BVar& v) {
    // The depth of a bound variable is its binder index plus one, so that index stays below
    // the 32-bit maximum.
    check_invariant(v.index.binder_index < 0xFFFFFFFFu, "IR bound variable overflow");
    return operands::BVar::make(static_cast<std::uint32_t>(v.index.binder_index),
                                checked_u32(v.index.var_offset, "IR bound variable overflow"));
  }
  IrNode build(const TypedExpr&, const TypedExpr::Sig&) {
    support::throw_internal_error(
        "internal error: entered unreachable code: Sig is handled before opening an occurrence "
        "frame");
  }
  IrNode build(const TypedExpr&, const TypedExpr::Tuple& v) {
    return operands::Tuple::make(list(v.components));
  }
  IrNode build(const TypedExpr& e, const TypedExpr::List& v) {
    const TableId type = tables().list_types.intern(type_cell_of(e));
    if (is_literal_run(v.elements))
      return operands::LiteralList::make(
          type, tables().literal_lists.intern(LiteralListKey::of(
                    std::make_shared<const std::vector<ast::ExprRef<TypedPhase>>>(v.elements))));
    return operands::List::make(type, list(v.elements));
  }
  // Kept whole as a list of literals is, as its texts.
  IrNode build(const TypedExpr& e, const TypedExpr::TextList& v) {
    const TableId type = tables().list_types.intern(type_cell_of(e));
    return operands::LiteralList::make(type,
                                       tables().literal_lists.intern(LiteralListKey::of(v.texts)));
  }
  // Whether a list is long and all its elements are integer, string or truth literals: a list
  // of 10^6 labels would otherwise make a node and an occurrence per label. Floats stay nodes,
  // where 0.0 and -0.0 are one literal; short lists stay nodes, shared with equal tuples.
  bool is_literal_run(const std::vector<ast::ExprRef<TypedPhase>>& elements) {
    if (elements.size() < kLiteralRunMinimum) return false;
    for (const auto& element : elements) {
      countdown_.tick();
      const auto* literal = element->inner.get_if<TypedExpr::Literal>();
      if (literal == nullptr ||
          std::holds_alternative<ast::LiteralValue<TypedPhase>::Float>(literal->literal.inner.node))
        return false;
    }
    return true;
  }
  IrNode build(const TypedExpr&, const TypedExpr::Dict& v) {
    std::vector<NodeId> ids;
    ids.reserve(2 * v.entries.size());
    for (const auto& [key, value] : v.entries) {
      ids.push_back(child(key));
      ids.push_back(child(value));
    }
    return operands::Dict::make(b_.intern_child_list(ids));
  }
  IrNode build(const TypedExpr&, const TypedExpr::Slice& v) {
    const NodeId start = optional_child(v.spec->inner.start);
    const NodeId stop = optional_child(v.spec->inner.stop);
    const NodeId step = optional_child(v.spec->inner.step);
    return operands::Slice::make(start, stop, step);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Subscript& v) {
    const NodeId body = child(v.body);
    const ChildRange r = list(v.subscripts.inner);
    return operands::Subscript::make(body, tables().subscript_dicts.intern(dictionary_of(e)), r);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Lam& v) {
    const NodeId body = child(v.body);
    const TableId dict = tables().lambda_dicts.intern(dictionary_of(e));
    const std::uint32_t arity =
        checked_u32(ast::pattern_var_count(v.pattern->inner), "IR lambda arity overflow");
    const TableId hints =
        tables().lambda_name_hints.intern(ast::collect_pattern_bound_names(*v.pattern));
    return operands::Lam::make(body, dict, arity, hints);
  }
  IrNode build(const TypedExpr&, const TypedExpr::App& v) {
    const NodeId lhs = child(v.lhs);
    const NodeId rhs = child(v.rhs);
    return operands::App::make(lhs, rhs);
  }
  IrNode build(const TypedExpr&, const TypedExpr::IterCategoryLabels& v) {
    return operands::IterCategoryLabels::make(v.name);
  }
  IrNode build(const TypedExpr&, const TypedExpr::CategoryLabelCount& v) {
    return operands::CategoryLabelCount::make(v.name);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::OverloadedShapeOp& v) {
    const NodeId arg = child(v.arg);
    const TableId dict = tables().shape_op_dicts.intern(dictionary_of(e));
    std::optional<std::uint32_t> axis;
    if (v.operator_.inner.is_len_at())
      axis = checked_u32(v.operator_.inner.axis().inner, "IR length axis overflow");
    return operands::OverloadedShapeOp::make(arg, dict, axis);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::OverloadedUnaryNumeric& v) {
    return unary_numeric(e, v, child(v.arg));
  }
  IrNode unary_numeric(const TypedExpr& e, const TypedExpr::OverloadedUnaryNumeric& v, NodeId arg) {
    const ast::DictionaryRef& dict = dictionary_of(e);
    const auto* record = ast::dictionary_record<typing::UnaryNumericDict>(dict);
    if (record != nullptr) {
      if (const auto* scalar = std::get_if<typing::UnaryNumericDict::Scalar>(&record->node)) {
        return operands::OverloadedUnaryNumericScalar::make(arg, v.operator_.inner, scalar->kind);
      }
    }
    return operands::OverloadedUnaryNumeric::make(arg, tables().unary_numeric_dicts.intern(dict),
                                                  v.operator_.inner);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::OverloadedUnaryLogical& v) {
    return unary<operands::OverloadedUnaryLogical>(e, v.arg, tables().unary_logical_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::OverloadedBinaryLogical& v) {
    return binary<operands::OverloadedBinaryLogical>(e, v.lhs, v.rhs, tables().binary_logical_dicts,
                                                     v.operator_.inner);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::OverloadedBinaryNumeric& v) {
    const NodeId lhs = child(v.lhs);
    const NodeId rhs = child(v.rhs);
    return binary_numeric(e, v, lhs, rhs);
  }
  IrNode binary_numeric(const TypedExpr& e, const TypedExpr::OverloadedBinaryNumeric& v, NodeId lhs,
                        NodeId rhs) {
    const ast::DictionaryRef& dict = dictionary_of(e);
    if (binary_scalar_.holds(dict, [](const ast::DictionaryRef& d) {
          const auto* record = ast::dictionary_record<typing::BinaryNumericDict>(d);
          return record != nullptr &&
                 std::holds_alternative<typing::BinaryNumericDict::Scalar>(record->node);
        }))
      return operands::OverloadedBinaryNumericScalar::make(lhs, rhs, v.operator_.inner);
    return operands::OverloadedBinaryNumeric::make(
        lhs, rhs, tables().binary_numeric_dicts.intern(dict), v.operator_.inner);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::OverloadedComparison& v) {
    const ast::Comparison<TypedPhase>& c = v.comparison;
    return binary<operands::OverloadedComparison>(e, c.lhs, c.rhs, tables().comparison_dicts,
                                                  c.operator_.inner);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::OverloadedNumericFold& v) {
    return unary<operands::OverloadedNumericFold>(e, v.operand, tables().numeric_fold_dicts,
                                                  v.operator_.inner);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::FoldTensorLike& v) {
    // The folded axes reach evaluation through the dictionary.
    return unary<operands::FoldTensorLike>(e, v.arg, tables().tensor_fold_dicts, v.operator_.inner);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Map& v) {
    return binary<operands::Map>(e, v.func, v.arg, tables().map_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Filter& v) {
    return binary<operands::Filter>(e, v.predicate, v.operand, tables().filter_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::FlatMap& v) {
    return binary<operands::FlatMap>(e, v.func, v.arg, tables().flat_map_dicts);
  }
  IrNode build(const TypedExpr&, const TypedExpr::Roll& v) {
    const NodeId array = child(v.array);
    const NodeId offset = child(v.offset);
    std::optional<std::uint32_t> axis;
    if (v.axis) axis = checked_u32(*v.axis, "IR roll axis overflow");
    return operands::Roll::make(array, offset, axis);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Rows& v) {
    return unary<operands::Rows>(e, v.array, tables().rows_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Indices& v) {
    return unary<operands::Indices>(e, v.array, tables().indices_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Enumerate& v) {
    return unary<operands::Enumerate>(e, v.operand, tables().enumerate_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::NDEnumerate& v) {
    return unary<operands::NDEnumerate>(e, v.operand, tables().nd_enumerate_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::ToStream& v) {
    return unary<operands::ToStream>(e, v.operand, tables().to_stream_dicts);
  }
  IrNode build(const TypedExpr& e, const TypedExpr::Unique& v) {
    return unary<operands::Unique>(e, v.operand, tables().unique_dicts);
  }
  IrNode build(const TypedExpr&, const TypedExpr::DictOp& v) {
    return operands::DictOp::make(child(v.dict), v.operator_.inner);
  }
  IrNode build(const TypedExpr&, const TypedExpr::Range& v) {
    using Spec = ast::RangeSpec<TypedPhase>;
    return std::visit(
        [&](const auto& s) -> IrNode {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, Spec::To>) {
            return operands::RangeTo::make(child(s.stop));
          } else if constexpr (std::is_same_v<S, Spec::FromTo>) {
            const NodeId start = child(s.start);
            return operands::RangeFromTo::make(start, child(s.stop));
          } else {
            const NodeId start = child(s.start);
            const NodeId stop = child(s.stop);
            return operands::RangeFromToStep::make(start, stop, child(s.step));
          }
        },
        v.spec.node);
  }
  IrNode build(const TypedExpr&, const TypedExpr::GenArray& v) {
    const NodeId func = child(v.func);
    return operands::GenArray::make(func, list(v.shape));
  }
  IrNode build(const TypedExpr& e, const TypedExpr::GenDict& v) {
    return binary<operands::GenDict>(e, v.key_set, v.func, tables().to_stream_dicts);
  }
  // A compact sum stays one node: its base, and each name its terms subscript once (in the
  // order of its typed terms), so that evaluation looks each up once.
  IrNode build(const TypedExpr&, const TypedExpr::TermSum& v) {
    const TypedLocatedExpr& located = *located_;  // before lowering the children resets it
    const ast::TermSumNode<TypedPhase>& sum = *v.sum;
    check_invariant(sum.typed != nullptr, "a compact sum without its typed terms");
    const NodeId base = sum.base ? child(*sum.base) : kAbsentNode;
    std::vector<NodeId> names;
    std::vector<support::Symbol> seen;
    for (const auto& term : sum.typed->terms) {
      const ast::TermShape& shape =
          sum.records->template_at(static_cast<std::uint32_t>(term.key >> 32)).shape;
      for (const auto* name_ref : ast::term_subscripted_names(term.term, shape)) {
        if (name_ref == nullptr) continue;
        const support::Symbol name = (*name_ref)->inner.get_if<TypedExpr::FVar>()->name;
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        names.push_back(child(*name_ref));
      }
    }
    const ChildRange r = b_.intern_child_list(names);
    const TableId id = tables().term_sums.intern(
        TermSumKey(ast::located_expr<TypedPhase>(located.inner, located.src_span).shared()));
    return operands::TermSum::make(base, id, r);
  }

  // Whether the last dictionary asked about was of a kind's scalar form: the nodes of a loop's
  // terms share their dictionaries, whose record a dynamic cast would find at every node. The
  // dictionaries live as long as the tree being lowered, so an address names one of them.
  class LastScalarDictionary {
   public:
    template <class IsScalar>
    bool holds(const ast::DictionaryRef& dict, IsScalar is_scalar) {
      if (dict.get() != last_) {
        last_ = dict.get();
        scalar_ = is_scalar(dict);
      }
      return scalar_;
    }

   private:
    const ast::TypingDictionary* last_ = nullptr;
    bool scalar_ = false;
  };

  IrModuleBuilder& b_;
  LastScalarDictionary binary_scalar_;
  support::InterruptCountdown countdown_;
  // A loop of squared differences shares each difference: a million cells kept in a table of
  // their own allocations took a quarter of a second to free; held in place, they take none.
  support::OrderedMap<const TypedLocatedExpr*, LoweredRoot> lowered_shared_;
  const TypedLocatedExpr* located_ = nullptr;  // the node being built
  std::optional<std::pair<support::Symbol, NodeId>> last_free_name_;
  // The last free names lowered at places with a span, by the span's cell: the tree being
  // lowered holds the cells, so an address names one place.
  struct PlacedName {
    const ast::RealSrcSpan* cell = nullptr;
    support::Symbol name;
    NodeId node = 0;
    OccurrenceId occurrence = 0;
  };
  static constexpr std::size_t kPlacedNames = 4;
  std::array<PlacedName, kPlacedNames> placed_names_{};
  std::size_t placed_next_ = 0;
};

}  // namespace

void start_lowering_session(IrModuleBuilder& builder) { builder.occurrences().start_session(); }

OccurrenceId finish_lowering_session(IrModuleBuilder& builder) {
  return builder.occurrences().finish_session();
}

LoweredRoot lower_expression(IrModuleBuilder& builder, const TypedLocatedExpr& expr) {
  const LoweringSession* session = builder.occurrences().session();
  if (session == nullptr) builder.occurrences().open_frame();  // aborts: no session
  const std::size_t pending = session->pending.size();
  const std::size_t frames = session->frames.size();
  // A walk abandoned for a deeper stack restarts from the session state it began with; the
  // nodes it already made are found again, in the same order.
  return ast::run_guarded([&] {
    builder.occurrences().truncate_session(pending, frames);
    return Lowering(builder).lower(expr);
  });
}

LoweredRoot lower_in_session(IrModuleBuilder& builder, const TypedLocatedExpr& expr) {
  start_lowering_session(builder);
  const LoweredRoot lowered = lower_expression(builder, expr);
  const OccurrenceId root = finish_lowering_session(builder);
  check_invariant(lowered.occurrence == root,
                  "lowered expression root disagrees with occurrence root");
  return lowered;
}

std::vector<LoweredRoot> lower_expression_list(
    IrModuleBuilder& builder, const std::vector<ast::ExprRef<ast::TypedPhase>>& exprs) {
  std::vector<LoweredRoot> roots;
  roots.reserve(exprs.size());
  for (const auto& expr : exprs) roots.push_back(lower_in_session(builder, *expr));
  return roots;
}

}  // namespace bq::compiler_ir
