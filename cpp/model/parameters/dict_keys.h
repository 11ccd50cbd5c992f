// The key sets of dictionary parameters: what one key component may be (`DictKeyKind`), the
// kinds a total dictionary admits (`TotalDictKeyKind`: finite ones only), and the spec of a
// key set, given by an expression whose elements are the keys or by key kinds (one, or one
// per component of tuple keys). With the resolution of the `dict_keys` argument, the key type
// of the declared dictionary and the texts of placeholders and errors.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/conversion_error.h"
#include "ast/type.h"
#include "diagnostics/records/declarations.h"
#include "typing/views/scalar_views.h"
#include "typing/views/stream_view.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::model {

enum class ScalarKeyKind : std::uint8_t { Binary, Natural, Integer };

struct DictKeyKind {
  struct Scalar {
    ScalarKeyKind kind = ScalarKeyKind::Natural;
    bool operator==(const Scalar&) const = default;
  };
  struct RangeNat {
    typing::StaticNaturalExpression bound;
    bool operator==(const RangeNat&) const = default;
  };
  struct String {
    bool operator==(const String&) const = default;
  };
  struct Literal {
    ast::Variants variants;
    bool operator==(const Literal&) const = default;
  };
  struct CategoryLabel {
    support::Symbol name;
    bool operator==(const CategoryLabel&) const = default;
  };
  std::variant<Scalar, RangeNat, String, Literal, CategoryLabel> node;
  bool operator==(const DictKeyKind&) const = default;
};

struct TotalDictKeyKind {
  using Literal = DictKeyKind::Literal;
  using CategoryLabel = DictKeyKind::CategoryLabel;
  using RangeNat = DictKeyKind::RangeNat;
  std::variant<Literal, CategoryLabel, RangeNat> node;
  bool operator==(const TotalDictKeyKind&) const = default;
};

// One kind (`Prim`) or one per component of tuple keys (`Tuple`).
template <class Kind>
struct KeyKinds {
  std::variant<Kind, std::vector<Kind>> node;
  bool operator==(const KeyKinds&) const = default;
};

// Keys given as the elements of a stream, with the kinds of those elements.
struct DictKeyExpression {
  typing::StreamExpression inner;
  KeyKinds<DictKeyKind> key_type;
  bool operator==(const DictKeyExpression&) const = default;
};

template <class Kind>
struct KeysSpec {
  std::variant<DictKeyExpression, KeyKinds<Kind>> node;  // Expr, Type
  bool operator==(const KeysSpec&) const = default;
};
using DictKeysSpec = KeysSpec<DictKeyKind>;
using TotalDictKeysSpec = KeysSpec<TotalDictKeyKind>;

// The `dict_keys` argument as the Python layer hands it over: one key type, a tuple of key
// types, or an expression whose values are the keys.
struct KeyTypeArgument {
  struct StringType {};
  struct DataType {
    ast::ScalarKind kind;
  };
  struct Size {
    std::uint64_t n;
  };
  struct Strings {
    std::vector<support::Symbol> names;  // in the order written, repeats included
  };
  struct CategoryLabel {
    support::Symbol name;
  };
  std::variant<StringType, DataType, Size, Strings, CategoryLabel> node;
};
struct DictKeysArgument {
  std::variant<KeyTypeArgument, std::vector<KeyTypeArgument>, typing::LatexExprRef> node;
};

// The strings of a list literal whose elements are all string literals, in order (a repeated
// string keeps its first position); none for any other expression.
std::optional<ast::Variants> string_list_literal(const typing::ExprRef& expr);
// The same read of an expression not yet typed.
std::optional<ast::Variants> string_list_literal(const typing::LatexExprRef& expr);
// The kind of keys a static size expression stands for: the naturals below it, or (a list
// literal of strings of the one-element array type) those strings. Any other expression fails
// with the TypeMismatch of the natural check, as a model error.
std::expected<TotalDictKeyKind, diagnostics::ModelError> static_natural_size_of(
    const typing::ExprRef& expr);

// Binary, Natural and Integer; a float is no key (CouldNotConvertValue to "Dictionary key").
std::expected<ScalarKeyKind, ast::ConversionError> scalar_key_kind(ast::ScalarKind kind);
// InstanceNotFound "use as a partial dictionary key" for a type that is no key component.
typing::TypingResult<DictKeyKind> dict_key_kind_of_type(const typing::Type& type);
// The expression as a stream of keys, with the kinds of its elements.
typing::TypingResult<DictKeyExpression> dict_param_element_type(typing::TypingEnv& env,
                                                                const typing::LatexExprRef& expr);
std::expected<DictKeysSpec, diagnostics::ModelError> dict_keys_spec_from_argument(
    typing::TypingEnv& env, const DictKeysArgument& argument);
// Only finite key sets: a string or scalar key kind fails (CouldNotConvertValue to "bounded
// key"); the first failing kind is reported.
std::expected<TotalDictKeysSpec, ast::ConversionError> total_dict_keys_spec(
    const DictKeysSpec& spec);

// The key type of a dictionary's keys whichever way its key sets were written: a product of
// key sets given as an expression, `(n, L)` read as the keys it yields, is the tuple of the
// key sets' types, as when the same sets are read one by one, and a size taken from a tuple of
// sizes, `(n, m)[0]`, is that size. Any other key type is returned as it is.
typing::Type key_set_type(const typing::Type& key);
typing::Type dict_key_type_of_param(const DictKeysSpec& spec);
typing::Type dict_key_type_of_param(const TotalDictKeysSpec& spec);

// The texts of declarations: "natural", a bound's expression, "String", `Literal["a", "b"]`,
// `CategoryLabel(L)`; tuple keys in parentheses; an expression spec as "keys: kinds".
std::string key_kind_text(const DictKeyKind& kind);
std::string key_kind_text(const TotalDictKeyKind& kind);
std::string key_kinds_text(const KeyKinds<DictKeyKind>& kinds);
std::string key_kinds_text(const KeyKinds<TotalDictKeyKind>& kinds);
std::string dict_keys_spec_text(const DictKeysSpec& spec);
std::string dict_keys_spec_text(const TotalDictKeysSpec& spec);
// "(" texts joined by ", " ")"; "()" for none.
std::string operand_kind_list_text(const std::vector<std::string>& texts);

void debug_fmt(support::DebugWriter& w, ScalarKeyKind kind);
void debug_fmt(support::DebugWriter& w, const DictKeyKind& kind);
void debug_fmt(support::DebugWriter& w, const TotalDictKeyKind& kind);
void debug_fmt(support::DebugWriter& w, const KeyKinds<DictKeyKind>& kinds);
void debug_fmt(support::DebugWriter& w, const KeyKinds<TotalDictKeyKind>& kinds);
void debug_fmt(support::DebugWriter& w, const DictKeyExpression& keys);
void debug_fmt(support::DebugWriter& w, const DictKeysSpec& spec);
void debug_fmt(support::DebugWriter& w, const TotalDictKeysSpec& spec);

}  // namespace bq::model
