/*
 * Fills in the settings of a detection run for three cases: arguments a caller gave, detection
 * switched off, and the evaluation default. Fields a function leaves alone keep the initial values
 * of the struct.
 */
#include "constraint_detection/detection_config.h"

#include <algorithm>
#include <utility>

namespace bq::constraint_detection {

std::vector<ConstraintHintName> sorted_default_hint_list() {
  std::vector<ConstraintHintName> names = default_constraint_hint_names().members();
  std::sort(names.begin(), names.end());
  return names;
}

ConstraintDetectionConfig make_constraint_detection_config(
    std::optional<std::uint64_t> max_iter, std::optional<std::uint64_t> max_hints,
    std::optional<std::vector<ConstraintHintName>> constraint_hints,
    std::optional<std::uint64_t> match_limit, std::optional<std::uint64_t> ban_length) {
  ConstraintDetectionConfig config;
  config.max_iter = max_iter;
  config.max_hints = max_hints;
  // Only an absent list brings in the defaults; a list that is present but empty stays empty, so
  // no kind is asked for.
  config.constraint_hints =
      constraint_hints ? std::move(*constraint_hints) : sorted_default_hint_list();
  config.match_limit = match_limit.value_or(kDefaultMatchLimit);
  config.ban_length = ban_length.value_or(kDefaultBanLength);
  return config;
}

ConstraintDetectionConfig disabled_constraint_detection_config() {
  ConstraintDetectionConfig config;
  config.disabled = true;
  return config;
}

ConstraintDetectionConfig evaluation_default_constraint_detection_config() {
  ConstraintDetectionConfig config;
  config.max_iter = kEvaluationDefaultMaxIter;
  // The order counts: `==` on configurations compares the lists element by element.
  config.constraint_hints = default_constraint_hint_names().members();
  return config;
}

}  // namespace bq::constraint_detection
