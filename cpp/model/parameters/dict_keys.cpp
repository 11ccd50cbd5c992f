/*
 * Turns the `dict_keys` argument of a dictionary parameter into a key-set spec, derives the
 * dictionary's key type from a spec, and renders kinds and specs as text and debug output.
 * `dict_keys_spec_from_argument` maps named key types kind by kind, but tries an expression first
 * as a size or string list and then as a stream of keys. `total_dict_keys_spec` narrows the result
 * to bounded kinds. The templates serve both the general and the total kinds, and a total kind is
 * widened to `DictKeyKind` before it is typed or printed. User errors come back as values, while
 * `throw_internal_error` marks states that earlier steps must have ruled out.
 */
#include "model/parameters/dict_keys.h"

#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "ast/printing/printers.h"
#include "ast/text_list.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/type_error.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "typing/const_int.h"
#include "typing/inference/literals.h"
#include "typing/inference/typing.h"
#include "typing/subtyping.h"
#include "typing/type_terms.h"

namespace bq::model {
namespace {

using typing::Type;
using ME = diagnostics::ModelErrorMessage;

// The capitalised names go into the debug output and into the message of `total_kind`, so a
// changed spelling shows up in both. Integer leaves the switch and is returned at the end, which
// gives each path a return value.
std::string_view scalar_key_kind_name(ScalarKeyKind kind) {
  switch (kind) {
    case ScalarKeyKind::Binary:
      return "Binary";
    case ScalarKeyKind::Natural:
      return "Natural";
    case ScalarKeyKind::Integer:
      break;
  }
  return "Integer";
}

// Inverse of `scalar_key_kind` for the three kinds that can be keys; there is no error path
// because `ScalarKeyKind` has no float.
ast::ScalarKind scalar_kind_of(ScalarKeyKind kind) {
  switch (kind) {
    case ScalarKeyKind::Binary:
      return ast::ScalarKind::Binary;
    case ScalarKeyKind::Natural:
      return ast::ScalarKind::Natural;
    case ScalarKeyKind::Integer:
      break;
  }
  return ast::ScalarKind::Integer;
}

// `Array[1; str]`: the type of a one-element list of strings.
const Type& one_string_array() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid for callers.
  static const Type type = Type::Tensor{typing::make_tensor_spec(
      {typing::DimSpec::of(typing::make_range_nat_type(typing::typed_natural_literal(1)))},
      typing::unlocated(Type::String{}))};
  return type;
}

// Builds the type of a single key component. Scalars get the Static stage, the only stage that
// `dict_key_kind_of_type` accepts, so a scalar kind turned into a type and read back gives the
// same kind.
Type kind_type(const DictKeyKind& kind) {
  return std::visit(
      [](const auto& k) -> Type {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DictKeyKind::Scalar>) {
          return typing::scalar(ast::Stage::Static, scalar_kind_of(k.kind));
        } else if constexpr (std::is_same_v<K, DictKeyKind::RangeNat>) {
          return Type::RangeNat{k.bound.expr()};
        } else if constexpr (std::is_same_v<K, DictKeyKind::String>) {
          return Type::String{};
        } else if constexpr (std::is_same_v<K, DictKeyKind::Literal>) {
          return Type::LiteralString{ast::located(k.variants)};
        } else {
          // This last branch takes whatever the tests above leave, today only the category label;
          // a new alternative of the variant needs its own branch before it.
          return Type::CategoryLabel{ast::located(k.name)};
        }
      },
      kind.node);
}
Type kind_type(const TotalDictKeyKind& kind) {
  // The alternatives of `TotalDictKeyKind` are aliases of the structs in `DictKeyKind`, so each
  // one can be wrapped again without conversion. The text and debug overloads widen in the same
  // way.
  return std::visit([](const auto& k) { return kind_type(DictKeyKind{k}); }, kind.node);
}

