// Items of work that one thread adds one after another, run by the helper threads while it goes
// on (support/helper_thread.h): the short constraint families of a Python loop, whose steps
// run on the helpers while the compiling thread evaluates the next rows. The owner waits for
// them only when it finishes the stream, or when it is about to split new work into parts
// (run_parts first runs or waits for the stream's items, so that the helpers are free for its
// parts). Ctrl-C stays the owner's to answer, as in run_parts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "support/helper_thread.h"

namespace bq::support {

// Whether run_parts on the owner's thread settles the stream first, so that its parts find the
// helpers free. A stream that may die on another thread than its owner's (one that a long
// encode hands off to be released) must not be named by the owner's thread: it is not.
enum class SettledByParts { Yes, No };

class StreamedItems {
 public:
  // Items are run by at most `helpers` helper threads at once besides the owner.
  explicit StreamedItems(std::size_t helpers, SettledByParts settled = SettledByParts::Yes);
  // Stops the items under way on the helpers and waits for them; what they threw is dropped.
  ~StreamedItems();
  StreamedItems(const StreamedItems&) = delete;
  StreamedItems& operator=(const StreamedItems&) = delete;

  // Adds an item of `weight` (its elements, say). It may start at once on a helper, and runs
  // once; it must touch nothing the owner touches before `finish`. An item handed on must not
  // itself wait for this stream.
  void add(std::function<void()> item, std::size_t weight);
  std::size_t size() const { return items_.size(); }

  // Runs here the items no helper has started, then waits for the helpers' (polling for
  // Ctrl-C); rethrows the first exception an item threw. The items stay, unrun past a failure.
  void settle();
  // Settles, then drops every item on this thread: the stream is empty again.
  void finish();

 private:
  struct Entry {
    std::function<void()> item;
    std::size_t weight;
  };
  // The next item to run, taken under the lock; null when none is left or the stream failed.
  Entry* next();
  // Hands a helper the items as they come, while fewer than `helpers_` run.
  void start_helper();
  void helper_loop();
  // Takes back the helpers' jobs that no thread has started.
  void take_back_helpers();
  // Waits for the helpers' items, then rethrows what an item threw. Stops them at once when
  // `thrown` (this thread's failure) is given or this thread's poll throws, and rethrows that.
  void wait_for_helpers(std::exception_ptr thrown);

  std::size_t helpers_;
  SettledByParts settled_by_parts_;
  // Push-backs keep the items where they are: a helper runs an item it took while more come.
  std::deque<Entry> items_;
  std::vector<HandedJob> handed_;
  // The owner's record of its waiting stream, while it names this one.
  StreamedItems** owner_slot_ = nullptr;
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  // Under mutex_:
  std::size_t next_ = 0;            // the first item no thread has taken
  std::size_t waiting_weight_ = 0;  // the weight of the items from next_ on
  std::size_t running_ = 0;         // helper jobs handed and not ended
  bool failed_ = false;
  std::exception_ptr thrown_;
};

// The stream of this thread that is waiting for helpers, if any: run_parts settles it first.
StreamedItems* current_stream();

}  // namespace bq::support
