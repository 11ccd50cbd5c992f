/*
 * Reads the declarations of a namespace message into model objects and registers them one at a
 * time in a model::Namespace. Category labels go first, then the parameters in message order. The
 * reader of each parameter kind builds and checks a whole object before it hands it to the
 * namespace. Expressions are decoded under the shared limits and, where a type matters, checked
 * against the typing environment the namespace has at that moment, so a declaration is judged by
 * what was registered before it. The first failure becomes a DecodeError and ends the walk.
 */
#include <utility>
#include <variant>
#include <vector>

#include "ast/printing/display.h"
#include "diagnostics/records/model_error.h"
#include "model/namespace.h"
#include "protobuf/decode_steps.h"
#include "support/internal_error.h"
#include "typing/inference/typing.h"
#include "typing/views/scalar_views.h"

namespace bq::protobuf {
namespace {

using model::DictKeyKind;
using model::TotalDictKeyKind;
using LRef = ast::ExprRef<ast::LatexPhase>;

// Text for the InvalidVariant error only. It has to name the same kinds as the `if constexpr` list
// in decode_total_dict_key_type, so change the two together.
constexpr const char kTotalDictKinds[] = "`RangeNat`, `Variants`, or `CatLabel`";

// The state of one namespace decode: the namespace, whose typing environment grows with every
// declaration registered, and the limits of expressions.
struct Scope {
  // Held by reference, so the readers can register declarations through a Scope they receive as
  // const.
  model::Namespace& ns;
  const DecodeLimits& limits;

