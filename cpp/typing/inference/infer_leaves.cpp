// Inference of literals, names and category labels.
#include <optional>

#include "diagnostics/records/type_error.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/literals.h"

namespace bq::typing {

ExprRef infer_literal(const InferCtx& ctx, const LatexNode::Literal& node) {
  const ast::LiteralValue<ast::LatexPhase>& value = node.literal.inner;
  const auto* text = value.get_if<ast::LiteralValue<ast::LatexPhase>::String>();
  ExprRef typed =
      typed_literal(node, text ? support::Symbol::intern(text->value.inner) : support::Symbol(),
                    {ctx.span(), node.literal.src_span, shared_literal_value_type(value)});
  // Raises under arguments (a literal is no function); without them it keeps the type.
  if (!ctx.args.empty()) supertype_step(ctx, recorded_shared_type(*typed));
  return typed;
}

namespace {

using TypedValue = ast::LiteralValue<Phase>;

// repack_literal_type's value at its span, made where the typed literal holds it (a part of
// ast::node_in_cell).
struct TypedLiteralValue {
  const ast::LiteralValue<ast::LatexPhase>& value;
  const ast::SrcSpan& span;
  const SharedType& own_type;

  operator ast::Located<TypedValue>() && {  // NOLINT(implicit)
    using L = ast::LiteralValue<ast::LatexPhase>;
    if (const auto* v = value.get_if<L::Integer>()) return {made<TypedValue::Integer>(*v), span};
    if (const auto* v = value.get_if<L::Float>()) return {made<TypedValue::Float>(*v), span};
    if (const auto* v = value.get_if<L::String>()) return {made<TypedValue::String>(*v), span};
    return {made<TypedValue::Bool>(*value.get_if<L::Bool>()), span};
  }

  template <class Kind, class Written>
  TypedValue made(const Written& v) {
    return TypedValue(std::in_place_type<Kind>, v.value, TypeAnnotation{own_type, v.ext});
  }
};

}  // namespace

// Flattened: the literal's cells are copied and its node's cell taken in a few instructions
// each, which calls doubled.
[[gnu::flatten]] ExprRef typed_literal(const LatexNode::Literal& node, support::Symbol name,
                                       LiteralCells cells) {
  using L = ast::LiteralValue<ast::LatexPhase>;
  const L& value = node.literal.inner;
  // A number or a bool has its value's type, and shares its cell; a string is its own label.
  std::optional<SharedType> label;
  if (value.get_if<L::String>()) {
    ast::Variants variants;
    variants.insert(name);
    label.emplace(Type(Type::LiteralString{ast::located(std::move(variants), cells.literal_span)}));
  }
  return ast::node_in_cell<Phase, Expr::Literal>(
      cells.span, TypedLiteralValue{value, cells.literal_span, cells.own_type},
      TypeAnnotation{label ? *label : cells.own_type, node.ext});
}

ExprRef infer_free_var(const InferCtx& ctx, const LatexNode::FVar& node) {
  const SharedType* declared = ctx.env.lookup(node.name);
  if (declared == nullptr) {
    raise_type_error({diagnostics::TypeErrorMessage::UnboundVariable{node.name, ast::SrcSpan{}}});
  }
  SharedType type = supertype_step(ctx, *declared);
  return typed_node(Expr::FVar{node.name, with_type(std::move(type), node.ext)}, ctx.span());
}

const TypingEnv::OpenVar* open_bound_var(const TypingEnv& env, ast::BoundVar var) {
  const std::size_t open = env.open_binders.size();
  if (var.binder_index >= open) return nullptr;
  const auto& vars = env.open_binders[open - 1 - var.binder_index];
  if (var.var_offset >= vars.size()) return nullptr;
  return &vars[var.var_offset];
}

// A bound variable of a binder whose body is being typed is its fresh name; the typed node
// stays a bound variable (the body comes back closed over the binder).
ExprRef infer_bound_var(const InferCtx& ctx, const LatexNode::BVar& node) {
  const TypingEnv::OpenVar* open = open_bound_var(ctx.env, node.index);
  if (open == nullptr) {
    raise_type_error({diagnostics::TypeErrorMessage::DanglingBoundVar{node.index, ctx.span()}});
  }
  SharedType type = supertype_step(ctx, open->type);
  return typed_node(Expr::BVar{node.index, with_type(std::move(type), node.ext)}, ctx.span());
}

ExprRef infer_iter_category_labels(const InferCtx& ctx, const LatexNode::IterCategoryLabels& node) {
  if (!ctx.env.category_labels.contains(node.name)) {
    raise_type_error({diagnostics::TypeErrorMessage::UnboundVariable{node.name, ctx.span()}});
  }
  Type label = Type::CategoryLabel{ast::located(node.name)};
  Type type = Type::Stream{ast::located_type<Phase>(std::move(label), ctx.span())};
  SharedType final_type = supertype_step(ctx, SharedType(std::move(type)));
  return typed_node(Expr::IterCategoryLabels{node.name, with_type(std::move(final_type), node.ext)},
                    ctx.span());
}

ExprRef infer_category_label_count(const InferCtx& ctx, const LatexNode::CategoryLabelCount& node) {
  if (!ctx.env.category_labels.contains(node.name)) {
    raise_type_error({diagnostics::TypeErrorMessage::UnboundVariable{node.name, ctx.span()}});
  }
  SharedType type = supertype_step(ctx, SharedType(static_natural()));
  return typed_node(Expr::CategoryLabelCount{node.name, with_type(std::move(type), node.ext)},
                    ctx.span());
}

}  // namespace bq::typing
