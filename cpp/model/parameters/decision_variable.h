// Decision variables: the unknowns of a model, a scalar, an array of a declared shape or a
// total dictionary over declared keys, of one of five kinds, with a lower and an upper bound
// that are checked against the shape or keys where they are declared.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/located.h"
#include "diagnostics/records/declarations.h"
#include "model/literal_bound.h"
#include "model/parameters/dict_keys.h"
#include "typing/views/function_views.h"
#include "typing/views/scalar_views.h"
#include "typing/views/tensor_views.h"

namespace bq::model {

enum class DecisionVarKind : std::uint8_t {
  BINARY = 0,
  INTEGER = 1,
  CONTINUOUS = 2,
  SEMI_INTEGER = 3,
  SEMI_CONTINUOUS = 4,
};
std::string_view decision_var_kind_text(DecisionVarKind kind);  // "BINARY", ...
ast::ScalarKind decision_var_scalar_kind(DecisionVarKind kind);

// The checked shape of a decision variable, one size per axis.
struct ShapeSpec {
  ast::Located<std::vector<typing::StaticNaturalExpression>> shape;
};

struct DecisionVarShape {
  struct DictKeys {
    TotalDictKeysSpec spec;
  };
  std::variant<ShapeSpec, DictKeys> node;  // Shape (empty for a scalar), DictKeys
};

struct DecisionVarBound {
  std::variant<typing::StaticFloatExpression, typing::StaticTensorExpression,
               typing::StaticTotalDictExpression, typing::LambdaExpression>
      node;  // Scalar, Tensor, Dict, Func
  const typing::ExprRef& expr() const;
};

struct DecisionVar {
  support::Symbol name;
  DecisionVarShape repr;
  DecisionVarKind kind = DecisionVarKind::CONTINUOUS;
  DecisionVarBound lower_bound;
  DecisionVarBound upper_bound;
  std::optional<std::string> description;
  std::optional<std::string> custom_latex;
};

// A shape as given: one entry holding a tuple of naturals spreads over one axis per
// component; otherwise every entry must be a static natural.
std::expected<ShapeSpec, diagnostics::ModelError> check_parameter_shape(
    typing::TypingEnv& env, const ast::Located<std::vector<typing::LatexExprRef>>& shape);
// Keys of decision variables: one key set (a list literal of strings or a size), a tuple of
// key sets, or the elements of an expression.
std::expected<TotalDictKeysSpec, diagnostics::ModelError> decision_var_dict_keys(
    typing::TypingEnv& env, const typing::LatexExprRef& keys);
// A bound checked against the shape or keys; a mismatch names in words what it may be.
std::expected<DecisionVarBound, diagnostics::ModelError> decision_var_bound_view(
    const typing::LatexExprRef& bound, typing::TypingEnv& env, const DecisionVarShape& shape);
// The literal-bound rule on a Scalar bound (MD 9); other bounds pass.
std::optional<diagnostics::ModelError> bound_value_from_expr(support::Symbol name, BoundSide side,
                                                             const DecisionVarBound& bound);

struct DecisionVarArguments {
  std::string name{};
  DecisionVarKind kind = DecisionVarKind::CONTINUOUS;
  std::optional<ast::Located<std::vector<typing::LatexExprRef>>> shape{};
  std::optional<typing::LatexExprRef> dict_keys{};
  typing::LatexExprRef lower_bound;
  typing::LatexExprRef upper_bound;
  std::optional<std::string> latex{};
  std::optional<std::string> description{};
  // Keys written as a non-empty Python list of texts, read without an expression (then
  // `dict_keys` is empty): the keys that list's expression would give.
  std::optional<std::vector<support::Symbol>> dict_key_texts{};
};

// The shape, then the keys, then their conflict, then the bounds (lower first) and their
// literal values; the first failure ends the call (empty call stack).
std::expected<DecisionVar, diagnostics::ModelError> new_decision_var(
    typing::TypingEnv& env, const DecisionVarArguments& arguments);

typing::Type decision_var_element_type(DecisionVarKind kind);
typing::Type decision_var_type(const DecisionVar& var);

// The text of a bound: its expression printed, nothing else.
std::string decision_var_bound_text(const DecisionVarBound& bound);

void debug_fmt(support::DebugWriter& w, DecisionVarKind kind);
void debug_fmt(support::DebugWriter& w, const DecisionVarShape& shape);
void debug_fmt(support::DebugWriter& w, const DecisionVarBound& bound);
void debug_fmt(support::DebugWriter& w, const DecisionVar& var);
void debug_fmt(support::DebugWriter& w, const ShapeSpec& shape);

}  // namespace bq::model
