#include "evaluation/written_side_plan.h"

#include <span>
#include <string>
#include <utility>
#include <variant>

#include "compiler_ir/ir_operands.h"
#include "containers/delayed_array.h"
#include "containers/delayed_dict.h"
#include "evaluation/eval_ir.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/literal_places.h"
#include "support/fast_roads.h"
#include "typing/evidence/fold_dicts.h"
#include "values/function_arith.h"
#include "values/simple_term_arithmetic.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/value_conversion.h"
#include "values/value_subscript.h"

namespace bq::evaluation {

namespace {

using compiler_ir::IrKind;
using compiler_ir::IrModule;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
namespace operands = compiler_ir::operands;
using Scalar = operands::OverloadedBinaryNumericScalar;

// Longer sides (a sum of many terms) take the evaluator's own roads.
constexpr std::size_t kMostNodes = 64;

bool number_literal(const IrNode& n) {
  if (n.kind != IrKind::Literal) return false;
  const compiler_ir::LiteralKind kind = operands::Literal::literal_kind(n);
  return kind == compiler_ir::LiteralKind::Integer || kind == compiler_ir::LiteralKind::Float;
}

bool is_integer_literal(const IrNode& n) {
  return n.kind == IrKind::Literal &&
         operands::Literal::literal_kind(n) == compiler_ir::LiteralKind::Integer;
}

// Scalar arithmetic on numbers and functions: an operation of two operands or of one.
bool arithmetic(const IrNode& n) {
  return n.kind == IrKind::OverloadedBinaryNumericScalar ||
         n.kind == IrKind::OverloadedUnaryNumericScalar;
}

using Fold = operands::OverloadedNumericFold;

// The operation a sum or a product over a list takes to each element in turn.
ast::BinaryNumericOp fold_step(const IrNode& fold) {
  return Fold::op(fold) == ast::OverloadedFoldOp::Sum ? ast::BinaryNumericOp::Add
                                                      : ast::BinaryNumericOp::Mul;
}

// The number a sum or a product over a list starts from, as the fold starts (value_folds.cpp).
numbers::Number fold_start(const IrNode& fold) {
  return numbers::Number::integer(Fold::op(fold) == ast::OverloadedFoldOp::Sum ? 0 : 1);
}

// Whether the list's type makes it the one-axis array of its `count` elements without a check
// that may fail (eval_list_literal): a tensor of one axis whose length is left to the data or
// written as the number of its elements.
bool plain_list_type(const ast::TypedType& type, std::size_t count) {
  const auto* tensor = std::get_if<ast::TypedType::Tensor>(&type.node);
  if (tensor == nullptr || tensor->spec.shape.size() != 1) return false;
  const ast::DimSpec<ast::TypedPhase>& dim = tensor->spec.shape.front();
  if (!dim.specified) return true;
  const ast::TypedType::Variant& length = (*dim.specified)->inner.node;
  if (const auto* scalar = std::get_if<ast::TypedType::Scalar>(&length))
    return scalar->mode == ast::Stage::Static &&
           (scalar->kind == ast::ScalarKind::Binary || scalar->kind == ast::ScalarKind::Natural);
  const auto* range = std::get_if<ast::TypedType::RangeNat>(&length);
  if (range == nullptr) return false;
  const auto* literal = range->upper_bound->inner.get_if<ast::TypedExpr::Literal>();
  const auto* integer =
      literal == nullptr
          ? nullptr
          : literal->literal.inner.get_if<ast::LiteralValue<ast::TypedPhase>::Integer>();
  return integer != nullptr && integer->value.inner >= 0 &&
         static_cast<std::uint64_t>(integer->value.inner) == count;
}

// A sum or a product of scalars over a list literal of at least one element (`bq.sum([...])`),
// which the evaluator folds from its start, element by element, into one function: as the
// arithmetic `((0 + e1) + e2) + ...` of its elements.
bool list_fold(const IrModule& m, const IrNode& n) {
  if (n.kind != IrKind::OverloadedNumericFold) return false;
  const ast::OverloadedFoldOp op = Fold::op(n);
  if (op != ast::OverloadedFoldOp::Sum && op != ast::OverloadedFoldOp::Prod) return false;
  const IrNode& list = m.node(Fold::operand(n));
  if (list.kind != IrKind::List || operands::List::elements(list).length == 0) return false;
  const auto& tables = m.side_tables();
  if (!plain_list_type(*tables.list_types.at(operands::List::list_type(list)),
                       operands::List::elements(list).length))
    return false;
  const auto* dict = ast::dictionary_record<typing::NumericFoldDict>(
      tables.numeric_fold_dicts.at(Fold::dictionary(n)));
  if (dict == nullptr ||
      !std::holds_alternative<typing::MonoidDict::Scalar>(dict->monoid_dict.node))
    return false;
  const auto* array = std::get_if<typing::SetDict::TensorLike>(&dict->set_dict.node);
  return array != nullptr &&
         !std::holds_alternative<ast::JaggedSpec<ast::TypedPhase>>(array->spec.node);
}

// The join of an operation the records road takes: sums, differences, products and negations
// (another operation leaves the side to its functions), a fold's step being one of its own.
std::optional<detail::RecordJoin> record_join(const IrNode& n) {
  if (n.kind == IrKind::OverloadedNumericFold) return detail::record_join_of(fold_step(n));
  if (n.kind == IrKind::OverloadedUnaryNumericScalar) {
    if (operands::OverloadedUnaryNumericScalar::op(n) == ast::UnaryNumericOp::Neg)
      return detail::RecordJoin::Neg;
    return std::nullopt;
  }
  const std::optional<detail::RecordJoin> join = detail::record_join_of(Scalar::op(n));
  if (join == detail::RecordJoin::Square) return std::nullopt;  // a power takes the functions
  return join;
}

// A literal an element is read at: an integer (a position or a key) or a text (a key).
bool key_literal(const IrNode& n) {
  if (n.kind != IrKind::Literal) return false;
  const compiler_ir::LiteralKind kind = operands::Literal::literal_kind(n);
  return kind == compiler_ir::LiteralKind::Integer || kind == compiler_ir::LiteralKind::String;
}

// An element read of a free name by integer and text literals.
bool element_read(const IrModule& m, const IrNode& n) {
  if (n.kind != IrKind::Subscript || m.node(operands::Subscript::body(n)).kind != IrKind::FVar)
    return false;
  for (const NodeId item : m.children(operands::Subscript::subscripts(n)))
    if (!key_literal(m.node(item))) return false;
  return true;
}

// The literal's number as the evaluator makes it (literal_value in eval_ir.cpp).
numbers::Number literal_number(const IrNode& n) {
  if (operands::Literal::literal_kind(n) == compiler_ir::LiteralKind::Integer)
    return numbers::Number::integer(operands::Literal::integer(n));
  return numbers::Number::floating(operands::Literal::floating(n));
}

// An integer or text literal's value as the evaluator makes it.
values::Value key_literal_value(const IrModule& m, const IrNode& n) {
  if (is_integer_literal(n)) return values::integer_value(operands::Literal::integer(n));
  return values::string_value(m.string_literal(operands::Literal::string(n)));
}

bool function_or_number(const values::Value& v) {
  return v.is<values::Function>() || v.is<values::Constant>();
}

// The position of the tensor element whose every axis the integer literals `items` fix, as the
// in-place read of one element finds it (values/value_subscript.h), in `index`: false when
// another read is to decide, an index past its axis or below 0 among them.
bool tensor_index(const IrModule& m, std::span<const NodeId> items,
                  const values::SubscriptPlan& plan, const values::Value& operand,
                  containers::IndexBuffer& index) {
  if (plan.container != values::SubscriptPlan::Container::Tensor || plan.keeps_collection ||
      !operand.is<values::Tensor>())
    return false;
  const containers::Dims& lengths = operand.as<values::Tensor>().array.shape();
  if (items.size() != lengths.size() || plan.item_kinds.size() != items.size()) return false;
  for (std::size_t axis = 0; axis < items.size(); ++axis) {
    const IrNode& item = m.node(items[axis]);
    if (!is_integer_literal(item)) return false;  // a text is refused by the general read
    const std::int64_t i = operands::Literal::integer(item);
    if (plan.item_kinds[axis] != values::kDroppedPositionItem || i < 0 ||
        static_cast<std::uint64_t>(i) >= lengths[axis])
      return false;
    index.push_back(static_cast<std::uint64_t>(i));
  }
  support::count_fast_road(support::FastRoad::kSubscriptInPlace);
  return true;
}

// A free name's element read by literals, as eval_subscript_node reads it in place.
struct ElementRead {
  const IrModule& m;
  std::span<const NodeId> items;
  const values::SubscriptPlan& plan;
  const values::Value& operand;
};

std::optional<ElementRead> element_operand(const EvalContextRef& ctx, const IrNode& n) {
  const IrModule& m = *ctx->module;
  const NodeId body = operands::Subscript::body(n);
  auto cell = free_variable_value_ref(ctx, body, operands::FVar::name(m.node(body)));
  if (!cell) return std::nullopt;
  return ElementRead{m, m.children(operands::Subscript::subscripts(n)),
                     detail::subscript_plan_of(ctx, n), **cell};
}

// The key dict_entry makes of the literals' values, made in `key` (kept from one read to the
// next, so that a text takes the room of the text before it).
void literal_key(const ElementRead& read, containers::Subscript& key) {
  key.items.resize(read.items.size());
  for (std::size_t k = 0; k < read.items.size(); ++k) {
    const IrNode& item = read.m.node(read.items[k]);
    std::variant<std::int64_t, std::string>& part = key.items[k].value;
    if (is_integer_literal(item)) {
      part = operands::Literal::integer(item);
      continue;
    }
    const std::string& text = read.m.string_literal(operands::Literal::string(item));
    if (auto* kept = std::get_if<std::string>(&part))
      kept->assign(text);
    else
      part = text;
  }
}

// A dictionary's entry at the key of the read's literals, as dict_entry finds it in place; none
// when the dictionary has no entry there (the general road reports the key).
std::optional<values::Value> dict_element(const ElementRead& read, containers::Subscript& key) {
  literal_key(read, key);
  const containers::DelayedDict<values::Value>& dict = read.operand.as<values::Dict>().dict;
  support::count_fast_road(support::FastRoad::kSubscriptInPlace);
  if (dict.find) return dict.find(key);
  if (!dict.contains(key)) return std::nullopt;
  return dict.get(key);
}

// The element of a read that is not of a tensor's element, its subscripts made in `scratch`
// (kept from one read to the next): none on a failure (the general road reports it) or a value
// that is neither a function nor a number.
std::optional<values::Value> other_element(const ElementRead& read,
                                           WrittenSidePlan::ReadScratch& scratch) {
  if (read.plan.container == values::SubscriptPlan::Container::Dict &&
      read.operand.is<values::Dict>()) {
    std::optional<values::Value> entry = dict_element(read, scratch.key);
    if (!entry || !function_or_number(*entry)) return std::nullopt;
    return entry;
  }
  std::vector<values::Value>& subscripts = scratch.subscripts;
  subscripts.clear();
  for (const NodeId item : read.items)
    subscripts.push_back(key_literal_value(read.m, read.m.node(item)));
  auto element = values::evaluate_subscript_lent(read.plan, read.operand, subscripts);
  if (!element || !function_or_number(*element)) return std::nullopt;
  return std::move(*element);
}

// The element as eval_subscript_node reads a free name's element in place: none on a failure
// (the general road reports it) or a value that is neither a function nor a number.
std::optional<values::Value> read_element(const EvalContextRef& ctx, const IrNode& n,
                                          WrittenSidePlan::ReadScratch& scratch) {
  const std::optional<ElementRead> read = element_operand(ctx, n);
  if (!read) return std::nullopt;
  containers::IndexBuffer index;
  if (tensor_index(read->m, read->items, read->plan, read->operand, index)) {
    values::Value element = read->operand.as<values::Tensor>().array.at(index.span());
    if (!function_or_number(element)) return std::nullopt;
    return element;
  }
  return other_element(*read, scratch);
}

// The element's record, as simple_term_of_value reads the value read_element gives: a tensor's
// element from its producer's record when it has one, without the element's value. False when
// the element is no record or the general road is to read it.
bool read_element_record(const EvalContextRef& ctx, const IrNode& n,
                         WrittenSidePlan::ReadScratch& scratch,
                         WrittenSidePlan::RecordSourceCache& sources, values::SumTerm& out) {
  const std::optional<ElementRead> read = element_operand(ctx, n);
  if (!read) return false;
  containers::IndexBuffer index;
  if (tensor_index(read->m, read->items, read->plan, read->operand, index)) {
    const containers::DelayedArray<values::Value>& array = read->operand.as<values::Tensor>().array;
    if (const values::SimpleTermSource* source = sources.of(array);
        source != nullptr && source->simple_term_at(index.span(), out))
      return true;
    const values::Value element = array.at(index.span());
    return function_or_number(element) && values::write_simple_term(element, out);
  }
  const std::optional<values::Value> element = other_element(*read, scratch);
  return element && values::write_simple_term(*element, out);
}

// The tensor whose elements `read` reads in place at integer positions (tensor_index's
// conditions that hold for every row), none otherwise.
const containers::DelayedArray<values::Value>* tensor_read_in_place(const ElementRead& read) {
  const values::SubscriptPlan& plan = read.plan;
  if (plan.container != values::SubscriptPlan::Container::Tensor || plan.keeps_collection ||
      !read.operand.is<values::Tensor>())
    return nullptr;
  const containers::DelayedArray<values::Value>& array = read.operand.as<values::Tensor>().array;
  if (read.items.size() != array.shape().size() || plan.item_kinds.size() != read.items.size())
    return nullptr;
  for (const auto kind : plan.item_kinds)
    if (kind != values::kDroppedPositionItem) return nullptr;
  return &array;
}

// The literals' values as the module being evaluated holds them.
struct ModuleLiterals {
  std::optional<std::int64_t> integer(NodeId, const IrNode& n) const {
    if (!is_integer_literal(n)) return std::nullopt;
    return operands::Literal::integer(n);
  }
  numbers::Number number(NodeId, const IrNode& n) const { return literal_number(n); }
};

// The position tensor_index finds for the integer literals `items` of a tensor read in place
// (tensor_read_in_place), their values as `literals` gives them, in `index`: false when an item
// is no integer or is past its axis.
template <class Literals, class Index>
bool known_tensor_index(const IrModule& m, const Literals& literals, std::span<const NodeId> items,
                        const containers::Dims& lengths, Index& index) {
  if (items.size() != lengths.size()) return false;
  for (std::size_t axis = 0; axis < items.size(); ++axis) {
    const std::optional<std::int64_t> i = literals.integer(items[axis], m.node(items[axis]));
    if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= lengths[axis]) return false;
    index.push_back(static_cast<std::uint64_t>(*i));
  }
  support::count_fast_road(support::FastRoad::kSubscriptInPlace);
  return true;
}

// The position of an element of a tensor of at most kAxes axes, with no room asked for.
struct FewAxesIndex {
  static constexpr std::size_t kAxes = 8;
  std::array<std::size_t, kAxes> at;
  std::size_t size = 0;
  void push_back(std::size_t i) { at[size++] = i; }
  std::span<const std::size_t> span() const { return {at.data(), size}; }
};

}  // namespace