template <class Kind>
Type kinds_type(const KeyKinds<Kind>& kinds) {
  // A single kind gives its bare type, while a vector gives a tuple type even when it holds one
  // kind. The two forms are therefore not interchangeable for a one-component key.
  if (const auto* one = std::get_if<Kind>(&kinds.node)) return kind_type(*one);
  std::vector<typing::TypeRef> components;
  for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node)) {
    components.push_back(typing::unlocated(kind_type(kind)));
  }
  return Type::Tuple{std::move(components)};
}

// The key type of keys given by an expression: the labels of a category label give that
// label; any other set gives its elements. Identity stream conversions are looked through.
Type expression_key_type(const DictKeyExpression& keys) {
  typing::ExprRef set = typing::strip_redundant_to_stream(keys.inner.expr());
  if (const auto* labels = set->inner.get_if<typing::Expr::IterCategoryLabels>()) {
    return Type::CategoryLabel{ast::located(labels->name, set->src_span)};
  }
  // The set itself is kept inside the type, so `key_set_type` can later look into it and split a
  // product into its component types.
  return Type::ElementOf{std::move(set)};
}

template <class Kind>
Type spec_key_type(const KeysSpec<Kind>& spec) {
  // For an expression the type is derived from the stream alone; the kinds stored beside it in
  // `key_type` are not consulted here.
  if (const auto* keys = std::get_if<DictKeyExpression>(&spec.node)) {
    return expression_key_type(*keys);
  }
  return kinds_type(std::get<KeyKinds<Kind>>(spec.node));
}

// `(a, b)[k]` with a constant k is the k-th component itself; any other bound stays.
typing::ExprRef tuple_component_of(const typing::ExprRef& bound) {
  const auto* subscript = bound->inner.get_if<typing::Expr::Subscript>();
  // Only a single subscript on a tuple written out in place is resolved; two subscripts, or a
  // subscript on another body, return the bound untouched.
  if (subscript == nullptr || subscript->subscripts.inner.size() != 1) return bound;
  const auto* tuple = subscript->body->inner.get_if<typing::Expr::Tuple>();
  if (tuple == nullptr) return bound;
  std::optional<std::int64_t> k = typing::eval_const_int_expr(*subscript->subscripts.inner.front());
  // A subscript that is not constant or lies outside the tuple also leaves the bound as it is. For
  // `(n, m)`, k = 1 gives m, while k = 2 and k = -1 return the subscript expression unchanged.
  if (!k || *k < 0 || static_cast<std::size_t>(*k) >= tuple->components.size()) return bound;
  return tuple->components[static_cast<std::size_t>(*k)];
}

// The key type of one key set written inside a product of key sets: a size, a list of
// strings or the labels of a category label; none for anything else.
std::optional<Type> key_set_component_type(const typing::ExprRef& component) {
  typing::ExprRef set = typing::strip_redundant_to_stream(component);
  if (const auto* labels = set->inner.get_if<typing::Expr::IterCategoryLabels>()) {
    return Type::CategoryLabel{ast::located(labels->name)};
  }
  // String lists are read before the size check because `static_natural_size_of` takes them only
  // when their type is accepted as a one-string array. A list such as `["a", "b"]` gets its
  // literal type here without depending on that test.
  if (std::optional<ast::Variants> strings = string_list_literal(component)) {
    return kind_type(DictKeyKind{DictKeyKind::Literal{std::move(*strings)}});
  }
  auto kind = static_natural_size_of(component);
  // The error of the size check is dropped on purpose: none tells `key_set_type` to give up on the
  // product and keep the key type it was given.
  if (!kind) return std::nullopt;
  return kind_type(*kind);
}

