/*
 * Builds the spanless located plain-phase nodes the debug-form tests print, and wraps expected
 * text in the matching Located form.
 */
#include "debug_fixtures.h"

#include <utility>

namespace bq::ast::debug_testing {

PRef pfv(const char* name) { return located_expr<PP>(PE::FVar{sym(name), {}}); }

TypeRef<PP> pty(PTy type) { return located_type<PP>(std::move(type)); }

std::string loc(const std::string& inner) {
  return "Located { inner: " + inner + ", src_span: NoSrcSpan }";
}

}  // namespace bq::ast::debug_testing
