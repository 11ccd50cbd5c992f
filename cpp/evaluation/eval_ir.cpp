#include "evaluation/eval_ir.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ast/deep_recursion.h"
#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/evaluator_ops.h"
#include "evaluation/planned_genarray.h"
#include "evaluation/shared_values.h"
#include "evaluation/spine_term_records.h"
#include "evaluation/term_sum_eval.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/forced_unwind.h"
#include "support/interrupt.h"
#include "support/returned_stop.h"
#include "support/internal_error.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/evidence/stream_dicts.h"
#include "values/function_arith.h"
#include "values/logical_not.h"
#include "values/sum_chain.h"
#include "values/value_array_views.h"
#include "values/value_binary.h"
#include "values/value_conversion.h"
#include "values/value_filter.h"
#include "values/value_folds.h"
#include "values/value_generators.h"
#include "values/value_map_roll.h"
#include "values/value_ranges.h"
#include "values/value_streams.h"
#include "values/value_unary.h"

namespace bq::evaluation {

using compiler_ir::IrKind;
using compiler_ir::IrNode;
using compiler_ir::NodeId;
using compiler_ir::OccurrenceId;
using compiler_ir::TableId;
using detail::eval_child;
using diagnostics::CompilerErrorMessage;
using values::EvalResult;
using values::NeutralTerm;
using values::Value;
namespace operands = compiler_ir::operands;

namespace detail {
// eval_ir_node for a node evaluated in its parent's dispatch: in the scope open on this thread,
// a stop polled under it is noted and returned as a failure (evaluation_stop).
EvalResult<Value> eval_nested_node(const EvalContextRef& ctx, NodeId node, OccurrenceId occurrence,
                                   const EvalEnv& env);
}  // namespace detail

namespace {

// A stop (Ctrl-C) polled while nodes are evaluated through their parents' dispatch is returned
// through them (support/returned_stop.h), every enclosing node adding no item, and thrown by
// the evaluation entered from outside (eval_ir_node). Each such entry opens a scope of its own:
// what called it (a named value's initialiser, which keeps failures) sees the stop thrown,
// never as a failure.
thread_local support::ReturnedStop evaluation_stop;

bool evaluation_stopped() { return evaluation_stop.stopped(); }

// What a node evaluated in a stopped scope returns; the scope's entry throws instead of
// passing it on.
[[gnu::noinline, gnu::cold]] EvalResult<Value> stopped_evaluation() {
  return std::unexpected(values::eval_error(
      CompilerErrorMessage{CompilerErrorMessage::Impossible{"the evaluation was stopped"}}));
}

// The typing record a node kind keeps in its side table; a record of another kind is a
// broken module.
template <class R>
const R& record(const compiler_ir::DictionaryTable& table, std::uint32_t id) {
  const R* r = ast::dictionary_record<R>(table.at(id));
  support::check_invariant(r != nullptr, "IR node with a typing record of another kind");
  return *r;
}

Value literal_value(const compiler_ir::IrModule& module, const IrNode& n) {
  switch (operands::Literal::literal_kind(n)) {
    case compiler_ir::LiteralKind::Integer:
      return values::integer_value(operands::Literal::integer(n));
    case compiler_ir::LiteralKind::Float:
      return values::float_value(operands::Literal::floating(n));
    case compiler_ir::LiteralKind::Bool:
      return values::bool_value(operands::Literal::boolean(n));
    case compiler_ir::LiteralKind::String:
      return values::string_value(module.string_literal(operands::Literal::string(n)));
  }
  support::throw_internal_error("IR literal of an unknown form");
}

EvalResult<Value> bound_variable(const IrNode& n, OccurrenceId occurrence,
                                 const EvalContextRef& ctx, const EvalEnv& env) {
  const std::uint32_t binder = operands::BVar::binder_index(n);
  const std::uint32_t slot = operands::BVar::var_offset(n);
  const EvalFrame* frame = frame_at(env, binder);
  if (frame == nullptr || slot >= frame->values.size())
    return std::unexpected(values::eval_error({CompilerErrorMessage::DanglingBoundVariable{
        ast::BoundVar{binder, slot}, compiler_ir::occurrence_span(*ctx->module, occurrence)}}));
  return frame->values[slot];
}

[[gnu::noinline]] EvalResult<Value> category_labels(const EvalContextRef& ctx, const IrNode& n,
                                                    bool count_only) {
  const support::Symbol name =
      count_only ? operands::CategoryLabelCount::name(n) : operands::IterCategoryLabels::name(n);
  auto labels = ctx->resolver->lookup_category_label(name);
  if (!labels) return std::unexpected(std::move(labels.error()));
  const model::SharedLabelValues& set = *labels;
  if (count_only) return values::integer_value(static_cast<std::int64_t>(set->size()));
  containers::DelayedArray<Value> items(
      containers::Dims{set->size()}, containers::array_producer<Value>([set](containers::Index i) {
        // The value key_to_value gives a key of this one label, without the key made.
        const containers::SubscriptItem& label = (*set)[i[0]];
        return label.is_integer() ? values::integer_value(label.as_integer())
                                  : values::string_value(label.as_string());
      }));
  return values::stream_value(values::StreamForm{
      values::StreamForm::FromTensor{std::move(items), /*distinct=*/true, set.get()}});
}

[[gnu::noinline]] EvalResult<Value> slice_node(const EvalContextRef& ctx, const IrNode& n,
                                               OccurrenceId occurrence, const EvalEnv& env) {
  std::optional<Value> parts[3];
  const NodeId ids[3] = {operands::Slice::start(n), operands::Slice::stop(n),
                         operands::Slice::step(n)};
  std::size_t k = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (ids[i] == compiler_ir::kAbsentNode) continue;
    EvalResult<Value> v = eval_child(ctx, ids[i], occurrence, k++, env);
    if (!v) return std::unexpected(std::move(v.error()));
    parts[i] = std::move(*v);
  }
  return values::slice_value(std::move(parts[0]), std::move(parts[1]), std::move(parts[2]));
}

// Both children, first at position 0 and second at position 1.
[[gnu::noinline]] EvalResult<std::pair<Value, Value>> eval_pair(const EvalContextRef& ctx,
                                                                NodeId first, NodeId second,
                                                                OccurrenceId occurrence,
                                                                const EvalEnv& env) {
  EvalResult<Value> a = eval_child(ctx, first, occurrence, 0, env);
  if (!a) return std::unexpected(std::move(a.error()));
  EvalResult<Value> b = eval_child(ctx, second, occurrence, 1, env);
  if (!b) return std::unexpected(std::move(b.error()));
  return std::pair<Value, Value>{std::move(*a), std::move(*b)};
}

// Kinds 26 to 31: a deferred operand gives the stuck operation, else `op` runs.
template <class Term, class Op>
EvalResult<Value> unary_view(Value operand, Op&& op) {
  if (operand.is<values::Neutral>())
    return values::neutral_value(NeutralTerm{Term{{operand.as<values::Neutral>().term}}});
  return op(std::move(operand));
}

Value stream_of_form(values::StreamForm form) { return values::stream_value(std::move(form)); }

template <class T>
EvalResult<Value> lift(EvalResult<T> r, Value (*make)(T)) {
  if (!r) return std::unexpected(std::move(r.error()));
  return make(std::move(*r));
}

[[gnu::noinline]] EvalResult<Value> gen_array(const EvalContextRef& ctx, const IrNode& n,
                                              OccurrenceId occurrence, const EvalEnv& env) {
  EvalResult<Value> fn = eval_child(ctx, operands::GenArray::func(n), occurrence, 0, env);
  if (!fn) return fn;
  std::vector<std::uint64_t> shape;
  std::size_t k = 1;
  for (NodeId child : ctx->module->children(operands::GenArray::shape(n))) {
    EvalResult<Value> v = eval_child(ctx, child, occurrence, k++, env);
    if (!v) return v;
    EvalResult<std::uint64_t> length = value_into_natural(*v, false);
    if (!length) return std::unexpected(std::move(length.error()));
    shape.push_back(*length);
  }
  if (auto planned = detail::planned_genarray(
          ctx, operands::GenArray::func(n),
          compiler_ir::child_occurrence(*ctx->module, occurrence, 0), env, *fn, shape))
    return std::move(*planned);
  return values::evaluate_genarray(std::move(*fn), std::move(shape));
}

[[gnu::noinline]] EvalResult<Value> range_node(const EvalContextRef& ctx, const IrNode& n,
                                               OccurrenceId occurrence, const EvalEnv& env) {
  std::vector<Value> parts;
  // start, stop, step of RangeFromToStep; the other two kinds have the first one or two.
  const NodeId ids[3] = {operands::kFirst(n), operands::kSecond(n), operands::kThird(n)};
  const std::size_t count = n.kind == IrKind::RangeTo ? 1 : n.kind == IrKind::RangeFromTo ? 2 : 3;
  for (std::size_t k = 0; k < count; ++k) {
    EvalResult<Value> v = eval_child(ctx, ids[k], occurrence, k, env);
    if (!v) return v;
    parts.push_back(std::move(*v));
  }
  if (count == 1) parts.insert(parts.begin(), values::integer_value(0));
  if (parts.size() == 2) parts.push_back(values::integer_value(1));
  return values::evaluate_range(std::move(parts[0]), std::move(parts[1]), std::move(parts[2]));
}

// The operation of a kind with one operand, once the operand is evaluated. Kept apart from
// the dispatch (never inlined) so that the frames of the recursion stay small.
[[gnu::noinline]] EvalResult<Value> apply_unary(const EvalContextRef& ctx, const IrNode& n,
                                                Value v) {
  const compiler_ir::SideTables& tables = ctx->module->side_tables();
  switch (n.kind) {
    case IrKind::OverloadedShapeOp: {
      const TableId dictionary = operands::OverloadedShapeOp::dictionary(n);
      const auto& spec = record<typing::TensorLikeDict>(tables.shape_op_dicts, dictionary).spec;
      const bool jagged = std::holds_alternative<ast::JaggedSpec<ast::TypedPhase>>(spec.node);
      ShapeQuery query;
      query.axis = operands::OverloadedShapeOp::axis(n);
      return apply_shape_op(std::move(v), query, jagged);
    }
    case IrKind::OverloadedUnaryNumericScalar:
      return values::evaluate_unary_on_value(
          typing::UnaryNumericDict::Scalar{operands::OverloadedUnaryNumericScalar::scalar_kind(n)},
          operands::OverloadedUnaryNumericScalar::op(n), std::move(v));
    case IrKind::OverloadedUnaryNumeric:
      return values::evaluate_unary_on_value(
          record<typing::UnaryNumericDict>(tables.unary_numeric_dicts,
                                           operands::OverloadedUnaryNumeric::dictionary(n)),
          operands::OverloadedUnaryNumeric::op(n), std::move(v));
    case IrKind::OverloadedUnaryLogical:
      return values::eval_logical_not(std::move(v));
    case IrKind::OverloadedNumericFold:
      return values::eval_op_monoid_reduce(
          record<typing::NumericFoldDict>(tables.numeric_fold_dicts,
                                          operands::OverloadedNumericFold::dictionary(n)),
          operands::OverloadedNumericFold::op(n), std::move(v));
    case IrKind::FoldTensorLike:
      return values::eval_op_monoid_fold(
          record<typing::TensorFoldDict>(tables.tensor_fold_dicts,
                                         operands::FoldTensorLike::dictionary(n)),
          operands::FoldTensorLike::op(n), std::move(v));
    case IrKind::Rows: {
      const auto& dict = record<typing::RowsDict>(tables.rows_dicts, operands::Rows::dictionary(n));
      return unary_view<NeutralTerm::Rows>(std::move(v), [&](Value x) {
        return lift(values::eval_rows(dict, std::move(x)), &values::tensor_value);
      });
    }
    case IrKind::Indices: {
      const auto& dict =
          record<typing::IndicesDict>(tables.indices_dicts, operands::Indices::dictionary(n));
      return unary_view<NeutralTerm::Indices>(std::move(v), [&](Value x) -> EvalResult<Value> {
        auto positions = values::eval_indices(dict, std::move(x));
        if (!positions) return std::unexpected(std::move(positions.error()));
        return stream_of_form(
            values::StreamForm{values::StreamForm::FromTensor{std::move(*positions)}});
      });
    }
    case IrKind::Enumerate: {
      const auto& dict =
          record<typing::EnumerateDict>(tables.enumerate_dicts, operands::Enumerate::dictionary(n));
      return unary_view<NeutralTerm::Enumerate>(std::move(v), [&](Value x) {
        return lift(values::eval_op_coerce_arg_b(dict.inner, std::move(x)), &stream_of_form);
      });
    }
    case IrKind::NDEnumerate: {
      const auto& dict = record<typing::NDEnumerateDict>(tables.nd_enumerate_dicts,
                                                         operands::NDEnumerate::dictionary(n));
      return unary_view<NeutralTerm::NDEnumerate>(
          std::move(v), [&](Value x) { return values::eval_ndenumerate(dict, std::move(x)); });
    }
    case IrKind::ToStream: {
      const auto& dict =
          record<ast::ToStreamDict>(tables.to_stream_dicts, operands::ToStream::dictionary(n));
      return unary_view<NeutralTerm::Stream>(std::move(v), [&](Value x) {
        return lift(values::coerce_value_to_type(dict, std::move(x)), &stream_of_form);
      });
    }
    case IrKind::Unique: {
      const auto& dict =
          record<typing::UniqueDict>(tables.unique_dicts, operands::Unique::dictionary(n));
      return unary_view<NeutralTerm::Unique>(std::move(v), [&](Value x) {
        return lift(values::eval_op_coerce_arg(dict.inner, std::move(x)), &stream_of_form);
      });
    }
    case IrKind::DictOp:
      return eval_op_dict_view(std::move(v), operands::DictOp::op(n));
    default:
      support::throw_internal_error("IR node kind without a one-operand rule");
  }
}

// The operation of a kind with two operands, once both are evaluated.
[[gnu::noinline]] EvalResult<Value> apply_binary(const EvalContextRef& ctx, const IrNode& n,
                                                 Value a, Value b) {
  const compiler_ir::SideTables& tables = ctx->module->side_tables();
  switch (n.kind) {
    case IrKind::OverloadedBinaryNumericScalar:
      return eval_op_scalar_arithmetic(operands::OverloadedBinaryNumericScalar::op(n), std::move(a),
                                       std::move(b));
    case IrKind::OverloadedBinaryNumeric:
      return values::evaluate_binary_on_values(
          record<typing::BinaryNumericDict>(tables.binary_numeric_dicts,
                                            operands::OverloadedBinaryNumeric::dictionary(n)),
          operands::OverloadedBinaryNumeric::op(n), std::move(a), std::move(b));
    case IrKind::OverloadedComparison:
      return values::combine_values(
          operands::OverloadedComparison::op(n), std::move(a), std::move(b),
          record<typing::ComparisonDict>(tables.comparison_dicts,
                                         operands::OverloadedComparison::dictionary(n)));
    case IrKind::Map:
      return values::eval_map(
          record<typing::FunctorDict>(tables.map_dicts, operands::Map::dictionary(n)), std::move(a),
          std::move(b));
    case IrKind::Filter:
      return values::combine_values_b(
          std::move(a), std::move(b),
          record<typing::FilterDict>(tables.filter_dicts, operands::Filter::dictionary(n)));
    case IrKind::FlatMap:
      return values::combine_values_c(
          std::move(a), std::move(b),
          record<typing::FlatMapDict>(tables.flat_map_dicts, operands::FlatMap::dictionary(n)));
    case IrKind::Roll: {
      std::optional<std::uint64_t> axis = operands::Roll::axis(n);
      return values::eval_roll(std::move(a), std::move(b), axis);
    }
    case IrKind::GenDict:
      return values::evaluate_gendict(
          record<ast::ToStreamDict>(tables.to_stream_dicts, operands::GenDict::dictionary(n)),
          std::move(a), std::move(b));
    default:
      support::throw_internal_error("IR node kind without a two-operand rule");
  }
}

bool is_binary_numeric(const IrNode& n) {
  return n.kind == IrKind::OverloadedBinaryNumericScalar ||
         n.kind == IrKind::OverloadedBinaryNumeric;
}

// Both binary numeric kinds keep their operands in the same place.
NodeId binary_lhs(const IrNode& n) { return operands::OverloadedBinaryNumeric::lhs(n); }
NodeId binary_rhs(const IrNode& n) { return operands::OverloadedBinaryNumeric::rhs(n); }

// A sum written in a loop (`e = e + t`) nests its left operand once per term. The left operands
// that are binary numeric nodes too are evaluated in a loop, innermost first, each as its own
// evaluation would; a failure gets the call-stack items of the nodes between it and `top`
// (whose own item its caller adds), as the recursion would give them.
// `a + a` with both operands one shared sub-expression (`e = e + e` in Python): `a` is evaluated
// once and a function of decision variables is doubled rather than written out twice, so that
// k such steps stay k steps (2^40 * x after 40 of them, not 2^40 terms). Nothing when the node
// is of another form.
[[gnu::noinline]] std::optional<EvalResult<Value>> eval_self_sum(const EvalContextRef& ctx,
                                                                 const IrNode& n,
                                                                 OccurrenceId occurrence,
                                                                 const EvalEnv& env) {
  using Scalar = operands::OverloadedBinaryNumericScalar;
  if (n.kind != IrKind::OverloadedBinaryNumericScalar || Scalar::op(n) != ast::BinaryNumericOp::Add)
    return std::nullopt;
  const compiler_ir::IrModule& m = *ctx->module;
  const OccurrenceId lhs = compiler_ir::child_occurrence(m, occurrence, 0);
  if (lhs != compiler_ir::child_occurrence(m, occurrence, 1)) return std::nullopt;
  EvalResult<Value> operand = eval_child(ctx, Scalar::lhs(n), occurrence, 0, env);
  if (!operand) return operand;
  if (operand->is<values::Function>() && !operand->as<values::Function>().repr.is_constant()) {
    return values::function_value(
        values::function_mul(values::FunctionRepr::constant(numbers::Number::integer(2)),
                             std::move(operand->as<values::Function>().repr)));
  }
  Value again = *operand;
  return apply_binary(ctx, n, std::move(*operand), std::move(again));
}

struct SpineLevel {
  NodeId id;
  OccurrenceId occurrence;
};

// `top` and the binary numeric nodes nested under it on the operand `side` (0 the left, 1 the
// right), each with its occurrence; it ends at a shared operand (eval_child keeps its value) and
// at an operand that `ends(occurrence)` keeps out.
template <class Ends>
std::vector<SpineLevel> operand_spine(const compiler_ir::IrModule& m, NodeId top,
                                      OccurrenceId occurrence, std::size_t side, Ends&& ends) {
  const auto operand = [&](const IrNode& n) { return side == 0 ? binary_lhs(n) : binary_rhs(n); };
  std::vector<SpineLevel> spine{{top, occurrence}};
  while (is_binary_numeric(m.node(operand(m.node(spine.back().id))))) {
    const SpineLevel& last = spine.back();
    const OccurrenceId next = compiler_ir::child_occurrence(m, last.occurrence, side);
    if (m.occurrences().recurs(next) || ends(next)) break;
    spine.push_back({operand(m.node(last.id)), next});
  }
  return spine;
}

// Whether the node nests on its right (a right operand whose own right operand is binary numeric
// too) and not on its left: the operands of a product are binary numeric too, so a chain's terms
// do not tell which way it grows.
bool leans_right(const compiler_ir::IrModule& m, const IrNode& n) {
  const IrNode& rhs = m.node(binary_rhs(n));
  if (!is_binary_numeric(rhs) || !is_binary_numeric(m.node(binary_rhs(rhs)))) return false;
  const IrNode& lhs = m.node(binary_lhs(n));
  return !is_binary_numeric(lhs) || !is_binary_numeric(m.node(binary_lhs(lhs)));
}

// Whether `lhs + rhs` at `n` is a term put in front of a sum chain: the chain's terms follow
// the term's as they are (values::function_binary_op), so such terms can be gathered and put in
// front of the chain at once.
bool goes_in_front(const IrNode& n, const Value& lhs, const Value& rhs) {
  using Scalar = operands::OverloadedBinaryNumericScalar;
  return n.kind == IrKind::OverloadedBinaryNumericScalar &&
         Scalar::op(n) == ast::BinaryNumericOp::Add && !lhs.is<values::Neutral>() &&
         rhs.is<values::Function>() &&
         rhs.as<values::Function>().repr.kind() == values::FunctionRepr::Kind::Sum;
}

// The gathered terms (the innermost first) put in front of `sum`, as adding each in turn would.
Value put_in_front(std::vector<values::FunctionRepr>& front, Value sum) {
  values::FunctionRepr::Sum chain;
  for (auto term = front.rbegin(); term != front.rend(); ++term)
    values::sum_append(chain, std::move(*term));
  values::sum_append(chain, std::move(sum.as<values::Function>().repr));
  front.clear();
  return values::function_value(values::FunctionRepr::sum(std::move(chain)));
}

// Whether `lhs + rhs` at `n` appends `rhs` to the sum chain `lhs` whatever terms precede the
// chain's own (eval_op_scalar_arithmetic reads no more of `lhs` than its kind): terms gathered
// in front of `lhs` can then wait in front of the result.
bool appends_to_sum(const IrNode& n, const Value& lhs, const Value& rhs) {
  using Scalar = operands::OverloadedBinaryNumericScalar;
  return n.kind == IrKind::OverloadedBinaryNumericScalar &&
         Scalar::op(n) == ast::BinaryNumericOp::Add && !rhs.is<values::Neutral>() &&
         lhs.is<values::Function>() &&
         lhs.as<values::Function>().repr.kind() == values::FunctionRepr::Kind::Sum;
}

// A value whose terms gathered in front (the innermost first) are not yet put in front of it:
// a chain nested on the left and on the right in turn (`e = e + t`, then `e = t + e`) would
// otherwise copy the whole sum below each term written on the left.
struct FrontedValue {
  explicit FrontedValue(Value value, std::vector<values::FunctionRepr> front = {})
      : value(std::move(value)), front(std::move(front)) {}

