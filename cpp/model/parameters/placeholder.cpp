/*
 * Turns the builders' arguments into a checked Placeholder, then derives its declared type and its
 * text forms from that record. new_placeholder settles the representation first (an array, a total
 * dictionary or a partial one) and converts the data type after it, both against the caller's
 * typing environment; an error from either step is handed back as a value. placeholder_type later
 * works from the record alone, with no environment, since sizes and bounds were turned into static
 * natural expressions during construction. Tuple data types are handled by recursion, both when
 * converted and when typed.
 */
#include "model/parameters/placeholder.h"

#include "ast/build.h"
#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"
#include "typing/inference/typing.h"
#include "typing/inference/typing_env.h"

namespace bq::model {
namespace {

using typing::Type;
using ME = diagnostics::ModelErrorMessage;

diagnostics::ModelError model_error(ME error) {
  return diagnostics::ModelError::wrap(std::move(error));
}

// The array-related parameters given, in their order: ndim, shape, jagged.
std::vector<std::string> array_params(const PlaceholderArguments& a) {
  // `ndim` and `shape` count as given when present, so ndim=0 is listed; `jagged` is a plain flag
  // and is listed only when true.
  std::vector<std::string> params;
  if (a.ndim) params.push_back("`ndim`");
  if (a.shape) params.push_back("`shape`");
  if (a.jagged) params.push_back("`jagged`");
  return params;
}

// `dict` holds the dictionary-side names, chosen by the caller; the array-side names are worked
// out here from the arguments.
diagnostics::ModelError conflicting(const PlaceholderArguments& a, std::vector<std::string> dict) {
  return model_error(ME{ME::ConflictingPlaceholderParameters{support::Symbol::intern(a.name),
                                                             std::move(dict), array_params(a)}});
}

typing::LatexExprRef natural_literal(std::int64_t n) {
  ast::LiteralValue<ast::LatexPhase> value =
      ast::LiteralValue<ast::LatexPhase>::Integer{ast::located(n), {}};
  return ast::located_expr<ast::LatexPhase>(
      ast::LatexExpr::Literal{ast::located(std::move(value)), {}});
}

// A single entry holding a tuple spreads over one axis per component.
std::vector<std::optional<typing::LatexExprRef>> spread_tuple_entry(
    typing::TypingEnv& env, const std::vector<std::optional<typing::LatexExprRef>>& entries) {
  // Two or more entries already stand for one axis each, and an absent entry has no expression to
  // type.
  if (entries.size() != 1 || !entries.front()) return entries;
  const typing::LatexExprRef& entry = *entries.front();
  // A typing failure is not reported here: the entry goes back unchanged and meets array_repr's
  // own check of each size.
  auto typed = typing::infer_type(env, entry);
  const auto* ok = std::get_if<typing::ExprRef>(&typed);
  const auto* tuple = ok ? typing::recorded_type(**ok).get_if<Type::Tuple>() : nullptr;
  if (tuple == nullptr) return entries;
  std::vector<std::optional<typing::LatexExprRef>> spread;
  // A lone entry S whose type is a pair becomes the two entries S[0] and S[1]. The components are
  // subscripts of the same expression, so S need not be written as a tuple.
  for (std::size_t i = 0; i < tuple->components.size(); ++i) {
    spread.emplace_back(ast::located_expr<ast::LatexPhase>(
        ast::build::subscript(entry, ast::located(ast::SubscriptItems<ast::LatexPhase>{
                                         natural_literal(static_cast<std::int64_t>(i))}))));
  }
  return spread;
}

std::expected<PlaceholderRepr, diagnostics::ModelError> array_repr(typing::TypingEnv& env,
                                                                   const PlaceholderArguments& a) {
  // `ndim` takes precedence over the number of shape entries; with neither given there are 0 axes,
  // which placeholder_type reads as a single value.
  const std::uint64_t axes = a.ndim ? *a.ndim : a.shape ? a.shape->size() : 0;
  if (auto error = check_placeholder_ndim(support::Symbol::intern(a.name), axes))
    return std::unexpected(std::move(*error));
  // The shape stays absent instead of being filled with absent entries; placeholder_tensor_like
  // makes the `ndim` axes from the count.
  if (!a.shape)
    return PlaceholderRepr{
        PlaceholderRepr::Array{ast::located(a.ndim.value_or(0)), std::nullopt, a.jagged}};
  const auto& supplied = *a.shape;
  // Both may be given if they agree: ndim=2 beside a shape of three entries is refused. The error
  // shows the entries as supplied, with absent ones kept in their places.
  if (a.ndim && *a.ndim != supplied.size()) {
    std::vector<std::optional<diagnostics::LatexExprRef>> shown;
    for (const auto& entry : supplied) {
      shown.push_back(entry ? std::optional<diagnostics::LatexExprRef>(entry->shared())
                            : std::nullopt);
    }
    return std::unexpected(model_error(ME{ME::InconsistentDimensionAndShape{
        support::Symbol::intern(a.name), *a.ndim, std::move(shown)}}));
  }
  std::vector<ShapeEntry> checked;
  // Absent entries are carried over, not dropped, so that each later size keeps its axis position.
  // The first entry that is no static natural expression ends the call.
  for (const auto& entry : spread_tuple_entry(env, supplied)) {
    if (!entry) {
      checked.emplace_back(std::nullopt);
      continue;
    }
    auto view = typing::new_static_natural_expression(env, *entry);
    if (auto* error = std::get_if<typing::TypingError>(&view)) {
      return std::unexpected(diagnostics::lift_typing_error(std::move(*error)));
    }
    checked.emplace_back(std::move(std::get<typing::StaticNaturalExpression>(view)));
  }
  return PlaceholderRepr{PlaceholderRepr::Array{ast::located(a.ndim.value_or(supplied.size())),
                                                ast::located(std::move(checked)), a.jagged}};
}

// Reads `dict_keys` without testing it, so the caller must have found it present.
std::expected<PlaceholderRepr, diagnostics::ModelError> dict_repr(typing::TypingEnv& env,
                                                                  const PlaceholderArguments& a) {
  if (a.jagged || a.ndim || a.shape) {
    std::vector<std::string> dict{"`dict_keys`"};
    // Named in the error whenever it was given, even as false.
    if (a.partial_dict) dict.push_back("`partial_dict`");
    return std::unexpected(conflicting(a, std::move(dict)));
  }
  auto spec = dict_keys_spec_from_argument(env, *a.dict_keys);
  if (!spec) return std::unexpected(std::move(spec.error()));
  // An absent `partial_dict` means the same as false: the dictionary is total. A partial one keeps
  // the key specification as it is, while a total one needs the further conversion below, which
  // can fail.
  if (a.partial_dict.value_or(false))
    return PlaceholderRepr{PlaceholderRepr::PartialDict{std::move(*spec)}};
  auto total = total_dict_keys_spec(*spec);
  if (!total)
    return std::unexpected(model_error(ME{ME::ConversionError{std::move(total.error())}}));
  return PlaceholderRepr{PlaceholderRepr::TotalDict{std::move(*total)}};
}

// Chooses between dictionary and array. `dict_keys` decides first; everything left without it is
// an array, including a placeholder given neither `ndim` nor `shape`.
std::expected<PlaceholderRepr, diagnostics::ModelError> placeholder_repr_of(
    typing::TypingEnv& env, const PlaceholderArguments& a) {
  if (a.dict_keys) return dict_repr(env, a);
  // Presence is tested, not the value: partial_dict=false beside `ndim` is refused as well.
  if ((a.ndim || a.shape) && a.partial_dict)
    return std::unexpected(conflicting(a, {"`partial_dict`"}));
  // Covers `jagged` given without `ndim` or `shape`, which the test above lets through; the error
  // then lists `jagged` alone on the array side.
  if (!a.ndim && !a.shape && a.jagged && a.partial_dict) {
    return std::unexpected(conflicting(a, {"`partial_dict`"}));
  }
  return array_repr(env, a);
}

}  // namespace

std::optional<diagnostics::ModelError> check_placeholder_ndim(support::Symbol name,
                                                              std::uint64_t ndim) {
  // The limit itself is allowed: 64 axes pass, 65 are refused.
  if (ndim <= kMaxPlaceholderDimensions) return std::nullopt;
  return model_error(ME{ME::TooManyDimensions{name, ndim, kMaxPlaceholderDimensions}});
}

std::expected<PlaceholderDtype, diagnostics::ModelError> placeholder_dtype_from_argument(
    const DtypeArgument& argument, typing::TypingEnv& env) {
  using R = std::expected<PlaceholderDtype, diagnostics::ModelError>;
  return std::visit(
      [&](const auto& a) -> R {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, DtypeArgument::DataType>) {
          return PlaceholderDtype{PlaceholderDtype::Scalar{a.kind}};
        } else if constexpr (std::is_same_v<A, DtypeArgument::LabelName>) {
          if (env.category_labels.find(a.name) == nullptr) {
            // The known labels are gathered only on this failing path, so that the error can list
            // them beside the unknown name.
            std::vector<support::Symbol> labels;
            for (const auto& entry : env.category_labels) labels.push_back(entry.first);
            return std::unexpected(model_error(ME{ME::Namespace{diagnostics::NamespaceErrorMessage{
                diagnostics::NamespaceErrorMessage::UndefinedCategoryLabel{a.name,
                                                                           std::move(labels)}}}}));
          }
          return PlaceholderDtype{PlaceholderDtype::CategoryLabel{a.name}};
        } else if constexpr (std::is_same_v<A, typing::LatexExprRef>) {
          // The bound passes the same check as a shape size, so placeholder_element_type can use
          // it without checking again.
          auto bound = typing::new_static_natural_expression(env, a);
          if (auto* error = std::get_if<typing::TypingError>(&bound)) {
            return std::unexpected(diagnostics::lift_typing_error(std::move(*error)));
          }
          return PlaceholderDtype{
              PlaceholderDtype::RangeNat{std::get<typing::StaticNaturalExpression>(bound)}};
        } else {
          // Components are converted in order and may be tuples themselves. The first failure is
          // returned as it stands, without the component's position, and an empty list gives a
          // tuple with no components.
          PlaceholderDtype::Tuple tuple;
          for (const DtypeArgument& component : a) {
            auto converted = placeholder_dtype_from_argument(component, env);
            if (!converted) return converted;
            tuple.components.push_back(std::move(*converted));
          }
          return PlaceholderDtype{std::move(tuple)};
        }
      },
      argument.node);
}