  Decoded<LRef> expr(const ExprMsg& message) const { return decode_expr(message, limits); }
};

// Used wherever a message gives a bound or a length: range keys, range data types and the axes of
// placeholder arrays. The expression is decoded first and then type checked, and a failure of
// either step comes back as a DecodeError.
Decoded<typing::StaticNaturalExpression> static_natural(const Scope& scope,
                                                        const ExprMsg& message) {
  auto expr = scope.expr(message);
  if (!expr) return std::unexpected(std::move(expr.error()));
  // Asked for on each call instead of being kept in Scope, so the check sees the declarations
  // registered up to now.
  typing::TypingEnv env = scope.ns.typing_env();
  auto checked = typing::new_static_natural_expression(env, *expr);
  if (auto* error = std::get_if<typing::TypingError>(&checked)) {
    return std::unexpected(from_typing_error(std::move(*error)));
  }
  // The explicit move is needed: the value is a part of the local variant, and returning it
  // plainly would copy it.
  return std::move(std::get<typing::StaticNaturalExpression>(checked));
}

// Keeps the message's order, and passes duplicates or an empty list on to ast::Variants as they
// are.
ast::Variants variants_of(const std::vector<std::string>& texts) {
  std::vector<support::Symbol> names;
  names.reserve(texts.size());
  for (const std::string& text : texts) names.push_back(support::Symbol::intern(text));
  return ast::Variants(names);
}

// The key types a total and a partial dictionary share: ranges, string variants, labels.
Decoded<DictKeyKind> shared_key_kind(const Scope& scope, const KeyTypeMsg& key,
                                     const char* label_message) {
  switch (key.which) {
    case KeyTypeMsg::Case::RangeNat: {
      auto bound = static_natural(scope, key.range_nat);
      if (!bound) return std::unexpected(std::move(bound.error()));
      return DictKeyKind{DictKeyKind::RangeNat{std::move(*bound)}};
    }
    case KeyTypeMsg::Case::Variants:
      return DictKeyKind{DictKeyKind::Literal{variants_of(key.variants)}};
    // Means CatLabel only because both callers deal with None, Str and Scalar before they come
    // here. A case added to KeyTypeMsg would also land here and be read as a label, unless it gets
    // a branch of its own.
    default: {
      if (!key.cat_label.label) return std::unexpected(missing_field("label", label_message));
      return DictKeyKind{DictKeyKind::CategoryLabel{support::Symbol::intern(*key.cat_label.label)}};
    }
  }
}

Decoded<TotalDictKeyKind> decode_total_dict_key_type(const Scope& scope, const KeyTypeMsg& key) {
  using C = KeyTypeMsg::Case;
  if (key.which == C::None)
    return std::unexpected(missing_field("type", "TotalDict.DictType.KeyType"));
  // This test has to come before shared_key_kind, whose default branch would take a string or
  // scalar key for a category label.
  if (key.which == C::Str || key.which == C::Scalar) {
    return std::unexpected(DecodeError{DecodeError::InvalidVariant{
        "KeyType.Type", key.which == C::Str ? "Str" : "Scalar", kTotalDictKinds}});
  }
  auto kind = shared_key_kind(scope, key, "TotalDict.KeyType.Type.CatLabel");
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Rewraps the shared kind in the narrower variant. std::visit instantiates the lambda for every
  // alternative of DictKeyKind, including those TotalDictKeyKind cannot hold, so the last branch
  // must compile even though shared_key_kind returns none of them.
  return std::visit(
      [](auto& k) -> TotalDictKeyKind {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DictKeyKind::RangeNat> ||
                      std::is_same_v<K, DictKeyKind::Literal> ||
                      std::is_same_v<K, DictKeyKind::CategoryLabel>) {
          return TotalDictKeyKind{std::move(k)};
        } else {
          support::throw_internal_error("a shared key kind that a total dictionary cannot hold");
        }
      },
      kind->node);
}

Decoded<DictKeyKind> decode_partial_dict_key_type(const Scope& scope, const KeyTypeMsg& key) {
  using C = KeyTypeMsg::Case;
  switch (key.which) {
    case C::None:
      return std::unexpected(missing_field("type", "PartialDict.DictType.KeyType"));
    case C::Str:
      return DictKeyKind{DictKeyKind::String{}};
    case C::Scalar:
      // Zero is reported as a kind left unspecified, while a number outside 1 to 3 makes the whole
      // message invalid.
      if (key.number == 0) return std::unexpected(unspecified_variant("kind", "KeyScalarKind"));
      if (key.number < 0 || key.number > 3) return std::unexpected(invalid_protobuf_message());
      // Message numbers start at 1 and enumerators at 0: number 1 becomes the enumerator of value
      // 0, number 3 that of value 2. The order of model::ScalarKeyKind must therefore follow the
      // message's enumeration.
      return DictKeyKind{DictKeyKind::Scalar{static_cast<model::ScalarKeyKind>(key.number - 1)}};
    default:
      return shared_key_kind(scope, key, "PartialDict.DictType.KeyType.Type.CatLabel");
  }
}

// No key types: an empty list; one: that key type; more: the list.
template <class Kind, class DecodeKey>
Decoded<model::KeysSpec<Kind>> decode_key_types(const Scope& scope, const DictSpecMsg& spec,
                                                DecodeKey&& decode_key) {
  std::vector<Kind> kinds;
  kinds.reserve(spec.key_types.size());
  // Keys are read in message order, and the first that fails ends the read with its own error.
  for (const KeyTypeMsg& key : spec.key_types) {
    auto kind = decode_key(scope, key);
    if (!kind) return std::unexpected(std::move(kind.error()));
    kinds.push_back(std::move(*kind));
  }
  // Built in place: g++ 12 takes the vector of a moved temporary's other alternative for
  // uninitialized (-Wmaybe-uninitialized).
  using Result = Decoded<model::KeysSpec<Kind>>;
  using Node = decltype(model::KeysSpec<Kind>::node);
  if (kinds.size() == 1)
    return Result(std::in_place,
                  Node(std::in_place_type<model::KeyKinds<Kind>>, std::move(kinds.front())));
  return Result(std::in_place, model::KeyKinds<Kind>{std::move(kinds)});
}

// A key set given by an expression: a stream whose elements are the keys.
Decoded<model::DictKeyExpression> decode_key_set(const Scope& scope, const DictSpecMsg& spec) {
  if (!spec.key_expr) return std::unexpected(missing_field("inner", "TotalDict.KeyType.Expr"));
  auto expr = scope.expr(*spec.key_expr);
  if (!expr) return std::unexpected(std::move(expr.error()));
  typing::TypingEnv env = scope.ns.typing_env();
  // The checker decides whether the expression can supply keys; its refusal is passed on as a
  // typing error.
  auto keys = model::dict_param_element_type(env, *expr);
  if (auto* error = std::get_if<typing::TypingError>(&keys)) {
    return std::unexpected(from_typing_error(std::move(*error)));
  }
  return std::move(std::get<model::DictKeyExpression>(keys));
}

// Serves both dictionary decision variables and total dictionary placeholders. A spec that is
// neither None nor DictType is read as a key set.
Decoded<model::TotalDictKeysSpec> decode_total_dict_spec(const Scope& scope,
                                                         const DictSpecMsg& spec) {
  if (spec.which == DictSpecMsg::Case::None)
    return std::unexpected(missing_field("spec", "TotalDict"));
  if (spec.which == DictSpecMsg::Case::DictType) {
    return decode_key_types<TotalDictKeyKind>(scope, spec, decode_total_dict_key_type);
  }
  auto keys = decode_key_set(scope, spec);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return model::TotalDictKeysSpec{std::move(*keys)};
}

// Differs from the total reader in the key reader it passes on, which also admits string and
// scalar keys.
Decoded<model::DictKeysSpec> decode_partial_dict_spec(const Scope& scope, const DictSpecMsg& spec) {
  if (spec.which == DictSpecMsg::Case::None)
    return std::unexpected(missing_field("spec", "PartialDict"));
  if (spec.which == DictSpecMsg::Case::DictType) {
    return decode_key_types<DictKeyKind>(scope, spec, decode_partial_dict_key_type);
  }
  auto keys = decode_key_set(scope, spec);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return model::DictKeysSpec{std::move(*keys)};
}

// The model's scalar kinds for ScalarKind 1 to 4: Float, Integer, Binary, Natural.
constexpr ast::ScalarKind kScalarKinds[] = {ast::ScalarKind::Float, ast::ScalarKind::Integer,
                                            ast::ScalarKind::Binary, ast::ScalarKind::Natural};

// Calls itself for the members of a tuple, so a tuple inside a tuple keeps its nesting and an
// empty tuple gives one without components.
Decoded<model::PlaceholderDtype> decode_data_type(const Scope& scope, const DataTypeMsg& dtype) {
  using D = model::PlaceholderDtype;
  switch (dtype.which) {
    case DataTypeMsg::Case::None:
      return std::unexpected(missing_field("dtype.dtype", "Placeholder"));
    case DataTypeMsg::Case::ScalarKind:
      if (dtype.scalar_kind == 0) return std::unexpected(unspecified_variant("kind", "ScalarKind"));
      // Guards the table index below: 1 reads entry 0, Float, and 4 reads entry 3, Natural, while
      // 5 would read past the end.
      if (dtype.scalar_kind < 0 || dtype.scalar_kind > 4)
        return std::unexpected(invalid_protobuf_message());
      return D{D::Scalar{kScalarKinds[dtype.scalar_kind - 1]}};
    case DataTypeMsg::Case::Tuple: {
      D::Tuple tuple;
      for (const DataTypeMsg& member : dtype.tuple) {
        auto converted = decode_data_type(scope, member);
        // The failed member has the same Decoded type as the result, so it is returned as it
        // stands and the tuple built so far is dropped.
        if (!converted) return converted;
        tuple.components.push_back(std::move(*converted));
      }
      return D{std::move(tuple)};
    }
    case DataTypeMsg::Case::Expr: {
      auto bound = static_natural(scope, dtype.expr);
      if (!bound) return std::unexpected(std::move(bound.error()));
      return D{D::RangeNat{std::move(*bound)}};
    }
    case DataTypeMsg::Case::CategoryLabel:
      if (!dtype.category_label.label) {
        return std::unexpected(missing_field("label", "Placeholder.DataType.CategoryLabel"));
      }
      return D{D::CategoryLabel{support::Symbol::intern(*dtype.category_label.label)}};
  }
  // Each case above returns, so this is reached only when `which` holds a value outside its
  // enumerators.
  return std::unexpected(missing_field("dtype.dtype", "Placeholder"));
}

// The namespace answers with nothing when it accepts a declaration, and that stays nothing here,
// so callers can return the result directly.
std::optional<DecodeError> registered(std::optional<diagnostics::ModelError> refusal) {
  if (!refusal) return std::nullopt;
  return from_namespace_refusal(std::move(*refusal));
}

// The shape is settled before the bounds, because the bounds are checked against it. The order of
// the checks also decides which error a message with several faults reports.
std::optional<DecodeError> decode_decision_var(const Scope& scope, const DecisionVarMsg& m) {
  // Unlike the scalar kinds, zero and numbers out of range give the same error here.
  if (m.kind < 1 || m.kind > 5) return unspecified_variant("kind", "DecisionVar");
  if (!m.name) return missing_field("name", "DecisionVar");
  if (m.repr == DecisionVarMsg::Repr::None) return missing_field("repr", "DecisionVar");
  model::DecisionVarShape shape;
  if (m.repr == DecisionVarMsg::Repr::ArrayRepr) {
    std::vector<LRef> axes;
    axes.reserve(m.shapes.size());
    for (const ExprMsg& axis : m.shapes) {
      auto expr = scope.expr(axis);
      if (!expr) return std::move(expr.error());
      axes.push_back(std::move(*expr));
    }
    typing::TypingEnv env = scope.ns.typing_env();
    // The axes are checked together as one shape, after the last of them has been decoded.
    auto checked = model::check_parameter_shape(env, ast::located(std::move(axes)));
    if (!checked) return from_model_error(std::move(checked.error()));
    shape.node = std::move(*checked);
  } else {
    auto keys = decode_total_dict_spec(scope, m.dict);
    if (!keys) return std::move(keys.error());
    shape.node = model::DecisionVarShape::DictKeys{std::move(*keys)};
  }
  // A lower bound that is absent or cannot be decoded is reported before the upper bound is looked
  // at.
  if (!m.lower_bound) return missing_field("lower_bound", "DecisionVar");
  auto lower_expr = scope.expr(*m.lower_bound);
  if (!lower_expr) return std::move(lower_expr.error());
  if (!m.upper_bound) return missing_field("upper_bound", "DecisionVar");
  auto upper_expr = scope.expr(*m.upper_bound);
  if (!upper_expr) return std::move(upper_expr.error());

  // The bounds as the constructor the Python builders share checks them.
  typing::TypingEnv env = scope.ns.typing_env();
  auto lower = model::decision_var_bound_view(*lower_expr, env, shape);
  if (!lower) return from_model_error(std::move(lower.error()));
  auto upper = model::decision_var_bound_view(*upper_expr, env, shape);
  if (!upper) return from_model_error(std::move(upper.error()));
  const support::Symbol name = support::Symbol::intern(*m.name);
  // The optional returned here holds a refusal: empty means that the bound passed.
  if (auto error = model::bound_value_from_expr(name, model::BoundSide::Lower, *lower)) {
    return from_model_error(std::move(*error));
  }
  if (auto error = model::bound_value_from_expr(name, model::BoundSide::Upper, *upper)) {
    return from_model_error(std::move(*error));
  }
  // The shape and the bounds are moved only now, after the checks above have read them. Kinds 1 to
  // 5 become enumerator values 0 to 4, so the order of model::DecisionVarKind must match the
  // message.
  model::DecisionVar var{name,
                         std::move(shape),
                         static_cast<model::DecisionVarKind>(m.kind - 1),
                         std::move(*lower),
                         std::move(*upper),
                         m.description,
                         m.custom_latex};
  return registered(scope.ns.add_decision_var(std::move(var), {}));
}

// Expects `m.name` to be set, as the array branch dereferences it; decode_placeholder makes sure
// of that before the call.
Decoded<model::PlaceholderRepr> decode_placeholder_repr(const Scope& scope,
                                                        const PlaceholderMsg& m) {
  using Repr = model::PlaceholderRepr;
  switch (m.repr) {
    case PlaceholderMsg::Repr::ArrayRepr: {
      if (!m.ndim) return std::unexpected(missing_field("repr.ndim", "Placeholder"));
      if (!m.jagged) return std::unexpected(missing_field("repr.jagged", "Placeholder"));
      // The count of axes is refused before anything is made per axis.
      const support::Symbol name = support::Symbol::intern(*m.name);
      // The stated count and the list of axes are separate fields, so both are checked: `ndim` 2
      // with five entries tests 2, then 5.
      for (const std::uint64_t axes : {*m.ndim, std::uint64_t{m.shape_exprs.size()}}) {
        if (auto error = model::check_placeholder_ndim(name, axes))
          return std::unexpected(from_model_error(std::move(*error)));
      }
      Repr::Array array{ast::located(*m.ndim), std::nullopt, *m.jagged};
      // Without entries the shape stays nullopt. That differs from a shape whose axes all have
      // unknown length, which is a list of empty entries.
      if (!m.shape_exprs.empty()) {
        std::vector<model::ShapeEntry> shape;
        shape.reserve(m.shape_exprs.size());
        for (const ExprMsg& axis : m.shape_exprs) {
          // An empty message still takes its place in the list, so the axes after it keep their
          // positions: `N`, empty, `M` gives three entries, the second without a length.
          if (axis.empty()) {
            shape.emplace_back(std::nullopt);  // an axis of unknown length
            continue;
          }
          auto size = static_natural(scope, axis);
          if (!size) return std::unexpected(std::move(size.error()));
          shape.emplace_back(std::move(*size));
        }
        array.shape = ast::located(std::move(shape));
      }
      return Repr{std::move(array)};
    }
    case PlaceholderMsg::Repr::TotalDict: {
      auto keys = decode_total_dict_spec(scope, m.dict);
      if (!keys) return std::unexpected(std::move(keys.error()));
      return Repr{Repr::TotalDict{std::move(*keys)}};
    }
    case PlaceholderMsg::Repr::PartialDict: {
      auto keys = decode_partial_dict_spec(scope, m.dict);
      if (!keys) return std::unexpected(std::move(keys.error()));
      return Repr{Repr::PartialDict{std::move(*keys)}};
    }
    case PlaceholderMsg::Repr::None:
      break;
  }
  return std::unexpected(missing_field("repr", "Placeholder"));
}

std::optional<DecodeError> decode_placeholder(const Scope& scope, const PlaceholderMsg& m) {
  // Must come first, since decode_placeholder_repr reads the name without testing it.
  if (!m.name) return missing_field("name", "Placeholder");
  auto repr = decode_placeholder_repr(scope, m);
  if (!repr) return std::move(repr.error());
  if (!m.dtype) return missing_field("dtype", "Placeholder");
  auto dtype = decode_data_type(scope, *m.dtype);
  if (!dtype) return std::move(dtype.error());
  model::Placeholder placeholder{support::Symbol::intern(*m.name), std::move(*repr),
                                 std::move(*dtype), m.description, m.custom_latex};
  return registered(scope.ns.add_placeholder(std::move(placeholder), {}));
}

std::optional<DecodeError> decode_named_expr(const Scope& scope, const NamedExprMsg& m) {
  const char* message = "Namespace.Parameter.NamedExpr";
  if (!m.name) return missing_field("name", message);
  if (!m.expr) return missing_field("expr", message);
  auto body = scope.expr(*m.expr);
  if (!body) return std::move(body.error());
  typing::TypingEnv env = scope.ns.typing_env();
  // The typed expression that inference returns is what gets stored, not the decoded body.
  auto typed = typing::infer_type(env, *body);
  if (auto* error = std::get_if<typing::TypingError>(&typed))
    return from_typing_error(std::move(*error));
  typing::ExprRef definition = std::move(std::get<typing::ExprRef>(typed));
  // An absent flag counts as false.
  const bool save_in_ommx = m.save_in_ommx.value_or(false);
  // Saved only with a type the compiler can store, as Problem.NamedExpr requires: the message
  // is refused here rather than failing when it is compiled.
  if (save_in_ommx && !typing::expression_is_dynamic_subtype(definition)) {
    return DecodeError{DecodeError::ModelError{
        diagnostics::ModelErrorMessage{diagnostics::ModelErrorMessage::NamedExprNotOmmxStorable{
            *m.name, ast::display_type(typing::recorded_type(*definition))}}}};
  }
  model::NamedExpr item{support::Symbol::intern(*m.name), std::move(definition), m.description,
                        m.custom_latex, save_in_ommx};
  return registered(scope.ns.add_named_expr(std::move(item), {}));
}

}  // namespace

