/*
 * Orders names by building a pair of strings for each and comparing the pairs.
 */
#include "support/symbol_order.h"

#include "support/unicode_lower_case.h"

namespace bq::support {

std::pair<std::string, std::string> name_order_key(Symbol name) {
  std::string text(name.text());
  return {utf8_to_lower(text), text};
}

bool name_order_less(Symbol a, Symbol b) {
  // Spares equal symbols the four strings.
  if (a == b) return false;
  return name_order_key(a) < name_order_key(b);
}

}  // namespace bq::support