// Narrows one kind to a bounded one. Scalars and plain strings have no finite set of values and
// fail; ranges, literals and category labels are copied over unchanged.
std::expected<TotalDictKeyKind, ast::ConversionError> total_kind(const DictKeyKind& kind) {
  return std::visit(
      [](const auto& k) -> std::expected<TotalDictKeyKind, ast::ConversionError> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DictKeyKind::Scalar>) {
          return std::unexpected(ast::could_not_convert(
              "unbounded key of type " + std::string(scalar_key_kind_name(k.kind)), "bounded key"));
        } else if constexpr (std::is_same_v<K, DictKeyKind::String>) {
          return std::unexpected(ast::could_not_convert("undeterminate String", "bounded key"));
        } else {
          // Compiles only for alternatives that `TotalDictKeyKind` also has, so a new kind missing
          // there must be given a rejecting branch above.
          return TotalDictKeyKind{k};
        }
      },
      kind.node);
}

typing::TypingError typing_error(diagnostics::TypeErrorMessage error) {
  return typing::wrap_type_error_with_call_stack(std::move(error));
}

// The kind of one key type argument.
std::expected<DictKeyKind, ast::ConversionError> argument_kind(const KeyTypeArgument& argument) {
  return std::visit(
      [](const auto& a) -> std::expected<DictKeyKind, ast::ConversionError> {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, KeyTypeArgument::StringType>) {
          return DictKeyKind{DictKeyKind::String{}};
        } else if constexpr (std::is_same_v<A, KeyTypeArgument::DataType>) {
          auto kind = scalar_key_kind(a.kind);
          if (!kind) return std::unexpected(std::move(kind.error()));
          return DictKeyKind{DictKeyKind::Scalar{*kind}};
        } else if constexpr (std::is_same_v<A, KeyTypeArgument::Size>) {
          // `resolve_key_type` handles sizes before it calls this function, because their check
          // can fail with a typing error, which the `ConversionError` result here cannot carry.
          // Any new caller has to do the same.
          support::throw_internal_error("a size key type reached the kind of a named key type");
        } else if constexpr (std::is_same_v<A, KeyTypeArgument::Strings>) {
          return DictKeyKind{DictKeyKind::Literal{ast::Variants(a.names)}};
        } else {
          return DictKeyKind{DictKeyKind::CategoryLabel{a.name}};
        }
      },
      argument.node);
}

// The kind of a key type argument; a size n stands for the naturals below the literal n.
std::expected<DictKeyKind, diagnostics::ModelError> resolve_key_type(
    typing::TypingEnv& env, const KeyTypeArgument& argument) {
  // A size goes through the same natural check as a bound written as an expression, so both end up
  // as a `StaticNaturalExpression`. A size of 5 becomes the range with bound 5, that is the keys 0
  // to 4.
  if (const auto* size = std::get_if<KeyTypeArgument::Size>(&argument.node)) {
    auto bound = typing::expect_static_natural_type(
        typing::typed_natural_literal(static_cast<std::int64_t>(size->n)));
    if (auto* error = std::get_if<typing::TypingError>(&bound)) {
      return std::unexpected(diagnostics::lift_typing_error(std::move(*error)));
    }
    return DictKeyKind{DictKeyKind::RangeNat{std::get<typing::StaticNaturalExpression>(bound)}};
  }
  // Conversion errors are wrapped into a `ModelError` so that callers see one error type, whether
  // a size or a named type failed.
  auto kind = argument_kind(argument);
  if (!kind)
    return std::unexpected(diagnostics::ModelError::wrap(ME{ME::ConversionError{kind.error()}}));
  return *kind;
}

// Lower-case words for the texts of declarations; the capitalised ones for debug output and errors
// come from `scalar_key_kind_name`.
void write_scalar_key_kind_text(std::string& out, ScalarKeyKind kind) {
  switch (kind) {
    case ScalarKeyKind::Binary:
      out += "binary";
      return;
    case ScalarKeyKind::Natural:
      out += "natural";
      return;
    case ScalarKeyKind::Integer:
      out += "integer";
      return;
  }
}

template <class Kind>
std::string kinds_text(const KeyKinds<Kind>& kinds) {
  // One kind is printed bare and a vector in parentheses: natural alone gives `natural`, while
  // natural and String as tuple components give `(natural, String)`.
  if (const auto* one = std::get_if<Kind>(&kinds.node)) return key_kind_text(*one);
  std::vector<std::string> texts;
  for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node))
    texts.push_back(key_kind_text(kind));
  return operand_kind_list_text(texts);
}