std::expected<Placeholder, diagnostics::ModelError> new_placeholder(
    typing::TypingEnv& env, const PlaceholderArguments& arguments) {
  auto repr = placeholder_repr_of(env, arguments);
  if (!repr) return std::unexpected(std::move(repr.error()));
  const support::Symbol name = support::Symbol::intern(arguments.name);
  auto dtype = placeholder_dtype_from_argument(arguments.dtype, env);
  if (!dtype) return std::unexpected(std::move(dtype.error()));
  // The description and LaTeX text are copied as given, with no check.
  return Placeholder{name, std::move(*repr), std::move(*dtype), arguments.description,
                     arguments.latex};
}

Type placeholder_element_type(const PlaceholderDtype& dtype) {
  return std::visit(
      [](const auto& d) -> Type {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, PlaceholderDtype::Scalar>) {
          return typing::scalar(ast::Stage::Static, d.kind);
        } else if constexpr (std::is_same_v<D, PlaceholderDtype::RangeNat>) {
          // The type carries the bound as an expression, not as a number.
          return Type::RangeNat{d.bound.expr()};
        } else if constexpr (std::is_same_v<D, PlaceholderDtype::CategoryLabel>) {
          return Type::CategoryLabel{ast::located(d.name)};
        } else {
          std::vector<typing::TypeRef> components;
          for (const PlaceholderDtype& c : d.components) {
            // Nesting is kept: a tuple of a scalar and a tuple gives a tuple type of the same
            // form, its components in the same order.
            components.push_back(typing::unlocated(placeholder_element_type(c)));
          }
          return Type::Tuple{std::move(components)};
        }
      },
      dtype.node);
}

