// Builders and texts shared by the debug-form tests: plain-phase nodes (whose extension prints
// the short `NoExt`), the texts of two free variables, and a sink that refuses writes. The
// builders are compiled once, in debug_fixtures.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ast/debug/debug_forms.h"
#include "ast/expr.h"
#include "ast/printing/trees.h"
#include "support/debug_writer.h"

namespace bq::ast::debug_testing {

using PP = PlainPhase;
using PE = PlainExpr;
using PRef = ExprRef<PP>;
using PTy = Type<PP>;

using trees::sym;

PRef pfv(const char* name);
inline const std::string kX =
    R"(Located { inner: FVar { name: "x", ext: NoExt }, src_span: NoSrcSpan })";
inline const std::string kY =
    R"(Located { inner: FVar { name: "y", ext: NoExt }, src_span: NoSrcSpan })";

TypeRef<PP> pty(PTy type);

// `Located { inner: <text>, src_span: NoSrcSpan }`.
std::string loc(const std::string& inner);

template <class T>
std::string compact(const T& value) {
  return support::debug_string(value);
}
template <class T>
std::string alternate(const T& value) {
  return support::debug_string_alternate(value);
}

// Accepts the first `accepted` writes, then refuses every write.
class RefusingSink final : public support::TextSink {
 public:
  explicit RefusingSink(std::size_t accepted) : accepted_(accepted) {}
  bool write(std::string_view text) override {
    if (accepted_ == 0) return false;
    --accepted_;
    out.append(text);
    return true;
  }
  std::string out;

 private:
  std::size_t accepted_;
};

}  // namespace bq::ast::debug_testing