template <class Kind>
std::string spec_text(const KeysSpec<Kind>& spec) {
  if (const auto* keys = std::get_if<DictKeyExpression>(&spec.node)) {
    // `key_type` holds general kinds even in a total spec, so a total spec given by an expression
    // can still print an unbounded kind, as in `keys: natural`.
    return ast::display_expr(keys->inner.expr()->inner) + ": " + kinds_text(keys->key_type);
  }
  return kinds_text(std::get<KeyKinds<Kind>>(spec.node));
}

template <class Kind>
void kinds_debug(support::DebugWriter& w, const KeyKinds<Kind>& kinds) {
  if (const auto* one = std::get_if<Kind>(&kinds.node)) {
    // `Prim` and `Tuple` here, like `Expr` and `Type` in `spec_debug`, are names used for the
    // output only; they match no C++ type of these variants.
    w.tuple("Prim").field(*one);
  } else {
    w.tuple("Tuple").field(std::get<std::vector<Kind>>(kinds.node));
  }
}

template <class Kind>
void spec_debug(support::DebugWriter& w, const KeysSpec<Kind>& spec) {
  if (const auto* keys = std::get_if<DictKeyExpression>(&spec.node)) {
    w.tuple("Expr").field(*keys);
  } else {
    w.tuple("Type").field(std::get<KeyKinds<Kind>>(spec.node));
  }
}

}  // namespace

namespace {

// Templated on the phase of the tree so that typed and untyped expressions share one reading of
// string lists. It looks at the syntax alone and never at recorded types.
template <class P>
std::optional<ast::Variants> strings_of_list_literal(const ast::ExprRef<P>& expr) {
  using E = ast::AstExpr<P>;
  // A text list already stores its strings together, so there are no element nodes to check one by
  // one.
  if (const auto* texts = expr->inner.template get_if<typename E::TextList>())
    return ast::Variants(texts->texts->texts);
  const auto* list = expr->inner.template get_if<typename E::List>();
  if (list == nullptr) return std::nullopt;
  std::vector<support::Symbol> strings;
  strings.reserve(list->elements.size());
  // Ticked once per element so that reading a very long list can still be interrupted.
  support::InterruptCountdown countdown;
  for (const ast::ExprRef<P>& element : list->elements) {
    countdown.tick();
    const auto* literal = element->inner.template get_if<typename E::Literal>();
    const auto* text =
        literal == nullptr
            ? nullptr
            : literal->literal.inner.template get_if<typename ast::LiteralValue<P>::String>();
    // One element that is not a string literal rejects the whole list: `["a", 1]` gives none, not
    // just "a". An empty list never gets here and yields variants built from no strings, which
    // differs from none.
    if (text == nullptr) return std::nullopt;
    strings.push_back(support::Symbol::intern(text->value.inner));
  }
  return ast::Variants(strings);
}

}  // namespace

std::optional<ast::Variants> string_list_literal(const typing::ExprRef& expr) {
  return strings_of_list_literal(expr);
}

std::optional<ast::Variants> string_list_literal(const typing::LatexExprRef& expr) {
  return strings_of_list_literal(expr);
}

std::expected<TotalDictKeyKind, diagnostics::ModelError> static_natural_size_of(
    const typing::ExprRef& expr) {
  // The shape of the expression is tested first, so the type comparison runs for list literals
  // only. A list that fails the type test goes on to the natural check and reports that check's
  // error.
  if ((expr->inner.get_if<typing::Expr::List>() != nullptr ||
       expr->inner.get_if<typing::Expr::TextList>() != nullptr) &&
      typing::accepts(typing::compare_types(typing::recorded_type(*expr), one_string_array()))) {
    // A list can have the accepted type and still hold elements that are not literals; it then
    // also falls through to the natural check.
    if (std::optional<ast::Variants> strings = string_list_literal(expr))
      return TotalDictKeyKind{DictKeyKind::Literal{std::move(*strings)}};
  }
  auto bound = typing::expect_static_natural_type(expr);
  if (auto* error = std::get_if<typing::TypingError>(&bound)) {
    return std::unexpected(diagnostics::lift_typing_error(std::move(*error)));
  }
  return TotalDictKeyKind{DictKeyKind::RangeNat{std::get<typing::StaticNaturalExpression>(bound)}};
}