PlaceholderTensorLike placeholder_tensor_like(const PlaceholderRepr::Array& array,
                                              const PlaceholderDtype& dtype) {
  PlaceholderTensorLike result{
      array.jagged, {}, typing::unlocated(placeholder_element_type(dtype))};
  // A stored shape sets the number of axes by its entries; `ndim` is read only without one. With
  // ndim=2 and no shape, both axes are inferred from the data.
  if (array.shape) {
    for (const ShapeEntry& entry : array.shape->inner) {
      result.shape.push_back(entry ? typing::DimSpec::of(typing::size_index_type(*entry))
                                   : typing::DimSpec::inferred_from_data());
    }
  } else {
    result.shape.assign(array.ndim.inner, typing::DimSpec::inferred_from_data());
  }
  return result;
}

Type placeholder_type(const Placeholder& placeholder) {
  if (const auto* array = std::get_if<PlaceholderRepr::Array>(&placeholder.repr.node)) {
    PlaceholderTensorLike tensor_like = placeholder_tensor_like(*array, placeholder.dtype);
    // Tested before `jagged`, so an array with no axes has its element type as its type, whatever
    // the flag says.
    if (tensor_like.shape.empty()) return tensor_like.element->inner;
    if (tensor_like.jagged) {
      return Type::Jagged{typing::JaggedSpec{std::move(tensor_like.shape), tensor_like.element}};
    }
    return Type::Tensor{
        typing::make_tensor_spec(std::move(tensor_like.shape), tensor_like.element)};
  }
  // For dictionaries the data type describes the values; the key type comes from the key
  // specification.
  typing::TypeRef value = typing::unlocated(placeholder_element_type(placeholder.dtype));
  if (const auto* total = std::get_if<PlaceholderRepr::TotalDict>(&placeholder.repr.node)) {
    return typing::make_total_dict_type(typing::unlocated(dict_key_type_of_param(total->spec)),
                                        std::move(value));
  }
  // With the array and the total dictionary ruled out, this is the one alternative left, so
  // std::get cannot throw here.
  const auto& partial = std::get<PlaceholderRepr::PartialDict>(placeholder.repr.node);
  return typing::make_partial_dict_type(typing::unlocated(dict_key_type_of_param(partial.spec)),
                                        std::move(value));
}

