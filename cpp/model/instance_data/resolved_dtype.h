// The element data type of a placeholder with every reference settled against the instance:
// range bounds evaluated, category labels replaced by their shared value sets. With the table
// of label values the instance compiler keeps, the lookup of a label in it, and the texts.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/leaf.h"
#include "diagnostics/records/declarations.h"
#include "model/instance_data/category_label_values.h"
#include "model/instance_data/dict_key.h"
#include "model/parameters/placeholder.h"
#include "support/lookup_hint.h"
#include "support/ordered_map.h"
#include "support/ordered_set.h"
#include "typing/views/scalar_views.h"

namespace bq::model {

// Label name to its values, in the order the labels were read.
using CategoryLabelTable = support::OrderedMap<support::Symbol, SharedLabelValues>;

struct CategoryLabelDef {
  support::Symbol name;
  SharedLabelValues labels;
};

struct ResolvedDtype {
  struct Scalar {
    ast::ScalarKind kind = ast::ScalarKind::Float;
  };
  // The naturals below `upper_bound`; the declared bound, when there was one, kept for texts.
  struct RangeNat {
    std::uint64_t upper_bound = 0;
    std::optional<typing::StaticNaturalExpression> upper_bound_source;
  };
  struct CategoryLabel {
    CategoryLabelDef label;
  };
  struct Tuple {
    std::vector<ResolvedDtype> components;
  };
  std::variant<Scalar, RangeNat, CategoryLabel, Tuple> node;
};

// Whether the value set holds the element (variant first, then value); with a hint, looked
// for next to where the hint's last lookup found its element first.
bool label_set_contains(const CategoryLabelValues& values, const DictKeyElement& element,
                        support::LookupHint* hint = nullptr);

// The shared values of a label; UndefinedCategoryLabel (as the compiler's namespace error,
// empty call stack) listing the labels of the table.
std::expected<SharedLabelValues, diagnostics::CompilerError> lookup_namespace_item(
    const CategoryLabelTable& labels, support::Symbol name);

// How the compiler evaluates a bound against the instance data.
using BoundEvaluator = std::function<std::expected<std::uint64_t, diagnostics::CompilerError>(
    const typing::StaticNaturalExpression&)>;

// Components in order; the first failure (of the evaluator or the label lookup) is returned.
std::expected<ResolvedDtype, diagnostics::CompilerError> resolve_element_type(
    const PlaceholderDtype& dtype, const BoundEvaluator& evaluate_bound,
    const CategoryLabelTable& labels);

// True when the type has no value: a range below 0, an empty label, a tuple with such a part.
bool dtype_is_empty(const ResolvedDtype& dtype);

// "natural", "RangeNat<3>", the label's name, "(K, RangeNat<3>)".
void fmt_resolved_dtype(std::string& out, const ResolvedDtype& dtype);
std::string resolved_dtype_text(const ResolvedDtype& dtype);

// CategoryLabelDef { name: "K", labels: {Integer(1), String("a")} }.
void debug_fmt(support::DebugWriter& w, const CategoryLabelDef& label);
// Scalar(Float), RangeNat { upper_bound: 3, upper_bound_source: None },
// CategoryLabel(CategoryLabelDef { .. }), Tuple([..]).
void debug_fmt(support::DebugWriter& w, const ResolvedDtype& dtype);

}  // namespace bq::model