std::optional<std::int64_t> WrittenSidePlan::RowLiterals::integer(NodeId id, const IrNode&) const {
  if (!slots.empty()) {
    if (const std::uint32_t slot = slots[id]; slot != 0) {
      if ((slot & LiteralPlaces::kFloatSlot) != 0) return std::nullopt;
      return integers[slot - 1].second;
    }
  } else {
    for (const auto& [node, value] : integers)
      if (node == id) return value;
  }
  const IrNode& n = kept.node(id);
  if (!is_integer_literal(n)) return std::nullopt;
  return operands::Literal::integer(n);
}

numbers::Number WrittenSidePlan::RowLiterals::number(NodeId id, const IrNode&) const {
  if (!slots.empty()) {
    if (const std::uint32_t slot = slots[id]; slot != 0) {
      if ((slot & LiteralPlaces::kFloatSlot) != 0)
        return numbers::Number::floating(floats[(slot & ~LiteralPlaces::kFloatSlot) - 1].second);
      return numbers::Number::integer(integers[slot - 1].second);
    }
    return literal_number(kept.node(id));
  }
  for (const auto& [node, value] : integers)
    if (node == id) return numbers::Number::integer(value);
  for (const auto& [node, value] : floats)
    if (node == id) return numbers::Number::floating(value);
  return literal_number(kept.node(id));
}

