/*
 * Looks up rows of the static error table, either by category and variant or by prefix and code
 * number. Both searches walk the span from error_catalogue() in table order, return a pointer into
 * that table, and report a miss as nullptr. entry_for() builds on the prefix and code search and
 * turns a miss into an internal error, and is_internal() in turn reads its flag through
 * entry_for(). Nothing here allocates or changes table data, so callers share the same rows and
 * own none of them.
 */
#include "diagnostics/catalogue/catalogue.h"

#include <string>

#include "support/internal_error.h"

namespace bq::diagnostics {

// Both strings are needed for a match because variant names repeat across categories.
// "Impossible", for example, exists under TypeErrorMessage (TE 22) and under CompilerErrorMessage
// (CE 7), and "UnknownId" exists under DVarNamespaceError (CE 200) and
// ConstraintNamespaceErrorMessage (CE 300).
const ErrorCatalogueEntry* find_entry(std::string_view category, std::string_view variant) {
  // The loop variable must stay a reference: the address returned below has to point into the
  // static table, and a by-value copy would be gone once the function returns.
  for (const ErrorCatalogueEntry& entry : error_catalogue()) {
    // The fields are C strings, but comparing them with a string_view compares characters rather
    // than addresses, so the arguments may come from any buffer. The match is exact and
    // case-sensitive. A null category or variant in a table row would be undefined behaviour here.
    if (entry.category == category && entry.variant == variant) return &entry;
  }
  return nullptr;
}

// The prefix is part of the key because numbers restart in each group: code 0 exists under SE, TE,
// CE, MD, PE, IG and IE. The scan is linear because a code is not a row position; within TE, for
// instance, the codes jump from 24 to 500 and from 509 to 600.
const ErrorCatalogueEntry* find_entry_by_code(std::string_view prefix, std::uint32_t code) {
  for (const ErrorCatalogueEntry& entry : error_catalogue()) {
    // The integer test comes first, so the string comparison runs just for rows that already share
    // the number. If two rows ever had the same prefix and code, the earlier one would win and the
    // later one could not be reached through this function.
    if (entry.code == code && entry.prefix == prefix) return &entry;
  }
  return nullptr;
}

// Use this for codes that must have a row, and find_entry_by_code() where a miss is an ordinary
// outcome. The returned reference points into the static table, so it stays valid after `code` is
// gone.
const ErrorCatalogueEntry& entry_for(const DiagnosticCode& code) {
  const ErrorCatalogueEntry* entry = find_entry_by_code(code.prefix, code.number);
  // A miss means that a DiagnosticCode was built with a prefix and number that no table row
  // carries, for example TE 25, which falls in the gap between TE 24 and TE 500.
  if (entry == nullptr) {
    // This call must not return, since the dereference after it relies on a non-null entry. The
    // text of the code goes into the message so that the absent row can be identified.
    support::throw_internal_error("no catalogue entry for the error code " + code_text(code));
  }
  return *entry;
}

// The flag is stored as a byte, so any nonzero value counts as internal. TE 22 gives true and TE 4
// gives false. A code without a row does not yield false: it ends in the internal error raised by
// entry_for().
bool is_internal(const DiagnosticCode& code) { return entry_for(code).internal != 0; }

}  // namespace bq::diagnostics
