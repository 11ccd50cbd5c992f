/*
 * Turns folds with implicit indices into explicit ones and renders them. Each rewrite reads the
 * hinted dimension types, binds index variables in a local copy of the environment, builds
 * memberships and a subscripted body, and renders with that same copy. Shapes are tested along the
 * way, and an unsupported one returns nullopt with the caller's environment unchanged. The
 * dictionary helper instead returns membership lines for variables that its pattern already names.
 */
#include "latex/expressions/bound_variables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>

#include "latex/expressions/layout_expressions.h"

namespace bq::latex {

namespace {

using E = LatexBQExpr;
using T = LatexBQType;
using C = LatexCondition;
using egraph::Var;

// The new fold carries an empty range hint, and both rewrites refuse a hint without dimensions, so
// neither can apply again to its own result.
E fold_over(ast::OverloadedFoldOp op, std::vector<C> conditions, const E& body,
            std::vector<E> indices) {
  E subscripted{E::Subscript{body, std::move(indices), std::vector<ast::SubscriptStyle>{}}};
  return E{E::Fold{op, std::move(conditions), std::move(subscripted), egraph::FoldRangeHint{}}};
}

C belong_to(E element, E set, ast::SetKind kind) {
  return C{C::BelongTo{std::move(element), std::move(set), kind}};
}

// Binds the index variable of a position in `env` and returns it.
Var bind_index(LatexConversionEnv& env, std::size_t position) {
  // Replaces the caller's environment, so repeated calls stack one frame per index, and the
  // variable just bound sits in the newest frame at the back.
  env = conversion_env_bind_name(env, support::Symbol::intern(latex_index_variable_name(position)));
  const std::vector<Var>& frame = env.bound.back();
  support::check_invariant(!frame.empty(), "latex: a newly bound frame holds no variable");
  return frame.front();
}

// The pointer refers into the dimension, which must outlive it; null means the dimension is not of
// the Fixed kind.
const T* fixed_type(const LatexArrayDim& dim) {
  const auto* fixed = std::get_if<LatexArrayDim::Fixed>(&dim.node);
  return fixed == nullptr ? nullptr : &fixed->type;
}

E element_of(std::vector<E> indices) {
  if (indices.size() == 1) return std::move(indices.front());
  return E{E::Tuple{std::move(indices)}};
}

// A sum of x over the matrix's hint (n, m) as a sum over i in n and j in m of x_{i,j}.
std::optional<LatexNode> render_over_leaves(ast::OverloadedFoldOp op, const E& body,
                                            const std::vector<LatexArrayDim>& dims,
                                            const LatexConversionEnv& env, unsigned level) {
  // Positions count leaves across all dimensions, not dimensions: a dimension n followed by a
  // tuple (m, q) gives three leaves, indexed i, j and k.
  std::vector<const T*> leaves;
  for (const LatexArrayDim& dim : dims) {
    const T* type = fixed_type(dim);
    if (type == nullptr) return std::nullopt;
    collect_tuple_type_leaves(*type, leaves);
  }
  LatexConversionEnv bound = env;
  std::vector<C> conditions;
  std::vector<E> indices;
  // Conditions and indices grow in step, one of each per leaf, so subscripts follow the order of
  // the dimensions.
  for (std::size_t p = 0; p < leaves.size(); ++p) {
    E set;
    ast::SetKind kind = ast::SetKind::General;
    if (const auto* range = std::get_if<T::RangeNat>(&leaves[p]->node)) {
      set = *range->bound;
      kind = ast::SetKind::Natural;
    } else if (const auto* element = std::get_if<T::ElementOf>(&leaves[p]->node)) {
      set = *element->set;
    } else if (const auto* label = std::get_if<T::CategoryLabel>(&leaves[p]->node)) {
      std::vector<E> args;
      args.push_back(E{E::Str{label->name}});
      set = E{E::Call{egraph::MathPrimOp::IterCategoryLabels, std::move(args)}};
    } else {
      // One leaf without a known set abandons the whole rewrite, since a partial index list would
      // not match the body's dimensions.
      return std::nullopt;
    }
    const Var index = bind_index(bound, p);
    conditions.push_back(belong_to(E{E::Var{index}}, std::move(set), kind));
    indices.push_back(E{E::Var{index}});
  }
  // Rendering uses the extended environment, because the index variables exist only in its frames.
  return render_latex_expr(fold_over(op, std::move(conditions), body, std::move(indices)), bound,
                           level);
}

// The axis number of a literal: negative values are 0, values past the range the largest.
std::optional<std::uint64_t> axis_number(const E& axis) {
  const auto* scalar = std::get_if<E::Scalar>(&axis.node);
  if (scalar == nullptr) return std::nullopt;
  const double v = scalar->value.value();
  // Written as a negated comparison so that NaN also lands on 0.
  if (!(v > 0)) return 0;
  // The constant is 2^64, the first double beyond the integer range; casting it or anything larger
  // would be undefined. Below it the cast drops the fraction, so 2.7 gives axis 2.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// A variable or a tuple of variables as (name, suffix) pairs; none for anything else.
std::optional<std::vector<std::pair<support::Symbol, std::uint64_t>>> variable_names(const E& e) {
  using Names = std::vector<std::pair<support::Symbol, std::uint64_t>>;
  if (const auto* var = std::get_if<E::Var>(&e.node))
    return Names{{var->var.name, var->var.suffix}};
  const auto* tuple = std::get_if<E::Tuple>(&e.node);
  if (tuple == nullptr) return std::nullopt;
  Names names;
  for (const E& item : tuple->items) {
    const auto* var = std::get_if<E::Var>(&item.node);
    // A single item that is not a variable rejects the whole tuple, whereas an empty tuple gives
    // an empty list.
    if (var == nullptr) return std::nullopt;
    names.emplace_back(var->var.name, var->var.suffix);
  }
  return names;
}

// The pointers refer into the expression, so it must outlive the result.
std::vector<const E*> tuple_parts(const E& e) {
  std::vector<const E*> parts;
  if (const auto* tuple = std::get_if<E::Tuple>(&e.node)) {
    for (const E& item : tuple->items) parts.push_back(&item);
  } else {
    parts.push_back(&e);
  }
  return parts;
}

}  // namespace

std::string latex_index_variable_name(std::size_t position) {
  static constexpr char kLetters[] = "ijklmnop";
  // The bound matches the eight letters: position 7 gives "p" and position 8 gives "i_8".
  if (position < 8) return std::string(1, kLetters[position]);
  return "i_" + std::to_string(position);
}

void collect_tuple_type_leaves(const LatexBQType& type, std::vector<const LatexBQType*>& out) {
  // Depth first, in order, without recursion: nested tuple types come from the user's data.
  std::vector<const T*> pending{&type};
  while (!pending.empty()) {
    const T* t = pending.back();
    pending.pop_back();
    if (const auto* tuple = std::get_if<T::Tuple>(&t->node)) {
      // Items are pushed in reverse because the stack pops from the back. For ((a, b), c), c goes
      // in below (a, b); the inner pair is popped first and pushes b then a, so the leaves come
      // out as a, b, c. An empty tuple adds no leaf.
      for (auto it = tuple->items.rbegin(); it != tuple->items.rend(); ++it)
        pending.push_back(&*it);
    } else {
      out.push_back(t);
    }
  }
}

std::optional<ComprehensionTermParts> comprehension_term_parts(const LatexBQType& type) {
  const auto* element = std::get_if<T::ElementOf>(&type.node);
  if (element == nullptr) return std::nullopt;
  const auto* set = std::get_if<E::SetComprehension>(&element->set->node);
  if (set == nullptr) return std::nullopt;
  ComprehensionTermParts out;
  if (const auto* tuple = std::get_if<E::Tuple>(&set->term->node)) {
    out.parts = tuple->items;
  } else {
    out.parts.push_back(*set->term);
  }
  // Parts are copied, but the conditions stay a pointer into the type, which must therefore
  // outlive the result.
  out.conditions = &set->conditions;
  return out;
}

std::optional<LatexNode> latex_bound_var_render(ast::OverloadedFoldOp op, const LatexBQExpr& body,
                                                const egraph::FoldRangeHint& hint,
                                                const LatexConversionEnv& env, unsigned level) {
  if (!hint.dims || hint.dims->empty()) return std::nullopt;
  const std::vector<LatexArrayDim>& dims = *hint.dims;
  if (dims.size() == 1) {
    if (const T* type = fixed_type(dims[0])) {
      if (auto term = comprehension_term_parts(*type)) {
        // The comprehension's own term and conditions serve as indices and memberships, so no
        // variable is bound and the environment is passed on unchanged.
        return render_latex_expr(fold_over(op, *term->conditions, body, std::move(term->parts)),
                                 env, level);
      }
    }
  }
  if (dims.size() == 2) {
    const T* first = fixed_type(dims[0]);
    const T* second = fixed_type(dims[1]);
    // A second dimension made of a set's elements is taken as the keys: the first dimension
    // supplies the indices, and their one condition is membership in that set. With a first
    // dimension (n, m) and keys S, the fold runs over (i, j) in S and subscripts the body with i,
    // j.
    const auto* keys = second == nullptr ? nullptr : std::get_if<T::ElementOf>(&second->node);
    if (first != nullptr && keys != nullptr) {
      LatexConversionEnv bound = env;
      std::vector<E> indices;
      if (auto term = comprehension_term_parts(*first)) {
        indices = std::move(term->parts);
      } else {
        std::vector<const T*> leaves;
        collect_tuple_type_leaves(*first, leaves);
        for (std::size_t p = 0; p < leaves.size(); ++p)
          indices.push_back(E{E::Var{bind_index(bound, p)}});
      }
      std::vector<C> conditions;
      // The indices are copied here because the fold still needs them as subscripts on the next
      // step.
      conditions.push_back(belong_to(element_of(indices), *keys->set, ast::SetKind::General));
      return render_latex_expr(fold_over(op, std::move(conditions), body, std::move(indices)),
                               bound, level);
    }
  }
  return render_over_leaves(op, body, dims, env, level);
}

std::optional<LatexNode> latex_bound_var_render_2(ast::OverloadedFoldOp op,
                                                  const LatexBQExpr& operand,
                                                  std::span<const LatexBQExpr> axes,
                                                  const egraph::FoldRangeHint& hint,
                                                  const LatexConversionEnv& env, unsigned level) {
  if (!hint.dims || hint.dims->empty() || axes.empty()) return std::nullopt;
  std::vector<std::uint64_t> axis_numbers;
  for (const E& axis : axes) {
    auto number = axis_number(axis);
    if (!number) return std::nullopt;
    axis_numbers.push_back(*number);
  }
  LatexConversionEnv bound = env;
  std::vector<C> conditions;
  std::vector<E> indices, kept_variables, kept_extents;
  // Every dimension gets an index, folded or kept, since the operand needs a full subscript. With
  // extents a, b, c and axis 1, j ranges over b in the fold, while i and k are kept with extents a
  // and c.
  for (std::size_t p = 0; p < hint.dims->size(); ++p) {
    const T* type = fixed_type((*hint.dims)[p]);
    const auto* range = type == nullptr ? nullptr : std::get_if<T::RangeNat>(&type->node);
    if (range == nullptr) return std::nullopt;
    const E index{E::Var{bind_index(bound, p)}};
    indices.push_back(index);
    // Repeated axes have no further effect, and an axis past the last dimension matches nothing.
    if (std::find(axis_numbers.begin(), axis_numbers.end(), p) != axis_numbers.end()) {
      conditions.push_back(belong_to(index, *range->bound, ast::SetKind::Natural));
    } else {
      kept_variables.push_back(index);
      kept_extents.push_back(*range->bound);
    }
  }
  // No listed axis hit a dimension, so there is nothing to fold over.
  if (conditions.empty()) return std::nullopt;
  E fold = fold_over(op, std::move(conditions), operand, std::move(indices));
  if (kept_variables.empty()) return render_latex_expr(fold, bound, level);
  std::vector<E> args;
  // The lambda comes first, then the extents in the same order as its variables; the example above
  // gives a lambda over (i, k) followed by a and c.
  args.push_back(
      E{E::Lam{element_of(std::move(kept_variables)), std::move(fold), std::optional<T>{}}});
  for (E& extent : kept_extents) args.push_back(std::move(extent));
  return render_latex_expr(E{E::Call{egraph::MathPrimOp::GenArray, std::move(args)}}, bound, level);
}

std::vector<LatexNode> latex_env_render_helper(const LatexBQExpr& pattern, const LatexBQExpr& keys,
                                               const LatexConversionEnv& env) {
  std::vector<LatexNode> lines;
  if (const auto* set = std::get_if<E::SetComprehension>(&keys.node)) {
    const auto term_names = variable_names(*set->term);
    const auto pattern_names = variable_names(pattern);
    // Names and suffixes must agree in the same order. The comprehension's conditions then already
    // speak about the pattern's variables and can be printed directly, without a membership in the
    // set.
    if (term_names && pattern_names && *term_names == *pattern_names) {
      for (const C& condition : set->conditions)
        lines.push_back(render_latex_condition(condition, env));
      return lines;
    }
  }
  const std::vector<const E*> variables = tuple_parts(pattern);
  const std::vector<const E*> sets = tuple_parts(keys);
  // Without a one-to-one pairing, the whole pattern is stated as a member of the whole key
  // expression. Otherwise (a, b) over (S, T) gives two lines, a in S and b in T.
  if (variables.size() != sets.size()) {
    lines.push_back(render_latex_belong_to(pattern, keys, env));
    return lines;
  }
  for (std::size_t k = 0; k < variables.size(); ++k)
    lines.push_back(render_latex_belong_to(*variables[k], *sets[k], env));
  return lines;
}

}  // namespace bq::latex