bool WrittenSidePlan::read_record(const EvalContextRef& ctx, const IrNode& n, std::size_t read,
                                  values::SumTerm& out) {
  if (reads_in_.owner_before(ctx) || ctx.owner_before(reads_in_)) {
    known_reads_.clear();
    reads_in_ = ctx;
  }
  if (read > known_reads_.size()) return read_element_record(ctx, n, scratch_, sources_, out);
  if (read == known_reads_.size()) {
    const std::optional<ElementRead> found = element_operand(ctx, n);
    if (!found) return false;  // a name not found: the general road reports it
    KnownRead known;
    known.array = tensor_read_in_place(*found);
    if (known.array != nullptr) known.source = sources_.of(*known.array);
    known.plain = known.source != nullptr && known.source->plain_variables(known.first_id);
    known_reads_.push_back(known);
  }
  const KnownRead& known = known_reads_[read];
  if (known.array == nullptr) return read_element_record(ctx, n, scratch_, sources_, out);
  const IrModule& m = *ctx->module;
  containers::IndexBuffer index;
  if (!known_tensor_index(m, ModuleLiterals{}, m.children(operands::Subscript::subscripts(n)),
                          known.array->shape(), index))
    return read_element_record(ctx, n, scratch_, sources_, out);
  return known.record_at(index.span(), out);
}

