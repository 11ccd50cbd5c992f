/*
 * Turns the declared arguments of a decision variable into a checked record, and derives the
 * variable's type and printed forms from that record. Shape and keys are settled first, because a
 * bound can only be judged against them: a scalar bound fits either, while a tensor, dictionary or
 * lambda must match the axes or keys. The checks share one typing environment and hand failures
 * back as model errors through std::expected, so the first failure ends the work. A variable with
 * neither shape nor keys is held as an array with an empty shape, and the type functions read that
 * as a scalar.
 */
#include "model/parameters/decision_variable.h"

#include <algorithm>

#include "ast/build.h"
#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/type_error.h"
#include "support/debug_writer.h"
#include "typing/inference/typing.h"
#include "typing/subtyping.h"

namespace bq::model {
namespace {

using typing::Type;
using ME = diagnostics::ModelErrorMessage;
using TE = diagnostics::TypeErrorMessage;

template <class T>
using Checked = std::expected<T, diagnostics::ModelError>;

// Typing calls return a variant that may hold a TypingError, while this file returns std::expected
// with a ModelError; the typing errors returned from here pass through this conversion or through
// restate_bound_failure.
diagnostics::ModelError lifted(typing::TypingError error) {
  return diagnostics::lift_typing_error(std::move(error));
}

// Builds the untyped expression `tuple[i]` with a literal integer index. The result still has to
// be typed by the caller: for i = 1 and an entry `s` it is `s[1]`, with the index counted from 0.
typing::LatexExprRef component_of(const typing::LatexExprRef& tuple, std::size_t i) {
  ast::LiteralValue<ast::LatexPhase> index =
      ast::LiteralValue<ast::LatexPhase>::Integer{ast::located(static_cast<std::int64_t>(i)), {}};
  return ast::located_expr<ast::LatexPhase>(ast::build::subscript(
      tuple, ast::located(ast::SubscriptItems<ast::LatexPhase>{ast::located_expr<ast::LatexPhase>(
                 ast::LatexExpr::Literal{ast::located(std::move(index)), {}})})));
}

Checked<typing::StaticNaturalExpression> static_natural(typing::TypingEnv& env,
                                                        const typing::LatexExprRef& expr) {
  auto view = typing::new_static_natural_expression(env, expr);
  if (auto* error = std::get_if<typing::TypingError>(&view))
    return std::unexpected(lifted(std::move(*error)));
  return std::move(std::get<typing::StaticNaturalExpression>(view));
}

// A failed bound check, restated: a mismatch names what the bound may be, on an empty call
// stack; any other typing error keeps its message and its frames.
diagnostics::ModelError restate_bound_failure(typing::TypingError error, std::string description) {
  if (auto* mismatch = std::get_if<TE::TypeMismatch>(&error.error->value)) {
    // Only the wording of what was expected is replaced; the actual type, the term and the
    // location move over from the original mismatch, so the message still points at the offending
    // expression.
    TE::TypeMismatch restated{std::move(description), std::move(mismatch->actual),
                              std::move(mismatch->term), std::move(mismatch->loc)};
    return diagnostics::ModelError::wrap(ME{ME::TypeError{TE{std::move(restated)}}});
  }
  return lifted(std::move(error));
}

// Wraps whichever view the typing call produced in the matching alternative of DecisionVarBound.
// The description is taken by reference and copied only when there is an error to restate.
template <class View>
Checked<DecisionVarBound> bound_or_restated(typing::TypingResult<View>&& result,
                                            const std::string& description) {
  if (auto* error = std::get_if<typing::TypingError>(&result)) {
    return std::unexpected(restate_bound_failure(std::move(*error), description));
  }
  return DecisionVarBound{std::move(std::get<View>(result))};
}

// The keys of a list of strings: those strings, in order.
TotalDictKeysSpec listed_strings_spec(ast::Variants strings) {
  // The alternative is named explicitly so that the strings land as one key set, not as the
  // elements of an expression, which is the other form decision_var_dict_keys can return.
  return TotalDictKeysSpec{decltype(TotalDictKeysSpec::node)(
      std::in_place_type<KeyKinds<TotalDictKeyKind>>,
      TotalDictKeyKind{DictKeyKind::Literal{std::move(strings)}})};
}

}  // namespace

std::string_view decision_var_kind_text(DecisionVarKind kind) {
  switch (kind) {
    case DecisionVarKind::BINARY:
      return "BINARY";
    case DecisionVarKind::INTEGER:
      return "INTEGER";
    case DecisionVarKind::CONTINUOUS:
      return "CONTINUOUS";
    case DecisionVarKind::SEMI_INTEGER:
      return "SEMI_INTEGER";
    case DecisionVarKind::SEMI_CONTINUOUS:
      // The last kind leaves the switch for the final return, so the function has a return value
      // on every path while the switch still lists every enumerator.
      break;
  }
  return "SEMI_CONTINUOUS";
}

// The semi kinds share the scalar kind of their plain counterparts, so the type of a variable does
// not tell SEMI_INTEGER from INTEGER; code that needs the difference must read the kind itself.
ast::ScalarKind decision_var_scalar_kind(DecisionVarKind kind) {
  switch (kind) {
    case DecisionVarKind::BINARY:
      return ast::ScalarKind::Binary;
    case DecisionVarKind::INTEGER:
    case DecisionVarKind::SEMI_INTEGER:
      return ast::ScalarKind::Integer;
    case DecisionVarKind::CONTINUOUS:
    case DecisionVarKind::SEMI_CONTINUOUS:
      break;
  }
  return ast::ScalarKind::Float;
}

const typing::ExprRef& DecisionVarBound::expr() const {
  // The explicit reference return type matters: with a deduced one the visit would yield a copy,
  // and this function would return a reference to a destroyed temporary.
  return std::visit([](const auto& view) -> const typing::ExprRef& { return view.expr(); }, node);
}

std::expected<ShapeSpec, diagnostics::ModelError> check_parameter_shape(
    typing::TypingEnv& env, const ast::Located<std::vector<typing::LatexExprRef>>& shape) {
  std::vector<typing::StaticNaturalExpression> checked;
  // A single entry is ambiguous: it can be the size of one axis or a tuple holding the sizes of
  // several. The natural reading is tried first, and its error is dropped because the tuple
  // reading may still succeed.
  if (shape.inner.size() == 1) {
    const typing::LatexExprRef& entry = shape.inner.front();
    auto direct = typing::new_static_natural_expression(env, entry);
    if (auto* view = std::get_if<typing::StaticNaturalExpression>(&direct)) {
      checked.push_back(std::move(*view));
      return ShapeSpec{ast::located(std::move(checked), shape.src_span)};
    }
    // The entry is typed again with no expectation on the result, so that its own type can show
    // whether it is a tuple and can be named in the mismatch below.
    auto inferred = typing::infer_type(env, entry);
    if (auto* error = std::get_if<typing::TypingError>(&inferred)) {
      return std::unexpected(lifted(std::move(*error)));
    }
    const typing::ExprRef& typed = std::get<typing::ExprRef>(inferred);
    const Type& type = typing::recorded_type(*typed);
    bool naturals = false;
    if (const auto* tuple = type.get_if<Type::Tuple>()) {
      naturals = true;
      for (const typing::TypeRef& component : tuple->components) {
        // The test is subtyping rather than equality, so a component whose type is narrower than a
        // static natural also counts. One failing component rules out the whole tuple.
        naturals = naturals && typing::accepts(typing::compare_types(component->inner,
                                                                     typing::static_natural()));
      }
      if (naturals) {
        // The shape stores one checked expression per axis, so the tuple is split into subscripts.
        // An entry `s` typed as three naturals becomes `s[0]`, `s[1]`, `s[2]`, and the variable
        // gets three axes.
        for (std::size_t i = 0; i < tuple->components.size(); ++i) {
          auto view = static_natural(env, component_of(entry, i));
          if (!view) return std::unexpected(std::move(view.error()));
          checked.push_back(std::move(*view));
        }
        return ShapeSpec{ast::located(std::move(checked), shape.src_span)};
      }
    }
    // Reached when the single entry is neither a natural nor a tuple made up of naturals. The
    // message speaks of a tensor shape because both forms were allowed here.
    return std::unexpected(lifted(typing::wrap_type_error_with_call_stack(
        typing::type_mismatch("a tensor shape", diagnostics::type_text(type),
                              typing::boxed_expression_text(env, typed), entry->src_span))));
  }
  // Handles no entries or at least two. No entries give an empty shape, which means a scalar; with
  // two or more, a tuple entry is not spread and fails the natural check.
  for (const typing::LatexExprRef& entry : shape.inner) {
    auto view = static_natural(env, entry);
    if (!view) return std::unexpected(std::move(view.error()));
    checked.push_back(std::move(*view));
  }
  return ShapeSpec{ast::located(std::move(checked), shape.src_span)};
}

std::expected<TotalDictKeysSpec, diagnostics::ModelError> decision_var_dict_keys(
    typing::TypingEnv& env, const typing::LatexExprRef& keys) {
  // A non-empty list of strings is read as written: typing it (as below) comes to the same
  // strings, at many times the cost for a long list.
  if (std::optional<ast::Variants> strings = string_list_literal(keys);
      strings && !strings->empty()) {
    return listed_strings_spec(std::move(*strings));
  }
  auto inferred = typing::infer_type(env, keys);
  if (auto* error = std::get_if<typing::TypingError>(&inferred)) {
    return std::unexpected(lifted(std::move(*error)));
  }
  const typing::ExprRef& typed = std::get<typing::ExprRef>(inferred);
  // One key set: a list literal of strings (those strings, however many) or a size (the
  // naturals below it).
  auto key_set_of = [](const typing::ExprRef& set) -> std::optional<TotalDictKeyKind> {
    if (std::optional<ast::Variants> strings = string_list_literal(set))
      return TotalDictKeyKind{DictKeyKind::Literal{std::move(*strings)}};
    // Without a list of strings, the set must be a size; nullopt tells the caller that this
    // expression is not a key set, which is not yet an error.
    auto kind = static_natural_size_of(set);
    if (!kind) return std::nullopt;
    return std::move(*kind);
  };
  if (const auto* tuple = typing::recorded_type(*typed).get_if<Type::Tuple>()) {
    // A tuple literal with a list of strings is read as written (each list stays a list
    // literal); any other tuple through its typed subscripts.
    const auto* literal = typed->inner.get_if<typing::Expr::Tuple>();
    // Equal component counts are required because the loop below indexes the literal by positions
    // of the tuple type. One list of strings is enough to read the whole tuple from its literal:
    // for `(N, ["a", "b"])` both components come from there.
    const bool as_written =
        literal != nullptr && literal->components.size() == tuple->components.size() &&
        std::ranges::any_of(literal->components, [](const typing::ExprRef& component) {
          return string_list_literal(component).has_value();
        });
    std::vector<TotalDictKeyKind> kinds;
    for (std::size_t i = 0; i < tuple->components.size(); ++i) {
      std::optional<TotalDictKeyKind> kind;
      if (as_written) {
        kind = key_set_of(literal->components[i]);
      } else {
        // A typing failure here is not reported. It leaves the kind empty, and the keys then get
        // their last reading as the elements of an expression.
        auto component = typing::infer_type(env, component_of(keys, i));
        const auto* ok = std::get_if<typing::ExprRef>(&component);
        if (ok) kind = key_set_of(*ok);
      }
      if (!kind) break;
      kinds.push_back(std::move(*kind));
    }
    // The counts agree only if no component stopped the loop early, so a partly converted tuple is
    // never returned: with three components and a failure on the second, one kind was gathered and
    // this is skipped.
    if (kinds.size() == tuple->components.size()) {
      return std::expected<TotalDictKeysSpec, diagnostics::ModelError>(
          std::in_place, KeyKinds<TotalDictKeyKind>{std::move(kinds)});
    }
  } else if (auto kind = key_set_of(typed)) {
    // Built in place: g++ 12 takes the vector of a moved temporary's other alternative for
    // uninitialized (-Wmaybe-uninitialized).
    return std::expected<TotalDictKeysSpec, diagnostics::ModelError>(
        std::in_place, decltype(TotalDictKeysSpec::node)(
                           std::in_place_type<KeyKinds<TotalDictKeyKind>>, std::move(*kind)));
  }
  // The last reading, for keys that are neither one key set nor a tuple of key sets. It starts
  // from the untyped expression, and its error is the one the user sees.
  auto elements = dict_param_element_type(env, keys);
  if (auto* error = std::get_if<typing::TypingError>(&elements)) {
    return std::unexpected(lifted(std::move(*error)));
  }
  return TotalDictKeysSpec{std::move(std::get<DictKeyExpression>(elements))};
}

std::expected<DecisionVarBound, diagnostics::ModelError> decision_var_bound_view(
    const typing::LatexExprRef& bound, typing::TypingEnv& env, const DecisionVarShape& shape) {
  // The scalar form comes first and needs no look at the shape, so one number can bound a whole
  // array or dictionary. Its error is dropped, since another form may still fit.
  auto scalar = typing::new_static_float_expression(env, bound);
  if (auto* view = std::get_if<typing::StaticFloatExpression>(&scalar)) {
    return DecisionVarBound{std::move(*view)};
  }
  const auto* keys = std::get_if<DecisionVarShape::DictKeys>(&shape.node);
  // The number of axes has meaning only for the array form; with dictionary keys it stays 0 and is
  // not used.
  const std::size_t ndim = keys ? 0 : std::get<ShapeSpec>(shape.node).shape.inner.size();
  if (!bound->inner.is<ast::LatexExpr::Lam>()) {
    if (keys != nullptr) {
      const Type key = dict_key_type_of_param(keys->spec);
      const std::string text =
          "A total dictionary placeholder matching keys: " + diagnostics::type_text(key);
      auto dict = typing::static_total_dict_check(env, bound);
      if (auto* error = std::get_if<typing::TypingError>(&dict)) {
        return std::unexpected(restate_bound_failure(std::move(*error), text));
      }
      auto view = std::move(std::get<typing::StaticTotalDictExpression>(dict));
      // The placeholder and the variable may have read the same key sets differently (as one
      // product or set by set): their keys match when the sets do.
      const Type& found = view.key_type()->inner;
      // When the key sets agree, the type found is passed as the wanted one, so a mere difference
      // in representation cannot fail the check. Otherwise the declared key type is passed, and
      // the mismatch is reported against it.
      const Type& wanted = key_set_type(found) == key_set_type(key) ? found : key;
      return bound_or_restated(typing::expect_total_dict_key(std::move(view), wanted), text);
    }
    const std::string text = "A scalar value or array of dimension " + std::to_string(ndim) +
                             " containing no decision variables";
    auto tensor = typing::new_static_tensor_expression(env, bound);
    if (auto* error = std::get_if<typing::TypingError>(&tensor)) {
      return std::unexpected(restate_bound_failure(std::move(*error), text));
    }
    // Only the number of axes is compared here, not their sizes: a variable with two axes needs a
    // bound with two dimensions.
    return bound_or_restated(typing::expect_static_tensor_ndim(
                                 std::move(std::get<typing::StaticTensorExpression>(tensor)), ndim),
                             text);
  }
  // The domain of the lambda. One axis takes a plain natural index, two or more take a tuple with
  // one natural per axis, and dictionary keys replace it with the key type.
  Type domain = typing::static_natural();
  std::string text;
  if (keys != nullptr) {
    domain = dict_key_type_of_param(keys->spec);
    text =
        "A function/closure with arguments matching `dict_keys`, returning a scalar, not "
        "including decision variables";
  } else {
    if (ndim >= 2) {
      std::vector<typing::TypeRef> naturals;
      for (std::size_t i = 0; i < ndim; ++i)
        naturals.push_back(typing::unlocated(typing::static_natural()));
      domain = Type::Tuple{std::move(naturals)};
    }
    text = "A function/closure taking " + std::to_string(ndim) +
           " arguments and returning a scalar, not including decision variables";
  }
  return bound_or_restated(
      typing::new_lambda_expression(
          env, bound, typing::unlocated(std::move(domain)),
          typing::unlocated(typing::scalar(ast::Stage::Static, ast::ScalarKind::Float))),
      text);
}

std::optional<diagnostics::ModelError> bound_value_from_expr(support::Symbol name, BoundSide side,
                                                             const DecisionVarBound& bound) {
  // An empty result means no objection, so it covers both a bound of another form and a scalar
  // that passes the literal check.
  if (!std::holds_alternative<typing::StaticFloatExpression>(bound.node)) return std::nullopt;
  return check_literal_bound(name, side, bound.expr()->inner);
}

std::expected<DecisionVar, diagnostics::ModelError> new_decision_var(
    typing::TypingEnv& env, const DecisionVarArguments& arguments) {
  std::optional<ShapeSpec> shape;
  if (arguments.shape) {
    auto checked = check_parameter_shape(env, *arguments.shape);
    if (!checked) return std::unexpected(std::move(checked.error()));
    shape = std::move(*checked);
  }
  std::optional<TotalDictKeysSpec> keys;
  // Keys given as texts win over a key expression and skip typing altogether. They are copied,
  // since the arguments are const.
  if (arguments.dict_key_texts) {
    keys = listed_strings_spec(ast::Variants(*arguments.dict_key_texts));
  } else if (arguments.dict_keys) {
    auto resolved = decision_var_dict_keys(env, *arguments.dict_keys);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    keys = std::move(*resolved);
  }
  const support::Symbol name = support::Symbol::intern(arguments.name);
  // Tested only after both were checked, so a faulty shape or faulty keys are reported before the
  // conflict between them.
  if (shape && keys) {
    return std::unexpected(
        diagnostics::ModelError::wrap(ME{ME::ConflictingDecisionVariableParameters{name}}));
  }
  // With neither given, the default ShapeSpec has no axes and the variable is a scalar. The local
  // shape and keys are moved from here and must not be read afterwards; the bounds use `repr`.
  DecisionVarShape repr = keys ? DecisionVarShape{DecisionVarShape::DictKeys{std::move(*keys)}}
                               : DecisionVarShape{shape ? std::move(*shape) : ShapeSpec{}};
  auto lower = decision_var_bound_view(arguments.lower_bound, env, repr);
  if (!lower) return std::unexpected(std::move(lower.error()));
  auto upper = decision_var_bound_view(arguments.upper_bound, env, repr);
  if (!upper) return std::unexpected(std::move(upper.error()));
  // Literal values wait until both bounds have been typed, so a type error in the upper bound is
  // reported before a bad literal in the lower one.
  if (auto error = bound_value_from_expr(name, BoundSide::Lower, *lower))
    return std::unexpected(std::move(*error));
  if (auto error = bound_value_from_expr(name, BoundSide::Upper, *upper))
    return std::unexpected(std::move(*error));
  // The values follow the field order of DecisionVar. The description comes before the latex, and
  // as both are optional strings, swapping them would still compile.
  return DecisionVar{name,
                     std::move(repr),
                     arguments.kind,
                     std::move(*lower),
                     std::move(*upper),
                     arguments.description,
                     arguments.latex};
}

Type decision_var_element_type(DecisionVarKind kind) {
  // The element is Dynamic, in contrast to the Static stage asked of a bound, which is how the
  // types keep decision variables apart from values known beforehand.
  return typing::scalar(ast::Stage::Dynamic, decision_var_scalar_kind(kind));
}

Type decision_var_type(const DecisionVar& var) {
  typing::TypeRef element = typing::unlocated(decision_var_element_type(var.kind));
  if (const auto* keys = std::get_if<DecisionVarShape::DictKeys>(&var.repr.node)) {
    return typing::make_total_dict_type(typing::unlocated(dict_key_type_of_param(keys->spec)),
                                        std::move(element));
  }
  const ShapeSpec& shape = std::get<ShapeSpec>(var.repr.node);
  // An empty shape yields the bare element type, not a tensor of rank zero.
  if (shape.shape.inner.empty()) return element->inner;
  typing::Shape dims;
  for (const typing::StaticNaturalExpression& size : shape.shape.inner) {
    // Each dimension is described by the index type derived from its size expression, so the
    // tensor type keeps the declared sizes and not just the number of axes.
    dims.push_back(typing::DimSpec::of(typing::size_index_type(size)));
  }
  return Type::Tensor{typing::make_tensor_spec(std::move(dims), std::move(element))};
}

std::string decision_var_bound_text(const DecisionVarBound& bound) {
  return ast::display_expr(bound.expr()->inner);
}

void debug_fmt(support::DebugWriter& w, DecisionVarKind kind) {
  // Indexed by the enumerator's value, so the order must follow DecisionVarKind: SEMI_INTEGER is 3
  // and prints as SemiInteger. A new kind needs its name at the same position.
  static constexpr std::string_view names[] = {"Binary", "Integer", "Continuous", "SemiInteger",
                                               "SemiContinuous"};
  w.unit(names[static_cast<std::size_t>(kind)]);
}

void debug_fmt(support::DebugWriter& w, const ShapeSpec& shape) {
  w.tuple("ShapeSpec").field(shape.shape);
}

void debug_fmt(support::DebugWriter& w, const DecisionVarShape& shape) {
  if (const auto* keys = std::get_if<DecisionVarShape::DictKeys>(&shape.node)) {
    w.record("Dict").field("keys", keys->spec);
  } else {
    // A scalar prints through this branch too, as an Array whose shape is empty.
    w.record("Array").field("shape", std::get<ShapeSpec>(shape.node));
  }
}

void debug_fmt(support::DebugWriter& w, const DecisionVarBound& bound) {
  // Indexed by the active alternative of the variant, so the names must stay in the order of the
  // alternatives in DecisionVarBound: a lambda has index 3 and prints as Func.
  static constexpr std::string_view names[] = {"Scalar", "Tensor", "Dict", "Func"};
  std::visit([&](const auto& view) { w.tuple(names[bound.node.index()]).field(view); }, bound.node);
}

void debug_fmt(support::DebugWriter& w, const DecisionVar& var) {
  w.record("DecisionVariable")
      .field("name", var.name)
      .field("repr", var.repr)
      .field("kind", var.kind)
      .field("lower_bound", var.lower_bound)
      .field("upper_bound", var.upper_bound)
      .field("description", var.description)
      .field("custom_latex", var.custom_latex);
}

}  // namespace bq::model
