/*
 * Builds the binders that say over which sets the indices of a decision variable or a placeholder
 * run. The two entry points get the index names, return nothing when there are none, and otherwise
 * dispatch on how the item is declared: by shape, by the keys of a dictionary, or as an array.
 * Where the axes can be described one by one, each name gets its own range or set; where they
 * cannot, a single binder puts the tuple of names in the whole key or index set. `join_binders`
 * then makes one node of the result.
 */
#include "latex/items/item_binders.h"

#include <variant>
#include <vector>

#include "ast/build.h"
#include "egraph/tree/to_bq_expr.h"
#include "latex/document/builders.h"
#include "latex/expressions/expression_to_latex.h"
#include "latex/items/expression_display.h"
#include "latex/items/item_indices.h"
#include "latex/items/item_names.h"

namespace bq::latex {
namespace {

typing::Type key_kind_type(const model::TotalDictKeyKind& kind) {
  if (const auto* literal = std::get_if<model::TotalDictKeyKind::Literal>(&kind.node)) {
    return typing::Type::LiteralString{ast::Located<ast::Variants>{literal->variants, {}}};
  }
  // A range kind must not come here: it is neither of the two alternatives handled, and `std::get`
  // would throw.
  const auto& label = std::get<model::TotalDictKeyKind::CategoryLabel>(kind.node);
  return typing::Type::CategoryLabel{ast::Located<support::Symbol>{label.name, {}}};
}

LatexNode category_label_set_latex(support::Symbol label, const egraph::LatexConversionEnv& env) {
  return latex_render_expression_type(
      typing::Type::CategoryLabel{ast::Located<support::Symbol>{label, {}}}, env);
}

// Such a component is itself the size of its range: a component N stands for the keys 0 to N-1, so
// it is written as a dimension. A scalar counts only in the static stage, and only as binary or
// natural.
bool is_natural_key_component(const typing::Type& type) {
  if (type.is<typing::Type::RangeNat>()) return true;
  const auto* scalar = type.get_if<typing::Type::Scalar>();
  return scalar && scalar->mode == ast::Stage::Static &&
         (scalar->kind == ast::ScalarKind::Binary || scalar->kind == ast::ScalarKind::Natural);
}

// The components of a key set written as the stream of a tuple, when there are `count`.
const std::vector<typing::ExprRef>* key_set_tuple_components(const typing::ExprRef& keys,
                                                             std::size_t count) {
  const auto* stream = keys->inner.get_if<typing::Expr::ToStream>();
  if (!stream) return nullptr;
  const auto* tuple = stream->operand->inner.get_if<typing::Expr::Tuple>();
  // With a different count the names cannot be paired one to one with the components. The pointer
  // returned below leads into the expression of `keys` and is valid only as long as that
  // expression lives.
  if (!tuple || tuple->components.size() != count) return nullptr;
  return &tuple->components;
}

std::vector<LatexNode> key_set_binders(const std::vector<IndexName>& names,
                                       const model::DictKeyExpression& keys,
                                       const egraph::LatexConversionEnv& env) {
  const typing::ExprRef& expr = keys.inner.expr();
  if (const auto* components = key_set_tuple_components(expr, names.size())) {
    std::vector<LatexNode> binders;
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::optional<LatexNode> binder = key_component_binder_latex(names[k], (*components)[k], env);
      // All or nothing: if i over a size N has its binder but j has none, the loop stops with one
      // binder for two names, the size test below fails, and the pair is written as one tuple over
      // the whole key set.
      if (!binder) break;
      binders.push_back(std::move(*binder));
    }
    if (binders.size() == names.size()) return binders;
  }
  std::vector<LatexNode> one;
  one.push_back(
      latex_forall_in(index_names_tuple_latex(names), expr_ext_dispatch(expr->inner, env)));
  return one;
}

std::vector<LatexNode> total_dict_key_binders(const std::vector<IndexName>& names,
                                              const model::TotalDictKeysSpec& spec,
                                              const egraph::LatexConversionEnv& env) {
  if (const auto* keys = std::get_if<model::DictKeyExpression>(&spec.node)) {
    return key_set_binders(names, *keys, env);
  }
  const auto& kinds = std::get<model::KeyKinds<model::TotalDictKeyKind>>(spec.node);
  std::vector<LatexNode> binders;
  if (const auto* one = std::get_if<model::TotalDictKeyKind>(&kinds.node)) {
    // `front()` needs at least one name; both entry points have already returned when there are
    // none.
    binders.push_back(latex_render_with_analysis(names.front(), *one, env));
    return binders;
  }
  const auto& list = std::get<std::vector<model::TotalDictKeyKind>>(kinds.node);
  // Stops at the shorter of the two lists, so a name without a kind gets no binder.
  for (std::size_t k = 0; k < names.size() && k < list.size(); ++k) {
    binders.push_back(latex_render_with_analysis(names[k], list[k], env));
  }
  return binders;
}

// The size of an undeclared axis of an array placeholder: its length along that axis, as the
// engine-side expression the expression renderer reads.
LatexNode axis_length_latex(const model::Placeholder& placeholder, std::size_t axis,
                            const egraph::LatexConversionEnv& env) {
  // The call is built directly in the engine-side form, so it goes straight to the renderer
  // without the analysis; axis 1 becomes the scalar 1.0.
  egraph::LatexBQExpr length = egraph::LatexBQExpr::Call{
      egraph::MathPrimOp::LenAt,
      {egraph::LatexBQExpr::FVar{placeholder.name},
       egraph::LatexBQExpr::Scalar{egraph::F64WithFinF64Ops(static_cast<double>(axis))}}};
  return expression_to_latex(length, egraph::clone_conversion_env(env), 0);
}

// Range binders per axis, or the "indices" binder when an axis has no size (a jagged array's
// inner axes).
std::vector<LatexNode> array_binders(const model::Placeholder& placeholder,
                                     const model::PlaceholderRepr::Array& array,
                                     const std::vector<IndexName>& names,
                                     const egraph::LatexConversionEnv& env) {
  std::vector<LatexNode> binders;
  // Clears first, so that this one binder over the full tuple of names replaces whatever was
  // collected.
  auto indices_binder = [&] {
    binders.clear();
    binders.push_back(
        keyword_set_binder_latex(placeholder_name_latex(placeholder), names, "indices"));
    return binders;
  };
  if (array.shape) {
    const std::vector<model::ShapeEntry>& dims = array.shape->inner;
    // The axes are checked before the first binder is made, since one without a size changes the
    // form for all: dimensions N and none with names i, j give \forall \left(i,j\right) over the
    // indices of the placeholder, not a range for i alone.
    for (const model::ShapeEntry& dim : dims) {
      if (!dim) return indices_binder();
    }
    for (std::size_t k = 0; k < names.size() && k < dims.size(); ++k) {
      binders.push_back(dimension_binder_latex(names[k], dims[k]->expr(), env));
    }
    return binders;
  }
  // A jagged array of one dimension has no inner axis that could vary in length, so it takes the
  // range form below like a regular one.
  if (array.jagged && array.ndim.inner > 1) return indices_binder();
  for (std::size_t k = 0; k < names.size() && k < array.ndim.inner; ++k) {
    binders.push_back(
        latex_model_item_declaration(names[k], axis_length_latex(placeholder, k, env)));
  }
  return binders;
}

}  // namespace