bool WrittenSidePlan::read_known_record(std::size_t read, const RowLiterals& literals,
                                        values::SumTerm& out) {
  // reads_records_in holds: every read is of a tensor in place, found in the context.
  const KnownRead& known = known_reads_[read];
  const IrModule& m = literals.kept;
  const std::uint32_t first = read == 0 ? 0 : read_items_end_[read - 1];
  const std::span<const NodeId> items(read_items_.data() + first, read_items_end_[read] - first);
  if (known.plain) {
    // The element's row-major offset, as known_tensor_index checks each axis, and its id's
    // record, as the source would give it.
    const containers::Dims& lengths = known.array->shape();
    if (items.size() != lengths.size()) return false;
    std::uint64_t offset = 0;
    for (std::size_t axis = 0; axis < items.size(); ++axis) {
      const std::optional<std::int64_t> i = literals.integer(items[axis], m.node(items[axis]));
      if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= lengths[axis]) return false;
      offset = offset * lengths[axis] + static_cast<std::uint64_t>(*i);
    }
    support::count_fast_road(support::FastRoad::kSubscriptInPlace);
    values::set_var_sum_term(out, known.first_id + offset);
    return true;
  }
  FewAxesIndex index;
  return items.size() <= FewAxesIndex::kAxes &&
         known_tensor_index(m, literals, items, known.array->shape(), index) &&
         known.record_at(index.span(), out);
}

