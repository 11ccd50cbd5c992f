/*
 * Compares codes and renders them as text; code_text only hands the appending writer an empty
 * string.
 */
#include "diagnostics/catalogue/diagnostic_code.h"

#include <cstring>

namespace bq::diagnostics {

char severity_letter(Severity severity) { return severity == Severity::Error ? 'E' : 'W'; }

bool operator==(const DiagnosticCode& a, const DiagnosticCode& b) {
  // Prefixes compare by content, since equal text may sit at different addresses; neither may be
  // null.
  return a.number == b.number && a.severity == b.severity && std::strcmp(a.prefix, b.prefix) == 0;
}

void write_code_text(std::string& out, const DiagnosticCode& code) {
  out += severity_letter(code.severity);
  out += '-';
  out += code.prefix;
  std::string digits = std::to_string(code.number);
  // 12 becomes "0012"; the guard keeps the unsigned subtraction from wrapping on longer numbers.
  if (digits.size() < 4) out.append(4 - digits.size(), '0');
  out += digits;
}

std::string code_text(const DiagnosticCode& code) {
  std::string out;
  write_code_text(out, code);
  return out;
}

}  // namespace bq::diagnostics
