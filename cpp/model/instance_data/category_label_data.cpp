#include "model/instance_data/category_label_data.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::model {
namespace {

// From this many labels a part of their hashes is worth a thread.
constexpr std::size_t kLabelsHashedPerPart = std::size_t{1} << 16;

// The set's hash of every label, made in parts at once: a million labels' texts hashed on
// several threads instead of one at a time between the index's probes.
std::vector<std::size_t> label_hashes(const CategoryLabelValues& set,
                                      const std::vector<CategoryLabelValue>& labels) {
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

SharedLabelValues category_label_values(std::vector<CategoryLabelValue> labels) {
  auto set = std::make_shared<CategoryLabelValues>();
  set->reserve(labels.size());
  const std::vector<std::size_t> hashes = label_hashes(*set, labels);
  set->insert_all(std::move(labels), hashes, [] { support::poll_interrupt(); });
  return set;
}

}  // namespace bq::model