bool WrittenSidePlan::reads_records_in(const EvalContextRef& ctx) const {
  if (!arithmetic_records_ || reads_ == 0 || known_reads_.size() != reads_ ||
      reads_in_.owner_before(ctx) || ctx.owner_before(reads_in_))
    return false;
  for (const KnownRead& known : known_reads_)
    if (known.array == nullptr) return false;
  return true;
}

bool WrittenSidePlan::KnownRead::record_at(std::span<const std::size_t> index,
                                           values::SumTerm& out) const {
  if (plain) {
    const containers::Dims& lengths = array->shape();
    std::uint64_t offset = 0;
    for (std::size_t axis = 0; axis < index.size(); ++axis)
      offset = offset * lengths[axis] + index[axis];
    values::set_var_sum_term(out, first_id + offset);
    return true;
  }
  if (source != nullptr && source->simple_term_at(index, out)) return true;
  const values::Value element = array->at(index);
  return function_or_number(element) && values::write_simple_term(element, out);
}

bool WrittenSidePlan::reads_lone_tensor_in(const EvalContextRef& ctx) const {
  return lone_read_ && !reads_in_.owner_before(ctx) && !ctx.owner_before(reads_in_) &&
         !known_reads_.empty() && known_reads_.front().array != nullptr;
}