  Value value;
  std::vector<values::FunctionRepr> front;  // empty, or `value` is a sum chain

  Value whole() && {
    if (front.empty()) return std::move(value);
    return put_in_front(front, std::move(value));
  }
};

// Whether `n` at `occurrence` is `a + a` of one operand occurrence, which eval_self_sum doubles.
bool doubles_its_operand(const compiler_ir::IrModule& m, const IrNode& n, OccurrenceId occurrence) {
  using Scalar = operands::OverloadedBinaryNumericScalar;
  return n.kind == IrKind::OverloadedBinaryNumericScalar &&
         Scalar::op(n) == ast::BinaryNumericOp::Add &&
         compiler_ir::child_occurrence(m, occurrence, 0) ==
             compiler_ir::child_occurrence(m, occurrence, 1);
}

// A right spine being evaluated (eval_right_spine): its levels, the values of the left operands
// of those before `level`.
struct RightSpineRun {
  std::vector<SpineLevel> spine;
  std::vector<FrontedValue> lhs_values;
  std::size_t level = 0;
};

RightSpineRun start_right_spine(const compiler_ir::IrModule& m, NodeId top,
                                OccurrenceId occurrence) {
  RightSpineRun run;
  // `a + a` doubles its operand (eval_self_sum): such a node evaluates on its own.
  run.spine = operand_spine(m, top, occurrence, 1, [&](OccurrenceId rhs) {
    return compiler_ir::child_occurrence(m, rhs, 0) == compiler_ir::child_occurrence(m, rhs, 1);
  });
  run.lhs_values.reserve(run.spine.size());
  return run;
}

// The error of a failure at run.spine[run.level] or below it, with the call-stack items of the
// nodes between it and the run's top (whose own item the top's evaluator adds).
values::EvalError right_spine_failure(const compiler_ir::IrModule& m, const RightSpineRun& run,
                                      const EvalEnv& env, values::EvalError error) {
  if (evaluation_stopped()) return error;
  for (std::size_t k = run.level; k > 0; --k)
    error.push_item(compiler_ir::eval_expr_item(m, run.spine[k].id, run.spine[k].occurrence,
                                                FrameBindings(env)));
  return error;
}

// Whether the dispatch evaluates the child at `occurrence` (the node `id`) as a right spine of
// its own, without a shared value kept for it.
bool starts_right_spine(const compiler_ir::IrModule& m, NodeId id, OccurrenceId occurrence) {
  const IrNode& n = m.node(id);
  return !m.occurrences().recurs(occurrence) && is_binary_numeric(n) &&
         !doubles_its_operand(m, n, occurrence) && leans_right(m, n);
}

// The rest of a run whose left operands and innermost right operand (`value`) all have their
// values: the operations from the innermost out. Out of line, off the path of the recursion
// into the operands: its values would take slots of every level's frame. Terms added in front of a
// sum chain are gathered and put in front of it at once: one at a time, each would copy the growing
// chain. The value is returned with the terms still in front of it when the run ends on them, so
// that the run it is the left operand of can append to the chain and keep gathering.
[[gnu::noinline]] EvalResult<FrontedValue> finish_right_spine(const EvalContextRef& ctx,
                                                              RightSpineRun& run,
                                                              const EvalEnv& env,
                                                              EvalResult<Value> value) {
  const compiler_ir::IrModule& m = *ctx->module;
  const std::vector<SpineLevel>& spine = run.spine;
  const auto failed = [&](values::EvalError error) -> EvalResult<FrontedValue> {
    return std::unexpected(right_spine_failure(m, run, env, std::move(error)));
  };
  if (!value) return failed(std::move(value.error()));
  std::vector<values::FunctionRepr> front;
  // Stopped by Ctrl-C, the values of the levels below die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(value, front);
  for (std::size_t k = spine.size(); k-- > 0;) {
    run.level = k;
    // A level's operation may take the whole value below it (a scaling of a function of 10^5
    // terms on the general road): polled every level, not every 4096.
    support::poll_interrupt();
    const IrNode& n = m.node(spine[k].id);
    FrontedValue& lhs = run.lhs_values[k];
    if (!lhs.front.empty() && front.empty() && appends_to_sum(n, lhs.value, *value) &&
        support::fast_road(support::FastRoad::kRightSums)) {
      value = apply_binary(ctx, n, std::move(lhs.value), std::move(*value));
      if (!value) return failed(std::move(value.error()));
      front = std::move(lhs.front);
      continue;
    }
    Value lhs_value = std::move(lhs).whole();
    if (goes_in_front(n, lhs_value, *value) && support::fast_road(support::FastRoad::kRightSums)) {
      EvalResult<values::FunctionRepr> term =
          values::value_into_ommx_function(std::move(lhs_value));
      if (!term) return failed(std::move(term.error()));
      front.push_back(std::move(*term));
      continue;
    }
    if (!front.empty()) value = put_in_front(front, std::move(*value));
    value = apply_binary(ctx, n, std::move(lhs_value), std::move(*value));
    if (!value) return failed(std::move(value.error()));
  }
  return FrontedValue{std::move(*value), std::move(front)};
}

// The runs of a right spine being evaluated (eval_right_spine), the innermost last, and the
// value of the innermost run's pending operand once had. The steps between the evaluations of
// operands are out of line: the values, errors and items they move would take slots of the
// loop's frame, which is on the path of every level of a recursion through an operand.
// A value is hundreds of bytes: the runs' state lives on the heap, not in the loop's frame.
struct RightSpineRuns {
  std::vector<RightSpineRun> runs;
  std::optional<EvalResult<FrontedValue>> nested;
  std::optional<EvalResult<FrontedValue>> done;  // the innermost run's result, once it has one
};

// The failure of the innermost run (at its level) as its result `done`.
template <class Failed>
[[gnu::noinline, gnu::cold]] void fail_right_spine_run(
    const compiler_ir::IrModule& m, const RightSpineRun& run, const EvalEnv& env, Failed& failed,
    std::optional<EvalResult<FrontedValue>>& done) {
  done = std::unexpected(right_spine_failure(m, run, env, std::move(failed.error())));
}

// The innermost run takes the pending operand's value and goes on past it, or fails (`done`).
[[gnu::noinline]] void take_nested_value(const compiler_ir::IrModule& m, RightSpineRuns& state,
                                         const EvalEnv& env) {
  RightSpineRun& run = state.runs.back();
  if (!*state.nested) {
    fail_right_spine_run(m, run, env, *state.nested, state.done);
  } else {
    run.lhs_values.push_back(std::move(**state.nested));
    ++run.level;
  }
  state.nested.reset();
}

[[gnu::noinline]] void keep_lhs_value(RightSpineRun& run, EvalResult<Value>& value) {
  run.lhs_values.emplace_back(std::move(*value));
}

// The innermost run finished from its innermost right operand's value (unless it failed
// before) and taken off.
void finish_innermost_run(const EvalContextRef& ctx, RightSpineRuns& state, const EvalEnv& env,
                          EvalResult<Value>* innermost) {
  if (!state.done)
    state.done = finish_right_spine(ctx, state.runs.back(), env, std::move(*innermost));
}

// The end of the outermost run: the whole spine's value.
[[gnu::noinline]] EvalResult<Value> end_outermost_run(const EvalContextRef& ctx,
                                                      RightSpineRuns& state, const EvalEnv& env,
                                                      EvalResult<Value>* innermost) {
  finish_innermost_run(ctx, state, env, innermost);
  // Stopped, the operands' values die on another thread.
  if (evaluation_stopped()) evaluation_stop.release(state.runs);
  EvalResult<FrontedValue>& done = *state.done;
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done).whole();
}

