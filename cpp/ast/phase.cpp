/*
 * Compares typed annotations by the types they point to, not by pointer, and reads the parts
 * common to both TypedExt alternatives.
 */
#include "ast/phase.h"

#include "ast/type.h"

namespace bq::ast {

bool operator==(const WithType& a, const WithType& b) {
  return *a.type_ == *b.type_ && a.inner == b.inner;
}

bool operator==(const WithTypeAndDictionary& a, const WithTypeAndDictionary& b) {
  return *a.type_ == *b.type_ && dictionaries_equal(a.dictionary, b.dictionary) &&
         a.inner == b.inner;
}

// The lambda's explicit reference return type avoids copying the type.
const Type<TypedPhase>& typed_ext_type(const TypedExt& ext) {
  return std::visit([](const auto& e) -> const Type<TypedPhase>& { return *e.type_; }, ext);
}

const LaTeXMetadata& typed_ext_latex(const TypedExt& ext) {
  return std::visit([](const auto& e) -> const LaTeXMetadata& { return e.inner; }, ext);
}

}  // namespace bq::ast
