#include "compiler/construction/category_labels.h"

#include "diagnostics/records/compiler_error.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/ordered_set.h"
#include "support/parallel_parts.h"
#include "values/value_equality.h"
#include "values/value_hash.h"

namespace bq::compiler {
namespace {

using CE = diagnostics::CompilerErrorMessage;

values::EvalResult<model::SharedLabelValues> read_labels(model::ValueSource& source) {
  auto labels = source.as_category_labels();
  if (!labels) return std::unexpected(values::conversion_error(std::move(labels.error())));
  return category_label_values(std::move(*labels));
}

// From this many labels a part of their hashes is worth a thread.
constexpr std::size_t kLabelsHashedPerPart = std::size_t{1} << 16;

// The set's hash of every label, made in parts at once: a million labels' texts hashed on
// several threads instead of one at a time between the index's probes.
std::vector<std::size_t> label_hashes(const model::CategoryLabelValues& set,
                                      const std::vector<model::CategoryLabelValue>& labels) {
  std::vector<std::size_t> hashes(labels.size());
  const std::size_t parts = support::parallel_parts(labels.size(), kLabelsHashedPerPart);
  support::run_parts(parts, [&](std::size_t part) {
    support::InterruptCountdown countdown;
    const std::size_t end = support::part_begin(labels.size(), parts, part + 1);
    for (std::size_t k = support::part_begin(labels.size(), parts, part); k < end; ++k) {
      countdown.tick();
      hashes[k] = set.hash_function()(labels[k]);
    }
  });
  return hashes;
}

}  // namespace

model::SharedLabelValues category_label_values(std::vector<model::CategoryLabelValue> labels) {
  auto set = std::make_shared<model::CategoryLabelValues>();
  set->reserve(labels.size());
  const std::vector<std::size_t> hashes = label_hashes(*set, labels);
  set->insert_all(std::move(labels), hashes, [] { support::poll_interrupt(); });
  return set;
}

KeyedValues placeholder_value_list(std::vector<values::Value> items) {
  using ValueSet = support::OrderedSet<values::Value, values::ValueHash, values::ValueEq>;
  auto set = std::make_shared<ValueSet>();
  set->reserve(items.size());
  for (values::Value& item : items) set->insert(std::move(item));
  return KeyedValues{[set](const values::Value& item) { return set->contains(item); },
                     [set](const values::Value& item) {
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
    model::SourcePtr source = std::move(entry->second.source);
    data.erase(entry);
    auto labels = read_labels(*source);
    if (!labels) return std::move(labels.error());
    result.insert(name, std::move(*labels));
  }
  return std::nullopt;
}

}  // namespace bq::compiler
