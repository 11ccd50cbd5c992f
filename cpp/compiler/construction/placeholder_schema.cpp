/*
 * Evaluates a placeholder declaration in two stages: the element type first, then what the
 * representation leaves to settle, which is the lengths of an array or the category labels named
 * by the keys of a dictionary. The helpers in the unnamed namespace do the second stage and return
 * the first failure they meet. Key specifications are checked but go into the schema unevaluated.
 * Both generation_compile_step overloads pick the resolver and the label table out of their
 * environment and share one evaluation.
 */
#include "compiler/construction/placeholder_schema.h"

#include <optional>
#include <variant>

#include "compiler/construction/construction_state.h"
#include "compiler/construction/evaluate.h"
#include "diagnostics/records/compiler_error.h"

namespace bq::compiler {
namespace {

using model::PlaceholderSchema;
using values::EvalResult;

EvalResult<model::DeclaredShape> declared_lengths(const evaluation::SharedNameResolver& resolver,
                                                  const model::PlaceholderRepr::Array& array) {
  // Without a shape only the number of axes is known, so every length is open: two axes give
  // {nullopt, nullopt}.
  if (!array.shape) return model::DeclaredShape(array.ndim.inner, std::nullopt);
  model::DeclaredShape lengths;
  lengths.reserve(array.shape->inner.size());
  for (const model::ShapeEntry& entry : array.shape->inner) {
    // An open entry keeps its place, so that later lengths stay at their own axis: an open first
    // axis and a second of 3 give {nullopt, 3}.
    if (!entry) {
      lengths.push_back(std::nullopt);
      continue;
    }
    auto n = evaluate_natural(resolver, entry->expr());
    if (!n) return std::unexpected(std::move(n.error()));
    lengths.push_back(*n);
  }
  return lengths;
}

// The first category label a key kind names that the table does not hold: its
// UndefinedCategoryLabel, as a value type naming one gets. A decoded dictionary can name one
// (the reader does not look labels up), and generation draws keys only from labels it holds.
template <class Kind>
std::optional<diagnostics::CompilerError> undefined_key_label(
    const model::CategoryLabelTable& labels, const model::KeyKinds<Kind>& kinds) {
  const auto missing = [&](const Kind& kind) -> std::optional<diagnostics::CompilerError> {
    const auto* label = std::get_if<typename Kind::CategoryLabel>(&kind.node);
    // Other kinds name no label, so there is nothing to look up.
    if (label == nullptr) return std::nullopt;
    auto found = model::lookup_namespace_item(labels, label->name);
    if (found) return std::nullopt;
    return std::move(found.error());
  };
  if (const auto* one = std::get_if<Kind>(&kinds.node)) return missing(*one);
  for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node))
    if (auto error = missing(kind)) return error;
  return std::nullopt;
}

// Keys given by an expression are checked through the declared key type; the expression itself is
// not evaluated here.
template <class Kind>
std::optional<diagnostics::CompilerError> undefined_key_label(
    const model::CategoryLabelTable& labels, const model::KeysSpec<Kind>& spec) {
  if (const auto* keys = std::get_if<model::DictKeyExpression>(&spec.node))
    return undefined_key_label(labels, keys->key_type);
  return undefined_key_label(labels, std::get<model::KeyKinds<Kind>>(spec.node));
}

}  // namespace

// g++ 12 takes the inactive vector alternative in the inlined copy of a total dictionary's key
// set for uninitialized (a false -Wmaybe-uninitialized); nothing else is excused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
EvalResult<PlaceholderSchema> placeholder_schema(const evaluation::SharedNameResolver& resolver,
                                                 const model::CategoryLabelTable& labels,
                                                 const model::Placeholder& placeholder) {
  const model::BoundEvaluator evaluate_bound = [&](const typing::StaticNaturalExpression& bound) {
    return evaluate_natural(resolver, bound.expr());
  };
  // Resolved before the representation is looked at, so when both the element type and a length
  // fail, the type's error is the one reported.
  auto dtype = model::resolve_element_type(placeholder.dtype, evaluate_bound, labels);
  if (!dtype) return std::unexpected(std::move(dtype.error()));

  if (const auto* array = std::get_if<model::PlaceholderRepr::Array>(&placeholder.repr.node)) {
    // An array without axes is a scalar; returning here means that no lengths are evaluated for
    // it.
    if (array->ndim.inner == 0)
      return PlaceholderSchema{PlaceholderSchema::Scalar{std::move(*dtype)}};
    auto lengths = declared_lengths(resolver, *array);
    if (!lengths) return std::unexpected(std::move(lengths.error()));
    if (array->jagged)
      return PlaceholderSchema{
          PlaceholderSchema::JaggedArray{std::move(*dtype), std::move(*lengths)}};
    return PlaceholderSchema{PlaceholderSchema::Array{std::move(*dtype), std::move(*lengths)}};
  }
  if (const auto* total = std::get_if<model::PlaceholderRepr::TotalDict>(&placeholder.repr.node)) {
    // The specification is copied into the schema as declared, so this is the one place in the
    // evaluation where its labels are looked up.
    if (auto error = undefined_key_label(labels, total->spec))
      return std::unexpected(std::move(*error));
    return PlaceholderSchema{PlaceholderSchema::TotalDict{total->spec, std::move(*dtype)}};
  }
  // The last alternative is taken without a test: a further kind of representation needs its own
  // branch above, or std::get throws here.
  const auto& partial = std::get<model::PlaceholderRepr::PartialDict>(placeholder.repr.node);
  if (auto error = undefined_key_label(labels, partial.spec))
    return std::unexpected(std::move(*error));
  return PlaceholderSchema{PlaceholderSchema::PartialDict{partial.spec, std::move(*dtype)}};
}
#pragma GCC diagnostic pop

EvalResult<PlaceholderSchema> generation_compile_step(const CompilerState& state,
                                                      const model::Placeholder& placeholder) {
  // The label table is dereferenced unchecked, so the state must already hold one.
  return placeholder_schema(state.resolver, *state.category_label_values, placeholder);
}

EvalResult<PlaceholderSchema> generation_compile_step(const Construction& environment,
                                                      const model::Placeholder& placeholder) {
  return placeholder_schema(environment.resolver, *environment.labels, placeholder);
}

}  // namespace bq::compiler
