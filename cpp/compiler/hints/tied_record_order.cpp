/*
 * Sorts the records that have big-M constraints among the positions they hold and leaves the
 * others where they are. One pass collects those positions with a key for each; ranks are then
 * sorted instead of the records, which are moved last.
 */
#include "compiler/hints/tied_record_order.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>

#include "ommx/id_list.h"
#include "support/interrupt.h"

namespace bq::compiler {

namespace {

struct TiedRecordKey {
  std::uint64_t binary_constraint_id = 0;
  std::uint64_t least_big_m_id = 0;
  auto operator<=>(const TiedRecordKey&) const = default;
};

// Needs a non-empty id list, since front() seeds the minimum; the caller skips empty ones. Runs
// ascend, so a run's first id is its least: runs 7 to 9 and 3 to 4 give 3.
TiedRecordKey tied_record_key(const ommx::v1::Sos1& record) {
  std::uint64_t least = record.big_m_constraint_ids.front();
  for (const ommx::IdList::Run& run : record.big_m_constraint_ids.runs())
    least = std::min(least, run.first);
  return {record.binary_constraint_id, least};
}

}  // namespace

void order_tied_records(std::vector<ommx::v1::Sos1>& records) {
  support::InterruptCountdown countdown;
  std::vector<std::size_t> tied;    // the positions of the records with big-M constraints
  std::vector<TiedRecordKey> keys;  // by position among them
  for (std::size_t k = 0; k < records.size(); ++k) {
    countdown.tick();
    if (records[k].big_m_constraint_ids.size() == 0) continue;
    tied.push_back(k);
    keys.push_back(tied_record_key(records[k]));
  }
  // Most compiles make them in this order already: nothing is moved then.
  if (std::is_sorted(keys.begin(), keys.end())) return;
  std::vector<std::size_t> ranked(tied.size());
  std::iota(ranked.begin(), ranked.end(), std::size_t{0});
  support::poll_interrupt();
  std::stable_sort(ranked.begin(), ranked.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  // Moved out in ranked order first, because writing straight into the places would overwrite
  // records still to be moved.
  std::vector<ommx::v1::Sos1> moved;
  moved.reserve(tied.size());
  for (std::size_t t : ranked) moved.push_back(std::move(records[tied[t]]));
  for (std::size_t t = 0; t < tied.size(); ++t) records[tied[t]] = std::move(moved[t]);
}

}  // namespace bq::compiler
