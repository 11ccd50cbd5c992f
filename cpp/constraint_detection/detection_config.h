// The settings of one constraint-detection run, as users give them (the Python class
// `ConstraintDetectionConfig` holds one) and the three settings the library makes itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "constraint_detection/hint_names.h"

namespace bq::constraint_detection {

inline constexpr std::uint64_t kDefaultMaxIter = 10;           // a configuration built bare
inline constexpr std::uint64_t kEvaluationDefaultMaxIter = 5;  // detection asked for by `True`
inline constexpr std::uint64_t kDefaultMatchLimit = 500;       // the back-off scheduler's
inline constexpr std::uint64_t kDefaultBanLength = 2;          // settings

struct ConstraintDetectionConfig {
  std::optional<std::uint64_t> max_iter;   // none: no iteration limit
  std::optional<std::uint64_t> max_hints;  // none: no limit on the number of hints
  // In the order given, duplicates kept; detection itself reads them as a set.
  std::vector<ConstraintHintName> constraint_hints;
  std::uint64_t match_limit = kDefaultMatchLimit;
  std::uint64_t ban_length = kDefaultBanLength;
  bool disabled = false;  // no detection at all

  friend bool operator==(const ConstraintDetectionConfig&,
                         const ConstraintDetectionConfig&) = default;
};

// The default kinds as a list in kind order (`OneHot`, `Sos1`), whatever order the default set
// lists them in.
std::vector<ConstraintHintName> sorted_default_hint_list();

// An enabled configuration from the constructor's arguments: no hint list gives the sorted
// default list (a given list is kept as it is, even empty); no match limit or ban length
// gives the scheduler's defaults.
ConstraintDetectionConfig make_constraint_detection_config(
    std::optional<std::uint64_t> max_iter, std::optional<std::uint64_t> max_hints,
    std::optional<std::vector<ConstraintHintName>> constraint_hints,
    std::optional<std::uint64_t> match_limit, std::optional<std::uint64_t> ban_length);

// No detection: no limits, no hints, `disabled`.
ConstraintDetectionConfig disabled_constraint_detection_config();

// What an evaluation uses when the caller passes `True` or nothing: at most 5 iterations and
// the default kinds in the default set's order.
ConstraintDetectionConfig evaluation_default_constraint_detection_config();

}  // namespace bq::constraint_detection