std::string placeholder_repr(const Placeholder& placeholder) {
  std::string out = "Placeholder(name=" + support::debug_string(placeholder.name) + ", ";
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, PlaceholderRepr::Array>) {
          out += "ndim=" + std::to_string(r.ndim.inner) + ", ";
          if (r.shape) {
            out += "shape=[";
            for (std::size_t i = 0; i < r.shape->inner.size(); ++i) {
              if (i != 0) out += ", ";
              const ShapeEntry& entry = r.shape->inner[i];
              // An absent size prints as a colon, so a size N followed by one left to the data
              // gives `shape=[N, :]`.
              out += entry ? ast::display_expr(entry->expr()->inner) : ":";
            }
            out += "], ";
          }
        } else {
          // Total and partial dictionaries share this branch, and both print as `dict`.
          out += "dict, dict_keys=" + dict_keys_spec_text(r.spec) + ", ";
        }
      },
      placeholder.repr.node);
  out += "dtype=" + support::debug_string(placeholder.dtype) + ", ";
  const auto* array = std::get_if<PlaceholderRepr::Array>(&placeholder.repr.node);
  // A dictionary has no such flag and prints `jagged=false`.
  out += std::string("jagged=") + (array && array->jagged ? "true" : "false") + ", ";
  if (placeholder.custom_latex)
    out += "latex=" + support::debug_string(*placeholder.custom_latex) + ", ";
  // Each field brings its own comma and space, which is why the text ends in `, )`. The
  // description is not printed.
  return out + ")";
}

void debug_fmt(support::DebugWriter& w, const PlaceholderDtype& dtype) {
  std::visit(
      [&](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, PlaceholderDtype::Scalar>) {
          w.tuple("Scalar").field(d.kind);
        } else if constexpr (std::is_same_v<D, PlaceholderDtype::RangeNat>) {
          w.tuple("RangeNat").field(d.bound);
        } else if constexpr (std::is_same_v<D, PlaceholderDtype::CategoryLabel>) {
          w.tuple("CategoryLabel").field(d.name);
        } else {
          w.tuple("Tuple").field(d.components);
        }
      },
      dtype.node);
}

// Unlike placeholder_repr, this form tells total and partial dictionaries apart by name.
void debug_fmt(support::DebugWriter& w, const PlaceholderRepr& repr) {
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, PlaceholderRepr::Array>) {
          w.record("Array").field("ndim", r.ndim).field("shape", r.shape).field("jagged", r.jagged);
        } else if constexpr (std::is_same_v<R, PlaceholderRepr::TotalDict>) {
          w.record("TotalDict").field("spec", r.spec);
        } else {
          w.record("PartialDict").field("spec", r.spec);
        }
      },
      repr.node);
}

// Writes every field of the record, the description included, and passes the optional ones on even
// when they are absent.
void debug_fmt(support::DebugWriter& w, const Placeholder& placeholder) {
  w.record("Placeholder")
      .field("name", placeholder.name)
      .field("repr", placeholder.repr)
      .field("dtype", placeholder.dtype)
      .field("description", placeholder.description)
      .field("custom_latex", placeholder.custom_latex);
}

}  // namespace bq::model