LatexNode dimension_binder_latex(const IndexName& name, const typing::ExprRef& dimension,
                                 const egraph::LatexConversionEnv& env) {
  return latex_model_item_declaration(name, display_typed_expression(dimension, env));
}

LatexNode latex_render_with_analysis(const IndexName& name, const model::TotalDictKeyKind& kind,
                                     const egraph::LatexConversionEnv& env) {
  // The range has to be taken first, because `key_kind_type` accepts only the other two kinds.
  if (const auto* range = std::get_if<model::TotalDictKeyKind::RangeNat>(&kind.node)) {
    return dimension_binder_latex(name, range->bound.expr(), env);
  }
  return latex_forall_in(index_name_latex(name),
                         latex_render_expression_type(key_kind_type(kind), env));
}

std::optional<LatexNode> key_component_binder_latex(const IndexName& name,
                                                    const typing::ExprRef& component,
                                                    const egraph::LatexConversionEnv& env) {
  if (const auto* labels = component->inner.get_if<typing::Expr::IterCategoryLabels>()) {
    return latex_forall_in(index_name_latex(name), category_label_set_latex(labels->name, env));
  }
  if (is_natural_key_component(typing::recorded_type(*component))) {
    return dimension_binder_latex(name, component, env);
  }
  // Makes `key_set_binders` give up the form with one binder per name.
  return std::nullopt;
}

std::optional<LatexNode> decision_var_binders_latex(const model::DecisionVar& var,
                                                    const egraph::LatexConversionEnv& env) {
  std::vector<IndexName> names = decision_var_index_names(var, env);
  // Without an index there is nothing to quantify over, and the dictionary road below relies on at
  // least one name.
  if (names.empty()) return std::nullopt;
  std::vector<LatexNode> binders;
  if (const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node)) {
    const auto& dims = shape->shape.inner;
    for (std::size_t k = 0; k < names.size() && k < dims.size(); ++k) {
      binders.push_back(dimension_binder_latex(names[k], dims[k].expr(), env));
    }
  } else {
    binders = total_dict_key_binders(
        names, std::get<model::DecisionVarShape::DictKeys>(var.repr.node).spec, env);
  }
  return join_binders(std::move(binders));
}

std::optional<LatexNode> placeholder_binders_latex(const model::Placeholder& placeholder,
                                                   const egraph::LatexConversionEnv& env) {
  std::vector<IndexName> names = placeholder_index_names(placeholder, env);
  if (names.empty()) return std::nullopt;
  std::vector<LatexNode> binders = std::visit(
      [&](const auto& repr) -> std::vector<LatexNode> {
        using R = std::decay_t<decltype(repr)>;
        if constexpr (std::is_same_v<R, model::PlaceholderRepr::PartialDict>) {
          std::vector<LatexNode> keys;
          keys.push_back(
              keyword_set_binder_latex(placeholder_name_latex(placeholder), names, "keys"));
          return keys;
        } else if constexpr (std::is_same_v<R, model::PlaceholderRepr::TotalDict>) {
          return total_dict_key_binders(names, repr.spec, env);
        } else {
          // Whatever is neither kind of dictionary lands here, so a new alternative of the variant
          // must either pass as an array or get a branch of its own.
          return array_binders(placeholder, repr, names, env);
        }
      },
      placeholder.repr.node);
  return join_binders(std::move(binders));
}

}  // namespace bq::latex
