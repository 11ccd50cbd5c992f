// List literals: the checked type says whether the elements form a tensor or a jagged array
// and, through its shape, how many elements the first axis must have.
#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/printing/display.h"
#include "ast/text_list.h"
#include "compiler_ir/eval_steps.h"
#include "compiler_ir/ir_operands.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/type_error.h"
#include "evaluation/entry_points.h"
#include "evaluation/eval_kinds.h"
#include "evaluation/evaluator_ops.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "values/value_conversion.h"
#include "values/value_generators.h"

namespace bq::evaluation::detail {

using compiler_ir::OccurrenceId;
using diagnostics::CompilerErrorMessage;

namespace {

std::vector<std::uint64_t> dims_of(const containers::Dims& shape) {
  return std::vector<std::uint64_t>(shape.begin(), shape.end());
}

// Arrays of one shape stacked along a new first axis; nothing is copied.
EvalResult<Value> stack_arrays(std::vector<Value> items) {
  std::vector<containers::DelayedArray<Value>> arrays;
  arrays.reserve(items.size());
  // Empty until the first array sets it; each later array is then combined with what has been
  // agreed so far.
  std::optional<containers::CombinedShape> common;
  for (Value& item : items) {
    auto array = values::value_into_tensor(std::move(item));
    if (!array) return std::unexpected(std::move(array.error()));
    if (!common)
      common = containers::CombinedShape{array->shape(), array->open_axes()};
    else if (!(common = containers::combined_shape(common->shape, common->open, array->shape(),
                                                   array->open_axes())))
      return std::unexpected(
          wrap_delayed_array_error({diagnostics::DelayedArrayError::ShapeMismatch{
              dims_of(arrays.front().shape()), dims_of(array->shape())}}));
    // Pushed only after the shape check, so when a mismatch is reported the list already holds the
    // first array, whose shape the error names beside the offending one.
    arrays.push_back(std::move(*array));
  }
  // The number of arrays becomes the first axis: three arrays of shape [4, 5] give [3, 4, 5].
  containers::Dims shape;
  shape.push_back(arrays.size());
  containers::OpenAxes open;
  if (common) {
    shape.append(common->shape);
    // The items' open axes are carried over behind the one axis put in front of them.
    open = common->open.after_new_axes(1);
  }
  // A read goes through one of the stacked arrays' producers: `t = [t][0]` in a loop chains.
  std::uint32_t depth = 0;
  // The maximum and not the sum, since one read enters a single array: depths 1, 4 and 2 give 4.
  for (const containers::DelayedArray<Value>& array : arrays)
    depth = std::max(depth, containers::depth_over(array.producer()));
  // Held through a shared pointer so that the producer owns the arrays after this function
  // returns, and copying the producer does not copy the list.
  auto shared =
      std::make_shared<const std::vector<containers::DelayedArray<Value>>>(std::move(arrays));
  // The first index picks the array and the rest are read inside it: [2, 1, 3] reads the third
  // array at [1, 3].
  return values::tensor_value(containers::DelayedArray<Value>(
      std::move(shape),
      containers::array_producer<Value>(
          [shared](containers::Index i) { return (*shared)[i[0]].at(i.subspan(1)); }, depth),
      open));
}

// The values of a list of literals kept whole, as its literal nodes evaluate.
std::vector<Value> literal_values(const std::vector<ast::ExprRef<ast::TypedPhase>>& elements) {
  using Literal = ast::LiteralValue<ast::TypedPhase>;
  std::vector<Value> out;
  out.reserve(elements.size());
  support::InterruptCountdown countdown;
  for (const auto& element : elements) {
    countdown.tick();
    // Each element must be a literal node, as the lookup's result is used without a test.
    const Literal& literal = element->inner.get_if<ast::TypedExpr::Literal>()->literal.inner;
    out.push_back(std::visit(
        [](const auto& v) -> Value {
          using V = std::decay_t<decltype(v)>;
          // Chosen at compile time for each alternative, so that an integer, a float and a truth
          // value each keep their own kind of value.
          if constexpr (std::is_same_v<V, Literal::Integer>)
            return values::integer_value(v.value.inner);
          if constexpr (std::is_same_v<V, Literal::Float>)
            return values::float_value(v.value.inner);
          if constexpr (std::is_same_v<V, Literal::Bool>) return values::bool_value(v.value.inner);
          if constexpr (std::is_same_v<V, Literal::String>)
            return values::string_value(v.value.inner);
        },
        literal.node));
  }
  return out;
}

// The values of a list of string literals kept as its texts.
std::vector<Value> text_values(const std::vector<support::Symbol>& texts) {
  // Makes all the values at once, for the cases that text_array does not serve.
  std::vector<Value> out;
  out.reserve(texts.size());
  support::InterruptCountdown countdown;
  for (const support::Symbol text : texts) {
    countdown.tick();
    out.push_back(values::string_value(std::string(text.text())));
  }
  return out;
}

// The array of a list of string literals kept as its texts, each value made as it is read (as a
// category label's labels are): a family over 10^6 labels reads each once.
containers::DelayedArray<Value> text_array(const compiler_ir::LiteralListKey& list) {
  // A plain pointer into storage that the list's owner keeps alive; the producer below captures
  // the owner with it, so the array can outlive this call.
  const ast::TextListTexts* texts = list.texts;
  return containers::DelayedArray<Value>(
      containers::Dims{texts->texts.size()},
      containers::array_producer<Value>([owner = list.owner, texts](containers::Index i) {
        // Nothing is stored after a read: reading the same index twice builds the string twice.
        return values::string_value(std::string(texts->texts[i[0]].text()));
      }));
}

}  // namespace

// Handles both forms of list node, one with a child node for each element and one with its
// literals kept whole. The type is checked against the element count first, then the values are
// made and assembled by the number of axes and by whether the type is jagged.
EvalResult<Value> eval_list_literal(const EvalContextRef& ctx, compiler_ir::NodeId id,
                                    OccurrenceId occurrence, const EvalEnv& env) {
  const compiler_ir::IrModule& m = *ctx->module;
  const compiler_ir::IrNode& n = m.node(id);
  using List = compiler_ir::operands::List;
  using LiteralList = compiler_ir::operands::LiteralList;
  const bool kept_whole = n.kind == compiler_ir::IrKind::LiteralList;
  const compiler_ir::LiteralListKey* literals =
      kept_whole ? &m.side_tables().literal_lists.at(LiteralList::literals(n)) : nullptr;
  // Known from the node alone, so a wrong count is reported before any element is evaluated.
  const std::size_t length = kept_whole ? literals->size() : List::elements(n).length;
  const auto& type =
      m.side_tables().list_types.at(kept_whole ? LiteralList::list_type(n) : List::list_type(n));
  // Stays null when the type is neither a tensor nor a jagged array, which is how an inconsistent
  // type is noticed below.
  const std::vector<ast::DimSpec<ast::TypedPhase>>* shape = nullptr;
  bool jagged = false;
  if (const auto* t = std::get_if<ast::TypedType::Tensor>(&type->node)) shape = &t->spec.shape;
  if (const auto* j = std::get_if<ast::TypedType::Jagged>(&type->node)) {
    shape = &j->spec.shape;
    jagged = true;
  }
  if (shape == nullptr)
    return std::unexpected(
        impossible_type_error("Inconsistent types! List literal found, but got literal " +
                              compiler_ir::ir_node_repr(m, id, FrameBindings(env)) + " of type " +
                              ast::display_type(*type)));
  // One entry for each axis of the type, in order. All are evaluated, though only the first is
  // compared with the literal here; for the others just their number matters. The length inside
  // the loop is the axis's and hides the literal's own.
  std::vector<std::optional<std::uint64_t>> lengths;
  for (const auto& dim : *shape) {
    auto length = eval_dimension_expr(ctx->resolver, dim);
    if (!length) return std::unexpected(std::move(length.error()));
    lengths.push_back(*length);
  }
  // Must come before the next check, which reads the first entry.
  if (lengths.empty())
    return std::unexpected(impossible_type_error(jagged
                                                     ? "Empty jagged array shape on tensor literal"
                                                     : "Empty tensor shape on tensor literal"));
  // An axis without a known length accepts any count. With a known length of 3, a literal of two
  // elements fails with the pair 3 and 2 and the literal's span.
  if (lengths.front() && *lengths.front() != length)
    return std::unexpected(values::eval_error({CompilerErrorMessage::TypeError{
        diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::FirstDimensionMismatch{
            *lengths.front(), length, compiler_ir::occurrence_span(m, occurrence)}}}}));
  // Only a one-axis tensor can be read straight from the texts; jagged arrays and deeper shapes
  // are assembled from the items. With the fast road off, the same values are made up front by
  // text_values.
  if (kept_whole && literals->texts != nullptr && !jagged && lengths.size() == 1 &&
      support::fast_road(support::FastRoad::kTextList))
    return values::tensor_value(text_array(*literals));
  std::vector<Value> items;
  if (kept_whole) {
    // A list kept whole has either its element nodes or its texts, so the texts are read only when
    // there are no elements.
    items = literals->elements != nullptr ? literal_values(*literals->elements)
                                          : text_values(literals->texts->texts);
  } else {
    // The elements are the list node's children from position 0 on, and their occurrences are
    // derived from those positions.
    EvalResult<std::vector<Value>> evaluated =
        eval_children(ctx, List::elements(n), occurrence, 0, env);
    if (!evaluated) return std::unexpected(std::move(evaluated.error()));
    items = std::move(*evaluated);
  }
  if (!jagged) {
    // With more than one axis the items are themselves arrays, and stacking them adds the first
    // axis; with one axis they are the entries.
    if (lengths.size() > 1) return stack_arrays(std::move(items));
    return values::tensor_value(containers::from_vec(std::move(items)));
  }
  if (lengths.size() == 1)
    return values::jagged_value(containers::jagged_from_values(std::move(items)));
  // Each item is moved out when asked for, so an index can be asked for only once. The callback
  // refers to the local items and must not be kept beyond this call.
  EvalResult<Value> nested = values::jagged_value_from_items(
      items.size(), [&](std::size_t i) -> EvalResult<Value> { return std::move(items[i]); });
  // The nested result can succeed and still hold an Error value; it is turned into a failure here
  // so that callers have one form to test. A result that already failed is returned as it is.
  if (nested && nested->is<values::Error>())
    return std::unexpected(values::clone_eval_error(*nested->as<values::Error>().error));
  return nested;
}

}  // namespace bq::evaluation::detail