// Float leaves the switch and is rejected below. A scalar kind without a case of its own would
// take the same way out, so it would be refused rather than treated as a key.
std::expected<ScalarKeyKind, ast::ConversionError> scalar_key_kind(ast::ScalarKind kind) {
  switch (kind) {
    case ast::ScalarKind::Binary:
      return ScalarKeyKind::Binary;
    case ast::ScalarKind::Natural:
      return ScalarKeyKind::Natural;
    case ast::ScalarKind::Integer:
      return ScalarKeyKind::Integer;
    case ast::ScalarKind::Float:
      break;
  }
  std::string from;
  ast::fmt_scalar_kind(from, kind);
  return std::unexpected(ast::could_not_convert(std::move(from), "Dictionary key"));
}

// Classifies one key component by its type. Tuples and `ElementOf` types are not unpacked here and
// end in the final error, so a caller with such a type must take it apart first, as
// `dict_param_element_type` does.
typing::TypingResult<DictKeyKind> dict_key_kind_of_type(const Type& type) {
  if (type.is<Type::String>()) return DictKeyKind{DictKeyKind::String{}};
  if (const auto* literal = type.get_if<Type::LiteralString>()) {
    return DictKeyKind{DictKeyKind::Literal{literal->variants.inner}};
  }
  if (const auto* label = type.get_if<Type::CategoryLabel>()) {
    return DictKeyKind{DictKeyKind::CategoryLabel{label->name.inner}};
  }
  // A scalar that is not static skips this block and gets the InstanceNotFound error at the end,
  // whereas a static float enters it and gets the conversion error. The two cases therefore
  // produce different messages.
  if (const auto* scalar = type.get_if<Type::Scalar>();
      scalar && scalar->mode == ast::Stage::Static) {
    auto kind = scalar_key_kind(scalar->kind);
    if (!kind) {
      return typing_error(diagnostics::TypeErrorMessage{
          diagnostics::TypeErrorMessage::ConversionError{std::move(kind.error())}});
    }
    return DictKeyKind{DictKeyKind::Scalar{*kind}};
  }
  if (const auto* range = type.get_if<Type::RangeNat>()) {
    auto bound = typing::expect_static_natural_type(range->upper_bound);
    // A range type is expected to carry a bound that already passes the natural check, so a
    // failure here counts as an internal error and not as a user's mistake.
    if (std::holds_alternative<typing::TypingError>(bound)) {
      support::throw_internal_error("called `Result::unwrap()` on an `Err` value");
    }
    return DictKeyKind{DictKeyKind::RangeNat{std::get<typing::StaticNaturalExpression>(bound)}};
  }
  return typing_error(diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::InstanceNotFound{
      "use as a partial dictionary key", typing::type_ref(type), {}}});
}