// The end of a run nested in another: its value pending for the run below.
[[gnu::noinline]] void end_nested_run(const EvalContextRef& ctx, RightSpineRuns& state,
                                      const EvalEnv& env, EvalResult<Value>* innermost) {
  finish_innermost_run(ctx, state, env, innermost);
  const SpineLevel run_top = state.runs.back().spine.front();
  state.runs.pop_back();
  // The item the run's own evaluation (eval_ir_node) would have added.
  if (!*state.done && !evaluation_stopped())
    state.done->error().push_item(compiler_ir::eval_expr_item(
        *ctx->module, run_top.id, run_top.occurrence, FrameBindings(env)));
  state.nested = std::move(state.done);
  state.done.reset();
}

// A sum accumulated on the right (`e = t + e` in Python) nests its right operand once per term.
// The right operands that are binary numeric nodes too are evaluated in a loop in the order the
// recursion takes: every left operand from the top down, the innermost right operand, then the
// operations from the innermost out; a failure gets the call-stack items of the nodes between it
// and `top` (whose own item its caller adds). A left operand that is a right spine itself
// (`e = 1.0 * (e + t)` nests so once per term) is evaluated as one more run in the same loop,
// its failure given the item its own evaluation would add: the recursion would go as deep as
// the loop ran, and a stop would unwind every level of it.
[[gnu::noinline]] EvalResult<Value> eval_right_spine(const EvalContextRef& ctx, NodeId top,
                                                     OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  support::InterruptCountdown countdown;  // a chain of a million terms takes seconds
  auto state = std::make_unique<RightSpineRuns>();
  // Stopped by Ctrl-C, the operands' values die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(state);
  state->runs.push_back(start_right_spine(m, top, occurrence));
  for (;;) {
    if (state->nested) take_nested_value(m, *state, env);
    RightSpineRun* run = &state->runs.back();
    bool started = false;
    for (; !state->done && run->level < run->spine.size(); ++run->level) {
      countdown.tick();
      const SpineLevel& at = run->spine[run->level];
      const NodeId lhs = binary_lhs(m.node(at.id));
      const OccurrenceId lhs_occurrence = compiler_ir::child_occurrence(m, at.occurrence, 0);
      if (starts_right_spine(m, lhs, lhs_occurrence)) {
        state->runs.push_back(start_right_spine(m, lhs, lhs_occurrence));  // `run` moves
        started = true;
        break;
      }
      EvalResult<Value> value = eval_child(ctx, lhs, at.occurrence, 0, env);
      if (!value) {
        fail_right_spine_run(m, *run, env, value, state->done);
        break;
      }
      keep_lhs_value(*run, value);
    }
    if (started) continue;
    EvalResult<Value>* innermost = nullptr;
    std::optional<EvalResult<Value>> value;
    if (!state->done) {
      run->level = run->spine.size() - 1;
      const SpineLevel& at = run->spine[run->level];
      innermost = &value.emplace(eval_child(ctx, binary_rhs(m.node(at.id)), at.occurrence, 1, env));
    }
    if (state->runs.size() == 1) return end_outermost_run(ctx, *state, env, innermost);
    end_nested_run(ctx, *state, env, innermost);
  }
}

