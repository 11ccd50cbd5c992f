/*
 * Hashes a Var and writes its display text and its rule variable text, both in the order name,
 * suffix, nonce.
 */
#include "egraph/variables.h"

#include <functional>

#include "support/hash.h"

namespace bq::egraph {

std::size_t hash_value(const Var& var) {
  return support::hash_combine(std::hash<support::Symbol>{}(var.name),
                               static_cast<std::size_t>(var.suffix));
}

std::string fmt_mangled_var_name(const Var& var) {
  return std::string(var.name.text()) + "_" + std::to_string(var.suffix) + "_" +
         std::to_string(var.nonce.value);
}

std::string mangled_rule_var_name(const Var& var) {
  // For -7 the cast gives 2^64 - 7, and subtracting that from 0 wraps round to 7; negating the
  // signed minimum instead would overflow.
  const std::int64_t n = var.nonce.value;
  // The magnitude as unsigned, so the most negative nonce has one too.
  std::string nonce =
      n < 0 ? std::string("n").append(std::to_string(0 - static_cast<std::uint64_t>(n)))
            : std::to_string(n);
  return std::string("?")
      .append(var.name.text())
      .append("_")
      .append(std::to_string(var.suffix))
      .append("_")
      .append(nonce);
}

}  // namespace bq::egraph
