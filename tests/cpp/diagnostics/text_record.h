// A held record that is only a text (its printed form and, quoted, its debug form), for
// the errors that hold records of the layers above.
// (The bodies are compiled once, in text_record.cpp.)
#pragma once

#include <memory>
#include <string>

#include "diagnostics/records/model_error.h"
#include "support/debug_writer.h"

namespace bq::diagnostics::testing {

class TextRecord final : public HeldRecord {
 public:
  explicit TextRecord(std::string text) : text_(std::move(text)) {}
  std::string text() const override;
  void debug(support::DebugWriter& w) const override;

 private:
  std::string text_;
};

HeldRef text_record(std::string text);

}  // namespace bq::diagnostics::testing