bool is_unary_numeric(const IrNode& n) {
  return n.kind == IrKind::OverloadedUnaryNumericScalar || n.kind == IrKind::OverloadedUnaryNumeric;
}

// Whether the dispatch evaluates the binary numeric node `n` at `occurrence` as a plain pair of
// operands (no doubling, no right or left spine of its own).
bool evaluates_as_pair(const compiler_ir::IrModule& m, const IrNode& n, OccurrenceId occurrence) {
  return !doubles_its_operand(m, n, occurrence) && !leans_right(m, n) &&
         !is_binary_numeric(m.node(binary_lhs(n)));
}

// `top` and the nodes under it on their first operand while negations (and other unary numeric
// nodes) alternate with binary ones evaluated as pairs: `e = -(e + t)` or `e = -e + t` in a loop
// nests so once per term. Ends at a shared operand and at a node the dispatch treats otherwise.
std::vector<SpineLevel> negation_spine(const compiler_ir::IrModule& m, NodeId top,
                                       OccurrenceId occurrence) {
  std::vector<SpineLevel> spine{{top, occurrence}};
  for (;;) {
    const SpineLevel& last = spine.back();
    const NodeId next_id = operands::kFirst(m.node(last.id));
    const IrNode& next = m.node(next_id);
    const OccurrenceId next_occurrence = compiler_ir::child_occurrence(m, last.occurrence, 0);
    if (m.occurrences().recurs(next_occurrence)) break;
    const bool from_unary = is_unary_numeric(m.node(last.id));
    const bool joins =
        from_unary ? is_unary_numeric(next) ||
                         (is_binary_numeric(next) && evaluates_as_pair(m, next, next_occurrence))
                   : is_unary_numeric(next);
    if (!joins) break;
    spine.push_back({next_id, next_occurrence});
  }
  return spine;
}

