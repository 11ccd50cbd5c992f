// A constraint record that is only a text, for the errors that hold constraints.
#pragma once

#include <memory>
#include <string>

#include "diagnostics/model_error.h"
#include "support/debug_writer.h"

namespace bq::diagnostics::testing {

class TextConstraint final : public ConstraintRecord {
 public:
  explicit TextConstraint(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  void debug(support::DebugWriter& w) const override { w.tuple("TextConstraint").field(text_); }

 private:
  std::string text_;
};

inline ConstraintRecordRef text_constraint(std::string text) {
  return std::make_shared<const TextConstraint>(std::move(text));
}

}  // namespace bq::diagnostics::testing
