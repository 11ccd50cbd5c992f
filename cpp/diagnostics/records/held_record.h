// A record of a layer above this one (an evaluated value, a declaration, a constraint, a
// problem) held by an error or a call-stack item. The owning layer wraps the record with
// `hold`; the error shows the record's printed form in its message and writes the record's own
// debug form, in whichever layout the writer asks for.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "support/debug_writer.h"

namespace bq::diagnostics {

class HeldRecord {
 public:
  virtual ~HeldRecord() = default;
  // The form messages and context lines show.
  virtual std::string text() const = 0;
  virtual void debug(support::DebugWriter& w) const = 0;
};
using HeldRef = std::shared_ptr<const HeldRecord>;

// The record's debug form; a missing record prints "null".
void debug_fmt(support::DebugWriter& w, const HeldRef& record);
// The record's printed form; empty for a missing record.
std::string held_text(const HeldRef& record);

// Holds `value`, printed by `text` and by its own `debug_fmt` (found by argument-dependent
// lookup where the owning layer instantiates this).
template <class T>
class Held final : public HeldRecord {
 public:
  using TextFn = std::string (*)(const T&);
  Held(T value, TextFn text) : value_(std::move(value)), text_(text) {}
  std::string text() const override { return text_(value_); }
  void debug(support::DebugWriter& w) const override { debug_fmt(w, value_); }
  const T& value() const { return value_; }

 private:
  T value_;
  TextFn text_;
};

template <class T>
HeldRef hold(T value, std::string (*text)(const T&)) {
  return std::make_shared<const Held<T>>(std::move(value), text);
}

}  // namespace bq::diagnostics
