#include "support/streamed_items.h"

#include <utility>

#include "support/forced_unwind.h"
#include "support/interrupt.h"

namespace bq::support {

namespace {

// A helper is handed the stream once this much weight waits: each hand-off costs the owner a
// few system calls, which a few short families' steps are worth.
constexpr std::size_t kHandedWeight = std::size_t{1} << 14;

thread_local StreamedItems* waiting_stream = nullptr;

}  // namespace

StreamedItems* current_stream() { return waiting_stream; }

StreamedItems::StreamedItems(std::size_t helpers, SettledByParts settled)
    : helpers_(helpers), settled_by_parts_(settled) {}

StreamedItems::~StreamedItems() {
  // Through the owner's own slot, should the stream die on another thread.
  if (owner_slot_ != nullptr && *owner_slot_ == this) *owner_slot_ = nullptr;
  {
    const std::lock_guard lock(mutex_);
    failed_ = true;  // no item is taken any more
  }
  take_back_helpers();
  std::unique_lock lock(mutex_);
  if (running_ == 0) return;
  stopped_.store(true, std::memory_order_release);
  stop_helper();
  finished_.wait(lock, [&] { return running_ == 0; });
  helper_stopped();
}

void StreamedItems::add(std::function<void()> item, std::size_t weight) {
  if (settled_by_parts_ == SettledByParts::Yes && waiting_stream == nullptr) {
    waiting_stream = this;
    owner_slot_ = &waiting_stream;
  }
  bool start = false;
  {
    const std::lock_guard lock(mutex_);
    items_.push_back(Entry{std::move(item), weight});
    waiting_weight_ += weight;
    start = !failed_ && waiting_weight_ >= kHandedWeight && running_ < helpers_;
    if (start) ++running_;
  }
  if (start) start_helper();
}

void StreamedItems::start_helper() {
  HandedJob job = hand_to_helper_thread([this] { helper_loop(); });
  if (job.handed()) {
    handed_.push_back(job);
    return;
  }
  const std::lock_guard lock(mutex_);
  --running_;
  finished_.notify_all();
}

StreamedItems::Entry* StreamedItems::next() {
  const std::lock_guard lock(mutex_);
  if (failed_ || next_ == items_.size()) return nullptr;
  Entry& entry = items_[next_++];
  waiting_weight_ -= entry.weight;
  return &entry;
}

void StreamedItems::helper_loop() {
  {
    const HelperPolls polls(stopped_);
    while (Entry* entry = next()) {
      try {
        entry->item();
      } catch (...) {  // an interrupt, memory, a broken invariant: rethrown by the owner
        rethrow_forced_unwind();
        const std::lock_guard lock(mutex_);
        if (!thrown_) thrown_ = std::current_exception();
        failed_ = true;
      }
    }
  }
  // The last this job does with the stream: its owner may drop it right after.
  const std::lock_guard lock(mutex_);
  --running_;
  finished_.notify_all();
}

void StreamedItems::take_back_helpers() {
  for (HandedJob& job : handed_) {
    if (!job.take_back()) continue;
    const std::lock_guard lock(mutex_);
    --running_;
  }
  handed_.clear();
}

void StreamedItems::wait_for_helpers(std::exception_ptr thrown) {
  // Helpers that have not started yet (each still waiting for a processor) have taken no item:
  // they are not waited for.
  take_back_helpers();
  std::unique_lock lock(mutex_);
  thrown = wait_for_handed_jobs(
      lock, finished_, [&] { return running_ == 0; }, stopped_, thrown);
  if (thrown) {
    failed_ = true;
    std::rethrow_exception(thrown);
  }
  if (thrown_) std::rethrow_exception(thrown_);
}

void StreamedItems::settle() {
  // Parts split from here (an item of the owner's) do not wait for this stream again.
  StreamedItems* const waiting = std::exchange(waiting_stream, nullptr);
  struct Restore {
    StreamedItems* waiting;
    ~Restore() { waiting_stream = waiting; }
  } restore{waiting};
  {
    // The items no helper has taken, while fewer helpers than there is work for run: handed
    // round first, then run here too.
    std::size_t start = 0;
    {
      const std::lock_guard lock(mutex_);
      while (!failed_ && running_ < helpers_ && waiting_weight_ >= kHandedWeight * (start + 1)) {
        ++running_;
        ++start;
      }
    }
    for (; start > 0; --start) start_helper();
  }
  std::exception_ptr thrown;
  try {
    while (Entry* entry = next()) entry->item();
  } catch (...) {  // the helpers are stopped, and this thread's failure comes first
    rethrow_forced_unwind();
    thrown = std::current_exception();
  }
  wait_for_helpers(thrown);
}

void StreamedItems::finish() {
  settle();
  if (waiting_stream == this) waiting_stream = nullptr;
  owner_slot_ = nullptr;
  std::deque<Entry> items;
  {
    const std::lock_guard lock(mutex_);
    items.swap(items_);
    next_ = 0;
    waiting_weight_ = 0;
  }
}

}  // namespace bq::support