bool WrittenSidePlan::lone_record_at(const EvalContextRef& ctx,
                                     std::span<const std::pair<NodeId, std::int64_t>> items,
                                     SumRecordsOut& sum) {
  if (!reads_lone_tensor_in(ctx)) return false;
  const IrModule& m = *ctx->module;
  const std::span<const NodeId> nodes =
      m.children(operands::Subscript::subscripts(m.node(order_.front())));
  if (nodes.size() != items.size()) return false;
  containers::SmallVec<std::int64_t, 8> values;
  for (std::size_t axis = 0; axis < nodes.size(); ++axis) {
    // Each axis's node set once: a kept body whose items merged into one node has two values
    // at it, which the module's road sorts out.
    const std::int64_t* value = nullptr;
    for (const auto& [node, v] : items) {
      if (node != nodes[axis]) continue;
      if (value != nullptr) return false;
      value = &v;
    }
    if (value == nullptr) return false;
    values.push_back(*value);
  }
  return lone_record_of(ctx, values.span(), sum);
}

bool WrittenSidePlan::lone_record_of(const EvalContextRef& ctx,
                                     std::span<const std::int64_t> values, SumRecordsOut& sum) {
  if (!reads_lone_tensor_in(ctx)) return false;
  const KnownRead& known = known_reads_.front();
  const containers::Dims& lengths = known.array->shape();
  constexpr std::size_t kAxesInPlace = 8;
  if (values.size() != lengths.size() || values.size() > kAxesInPlace) return false;
  std::array<std::size_t, kAxesInPlace> index;
  for (std::size_t axis = 0; axis < values.size(); ++axis) {
    const std::int64_t value = values[axis];
    if (value < 0 || static_cast<std::uint64_t>(value) >= lengths[axis]) return false;
    index[axis] = static_cast<std::size_t>(value);
  }
  using values::SumShape;
  if (!known.record_at(std::span(index.data(), values.size()), lone_record_) ||
      (lone_record_.shape != SumShape::DecVar && lone_record_.shape != SumShape::Constant))
    return false;
  support::count_fast_road(support::FastRoad::kSubscriptInPlace);
  sum = std::span(&lone_record_, 1);
  return true;
}

const values::SimpleTermSource* WrittenSidePlan::RecordSourceCache::of(
    const containers::DelayedArray<values::Value>& array) {
  const containers::ArrayProducerRef<values::Value>& producer = array.producer();
  for (std::size_t k = 0; k < kArrays; ++k)
    if (producers_[k] == producer) return sources_[k];
  const std::size_t k = next_;
  next_ = (next_ + 1) % kArrays;
  producers_[k] = producer;
  sources_[k] = values::simple_term_source(array);
  return sources_[k];
}

