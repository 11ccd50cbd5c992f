// The code of a raised diagnostic ("E-TE0600"): severity letter, prefix and number.
#pragma once

#include <cstdint>
#include <string>

namespace bq::diagnostics {

// One byte: 0 is Error ("E"), every other value is Warning ("W").
enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

char severity_letter(Severity severity);

struct DiagnosticCode {
  const char* prefix = "";  // one of "SE", "TE", "CE", "MD", "PE", "IG", "IE"
  std::uint32_t number = 0;
  Severity severity = Severity::Error;

  friend bool operator==(const DiagnosticCode& a, const DiagnosticCode& b);
};

// An error code with severity Error, the only severity the system raises.
inline DiagnosticCode error_code(const char* prefix, std::uint32_t number) {
  return DiagnosticCode{prefix, number, Severity::Error};
}

// Severity letter, "-", prefix, number zero-padded to four digits (longer numbers whole).
void write_code_text(std::string& out, const DiagnosticCode& code);
std::string code_text(const DiagnosticCode& code);

}  // namespace bq::diagnostics
