// Per-object borrow flags of the mutable classes. The flag is a signed word: 0 when free,
// the number of shared borrows while read, -1 while exclusively borrowed. A method takes a
// borrow of its receiver for the length of one call; a refused borrow is the built-in
// RuntimeError "Already mutably borrowed" (shared refused) or "Already borrowed" (exclusive
// refused). The flag is atomic, though every caller holds the interpreter lock.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "binding/ref.h"

namespace bq::binding {

enum class BorrowError : std::uint8_t {
  kMutablyBorrowed,  // a shared borrow met an exclusive one: "Already mutably borrowed"
  kBorrowed,         // an exclusive borrow met any other: "Already borrowed"
};

const char* borrow_error_message(BorrowError error);
// Sets the built-in RuntimeError with the refusal text as the pending Python error.
void raise_borrow_error(BorrowError error);

class BorrowFlag {
 public:
  static constexpr std::intptr_t kExclusive = -1;

  constexpr BorrowFlag() = default;
  BorrowFlag(const BorrowFlag&) = delete;
  BorrowFlag& operator=(const BorrowFlag&) = delete;

  bool try_shared() {
    std::intptr_t current = state_.load(std::memory_order_relaxed);
    do {
      if (current == kExclusive) return false;
    } while (!state_.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed));
    return true;
  }
  void release_shared() { state_.fetch_sub(1, std::memory_order_release); }

  bool try_exclusive() {
    std::intptr_t expected = 0;
    return state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void release_exclusive() { state_.store(0, std::memory_order_release); }

  std::intptr_t state() const { return state_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::intptr_t> state_{0};
};

// A borrow held for a scope. It keeps a strong reference to the object, so the object (and
// the payload the borrow guards) outlives the borrow even if Python code drops it meanwhile.
class Borrow {
 public:
  enum class Kind : std::uint8_t { kShared, kExclusive };

  Borrow() = default;
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  Borrow(Borrow&& other) noexcept
      : object_(std::move(other.object_)),
        flag_(std::exchange(other.flag_, nullptr)),
        kind_(other.kind_),
        engaged_(std::exchange(other.engaged_, false)) {}
  Borrow& operator=(Borrow&& other) noexcept {
    if (this != &other) {
      release();
      object_ = std::move(other.object_);
      flag_ = std::exchange(other.flag_, nullptr);
      kind_ = other.kind_;
      engaged_ = std::exchange(other.engaged_, false);
    }
    return *this;
  }
  // A borrow moved from holds nothing: a method's borrow is moved out of the helper that took
  // it, and each moved-from one ends without the call.
  ~Borrow() {
    if (engaged_) release();
  }

  // Takes the borrow, or reports which refusal applies. `flag` belongs to `object`.
  // Inline: every method call takes one.
  static Borrow try_take(PyObject* object, BorrowFlag& flag, Kind kind, BorrowError* refusal) {
    Borrow borrow;
    const bool taken = kind == Kind::kShared ? flag.try_shared() : flag.try_exclusive();
    if (!taken) [[unlikely]] {
      if (refusal != nullptr) {
        *refusal = kind == Kind::kShared ? BorrowError::kMutablyBorrowed : BorrowError::kBorrowed;
      }
      return borrow;
    }
    borrow.object_ = Ref::new_ref(object);
    borrow.flag_ = &flag;
    borrow.kind_ = kind;
    borrow.engaged_ = true;
    return borrow;
  }
  // A borrow of an object that has no flag (an immutable class): always granted.
  static Borrow unguarded(PyObject* object);

  explicit operator bool() const { return engaged_; }
  PyObject* object() const { return object_.get(); }
  void release();

 private:
  Ref object_;
  BorrowFlag* flag_ = nullptr;
  Kind kind_ = Kind::kShared;
  bool engaged_ = false;
};

}  // namespace bq::binding
