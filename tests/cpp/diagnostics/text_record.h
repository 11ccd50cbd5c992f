// A held record that is only a text (its printed form and, quoted, its debug form), for
// the errors that hold records of the layers above.
#pragma once

#include <memory>
#include <string>

#include "diagnostics/records/model_error.h"
#include "support/debug_writer.h"

namespace bq::diagnostics::testing {

class TextRecord final : public HeldRecord {
 public:
  explicit TextRecord(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  void debug(support::DebugWriter& w) const override { w.tuple("TextRecord").field(text_); }

 private:
  std::string text_;
};

inline HeldRef text_record(std::string text) {
  return std::make_shared<const TextRecord>(std::move(text));
}

}  // namespace bq::diagnostics::testing