std::optional<WrittenSidePlan> WrittenSidePlan::of(const IrModule& module, NodeId root) {
  WrittenSidePlan plan;
  // A lone element read is the element's value, as the evaluator gives it.
  if (element_read(module, module.node(root))) {
    plan.order_.push_back(root);
    plan.lone_read_ = true;
    return plan;
  }
  if (!arithmetic(module.node(root)) && !list_fold(module, module.node(root))) return std::nullopt;
  std::vector<bool> met(module.node_count(), false);
  std::vector<std::pair<NodeId, numbers::Number>> starts;  // each fold's list, its start
  // Depth first, the left operand first: a node is put in the order once its operands are.
  std::vector<std::pair<NodeId, bool>> pending{{root, false}};
  while (!pending.empty()) {
    const auto [id, expanded] = pending.back();
    pending.pop_back();
    const IrNode& n = module.node(id);
    if (expanded) {
      plan.order_.push_back(id);
      continue;
    }
    if (met[id] || plan.order_.size() + pending.size() >= kMostNodes) return std::nullopt;
    met[id] = true;
    if (number_literal(n) || element_read(module, n)) {
      plan.order_.push_back(id);
      continue;
    }
    if (list_fold(module, n)) {
      // The list's node stands for the fold's start, the fold's own for each step after an
      // element: start, e1, step, e2, step, ...
      const NodeId list = Fold::operand(n);
      const std::span<const NodeId> elements =
          module.children(operands::List::elements(module.node(list)));
      if (met[list]) return std::nullopt;
      met[list] = true;
      starts.emplace_back(list, fold_start(n));
      for (std::size_t k = elements.size(); k-- > 0;) {
        pending.emplace_back(id, true);
        pending.emplace_back(elements[k], false);
      }
      pending.emplace_back(list, true);
      continue;
    }
    if (!arithmetic(n)) return std::nullopt;
    pending.emplace_back(id, true);
    if (n.kind == IrKind::OverloadedUnaryNumericScalar) {
      pending.emplace_back(operands::OverloadedUnaryNumericScalar::arg(n), false);
      continue;
    }
    pending.emplace_back(Scalar::rhs(n), false);
    pending.emplace_back(Scalar::lhs(n), false);
  }
  plan.arithmetic_records_ = true;
  for (const NodeId id : plan.order_) {
    const IrNode& n = module.node(id);
    if (n.kind == IrKind::Subscript) {
      ++plan.reads_;
      for (const NodeId item : module.children(operands::Subscript::subscripts(n)))
        plan.read_items_.push_back(item);
      plan.read_items_end_.push_back(static_cast<std::uint32_t>(plan.read_items_.size()));
    }
    if (n.kind == IrKind::List) {
      for (const auto& [list, start] : starts)
        if (list == id) plan.starts_.push_back(start);
      continue;
    }
    if (!plan.arithmetic_records_ || (!arithmetic(n) && n.kind != IrKind::OverloadedNumericFold))
      continue;
    // An operation the records road does not take leaves the side to its functions, which
    // still need every fold's start: the lists after it are still read.
    const std::optional<detail::RecordJoin> join = record_join(n);
    if (!join) {
      plan.arithmetic_records_ = false;
      plan.joins_.clear();
      continue;
    }
    plan.joins_.push_back(*join);
  }
  return plan;
}

using values::SumShape;
using values::SumTerm;

bool WrittenSidePlan::evaluate_records(const EvalContextRef& ctx, std::optional<values::Value>& out,
                                       SumRecordsOut* sum) {
  if (!arithmetic_records_) return false;
  const auto read = [&](const IrNode& n, std::size_t k, SumTerm& record) {
    return read_record(ctx, n, k, record);
  };
  return records_of(*ctx->module, ModuleLiterals{}, read, out, sum);
}

bool WrittenSidePlan::records_of_row(const EvalContextRef& ctx, const RowLiterals& literals,
                                     std::optional<values::Value>& out, SumRecordsOut& sum) {
  if (!reads_records_in(ctx)) return false;
  const auto read = [&](const IrNode&, std::size_t k, SumTerm& record) {
    return read_known_record(k, literals, record);
  };
  return records_of(literals.kept, literals, read, out, &sum);
}