// A spine on first operands (a left spine, a negation spine) evaluated in a loop, innermost
// first, in the order and with the call-stack items the recursion gives: each binary level's
// right operand after its left one; a failure gets the items of the nodes between it and the
// top (whose own item its caller adds).
// The error of a failure at spine[level - 1], with the items of the nodes above it but the
// top; out of line, so that the spine's frame (on the path of a deep recursion) stays small.
// The failure is taken by reference: an error moved by value would take a slot of its own in
// the spine's frame at every place it fails.
// Stopped, the value of the levels below dies on another thread (release_stopped_work).
[[gnu::noinline, gnu::cold]] EvalResult<Value> first_operand_spine_failure(
    const compiler_ir::IrModule& m, const std::vector<SpineLevel>& spine, std::size_t level,
    const EvalEnv& env, EvalResult<Value>& failure, EvalResult<Value>& below) {
  values::EvalError error = std::move(failure.error());
  if (evaluation_stopped()) {
    if (below) evaluation_stop.release(below);
    return std::unexpected(std::move(error));
  }
  for (std::size_t k = level - 1; k > 0; --k)
    error.push_item(
        compiler_ir::eval_expr_item(m, spine[k].id, spine[k].occurrence, FrameBindings(env)));
  return std::unexpected(std::move(error));
}

// `value` replaced by the operation of `n` on it (and on `rhs`, of a binary node). Out of line:
// the operands passed by value would take slots of the spine's frame.
[[gnu::noinline]] void apply_spine_level(const EvalContextRef& ctx, const IrNode& n,
                                         EvalResult<Value>& value, Value* rhs) {
  value = rhs == nullptr ? apply_unary(ctx, n, std::move(*value))
                         : apply_binary(ctx, n, std::move(*value), std::move(*rhs));
}

// Whether the level's right operand joined the sum below as its records (spine_term_records.h).
// Out of line, so that the spine's frame stays small.
[[gnu::noinline]] bool add_records_at_level(const EvalContextRef& ctx, const IrNode& n,
                                            Value& below, const EvalEnv& env,
                                            std::unique_ptr<detail::SpineTermRecords>& records) {
  if (!(below.is<values::Function>() || below.is<values::Constant>()) ||
      support::general_road_only())
    return false;
  if (!records) records = std::make_unique<detail::SpineTermRecords>(ctx);
  return records->add_right_operand(n, below, env);
}

[[gnu::noinline]] EvalResult<Value> eval_first_operand_spine(const EvalContextRef& ctx,
                                                             std::vector<SpineLevel> spine,
                                                             const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  std::size_t level = spine.size();  // spine[level - 1] is being evaluated
  EvalResult<Value> value =
      eval_child(ctx, operands::kFirst(m.node(spine.back().id)), spine.back().occurrence, 0, env);
  // Stopped by Ctrl-C, the value of the levels below dies on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(value);
  const auto failed = [&](EvalResult<Value>& failure) -> EvalResult<Value> {
    return first_operand_spine_failure(m, spine, level, env, failure, value);
  };
  if (!value) return failed(value);
  // Made at the first level that could take a term's records.
  std::unique_ptr<detail::SpineTermRecords> records;
  for (; level > 0; --level) {
    support::poll_interrupt();  // a level's operation may take the whole value below it
    const SpineLevel& at = spine[level - 1];
    const IrNode& n = m.node(at.id);
    if (is_unary_numeric(n)) {
      apply_spine_level(ctx, n, value, nullptr);
    } else if (add_records_at_level(ctx, n, *value, env, records)) {
      continue;
    } else {
      EvalResult<Value> rhs = eval_child(ctx, binary_rhs(n), at.occurrence, 1, env);
      if (!rhs) return failed(rhs);
      apply_spine_level(ctx, n, value, &*rhs);
    }
    if (!value) return failed(value);
  }
  return value;
}

