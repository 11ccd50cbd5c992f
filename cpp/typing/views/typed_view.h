// What every typed view shares: one typed expression that the view's constructor checked once
// for the view's kind, so that whoever holds the view relies on that kind without checking
// again. Views are cheap to copy (the expression is a shared, immutable tree) and compare
// their expressions without spans.
#pragma once

#include <utility>

#include "typing/type_terms.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::typing {

// Opens the constructor of a view. Only the views' own constructors (typing/views/*.cpp) make
// a key, so no view is ever built around an expression that was not checked for its kind.
class ViewKey {
  ViewKey() = default;
  friend ViewKey make_view_key();
};

// `Self` names itself in `kName`, the first word of its debug form.
template <class Self>
class TypedView {
 public:
  TypedView(ViewKey, ExprRef expr) : expr_(std::move(expr)) {}

  const ExprRef& expr() const { return expr_; }
  // The type recorded on the root node.
  const Type& type() const { return recorded_type(*expr_); }
  const ast::SrcSpan& span() const { return expr_->src_span; }

  friend bool operator==(const Self& a, const Self& b) { return a.expr() == b.expr(); }

 private:
  ExprRef expr_;
};

// `Name(Located { .. })`: the view's name and its expression. Instantiated for every view in
// views_debug.cpp.
template <class Self>
void debug_fmt(support::DebugWriter& w, const TypedView<Self>& view);

}  // namespace bq::typing
