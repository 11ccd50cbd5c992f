// Located<T>: a value with the source span of the call that wrote it. Equality and hashing
// take `inner` only; the span never takes part.
#pragma once

#include "ast/src_span.h"

namespace bq::ast {

template <class T>
struct Located {
  T inner;
  SrcSpan src_span;

  const T& operator*() const { return inner; }
  const T* operator->() const { return &inner; }

  friend bool operator==(const Located& a, const Located& b) { return a.inner == b.inner; }
};

template <class T>
Located<T> located(T inner, SrcSpan span = {}) {
  return Located<T>{std::move(inner), std::move(span)};
}

}  // namespace bq::ast
