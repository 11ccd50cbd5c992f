// The evidence that typing selected for an overloaded node (the `dictionary` of a
// WithTypeAndDictionary). Each node kind has its own record kind; the type checker defines
// most of them, so the annotation holds them behind one small polymorphic interface.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace bq::support {
class DebugWriter;
}

namespace bq::ast {

class TypingDictionary {
 public:
  virtual ~TypingDictionary() = default;
  // Structural equality; records of different kinds are never equal.
  virtual bool equals(const TypingDictionary& other) const = 0;
  virtual std::size_t hash() const = 0;
  // Writes the record's debug form.
  virtual void debug(support::DebugWriter& w) const = 0;
};

using DictionaryRef = std::shared_ptr<const TypingDictionary>;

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
  return std::make_shared<const DictionaryOf<std::remove_cvref_t<R>>>(std::forward<R>(record));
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
