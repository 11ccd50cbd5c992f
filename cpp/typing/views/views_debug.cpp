// Debug forms of the views: the view's name and, in parentheses, what it wraps (the located
// expression, or the function view of a lambda).
#include "ast/debug/debug_forms.h"
#include "ast/expr.h"
#include "typing/views/function_views.h"
#include "typing/views/scalar_views.h"
#include "typing/views/stream_view.h"
#include "typing/views/tensor_views.h"

namespace bq::typing {

template <class Self>
void debug_fmt(support::DebugWriter& w, const TypedView<Self>& view) {
  w.tuple(Self::kName).field(view.expr());
}

template void debug_fmt(support::DebugWriter&, const TypedView<StaticNaturalExpression>&);
template void debug_fmt(support::DebugWriter&, const TypedView<StaticFloatExpression>&);
template void debug_fmt(support::DebugWriter&, const TypedView<FloatExpression>&);
template void debug_fmt(support::DebugWriter&, const TypedView<StaticTensorExpression>&);
template void debug_fmt(support::DebugWriter&, const TypedView<StaticTotalDictExpression>&);
template void debug_fmt(support::DebugWriter&, const TypedView<FunctionExpression>&);
template void debug_fmt(support::DebugWriter&, const TypedView<StreamExpression>&);

void debug_fmt(support::DebugWriter& w, const LambdaExpression& view) {
  w.tuple("LambdaExpression").field(view.function());
}
void debug_fmt(support::DebugWriter& w, const ComparisonFunctionExpression& view) {
  w.tuple("ComparisonFunctionExpression").field(view.function());
}

}  // namespace bq::typing