// Returns nothing on success. On failure `ns` keeps the declarations registered before the failing
// one, as nothing here takes them back.
std::optional<DecodeError> decode_namespace(const NamespaceMsg& message, model::Namespace& ns,
                                            const DecodeLimits& limits) {
  // Labels are registered before any parameter is read, so the namespace the parameters are
  // checked against already holds them.
  for (const CategoryLabelMsg& label : message.cat_labels) {
    if (!label.name) return missing_field("name", "CategoryLabelDef");
    model::CategoryLabel item{support::Symbol::intern(*label.name), label.description,
                              label.custom_latex};
    if (auto error = registered(ns.add_category_label(std::move(item)))) return error;
  }
  const Scope scope{ns, limits};
  // Message order matters: a placeholder `N` followed by a decision variable of shape `N` is
  // registered in time for the shape check, while in the reverse order the variable is checked
  // before `N` exists.
  for (const ParameterMsg& parameter : message.parameters) {
    std::optional<DecodeError> error;
    switch (parameter.which()) {
      case ParameterMsg::Case::None:
        return missing_field("var", "Namespace.Parameter");
      case ParameterMsg::Case::DecisionVar:
        // which() has to agree with the alternative `member` holds, otherwise std::get throws
        // std::bad_variant_access.
        error = decode_decision_var(scope, std::get<DecisionVarMsg>(parameter.member));
        break;
      case ParameterMsg::Case::Placeholder:
        error = decode_placeholder(scope, std::get<PlaceholderMsg>(parameter.member));
        break;
      case ParameterMsg::Case::NamedExpr:
        error = decode_named_expr(scope, std::get<NamedExprMsg>(parameter.member));
        break;
    }
    if (error) return error;
  }
  return std::nullopt;
}

}  // namespace bq::protobuf
