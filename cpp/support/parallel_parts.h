// Long work split into parts that run at once: on the calling thread and on the helper threads
// (support/helper_thread.h) that are free. Made for the encoders of millions of records that
// are independent of each other, whose parts write to places of their own. Ctrl-C stays the
// calling thread's to answer: it polls while it waits for the helpers, and stops them when it
// stops.
#pragma once

#include <cstddef>
#include <functional>

namespace bq::support {

// How many parts `count` items are worth splitting into, each at least `min_per_part` items
// long: at most one per helper thread and the caller, at most the machine's processors; one on
// a thread whose work runs beside work of its own caller (PartsOnThisThread).
std::size_t parallel_parts(std::size_t count, std::size_t min_per_part);

// Keeps the parts of the work this thread does, for its lifetime, on this thread: for work a
// helper thread does beside its caller's (the hints compiled while the instance is encoded),
// whose parts would take the helpers the caller's own parts wait for, leaving those to the
// caller one after the other.
class PartsOnThisThread {
 public:
  PartsOnThisThread();
  ~PartsOnThisThread();
  PartsOnThisThread(const PartsOnThisThread&) = delete;
  PartsOnThisThread& operator=(const PartsOnThisThread&) = delete;

 private:
  bool previous_;
};

// The items [begin, end) of part `part` of `parts` over `count` items, in order, the parts
// as even as can be.
std::size_t part_begin(std::size_t count, std::size_t parts, std::size_t part);

// Runs part(0), ..., part(parts - 1), each once, and returns when all have ended. Part 0 and
// the parts no helper thread takes run on this thread. The parts' polls for Ctrl-C stop them
// once this thread stops (HelperPolls): when a part on this thread throws, or a poll here while
// it waits, the other parts are stopped and waited for and the first exception is rethrown,
// else a helper's.
void run_parts(std::size_t parts, const std::function<void(std::size_t)>& part);

// How many pieces long work is cut into for each part that takes them (run_items): enough that
// a thread held back holds back little, few enough that each is long.
inline constexpr std::size_t kPiecesPerPart = 4;

// Runs item(0, worker), ..., item(items - 1, worker), each once, on `workers` parts at once
// as run_parts runs them: each part takes the next item no part has taken once it has ended its
// last, so a thread the machine holds back holds back the item it is on, not a quarter of the
// work. `worker` is the part's number, for what a part keeps from one item to its next. Stops
// and rethrows as run_parts; once an item throws, no part takes another.
void run_items(std::size_t items, std::size_t workers,
               const std::function<void(std::size_t item, std::size_t worker)>& item);

}  // namespace bq::support