// The negation spine from `top` when it has more than `top` itself.
[[gnu::noinline]] std::optional<EvalResult<Value>> eval_if_negation_spine(const EvalContextRef& ctx,
                                                                          NodeId top,
                                                                          OccurrenceId occurrence,
                                                                          const EvalEnv& env) {
  std::vector<SpineLevel> spine = negation_spine(*ctx->module, top, occurrence);
  if (spine.size() < 2) return std::nullopt;
  return eval_first_operand_spine(ctx, std::move(spine), env);
}

[[gnu::noinline]] EvalResult<Value> eval_left_spine(const EvalContextRef& ctx, NodeId top,
                                                    OccurrenceId occurrence, const EvalEnv& env) {
  return eval_first_operand_spine(
      ctx, operand_spine(*ctx->module, top, occurrence, 0, [](OccurrenceId) { return false; }),
      env);
}

// A chain nested on the left and on the right in turn (`e = e + t`, then `e = t + e`; negations
// and products with literals among them): the left and right spines above would hand each other
// the chain one run at a time, a recursion per turn. It is evaluated in one loop instead, in the
// order the recursion takes: from the top down each level's operand off the spine when it is the
// left one, the innermost operand, then from the innermost out each level's right operand off the
// spine and its operation, by the same rules (apply_binary, apply_unary). Terms added in front of
// a sum chain are gathered and put in front of it at once, across the levels that append to it
// (finish_right_spine's reasons).
struct TurnLevel {
  NodeId id;
  OccurrenceId occurrence;
  bool unary;
  bool nests_right;  // the spine goes on through the right operand of a binary level
};

bool is_numeric_operation(const IrNode& n) { return is_binary_numeric(n) || is_unary_numeric(n); }

// How many numeric operations nest below and at `id`, counted along its deepest operands up to
// `limit`: a term (`c * x[i]`) is 1, a sum of terms 2.
std::size_t numeric_nesting(const compiler_ir::IrModule& m, NodeId id, std::size_t limit) {
  const IrNode& n = m.node(id);
  if (limit == 0 || !is_numeric_operation(n)) return 0;
  if (is_unary_numeric(n)) return 1 + numeric_nesting(m, operands::kFirst(n), limit - 1);
  return 1 + std::max(numeric_nesting(m, binary_lhs(n), limit - 1),
                      numeric_nesting(m, binary_rhs(n), limit - 1));
}

constexpr std::size_t kTurnNesting = 3;  // deep enough to tell a term from a chain
constexpr std::size_t kTurnPrefix = 16;  // the levels read before the loop is chosen
constexpr std::size_t kTurnsInPrefix = 3;

// The spine from `top` on, its operand that nests deeper at each level (the left one when both
// do alike), while that operand is itself a level: a numeric operation with one, which is not
// shared (eval_child keeps its value) and does not double its operand (eval_self_sum). Empty
// unless the first kTurnPrefix levels turn from one side to the other kTurnsInPrefix times:
// every other spine is left to the spines above, and reading no further than the prefix keeps
// the cost of that answer fixed.
std::vector<TurnLevel> turning_spine(const compiler_ir::IrModule& m, NodeId top,
                                     OccurrenceId occurrence) {
  std::vector<TurnLevel> spine;
  std::size_t turns = 0;
  std::optional<bool> last_side;  // of the last binary level
  NodeId id = top;
  OccurrenceId at = occurrence;
  for (;;) {
    const IrNode& n = m.node(id);
    TurnLevel level{id, at, is_unary_numeric(n), false};
    NodeId next = 0;
    if (level.unary) {
      next = operands::kFirst(n);
      if (numeric_nesting(m, next, 2) < 2) break;
    } else {
      if (!is_binary_numeric(n) || doubles_its_operand(m, n, at)) break;
      // The right operand is read only as deep as it could nest deeper than the left one.
      const std::size_t left = numeric_nesting(m, binary_lhs(n), kTurnNesting);
      const std::size_t right =
          left >= kTurnNesting
              ? 0
              : numeric_nesting(m, binary_rhs(n), std::max<std::size_t>(left + 1, 2));
      if (std::max(left, right) < 2) break;
      level.nests_right = right > left;
      next = level.nests_right ? binary_rhs(n) : binary_lhs(n);
      if (last_side && *last_side != level.nests_right) ++turns;
      last_side = level.nests_right;
    }
    spine.push_back(level);
    if (spine.size() == kTurnPrefix && turns < kTurnsInPrefix) return {};
    const OccurrenceId next_at = compiler_ir::child_occurrence(m, at, level.nests_right ? 1 : 0);
    if (!is_numeric_operation(m.node(next)) || m.occurrences().recurs(next_at)) break;
    id = next;
    at = next_at;
  }
  if (spine.size() < kTurnPrefix) return {};
  return spine;
}

// A turning spine being evaluated: its levels, the values of the left operands off the spine
// (the innermost last), the value below the level being applied and the terms waiting in front
// of it (the innermost first; empty, or `value` is a sum chain).
struct TurningSpineRun {
  std::vector<TurnLevel> spine;
  std::vector<Value> lhs_values;
  std::optional<EvalResult<Value>> value;
  std::vector<values::FunctionRepr> front;
};

// The error of a failure at spine[level] or below it, with the call-stack items of the levels
// between it and the top (whose own item the top's evaluator adds). Out of line and cold: the
// loop's frame is on the path of the recursion into the operands off the spine.
[[gnu::noinline, gnu::cold]] EvalResult<Value> turning_spine_failure(const compiler_ir::IrModule& m,
                                                                     TurningSpineRun& run,
                                                                     std::size_t level,
                                                                     const EvalEnv& env,
                                                                     values::EvalError error) {
  if (evaluation_stopped()) {
    evaluation_stop.release(run.lhs_values, run.value, run.front);
    return std::unexpected(std::move(error));
  }
  for (std::size_t k = level; k > 0; --k)
    error.push_item(compiler_ir::eval_expr_item(m, run.spine[k].id, run.spine[k].occurrence,
                                                FrameBindings(env)));
  return std::unexpected(std::move(error));
}

// The value below with the terms waiting in front of it put there.
void put_front_in(TurningSpineRun& run) {
  if (!run.front.empty()) **run.value = put_in_front(run.front, std::move(**run.value));
}

// The operation of level k on the value below it (and on the operand off the spine, whose
// value is had on the way down for a left one, here for a right one). False when it fails,
// `run.value` then holding the failure.
[[gnu::noinline]] bool apply_turn_level(const EvalContextRef& ctx, TurningSpineRun& run,
                                        std::size_t k, const EvalEnv& env) {
  const TurnLevel& level = run.spine[k];
  const IrNode& n = ctx->module->node(level.id);
  Value& below = **run.value;
  if (level.unary) {
    put_front_in(run);
    *run.value = apply_unary(ctx, n, std::move(below));
    return bool(*run.value);
  }
  if (level.nests_right) {
    Value lhs = std::move(run.lhs_values.back());
    run.lhs_values.pop_back();
    if (goes_in_front(n, lhs, below) && support::fast_road(support::FastRoad::kRightSums)) {
      EvalResult<values::FunctionRepr> term = values::value_into_ommx_function(std::move(lhs));
      if (!term) {
        *run.value = std::unexpected(std::move(term.error()));
        return false;
      }
      run.front.push_back(std::move(*term));
      return true;
    }
    put_front_in(run);
    *run.value = apply_binary(ctx, n, std::move(lhs), std::move(below));
    return bool(*run.value);
  }
  EvalResult<Value> rhs = eval_child(ctx, binary_rhs(n), level.occurrence, 1, env);
  if (!rhs) {
    *run.value = std::move(rhs);
    return false;
  }
  // Appending to the chain reads no more of it than its kind (appends_to_sum): the terms in
  // front of it wait on.
  if (run.front.empty() || !appends_to_sum(n, below, *rhs) ||
      !support::fast_road(support::FastRoad::kRightSums))
    put_front_in(run);
  *run.value = apply_binary(ctx, n, std::move(below), std::move(*rhs));
  return bool(*run.value);
}

