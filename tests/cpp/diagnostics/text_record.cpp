/*
 * Holds one string per record, returned bare by text() and written as a tuple field by debug().
 */
#include "text_record.h"

namespace bq::diagnostics::testing {

std::string TextRecord::text() const { return text_; }
void TextRecord::debug(support::DebugWriter& w) const { w.tuple("TextRecord").field(text_); }

HeldRef text_record(std::string text) {
  return std::make_shared<const TextRecord>(std::move(text));
}

}  // namespace bq::diagnostics::testing
