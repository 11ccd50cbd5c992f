// The evidence that typing selected for an overloaded node (the `dictionary` of a
// WithTypeAndDictionary). Each node kind has its own record kind; the type checker defines
// most of them, so the annotation holds them behind one small polymorphic interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "ast/intrusive_ref.h"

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
  // Its holders (DictionaryRef): the count sits in the record, so that a holder is one word and a
  // typed node's annotation carrying one is no wider than a word more than one without. The
  // first is make_dictionary's.
  mutable std::atomic<std::size_t> holders_{1};
  friend std::atomic<std::size_t>& intrusive_holders(const TypingDictionary& record) {
    return record.holders_;
  }
};

// A shared, immutable dictionary held through one word (null: none); `==` tells the same record
// (structural equality: dictionaries_equal).
using DictionaryRef = IntrusiveRef<TypingDictionary>;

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
