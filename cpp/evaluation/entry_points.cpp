#include "evaluation/entry_points.h"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "ast/printing/display.h"
#include "compiler_ir/lower.h"
#include "compiler_ir/rebuild.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/rendering/out_of_memory_steps.h"
#include "evaluation/eval_ir.h"
#include "evaluation/evaluator_ops.h"
#include "evaluation/family_body_memo.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "typing/subtyping.h"
#include "typing/type_terms.h"
#include "values/value_conversion.h"
#include "values/value_debug.h"

namespace bq::evaluation {

using diagnostics::CompilerCallStackItem;
using values::EvalResult;
using values::Value;

namespace {

using TypedType = ast::Type<ast::TypedPhase>;

TypedTypeRef natural_type() { return TypedTypeRef(typing::static_natural()); }
// One cell for every call, so that a memo can tell the check it made for the row before;
// inlined, as each side of a row asks for it.
[[gnu::always_inline]] inline const TypedTypeRef& dynamic_float_type() {
  static const TypedTypeRef type(typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
  return type;
}

CompilerCallStackItem eval_expr_as_item(const CheckedExpr& expr, const TypedTypeRef& type) {
  return CompilerCallStackItem{CompilerCallStackItem::EvalExprAs{
      nullptr, item_expr(expr), diagnostics::TypeRef(type.shared())}};
}

}  // namespace

diagnostics::LatexExprRef item_expr(const CheckedExpr& expr) {
  compiler_ir::IrModuleBuilder builder;
  const compiler_ir::LoweredRoot root = compiler_ir::lower_in_session(builder, expr);
  const compiler_ir::IrModule module = std::move(builder).freeze();
  compiler_ir::RebuiltExpr rebuilt =
      compiler_ir::rebuild_expression(module, root.node, 0, compiler_ir::NoOuterBindings{});
  return diagnostics::LatexExprRef(std::make_shared<const ast::Located<ast::LatexExpr>>(
      ast::Located<ast::LatexExpr>{rebuilt->inner, expr.src_span}));
}

namespace {

// The number of a side that is an integer or float written alone (`... <= 1`, `... == d[t]` with
// d a Python list of numbers): the literal's node evaluates to it, and a row's number of its own
// would otherwise lower a module of one node, set its literal and evaluate it, row after row.
std::optional<numbers::Number> literal_side_number(const CheckedExpr& expr) {
  const auto* literal = expr.inner.get_if<ast::TypedExpr::Literal>();
  if (literal == nullptr) return std::nullopt;
  using Literal = ast::LiteralValue<ast::TypedPhase>;
  if (const auto* i = literal->literal.inner.get_if<Literal::Integer>())
    return numbers::Number::integer(i->value.inner);
  if (const auto* f = literal->literal.inner.get_if<Literal::Float>();
      f != nullptr && !std::isnan(f->value.inner))
    return numbers::Number::floating(f->value.inner);
  return std::nullopt;
}

// A side's value; none when the side's records were given in `sum` instead, so that a row's
// side read as records passes no value up through the steps that would convert it.
using SideValue = EvalResult<std::optional<Value>>;

// As lower_and_evaluate; given `sum`, a side the memo's plan reads as a sum of records is given
// there, and no value.
SideValue evaluate_side(const SharedNameResolver& resolver, const CheckedExpr& expr,
                        FamilyBodyMemo* memo, SumRecordsOut* sum) {
  // A row's side (the memo's sides are a row's).
  if (memo != nullptr && sum != nullptr)
    if (std::optional<numbers::Number> number = literal_side_number(expr);
        number && support::fast_road(support::FastRoad::kLiteralRowSides))
      return values::number_value(*number);
  if (memo != nullptr && sum != nullptr && memo->read_lone_side(resolver, expr, *sum))
    return std::nullopt;  // the element's record, in `sum`
  LoweredBody lowered = memo != nullptr ? memo->lower_row_side(expr) : lower_body(expr);
  if (memo != nullptr)
    if (const Value* known = memo->known_value(lowered.module)) return *known;
  EvalContextRef ctx = memo != nullptr ? memo->context(resolver, lowered.module)
                                       : make_eval_context(resolver, lowered.module);
  // Stopped by Ctrl-C, the values the context cached (a sum of 10^6 products, a quarter of a
  // second to free) die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(ctx);
  std::optional<Value> planned = memo != nullptr ? memo->planned_value(ctx, sum) : std::nullopt;
  if (sum != nullptr && *sum) return std::nullopt;  // the plan gave the records
  if (planned) {
    memo->keep_value(lowered.module, *planned);
    return planned;
  }
  EvalResult<Value> value = eval_ir_node(ctx, lowered.root.node, lowered.root.occurrence, nullptr);
  if (!value) return std::unexpected(std::move(value.error()));
  if (memo != nullptr) memo->keep_value(lowered.module, *value);
  return std::move(*value);
}

// The value of a side evaluated without `sum`, which has one.
EvalResult<Value> side_value(SideValue&& side) {
  if (!side) return std::unexpected(std::move(side.error()));
  support::check_invariant(side->has_value(), "a side's records given where none were asked");
  return std::move(**side);
}

// As eval_expr_as, `sum` given to evaluate_side.
SideValue checked_side(const SharedNameResolver& resolver, const CheckedExpr& expr,
                       const TypedTypeRef& expected, FamilyBodyMemo* memo, SumRecordsOut* sum) {
  const TypedType& recorded = typing::recorded_type(expr);
  return diagnostics::within_compiler_step(
      [&]() -> SideValue {
        if (memo != nullptr && memo->known_subtype(recorded, *expected))
          return evaluate_side(resolver, expr, memo, sum);
        if (typing::is_subtype(recorded, *expected)) {
          if (memo != nullptr) memo->keep_subtype(recorded, *expected);
          return evaluate_side(resolver, expr, memo, sum);
        }
        return std::unexpected(impossible_type_error(
            "Inconsistent types! Expression expected to be " + ast::display_type(*expected) +
            ", but got type " + ast::display_type(recorded) +
            "; expression: " + ast::display_expr_in_message(expr.inner)));
      },
      [&] { return eval_expr_as_item(expr, expected); });
}

// The side's function (eval_as_function); given `sum`, a sum of records is given there instead,
// the function then a number that stands for none.
EvalResult<values::FunctionRepr> eval_side_function(const SharedNameResolver& resolver,
                                                    const CheckedExpr& expr, FamilyBodyMemo* memo,
                                                    SumRecordsOut* sum) {
  auto convert = [&]() -> EvalResult<values::FunctionRepr> {
    SideValue side = checked_side(resolver, expr, dynamic_float_type(), memo, sum);
    if (!side) return std::unexpected(std::move(side.error()));
    if (!*side) return values::FunctionRepr::constant(numbers::Number::integer(0));
    Value& v = **side;
    const Value::Kind kind = v.kind();
    if (kind == Value::Kind::Constant || kind == Value::Kind::Function)
      return values::value_into_ommx_function(std::move(v));
    const std::string kind_text = values::value_kind_name(v);
    const std::string debug_text = values::value_debug_text(v);
    if (kind == Value::Kind::Tensor)
      if (auto f = values::value_into_ommx_function(std::move(v))) return f;
    return std::unexpected(impossible_type_error(
        "Inconsistent types! Expected a function, but got " + kind_text + " (" + debug_text + ")"));
  };
  return diagnostics::within_compiler_step(convert, [&] {
    return CompilerCallStackItem{CompilerCallStackItem::EvalAsFunction{item_expr(expr)}};
  });
}

}  // namespace

EvalResult<Value> lower_and_evaluate(const SharedNameResolver& resolver, const CheckedExpr& expr,
                                     FamilyBodyMemo* memo) {
  return side_value(evaluate_side(resolver, expr, memo, nullptr));
}

EvalResult<containers::DelayedArray<Value>> lower_and_evaluate_array(
    const SharedNameResolver& resolver, const CheckedExpr& expr) {
  EvalResult<Value> v = lower_and_evaluate(resolver, expr);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!v->is<values::Tensor>())
    return std::unexpected(impossible_type_error("Inconsistent types! Expected a tensor, but got " +
                                                 values::value_kind_name(*v)));
  return std::move(v->as<values::Tensor>().array);
}

EvalResult<TensorLike> lower_and_evaluate_tensor_like(const SharedNameResolver& resolver,
                                                      const CheckedExpr& expr) {
  EvalResult<Value> v = lower_and_evaluate(resolver, expr);
  if (!v) return std::unexpected(std::move(v.error()));
  if (v->is<values::JaggedArray>())
    return TensorLike(std::move(v->as<values::JaggedArray>().array));
  if (!v->is<values::Tensor>())
    return std::unexpected(
        impossible_type_error("Inconsistent types! Expected a tensor or a jagged array, but got " +
                              values::value_kind_name(*v)));
  return TensorLike(std::move(v->as<values::Tensor>().array));
}

EvalResult<Value> eval_expr_as(const SharedNameResolver& resolver, const CheckedExpr& expr,
                               const TypedTypeRef& expected, FamilyBodyMemo* memo) {
  return side_value(checked_side(resolver, expr, expected, memo, nullptr));
}

EvalResult<std::uint64_t> eval_as_natural(const SharedNameResolver& resolver,
                                          const CheckedExpr& expr) {
  const TypedTypeRef natural = natural_type();
  return diagnostics::within_compiler_step(
      [&]() -> EvalResult<std::uint64_t> {
        EvalResult<Value> v = eval_expr_as(resolver, expr, natural);
        if (!v) return std::unexpected(std::move(v.error()));
        return value_into_natural(*v, true);
      },
      [&] { return eval_expr_as_item(expr, natural); });
}

EvalResult<values::FunctionRepr> eval_as_function(const SharedNameResolver& resolver,
                                                  const CheckedExpr& expr, FamilyBodyMemo* memo) {
  return eval_side_function(resolver, expr, memo, nullptr);
}

EvalResult<values::FunctionRepr> eval_as_row_side(const SharedNameResolver& resolver,
                                                  const CheckedExpr& expr, FamilyBodyMemo& memo,
                                                  SumRecordsOut& sum, std::uint64_t typed_like) {
  sum.reset();  // set only by this side's plan
  // A number alone, typed as a side was before: its function, which the steps below would make
  // of its value (value_into_ommx_function), without them.
  if (std::optional<numbers::Number> number = literal_side_number(expr);
      number && memo.known_subtype(typing::recorded_type(expr), *dynamic_float_type()) &&
      support::fast_road(support::FastRoad::kLiteralRowSides))
    return values::FunctionRepr::constant(*number);
  // One element read typed like the kept one (`x[i, j]`): its record, which the steps below
  // would read through the memo (read_lone_side), read at once. The steps' items are kept for
  // an allocation failing inside them.
  if (memo.keeps_a_lone_element() &&
      memo.known_subtype(typing::recorded_type(expr), *dynamic_float_type())) {
    const auto lone = [&]() -> EvalResult<bool> {
      return diagnostics::within_compiler_step(
          [&]() -> EvalResult<bool> {
            return memo.read_lone_element(resolver, expr, typed_like, sum);
          },
          [&] { return eval_expr_as_item(expr, dynamic_float_type()); });
    };
    EvalResult<bool> read = diagnostics::within_compiler_step(lone, [&] {
      return CompilerCallStackItem{CompilerCallStackItem::EvalAsFunction{item_expr(expr)}};
    });
    if (read && *read) return values::FunctionRepr::constant(numbers::Number::integer(0));
  }
  // A side the kept plan reads as records (`x[u, c] + x[v, c]`), typed like the kept one: read
  // at the row's literals, no module set for it, in the steps below.
  if (memo.keeps_a_planned_side() &&
      memo.known_subtype(typing::recorded_type(expr), *dynamic_float_type())) {
    Value* value = nullptr;  // a function the plan made, when it gave no records
    std::optional<values::FunctionRepr> function;  // that function converted
    const auto planned = [&]() -> EvalResult<bool> {
      EvalResult<bool> read = diagnostics::within_compiler_step(
          [&]() -> EvalResult<bool> {
            return memo.read_planned_side(resolver, expr, typed_like, value, sum);
          },
          [&] { return eval_expr_as_item(expr, dynamic_float_type()); });
      if (!read || !*read || value == nullptr) return read;
      auto f = values::value_into_ommx_function(std::move(*value));
      if (!f) return std::unexpected(std::move(f.error()));
      function = std::move(*f);
      return true;
    };
    // Records given make no function: the side's stands in for them, as below.
    EvalResult<bool> read = diagnostics::within_compiler_step(planned, [&] {
      return CompilerCallStackItem{CompilerCallStackItem::EvalAsFunction{item_expr(expr)}};
    });
    if (read && *read) {
      if (function) return std::move(*function);
      return values::FunctionRepr::constant(numbers::Number::integer(0));
    }
  }
  // For the side's lowering alone: a side that is not lowered leaves no number to another.
  memo.expect_row_typed_like(typed_like);
  EvalResult<values::FunctionRepr> side = eval_side_function(resolver, expr, &memo, &sum);
  memo.expect_row_typed_like(0);
  return side;
}

EvalResult<std::optional<std::uint64_t>> eval_dimension_expr(
    const SharedNameResolver& resolver, const ast::DimSpec<ast::TypedPhase>& dim) {
  if (!dim.specified) return std::optional<std::uint64_t>();
  const TypedType& type = (*dim.specified)->inner;
  if (const auto* scalar = std::get_if<TypedType::Scalar>(&type.node)) {
    const bool natural_kind =
        scalar->kind == ast::ScalarKind::Binary || scalar->kind == ast::ScalarKind::Natural;
    if (scalar->mode == ast::Stage::Static && natural_kind) return std::optional<std::uint64_t>();
  }
  if (const auto* range = std::get_if<TypedType::RangeNat>(&type.node)) {
    auto n = eval_as_natural(resolver, *range->upper_bound);
    if (!n) return std::unexpected(std::move(n.error()));
    return std::optional<std::uint64_t>(*n);
  }
  return std::unexpected(impossible_type_error(
      "Inconsistent types! Dimension expected, but got type " + ast::display_type(type)));
}

}  // namespace bq::evaluation