template <class Literals, class Read>
bool WrittenSidePlan::records_of(const IrModule& m, const Literals& literals, const Read& read,
                                 std::optional<values::Value>& out, SumRecordsOut* sum) {
  records_.clear();
  operands_.clear();
  const detail::RecordJoin* join = joins_.data();
  const numbers::Number* start = starts_.data();
  std::size_t reads = 0;
  for (const NodeId id : order_) {
    const IrNode& n = m.node(id);
    if (n.kind == IrKind::Literal) {
      records_.append(operands_) = values::constant_sum_term(literals.number(id, n));
      continue;
    }
    if (n.kind == IrKind::List) {
      records_.append(operands_) = values::constant_sum_term(*start++);
      continue;
    }
    if (n.kind == IrKind::Subscript) {
      if (!read(n, reads++, records_.append(operands_))) return false;
      continue;
    }
    if (!records_.join(*join++, operands_)) return false;
  }
  if (operands_.size() != 1) return false;
  const detail::RecordSlice& result = operands_.front();
  const std::span<const SumTerm> records = records_.of(result);
  if (!result.exact) {
    // Records that convert as the tree does, never the tree's function itself.
    if (sum == nullptr || !detail::finite_coefficients(records)) return false;
    *sum = records;
    return true;
  }
  // A lone record (`cap * on[t]`) is given as such too: a row's side read as one record stands
  // for the function simple_term_function makes of it, which `out` would hold.
  const bool lone = result.form == detail::SliceForm::Record && records.size() == 1;
  if ((result.form == detail::SliceForm::Chain || lone) && sum != nullptr) {
    *sum = records;
  } else {
    out = values::function_value(values::simple_terms_function(records));
  }
  return true;
}

std::optional<values::Value> WrittenSidePlan::evaluate(const EvalContextRef& ctx,
                                                       SumRecordsOut* sum) {
  const IrModule& m = *ctx->module;
  if (lone_read_ && sum != nullptr && support::fast_road(support::FastRoad::kWrittenSideRecords)) {
    // The element's record, when it is one that record_side reads the element's function as.
    records_.clear();
    operands_.clear();
    SumTerm& record = records_.append(operands_);
    if (read_record(ctx, m.node(order_.front()), 0, record) &&
        (record.shape == SumShape::DecVar || record.shape == SumShape::Constant)) {
      *sum = records_.of(operands_.front());
      return std::nullopt;
    }
  }
  if (!lone_read_ && !support::general_road_only()) {
    // Counted when taken, so that a test can tell a side read as records from one given up.
    std::optional<values::Value> out;  // none when the records are given in `sum`
    if (evaluate_records(ctx, out, sum)) {
      support::count_fast_road(support::FastRoad::kWrittenSideRecords);
      return out;
    }
  }
  stack_.clear();
  const numbers::Number* start = starts_.data();
  for (const NodeId id : order_) {
    const IrNode& n = m.node(id);
    if (n.kind == IrKind::Literal) {
      // The function a number's value converts to (value_into_ommx_function).
      stack_.push_back(values::FunctionRepr::constant(literal_number(n)));
      continue;
    }
    if (n.kind == IrKind::List) {  // as the fold's accumulator starts
      stack_.push_back(values::FunctionRepr::constant(*start++));
      continue;
    }
    if (n.kind == IrKind::OverloadedNumericFold) {
      // A step of the fold: the accumulator on the left (function_add, function_mul).
      values::FunctionRepr element = std::move(stack_.back());
      stack_.pop_back();
      stack_.back() =
          values::combine_functions(fold_step(n), std::move(stack_.back()), std::move(element));
      continue;
    }
    if (n.kind == IrKind::Subscript) {
      std::optional<values::Value> element = read_element(ctx, n, scratch_);
      if (!element) return std::nullopt;
      if (lone_read_) return element;
      auto f = values::value_into_ommx_function(std::move(*element));
      if (!f) return std::nullopt;
      stack_.push_back(std::move(*f));
      continue;
    }
    if (n.kind == IrKind::OverloadedUnaryNumericScalar) {
      // As evaluate_unary_on_value takes a scalar operand.
      stack_.back() = values::function_unary(operands::OverloadedUnaryNumericScalar::op(n),
                                             std::move(stack_.back()));
      continue;
    }
    // As eval_op_scalar_arithmetic combines two operands that are functions or numbers.
    values::FunctionRepr rhs = std::move(stack_.back());
    stack_.pop_back();
    stack_.back() =
        values::combine_functions(Scalar::op(n), std::move(stack_.back()), std::move(rhs));
  }
  if (stack_.size() != 1) return std::nullopt;
  values::FunctionRepr result = std::move(stack_.back());
  stack_.clear();
  return values::function_value(std::move(result));
}

}  // namespace bq::evaluation