typing::TypingResult<DictKeyExpression> dict_param_element_type(typing::TypingEnv& env,
                                                                const typing::LatexExprRef& expr) {
  auto stream = typing::box_located_expr_with_name(env, expr);
  if (auto* error = std::get_if<typing::TypingError>(&stream)) return std::move(*error);
  typing::StreamExpression keys = std::move(std::get<typing::StreamExpression>(stream));
  // `element` points into type nodes reached through `keys`, which is why `keys` is moved from
  // only in the return statements, after the last read of `*element`.
  const Type* element = &keys.element_type()->inner;
  // The elements of a stream may themselves be typed as elements of another set. The loop follows
  // these links until it reaches a type that is not `ElementOf`, whose kind can then be
  // determined; the returned stream stays the original one.
  while (const auto* member = element->get_if<Type::ElementOf>()) {
    const auto* set = typing::recorded_type(*member->set).get_if<Type::Stream>();
    if (set == nullptr) {
      support::throw_internal_error(
          "internal error: entered unreachable code: ElementOf must wrap a Stream type");
    }
    element = &set->element->inner;
  }
  // Tuples are opened one level deep. Each component must be a key kind by itself, so a nested
  // tuple fails, and the first failing component decides the error.
  if (const auto* tuple = element->get_if<Type::Tuple>()) {
    std::vector<DictKeyKind> components;
    for (const typing::TypeRef& component : tuple->components) {
      auto kind = dict_key_kind_of_type(component->inner);
      if (auto* error = std::get_if<typing::TypingError>(&kind)) return std::move(*error);
      components.push_back(std::move(std::get<DictKeyKind>(kind)));
    }
    return DictKeyExpression{std::move(keys), KeyKinds<DictKeyKind>{std::move(components)}};
  }
  // A key that is not a tuple is stored as the single kind, not as a vector of one, which keeps
  // its text and type free of the tuple form.
  auto kind = dict_key_kind_of_type(*element);
  if (auto* error = std::get_if<typing::TypingError>(&kind)) return std::move(*error);
  // Made in place: GCC 12 takes the variant's other member for uninitialised in a temporary.
  KeyKinds<DictKeyKind> kinds{decltype(KeyKinds<DictKeyKind>::node)(
      std::in_place_index<0>, std::move(std::get<DictKeyKind>(kind)))};
  return DictKeyExpression{std::move(keys), std::move(kinds)};
}

std::expected<DictKeysSpec, diagnostics::ModelError> dict_keys_spec_from_argument(
    typing::TypingEnv& env, const DictKeysArgument& argument) {
  if (const auto* one = std::get_if<KeyTypeArgument>(&argument.node)) {
    auto kind = resolve_key_type(env, *one);
    if (!kind) return std::unexpected(std::move(kind.error()));
    // Built in place: g++ 12 takes the vector of a moved temporary's other alternative for
    // uninitialized (-Wmaybe-uninitialized).
    return std::expected<DictKeysSpec, diagnostics::ModelError>(
        std::in_place,
        decltype(DictKeysSpec::node)(std::in_place_type<KeyKinds<DictKeyKind>>, std::move(*kind)));
  }
  if (const auto* many = std::get_if<std::vector<KeyTypeArgument>>(&argument.node)) {
    std::vector<DictKeyKind> kinds;
    // Items keep their order, since position i describes component i of the key, and the first
    // item that fails ends the resolution. A vector of one item still means tuple keys with one
    // component.
    for (const KeyTypeArgument& item : *many) {
      auto kind = resolve_key_type(env, item);
      if (!kind) return std::unexpected(std::move(kind.error()));
      kinds.push_back(std::move(*kind));
    }
    return DictKeysSpec{KeyKinds<DictKeyKind>{std::move(kinds)}};
  }
  const typing::LatexExprRef& expr = std::get<typing::LatexExprRef>(argument.node);
  // A failed inference is not reported at this point. The expression falls through to
  // `dict_param_element_type`, and its error is the one the caller sees.
  auto typed = typing::infer_type(env, expr);
  if (auto* ok = std::get_if<typing::ExprRef>(&typed)) {
    // The size reading comes first, and its error is discarded because the expression may still be
    // a stream. A static natural n gives a range kind with bound n; a set of keys fails this check
    // and is read as a stream below.
    if (auto size = static_natural_size_of(*ok)) {
      return DictKeysSpec{KeyKinds<DictKeyKind>{
          std::visit([](const auto& k) { return DictKeyKind{k}; }, size->node)}};
    }
  }
  auto keys = dict_param_element_type(env, expr);
  if (auto* error = std::get_if<typing::TypingError>(&keys)) {
    return std::unexpected(diagnostics::lift_typing_error(std::move(*error)));
  }
  return DictKeysSpec{std::move(std::get<DictKeyExpression>(keys))};
}

