// The error catalogue: one static entry per error variant of the system, with its prefix,
// category, variant, message template, title and code (the code the variant declares, see
// error_identity.h). Each category's message routine fills its entry's template, so the
// texts are written once, here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "diagnostics/catalogue/diagnostic_code.h"

namespace bq::diagnostics {

struct ErrorCatalogueEntry {
  const char* prefix;            // "SE", "TE", "CE", "MD", "PE", "IG" or "IE"
  const char* category;          // the error enumeration, e.g. "SyntaxErrorMessage"
  const char* variant;           // e.g. "ComprehensionOutsideDecoratorApi"
  const char* message_template;  // {name} fields, {} / {0} computed values, {{ }} literal braces
  const char* title;
  const char* extra_text;  // empty in every entry
  std::uint32_t code;      // number within the prefix
  std::uint8_t reserved;   // 0 in every entry
  std::uint8_t internal;   // 1 when the variant signals a defect of the system

  DiagnosticCode diagnostic_code() const { return error_code(prefix, code); }
};

// Every entry, grouped by prefix and ordered by code within a prefix.
std::span<const ErrorCatalogueEntry> error_catalogue();

// nullptr when no entry matches.
const ErrorCatalogueEntry* find_entry(std::string_view category, std::string_view variant);
const ErrorCatalogueEntry* find_entry_by_code(std::string_view prefix, std::uint32_t code);

// The entry of a code the system itself selected; a code without entry is a broken invariant.
const ErrorCatalogueEntry& entry_for(const DiagnosticCode& code);

// Whether the entry of `code` carries the internal flag.
bool is_internal(const DiagnosticCode& code);

}  // namespace bq::diagnostics
