// The evidence that typing selected for an overloaded node (the `dictionary` of a
// WithTypeAndDictionary). Each node kind has its own record kind; the type checker defines
// most of them, so the annotation holds them behind one small polymorphic interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace bq::support {
class DebugWriter;
}

namespace bq::ast {

class TypingDictionary {
 public:
  TypingDictionary() = default;
  TypingDictionary(const TypingDictionary&) = delete;
  TypingDictionary& operator=(const TypingDictionary&) = delete;
  virtual ~TypingDictionary() = default;
  // Structural equality; records of different kinds are never equal.
  virtual bool equals(const TypingDictionary& other) const = 0;
  virtual std::size_t hash() const = 0;
  // Writes the record's debug form.
  virtual void debug(support::DebugWriter& w) const = 0;

 private:
  friend class DictionaryRef;
  // Its holders (DictionaryRef): the count sits in the record, so that a holder is one word and a
  // typed node's annotation carrying one is no wider than a word more than one without.
  mutable std::atomic<std::size_t> holders_{0};
};

// A shared, immutable dictionary held through one word (null: none). The count is atomic, as a
// typed tree may be released on another thread than the one that typed it.
class DictionaryRef {
 public:
  DictionaryRef() = default;
  DictionaryRef(std::nullptr_t) {}  // NOLINT(implicit)
  // Takes the first holding of a record just made (its count is still 0).
  static DictionaryRef adopt_new(const TypingDictionary* made) {
    DictionaryRef ref;
    ref.record_ = made;
    made->holders_.store(1, std::memory_order_relaxed);
    return ref;
  }

  DictionaryRef(const DictionaryRef& other) noexcept : record_(other.record_) {
    if (record_ != nullptr) record_->holders_.fetch_add(1, std::memory_order_relaxed);
  }
  DictionaryRef(DictionaryRef&& other) noexcept : record_(other.record_) {
    other.record_ = nullptr;
  }
  DictionaryRef& operator=(const DictionaryRef& other) noexcept {
    DictionaryRef copy(other);
    swap(copy);
    return *this;
  }
  DictionaryRef& operator=(DictionaryRef&& other) noexcept {
    DictionaryRef taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~DictionaryRef() {
    if (record_ == nullptr) return;
    // The only holder frees without the locked decrement: no other can copy it meanwhile.
    if (record_->holders_.load(std::memory_order_acquire) == 1 ||
        record_->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      free_record(record_);
  }

  const TypingDictionary* get() const { return record_; }
  const TypingDictionary& operator*() const { return *record_; }
  const TypingDictionary* operator->() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }
  void reset() { DictionaryRef().swap(*this); }
  void swap(DictionaryRef& other) noexcept {
    const TypingDictionary* mine = record_;
    record_ = other.record_;
    other.record_ = mine;
  }

  // The same record (not structural equality: dictionaries_equal).
  friend bool operator==(const DictionaryRef& a, const DictionaryRef& b) {
    return a.record_ == b.record_;
  }
  friend bool operator==(const DictionaryRef& a, std::nullptr_t) { return a.record_ == nullptr; }

 private:
  // Out of line: a holder's release is inlined where it goes, the record's destructor is not.
  [[gnu::noinline]] static void free_record(const TypingDictionary* record) noexcept {
    delete record;
  }
  const TypingDictionary* record_ = nullptr;
};

// Wraps a record type R that has operator==, and a `hash_value(const R&)` and a
// `debug_fmt(support::DebugWriter&, const R&)` found by ADL.
template <class R>
class DictionaryOf final : public TypingDictionary {
 public:
  explicit DictionaryOf(R&& record) : record_(std::move(record)) {}
  explicit DictionaryOf(const R& record) : record_(record) {}
  const R& record() const { return record_; }

  bool equals(const TypingDictionary& other) const override {
    auto* same = dynamic_cast<const DictionaryOf*>(&other);
    return same != nullptr && same->record_ == record_;
  }
  std::size_t hash() const override { return hash_value(record_); }
  void debug(support::DebugWriter& w) const override { debug_fmt(w, record_); }

 private:
  R record_;
};

// The record is forwarded into place: the teardown of a by-value copy after the move made
// g++ 12 warn about the moved-from variants of a record (-Wmaybe-uninitialized).
template <class R>
DictionaryRef make_dictionary(R&& record) {
  return DictionaryRef::adopt_new(
      new DictionaryOf<std::remove_cvref_t<R>>(std::forward<R>(record)));
}

// The record inside a dictionary, or null when it holds another kind.
template <class R>
const R* dictionary_record(const DictionaryRef& dict) {
  auto* same = dynamic_cast<const DictionaryOf<R>*>(dict.get());
  return same ? &same->record() : nullptr;
}

inline bool dictionaries_equal(const DictionaryRef& a, const DictionaryRef& b) {
  if (!a || !b) return !a && !b;
  return a->equals(*b);
}

}  // namespace bq::ast
