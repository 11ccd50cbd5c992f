/*
 * Settles a declared placeholder element type against one instance and answers questions about the
 * result. `resolve_element_type` walks the declared type, evaluating range bounds through the
 * caller's evaluator and taking label values from the table through `lookup_namespace_item`. The
 * resolved tree then needs neither evaluator nor table: the emptiness test and both text forms
 * read it alone. Tuples nest, so these walks recurse into components, and in each visitor the
 * final `else` branch is the tuple case.
 */
#include "model/instance_data/resolved_dtype.h"

#include <type_traits>

#include "ast/debug/debug_forms.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/namespace_error.h"
#include "support/debug_containers.h"

namespace bq::model {

bool label_set_contains(const CategoryLabelValues& values, const DictKeyElement& element,
                        support::LookupHint* hint) {
  if (hint == nullptr) return values.contains(element);
  // The search starts from the position the hint suggests. The result is reported back even on a
  // miss, so `found` must accept `npos`.
  const std::size_t position = values.index_near(element, hint->near());
  hint->found(position);
  return position != support::HashIndex::npos;
}

std::expected<SharedLabelValues, diagnostics::CompilerError> lookup_namespace_item(
    const CategoryLabelTable& labels, support::Symbol name) {
  // A hit returns before the name list is built, so only a failed lookup pays for collecting the
  // names, which keep the table's order.
  if (const SharedLabelValues* found = labels.find(name)) return *found;
  std::vector<support::Symbol> names;
  names.reserve(labels.size());
  for (const auto& entry : labels) names.push_back(entry.first);
  return std::unexpected(diagnostics::CompilerError::wrap(diagnostics::CompilerErrorMessage{
      diagnostics::CompilerErrorMessage::NamespaceError{diagnostics::NamespaceErrorMessage{
          diagnostics::NamespaceErrorMessage::UndefinedCategoryLabel{name, std::move(names)}}}}));
}

std::expected<ResolvedDtype, diagnostics::CompilerError> resolve_element_type(
    const PlaceholderDtype& dtype, const BoundEvaluator& evaluate_bound,
    const CategoryLabelTable& labels) {
  using R = std::expected<ResolvedDtype, diagnostics::CompilerError>;
  return std::visit(
      [&](const auto& d) -> R {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, PlaceholderDtype::Scalar>) {
          return ResolvedDtype{ResolvedDtype::Scalar{d.kind}};
        } else if constexpr (std::is_same_v<D, PlaceholderDtype::RangeNat>) {
          auto bound = evaluate_bound(d.bound);
          if (!bound) return std::unexpected(std::move(bound.error()));
          // The evaluated number is stored beside its declared expression: with N = 3,
          // `RangeNat<N>` gets `upper_bound` 3 and keeps N as the source.
          return ResolvedDtype{ResolvedDtype::RangeNat{*bound, d.bound}};
        } else if constexpr (std::is_same_v<D, PlaceholderDtype::CategoryLabel>) {
          auto values = lookup_namespace_item(labels, d.name);
          if (!values) return std::unexpected(std::move(values.error()));
          return ResolvedDtype{ResolvedDtype::CategoryLabel{{d.name, std::move(*values)}}};
        } else {
          ResolvedDtype::Tuple tuple;
          tuple.components.reserve(d.components.size());
          for (const PlaceholderDtype& component : d.components) {
            auto resolved = resolve_element_type(component, evaluate_bound, labels);
            // Stops at the first component that fails: later ones are not evaluated, the partial
            // tuple is dropped and the error passes up unchanged through nested tuples.
            if (!resolved) return resolved;
            tuple.components.push_back(std::move(*resolved));
          }
          return ResolvedDtype{std::move(tuple)};
        }
      },
      dtype.node);
}

bool dtype_is_empty(const ResolvedDtype& dtype) {
  return std::visit(
      [](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, ResolvedDtype::Scalar>) {
          return false;
        } else if constexpr (std::is_same_v<D, ResolvedDtype::RangeNat>) {
          // The range holds the naturals below the bound, so bound 1 still admits 0 and only bound
          // 0 leaves nothing.
          return d.upper_bound == 0;
        } else if constexpr (std::is_same_v<D, ResolvedDtype::CategoryLabel>) {
          // The label pointer is dereferenced unchecked, here and in the debug form, so a
          // `CategoryLabelDef` must carry a value set, even if an empty one.
          return d.label.labels->empty();
        } else {
          // One empty component empties the whole tuple: `(K, RangeNat<0>)` has no value whatever
          // K holds. A tuple without components gives false.
          for (const ResolvedDtype& component : d.components)
            if (dtype_is_empty(component)) return true;
          return false;
        }
      },
      dtype.node);
}

void fmt_resolved_dtype(std::string& out, const ResolvedDtype& dtype) {
  std::visit(
      [&](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, ResolvedDtype::Scalar>) {
          // Lowercases ASCII letters by arithmetic, independent of locale: 'N' is 78 - 65 + 97 =
          // 110, 'n'. The sum is an int, hence the cast back to `char`.
          for (char c : ast::scalar_kind_name(d.kind))
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if constexpr (std::is_same_v<D, ResolvedDtype::RangeNat>) {
          // Prints the evaluated bound, not the declared expression; the debug form shows both.
          out += "RangeNat<" + std::to_string(d.upper_bound) + ">";
        } else if constexpr (std::is_same_v<D, ResolvedDtype::CategoryLabel>) {
          out += d.label.name.text();
        } else {
          out += "(";
          for (std::size_t i = 0; i < d.components.size(); ++i) {
            // The separator goes before every component but the first, so a single component reads
            // `(K)` with no trailing comma.
            if (i != 0) out += ", ";
            fmt_resolved_dtype(out, d.components[i]);
          }
          out += ")";
        }
      },
      dtype.node);
}

std::string resolved_dtype_text(const ResolvedDtype& dtype) {
  std::string out;
  fmt_resolved_dtype(out, dtype);
  return out;
}

void debug_fmt(support::DebugWriter& w, const CategoryLabelDef& label) {
  w.record("CategoryLabelDef").field("name", label.name).field_with("labels", [&](auto& w) {
    w.set().entries(*label.labels);
  });
}

void debug_fmt(support::DebugWriter& w, const ResolvedDtype& dtype) {
  std::visit(
      [&](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, ResolvedDtype::Scalar>) {
          w.tuple("Scalar").field(d.kind);
        } else if constexpr (std::is_same_v<D, ResolvedDtype::RangeNat>) {
          w.record("RangeNat")
              .field("upper_bound", d.upper_bound)
              .field("upper_bound_source", d.upper_bound_source);
        } else if constexpr (std::is_same_v<D, ResolvedDtype::CategoryLabel>) {
          w.tuple("CategoryLabel").field(d.label);
        } else {
          w.tuple("Tuple").field(d.components);
        }
      },
      dtype.node);
}

}  // namespace bq::model