// The left operand off the spine at level k evaluated and kept. False when it fails, `run.value`
// then holding the failure.
[[gnu::noinline]] bool keep_turn_lhs(const EvalContextRef& ctx, TurningSpineRun& run, std::size_t k,
                                     const EvalEnv& env) {
  const TurnLevel& level = run.spine[k];
  EvalResult<Value> lhs =
      eval_child(ctx, binary_lhs(ctx->module->node(level.id)), level.occurrence, 0, env);
  if (!lhs) {
    run.value = std::move(lhs);
    return false;
  }
  run.lhs_values.push_back(std::move(*lhs));
  return true;
}

// The innermost operand: the one the last level nests through.
[[gnu::noinline]] bool eval_turn_base(const EvalContextRef& ctx, TurningSpineRun& run,
                                      const EvalEnv& env) {
  const TurnLevel& last = run.spine.back();
  const IrNode& n = ctx->module->node(last.id);
  const NodeId operand = last.unary         ? operands::kFirst(n)
                         : last.nests_right ? binary_rhs(n)
                                            : binary_lhs(n);
  run.value = eval_child(ctx, operand, last.occurrence, last.nests_right ? 1 : 0, env);
  return bool(*run.value);
}

[[gnu::noinline]] EvalResult<Value> eval_turning_spine(const EvalContextRef& ctx,
                                                       std::vector<TurnLevel> spine,
                                                       const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  auto run = std::make_unique<TurningSpineRun>();
  // Stopped by Ctrl-C, the operands' values die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(run);
  run->spine = std::move(spine);
  const std::size_t levels = run->spine.size();
  support::InterruptCountdown countdown;  // a chain of a million terms takes seconds
  // A stop returned from below (evaluation_stop) leaves the run a chain's operands and the
  // value built so far, and the levels below may have used up what the stop hands on: the run
  // dies on another thread, one hand-over for the whole spine.
  auto failed = [&](std::size_t k) {
    EvalResult<Value> failure =
        turning_spine_failure(m, *run, k, env, std::move(run->value->error()));
    if (evaluation_stopped()) support::release_in_background(run);
    return failure;
  };
  for (std::size_t k = 0; k < levels; ++k) {
    countdown.tick();
    const TurnLevel& level = run->spine[k];
    if (level.unary || !level.nests_right) continue;
    if (!keep_turn_lhs(ctx, *run, k, env)) return failed(k);
  }
  if (!eval_turn_base(ctx, *run, env)) return failed(levels - 1);
  for (std::size_t k = levels; k-- > 0;) {
    support::poll_interrupt();  // a level's operation may take the whole value below it
    if (!apply_turn_level(ctx, *run, k, env)) return failed(k);
  }
  put_front_in(*run);
  return std::move(*run->value);
}

// The turning spine from `top` when there is one.
[[gnu::noinline]] std::optional<EvalResult<Value>> eval_if_turning_spine(const EvalContextRef& ctx,
                                                                         NodeId top,
                                                                         OccurrenceId occurrence,
                                                                         const EvalEnv& env) {
  if (support::general_road_only()) return std::nullopt;
  std::vector<TurnLevel> spine = turning_spine(*ctx->module, top, occurrence);
  if (spine.empty() || !support::fast_road(support::FastRoad::kTurningSpines)) return std::nullopt;
  return eval_turning_spine(ctx, std::move(spine), env);
}

// The cases of the dispatch that hold values of their own, each in a frame of its own: the
// dispatch is on the path of every level of a deep recursion (a chain of a million terms that
// no loop takes), whose levels the large stack holds only while their frames stay small.
[[gnu::noinline]] EvalResult<Value> free_variable_value(const EvalContextRef& ctx, NodeId id,
                                                        const IrNode& n) {
  auto cell = free_variable_value_ref(ctx, id, operands::FVar::name(n));
  if (!cell) return std::unexpected(std::move(cell.error()));
  return **cell;
}

[[gnu::noinline]] EvalResult<Value> tuple_node(const EvalContextRef& ctx, const IrNode& n,
                                               OccurrenceId occurrence, const EvalEnv& env) {
  return lift(detail::eval_children(ctx, operands::Tuple::components(n), occurrence, 0, env),
              &values::tuple_value);
}

[[gnu::noinline]] EvalResult<Value> dict_node(const EvalContextRef& ctx, const IrNode& n,
                                              OccurrenceId occurrence, const EvalEnv& env) {
  auto entries = detail::eval_children(ctx, operands::Dict::entries(n), occurrence, 0, env);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return values::dict_literal_value(std::move(*entries));
}

[[gnu::noinline]] EvalResult<Value> two_operand_node(const EvalContextRef& ctx, const IrNode& n,
                                                     OccurrenceId occurrence, const EvalEnv& env) {
  auto sides = eval_pair(ctx, operands::kFirst(n), operands::kSecond(n), occurrence, env);
  if (!sides) return std::unexpected(std::move(sides.error()));
  return apply_binary(ctx, n, std::move(sides->first), std::move(sides->second));
}

[[gnu::noinline]] EvalResult<Value> one_operand_node(const EvalContextRef& ctx, const IrNode& n,
                                                     OccurrenceId occurrence, const EvalEnv& env) {
  EvalResult<Value> v = eval_child(ctx, operands::kFirst(n), occurrence, 0, env);
  if (!v) return v;
  return apply_unary(ctx, n, std::move(*v));
}

