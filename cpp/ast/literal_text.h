// LiteralText: the text of a string literal, held through one word. String literals are rare,
// but the literal is an alternative of every node's variant: a text held in place would widen
// every cell of every tree.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "ast/shared_payload.h"

namespace bq::ast {

class LiteralText {
 public:
  LiteralText() = default;       // the empty text
  LiteralText(std::string text)  // NOLINT(implicit): written where a std::string was
      : text_(text.empty() ? SharedPayload<std::string>()
                           : SharedPayload<std::string>::make(std::move(text))) {}
  LiteralText(std::string_view text) : LiteralText(std::string(text)) {}  // NOLINT(implicit)
  LiteralText(const char* text) : LiteralText(std::string(text)) {}       // NOLINT(implicit)

  const std::string& str() const {
    const std::string* text = text_.get();
    return text == nullptr ? no_text() : *text;
  }
  operator const std::string&() const { return str(); }  // NOLINT(implicit)
  operator std::string_view() const { return str(); }    // NOLINT(implicit)

  std::size_t size() const { return str().size(); }
  bool empty() const { return !text_; }

  friend bool operator==(const LiteralText& a, const LiteralText& b) { return a.str() == b.str(); }
  friend bool operator==(const LiteralText& a, std::string_view b) { return a.str() == b; }

 private:
  static const std::string& no_text() {
    static const std::string kEmpty;
    return kEmpty;
  }
  SharedPayload<std::string> text_;
};

}  // namespace bq::ast
