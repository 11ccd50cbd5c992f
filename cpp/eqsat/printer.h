#pragma once
// The s-expression form of engine values, as the reader accepts it back.

#include <string>
#include <string_view>

#include "eqsat/program.h"

namespace eqsat {

std::string quote_string(std::string_view text);  // "…" with escapes
std::string float_text(double value);             // shortest round-trip text, "1.0", "inf", "NaN"
std::string to_string(const Literal& value);
std::string to_string(const Expr& e);
std::string to_string(const Fact& f);
std::string to_string(const Action& a);
std::string to_string(const Schedule& s);
std::string to_string(const Command& c);

}  // namespace eqsat
