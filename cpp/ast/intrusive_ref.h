// IntrusiveRef<Target>: a shared, immutable Target held through one word (null: none), the count
// of its holders inside the Target itself: a holder is half a std::shared_ptr and a target one
// allocation without a control block (nodes carry several spans, LaTeX records and typing
// dictionaries each, and a loop's rows keep millions of nodes). The count is atomic, as a tree
// may be released on another thread than the one that built it.
// A Target gives its count through `intrusive_holders(const Target&)`, found by ADL, returning a
// `std::atomic<std::size_t>&` that starts at 1 (the holding that adopt_new takes: no store for
// it, a node makes several payloads); the last holder deletes it (through its virtual destructor
// where Target is a base of what was made).
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace bq::ast {

template <class Target>
class IntrusiveRef {
 public:
  IntrusiveRef() = default;
  IntrusiveRef(std::nullptr_t) {}  // NOLINT(implicit)
  // Takes the first holding of a target just made with `new` (its count still 1).
  static IntrusiveRef adopt_new(const Target* made) {
    IntrusiveRef ref;
    ref.target_ = made;
    return ref;
  }

  IntrusiveRef(const IntrusiveRef& other) noexcept : target_(other.target_) {
    if (target_ != nullptr) intrusive_holders(*target_).fetch_add(1, std::memory_order_relaxed);
  }
  IntrusiveRef(IntrusiveRef&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
  IntrusiveRef& operator=(const IntrusiveRef& other) noexcept {
    IntrusiveRef copy(other);
    swap(copy);
    return *this;
  }
  IntrusiveRef& operator=(IntrusiveRef&& other) noexcept {
    IntrusiveRef taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~IntrusiveRef() {
    if (target_ == nullptr) return;
    std::atomic<std::size_t>& holders = intrusive_holders(*target_);
    // The only holder frees without the locked decrement: no other can copy it meanwhile.
    if (holders.load(std::memory_order_acquire) == 1 ||
        holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
      free_target(target_);
  }

  const Target* get() const { return target_; }
  const Target& operator*() const { return *target_; }
  const Target* operator->() const { return target_; }
  explicit operator bool() const { return target_ != nullptr; }
  // Whether this holder is the target's only one (true with none): a cache may then drop it,
  // since no other holder can tell a new target made later from it.
  bool held_alone() const {
    return target_ == nullptr || intrusive_holders(*target_).load(std::memory_order_acquire) == 1;
  }
  void reset() { IntrusiveRef().swap(*this); }
  void swap(IntrusiveRef& other) noexcept { std::swap(target_, other.target_); }

  // The same target (not structural equality).
  friend bool operator==(const IntrusiveRef& a, const IntrusiveRef& b) {
    return a.target_ == b.target_;
  }
  friend bool operator==(const IntrusiveRef& a, std::nullptr_t) { return a.target_ == nullptr; }

 private:
  // Out of line: a holder's release is inlined where it goes, the target's destructor is not.
  [[gnu::noinline]] static void free_target(const Target* target) noexcept { delete target; }
  const Target* target_ = nullptr;
};

}  // namespace bq::ast