std::expected<TotalDictKeysSpec, ast::ConversionError> total_dict_keys_spec(
    const DictKeysSpec& spec) {
  // An expression spec is carried over with its kinds as they are; `total_kind` is applied only to
  // specs written as key kinds.
  if (const auto* keys = std::get_if<DictKeyExpression>(&spec.node))
    return TotalDictKeysSpec{*keys};
  const auto& kinds = std::get<KeyKinds<DictKeyKind>>(spec.node);
  if (const auto* one = std::get_if<DictKeyKind>(&kinds.node)) {
    auto kind = total_kind(*one);
    if (!kind) return std::unexpected(std::move(kind.error()));
    // Built in place: g++ 12 takes the vector of a moved temporary's other alternative for
    // uninitialized (-Wmaybe-uninitialized).
    return std::expected<TotalDictKeysSpec, ast::ConversionError>(
        std::in_place, decltype(TotalDictKeysSpec::node)(
                           std::in_place_type<KeyKinds<TotalDictKeyKind>>, std::move(*kind)));
  }
  std::vector<TotalDictKeyKind> total;
  for (const DictKeyKind& kind : std::get<std::vector<DictKeyKind>>(kinds.node)) {
    // One unbounded component fails the whole tuple: a range followed by String returns the error
    // for String, and the range already converted is dropped.
    auto converted = total_kind(kind);
    if (!converted) return std::unexpected(std::move(converted.error()));
    total.push_back(std::move(*converted));
  }
  return std::expected<TotalDictKeysSpec, ast::ConversionError>(
      std::in_place, KeyKinds<TotalDictKeyKind>{std::move(total)});
}

// Handles two forms of key. An `ElementOf` over a written-out product becomes a tuple of component
// types, so `(n, L)` with a size n and a category label L gives a tuple of a range below n and
// that label. A key that is already a tuple only has its range bounds simplified.
Type key_set_type(const Type& key) {
  if (const auto* element_of = key.get_if<Type::ElementOf>()) {
    typing::ExprRef set = typing::strip_redundant_to_stream(element_of->set);
    // the stream of a tuple of sets is their product
    if (const auto* to_stream = set->inner.get_if<typing::Expr::ToStream>()) {
      // The stream is unwrapped only when its operand is a written-out tuple. Other streams stay
      // wrapped, are not recognised as a product, and leave the key type unchanged.
      if (to_stream->operand->inner.is<typing::Expr::Tuple>()) {
        // The operand is held in a local first because `to_stream` points into the node that `set`
        // refers to and must not be read once `set` has been replaced.
        typing::ExprRef operand = to_stream->operand;
        set = std::move(operand);
      }
    }
    const auto* product = set->inner.get_if<typing::Expr::Tuple>();
    if (product == nullptr) return key;
    std::vector<typing::TypeRef> components;
    for (const typing::ExprRef& component : product->components) {
      std::optional<Type> type = key_set_component_type(component);
      // It is all or nothing: one component that cannot be typed returns the original key, so a
      // partly converted tuple never gets out.
      if (!type) return key;
      components.push_back(typing::unlocated(std::move(*type)));
    }
    return Type::Tuple{std::move(components)};
  }
  const auto* tuple = key.get_if<Type::Tuple>();
  if (tuple == nullptr) return key;
  std::vector<typing::TypeRef> components;
  for (const typing::TypeRef& component : tuple->components) {
    const auto* range = component->inner.get_if<Type::RangeNat>();
    // Components other than ranges are reused as they are. A range bounded by `(n, m)[0]` is
    // rebuilt with bound n, so it has the same form as a range written with n directly.
    components.push_back(range == nullptr ? component
                                          : typing::unlocated(Type::RangeNat{
                                                tuple_component_of(range->upper_bound)}));
  }
  return Type::Tuple{std::move(components)};
}

