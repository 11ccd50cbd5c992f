// An optional text most records lack (a constraint's description): one pointer in the record,
// the text out of line when there is one. A problem of 10^5 named rows keeps a word per row for
// it rather than the 40 bytes of an empty std::optional<std::string>. Read like that optional.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "support/debug_writer.h"

namespace bq::support {

class RareText {
 public:
  RareText() = default;
  RareText(std::nullopt_t) {}  // NOLINT(implicit): written where an optional's nullopt is
  RareText(std::optional<std::string> text)  // NOLINT(implicit): as the optional it stands for
      : text_(text ? std::make_unique<std::string>(std::move(*text)) : nullptr) {}
  RareText(const RareText& other)
      : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
  RareText(RareText&&) noexcept = default;
  RareText& operator=(const RareText& other) {
    if (this != &other) *this = RareText(other);
    return *this;
  }
  RareText& operator=(RareText&&) noexcept = default;
  RareText& operator=(std::string text) {
    text_ = std::make_unique<std::string>(std::move(text));
    return *this;
  }
  ~RareText() = default;

  bool has_value() const { return text_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // Only with a text.
  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return text_.get(); }

  std::optional<std::string> to_optional() const {
    return text_ ? std::optional<std::string>(*text_) : std::nullopt;
  }

  friend bool operator==(const RareText& a, const RareText& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  std::unique_ptr<std::string> text_;  // null for none
};

// Written as the optional it stands for: `Some(...)` or `None`.
inline void debug_fmt(DebugWriter& w, const RareText& text) {
  if (text)
    w.tuple("Some").field(*text);
  else
    w.unit("None");
}

}  // namespace bq::support