EvalResult<Value> dispatch(const EvalContextRef& ctx, NodeId id, OccurrenceId occurrence,
                           const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  const IrNode& n = m.node(id);
  if (is_numeric_operation(n))
    if (auto turning = eval_if_turning_spine(ctx, id, occurrence, env)) return std::move(*turning);
  if (is_unary_numeric(n)) {
    if (const IrNode& operand = m.node(operands::kFirst(n));
        is_unary_numeric(operand) || is_binary_numeric(operand))
      if (auto spine = eval_if_negation_spine(ctx, id, occurrence, env)) return std::move(*spine);
  }
  switch (n.kind) {
    case IrKind::Literal:
      return literal_value(m, n);
    case IrKind::FVar:
      return free_variable_value(ctx, id, n);
    case IrKind::BVar:
      return bound_variable(n, occurrence, ctx, env);
    case IrKind::Tuple:
      return tuple_node(ctx, n, occurrence, env);
    case IrKind::List:
    case IrKind::LiteralList:
      return detail::eval_list_literal(ctx, id, occurrence, env);
    case IrKind::Dict:
      return dict_node(ctx, n, occurrence, env);
    case IrKind::Slice:
      return slice_node(ctx, n, occurrence, env);
    case IrKind::Subscript:
      return detail::eval_subscript_node(ctx, n, occurrence, env);
    case IrKind::Lam:
      return detail::eval_lambda_node(ctx, n, occurrence, env);
    case IrKind::App:
      return detail::eval_application(ctx, n, occurrence, env);
    case IrKind::IterCategoryLabels:
      return category_labels(ctx, n, false);
    case IrKind::CategoryLabelCount:
      return category_labels(ctx, n, true);
    case IrKind::OverloadedBinaryLogical:
      return detail::eval_binary_logical(ctx, n, occurrence, env);
    case IrKind::GenArray:
      return gen_array(ctx, n, occurrence, env);
    case IrKind::RangeTo:
    case IrKind::RangeFromTo:
    case IrKind::RangeFromToStep:
      return range_node(ctx, n, occurrence, env);
    case IrKind::OverloadedBinaryNumericScalar:
    case IrKind::OverloadedBinaryNumeric:
      if (auto doubled = eval_self_sum(ctx, n, occurrence, env)) return std::move(*doubled);
      if (leans_right(m, n)) return eval_right_spine(ctx, id, occurrence, env);
      if (is_binary_numeric(m.node(binary_lhs(n))))
        return eval_left_spine(ctx, id, occurrence, env);
      if (is_unary_numeric(m.node(binary_lhs(n))))
        if (auto spine = eval_if_negation_spine(ctx, id, occurrence, env)) return std::move(*spine);
      [[fallthrough]];
    case IrKind::OverloadedComparison:
    case IrKind::Map:
    case IrKind::Filter:
    case IrKind::FlatMap:
    case IrKind::Roll:
    case IrKind::GenDict:
      return two_operand_node(ctx, n, occurrence, env);
    case IrKind::TermSum:
      return detail::eval_term_sum(ctx, n, occurrence, env);
    case IrKind::OverloadedNumericFold:
      if (auto fused = detail::eval_fused_fold(ctx, n, occurrence, env)) return std::move(*fused);
      [[fallthrough]];
    case IrKind::OverloadedShapeOp:
    case IrKind::OverloadedUnaryNumericScalar:
    case IrKind::OverloadedUnaryNumeric:
    case IrKind::OverloadedUnaryLogical:
    case IrKind::FoldTensorLike:
    case IrKind::Rows:
    case IrKind::Indices:
    case IrKind::Enumerate:
    case IrKind::NDEnumerate:
    case IrKind::ToStream:
    case IrKind::Unique:
    case IrKind::DictOp:
      return one_operand_node(ctx, n, occurrence, env);
  }
  support::throw_internal_error("IR node kind out of range");
}

// A recurring occurrence (a shared sub-expression): its value under `env` is kept beside the
// innermost frame, or in the context where no binder is open, and read back when it recurs.
[[gnu::noinline]] EvalResult<Value> eval_recurring(const EvalContextRef& ctx, NodeId node,
                                                   OccurrenceId occurrence, const EvalEnv& env) {
  SharedValuesBox& box = env ? env->shared_values : ctx->shared_values;
  if (box) {
    if (const auto found = box->by_occurrence.find(occurrence); found != box->by_occurrence.end())
      return found->second;
  }
  EvalResult<Value> value = detail::eval_nested_node(ctx, node, occurrence, env);
  if (value && holds_no_closure(*value) && !evaluation_stopped()) {
    if (!box) box.reset(new SharedValues);
    box->by_occurrence.emplace(occurrence, *value);
  }
  return value;
}

}  // namespace

namespace detail {

// The children listed in (offset, length), evaluated at positions first, first + 1, ...
EvalResult<std::vector<Value>> eval_children(const EvalContextRef& ctx,
                                             compiler_ir::ChildRange range, OccurrenceId occurrence,
                                             std::size_t first, const EvalEnv& env) {
  std::vector<Value> out;
  // Stopped by Ctrl-C, the elements evaluated so far die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(out);
  out.reserve(range.length);
  std::size_t k = first;
  support::InterruptCountdown countdown;  // a list of 10^6 labels written in Python
  for (NodeId child : ctx->module->children(range)) {
    countdown.tick();
    // A literal reads no frame and cannot fail: its value is had without the node's walk.
    if (const IrNode& node = ctx->module->node(child); node.kind == IrKind::Literal) {
      out.push_back(literal_value(*ctx->module, node));
      ++k;
      continue;
    }
    EvalResult<Value> v = eval_child(ctx, child, occurrence, k++, env);
    if (!v) {
      if (evaluation_stopped()) evaluation_stop.release(out);
      return std::unexpected(std::move(v.error()));
    }
    out.push_back(std::move(*v));
  }
  return out;
}

EvalResult<Value> eval_child(const EvalContextRef& ctx, NodeId child, OccurrenceId occurrence,
                             std::size_t k, const EvalEnv& env) {
  const OccurrenceId at = compiler_ir::child_occurrence(*ctx->module, occurrence, k);
  if (ctx->module->occurrences().recurs(at)) return eval_recurring(ctx, child, at, env);
  return eval_nested_node(ctx, child, at, env);
}

namespace {

// eval_ir_node in the scope open on this thread, whose entry throws a stop noted here.
EvalResult<Value> eval_node_with_item(const EvalContextRef& ctx, NodeId node,
                                      OccurrenceId occurrence, const EvalEnv& env) {
  return ast::run_guarded([&]() -> EvalResult<Value> {
    EvalResult<Value> r = eval_ir_expression(ctx, node, occurrence, env);
    if (!r && !evaluation_stopped())
      r.error().push_item(
          compiler_ir::eval_expr_item(*ctx->module, node, occurrence, FrameBindings(env)));
    return r;
  });
}

[[gnu::noinline, gnu::cold]] EvalResult<Value> note_stop() {
  evaluation_stop.note();
  return stopped_evaluation();
}

}  // namespace

EvalResult<Value> eval_nested_node(const EvalContextRef& ctx, NodeId node, OccurrenceId occurrence,
                                   const EvalEnv& env) {
  if (!evaluation_stop.open()) [[unlikely]]
    return eval_ir_node(ctx, node, occurrence, env);
  if (evaluation_stop.stopped()) [[unlikely]]
    return stopped_evaluation();
  try {
    return eval_node_with_item(ctx, node, occurrence, env);
  } catch (const support::Interrupted&) {
    return note_stop();
  }
}

}  // namespace detail

EvalResult<Value> eval_ir_expression(const EvalContextRef& ctx, NodeId node,
                                     OccurrenceId occurrence, const EvalEnv& env) {
  ast::RecursionStep step;
  return dispatch(ctx, node, occurrence, env);
}

EvalResult<Value> eval_ir_node(const EvalContextRef& ctx, NodeId node, OccurrenceId occurrence,
                               const EvalEnv& env) {
  const support::OpenStopScope scope(evaluation_stop);
  std::optional<EvalResult<Value>> r;
  try {
    r.emplace(detail::eval_node_with_item(ctx, node, occurrence, env));
  } catch (...) {
    support::rethrow_forced_unwind();
    // Whatever failed after a stop was noted, the stop is what the caller hears of.
    if (evaluation_stopped()) throw support::Interrupted{};
    throw;
  }
  if (evaluation_stopped()) throw support::Interrupted{};
  return std::move(*r);
}

EvalResult<const Value*> free_variable_value_ref(const EvalContextRef& ctx, NodeId node,
                                                 support::Symbol name) {
  support::check_invariant(node < ctx->node_values.size(), "IR node value cell out of range");
  if (!ctx->node_values[node]) {
    EvalResult<Value> found = ctx->resolver->lookup_compiled_value(name);
    if (!found) return std::unexpected(std::move(found.error()));
    // A lookup that evaluated this module's node again may have filled the cell meanwhile;
    // the first value stays.
    if (!ctx->node_values[node])
      ctx->node_values[node] = std::make_unique<const Value>(std::move(*found));
  }
  return ctx->node_values[node].get();
}

}  // namespace bq::evaluation