Type dict_key_type_of_param(const DictKeysSpec& spec) { return spec_key_type(spec); }
Type dict_key_type_of_param(const TotalDictKeysSpec& spec) { return spec_key_type(spec); }

std::string key_kind_text(const DictKeyKind& kind) {
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        std::string out;
        if constexpr (std::is_same_v<K, DictKeyKind::Scalar>) {
          write_scalar_key_kind_text(out, k.kind);
        } else if constexpr (std::is_same_v<K, DictKeyKind::RangeNat>) {
          out = ast::display_expr(k.bound.expr()->inner);
        } else if constexpr (std::is_same_v<K, DictKeyKind::String>) {
          out = "String";
        } else if constexpr (std::is_same_v<K, DictKeyKind::Literal>) {
          out = "Literal[";
          bool first = true;
          for (support::Symbol text : k.variants) {
            if (!first) out += ", ";
            first = false;
            // Strings are written in their quoted debug form, unlike the category label below,
            // whose name appears bare.
            out += support::debug_string(text);
          }
          out += "]";
        } else {
          out = "CategoryLabel(" + std::string(k.name.text()) + ")";
        }
        return out;
      },
      kind.node);
}
std::string key_kind_text(const TotalDictKeyKind& kind) {
  return std::visit([](const auto& k) { return key_kind_text(DictKeyKind{k}); }, kind.node);
}
std::string key_kinds_text(const KeyKinds<DictKeyKind>& kinds) { return kinds_text(kinds); }
std::string key_kinds_text(const KeyKinds<TotalDictKeyKind>& kinds) { return kinds_text(kinds); }
std::string dict_keys_spec_text(const DictKeysSpec& spec) { return spec_text(spec); }
std::string dict_keys_spec_text(const TotalDictKeysSpec& spec) { return spec_text(spec); }

// Joins texts that are already rendered. A single text gives `(n)`, without the trailing comma
// that Python writes for a one-element tuple.
std::string operand_kind_list_text(const std::vector<std::string>& texts) {
  std::string out = "(";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ", ";
    out += texts[i];
  }
  return out + ")";
}

void debug_fmt(support::DebugWriter& w, ScalarKeyKind kind) { w.unit(scalar_key_kind_name(kind)); }

void debug_fmt(support::DebugWriter& w, const DictKeyKind& kind) {
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, DictKeyKind::Scalar>) {
          w.tuple("Scalar").field(k.kind);
        } else if constexpr (std::is_same_v<K, DictKeyKind::RangeNat>) {
          w.tuple("RangeNat").field(k.bound);
        } else if constexpr (std::is_same_v<K, DictKeyKind::String>) {
          // String carries no data, so it is written as a bare name, while the other kinds wrap
          // their value.
          w.unit("String");
        } else if constexpr (std::is_same_v<K, DictKeyKind::Literal>) {
          w.tuple("Literal").field(k.variants);
        } else {
          w.tuple("CategoryLabel").field(k.name);
        }
      },
      kind.node);
}
// Prints exactly what the matching `DictKeyKind` prints, so debug output does not show which of
// the two types a value had.
void debug_fmt(support::DebugWriter& w, const TotalDictKeyKind& kind) {
  std::visit([&](const auto& k) { debug_fmt(w, DictKeyKind{k}); }, kind.node);
}
void debug_fmt(support::DebugWriter& w, const KeyKinds<DictKeyKind>& kinds) {
  kinds_debug(w, kinds);
}
void debug_fmt(support::DebugWriter& w, const KeyKinds<TotalDictKeyKind>& kinds) {
  kinds_debug(w, kinds);
}
void debug_fmt(support::DebugWriter& w, const DictKeyExpression& keys) {
  w.record("DictKeyExpression").field("inner", keys.inner).field("key_type", keys.key_type);
}
void debug_fmt(support::DebugWriter& w, const DictKeysSpec& spec) { spec_debug(w, spec); }
void debug_fmt(support::DebugWriter& w, const TotalDictKeysSpec& spec) { spec_debug(w, spec); }

}  // namespace bq::model
