/*
 * Reads the category labels out of the instance data and wraps value lists as keyed containers.
 * Reading consumes the data's entries, which lets the caller treat what remains as placeholder
 * data.
 */
#include "compiler/construction/category_labels.h"

#include "diagnostics/records/compiler_error.h"
#include "model/instance_data/category_label_data.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/ordered_set.h"
#include "values/value_equality.h"
#include "values/value_hash.h"

namespace bq::compiler {
namespace {

using CE = diagnostics::CompilerErrorMessage;

// Two steps: the source is read as labels, where a wrong form becomes a conversion error, and the
// labels are then put into the shared form the table holds.
values::EvalResult<model::SharedLabelValues> read_labels(model::ValueSource& source) {
  auto labels = source.as_category_labels();
  if (!labels) return std::unexpected(values::conversion_error(std::move(labels.error())));
  return model::category_label_values(std::move(*labels));
}

}  // namespace

KeyedValues placeholder_value_list(std::vector<values::Value> items) {
  using ValueSet = support::OrderedSet<values::Value, values::ValueHash, values::ValueEq>;
  // Both closures hold this one set through the shared pointer, so it lives as long as either of
  // them or a copy does.
  auto set = std::make_shared<ValueSet>();
  set->reserve(items.size());
  for (values::Value& item : items) set->insert(std::move(item));
  return KeyedValues{[set](const values::Value& item) { return set->contains(item); },
                     [set](const values::Value& item) {
                       // For the items 5, 3, 5 the set holds 5 and 3, so looking up 3 finds
                       // position 1 and returns the stored value, not the argument.
                       const std::size_t position = set->index_of(item);
                       support::check_invariant(
                           position != support::HashIndex::npos,
                           "a value looked up in a list that does not hold it");
                       return (*set)[position];
                     }};
}

std::optional<values::EvalError> collect_category_label_values(
    const support::OrderedMap<support::Symbol, model::CategoryLabel>& declared, InstanceData& data,
    model::CategoryLabelTable& result) {
  for (const auto& [name, label] : declared) {
    auto entry = data.find(name);
    if (entry == data.end())
      return values::eval_error(CE{CE::MissingCategoryLabel{std::string(name.text())}});
    // The source is moved out first, since the erase destroys the entry and the labels are read
    // after it.
    model::SourcePtr source = std::move(entry->second.source);
    data.erase(entry);
    auto labels = read_labels(*source);
    if (!labels) return std::move(labels.error());
    result.insert(name, std::move(*labels));
  }
  return std::nullopt;
}

}  // namespace bq::compiler
