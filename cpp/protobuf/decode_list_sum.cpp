// A sum over a list literal of terms (`sum([c[i] * x[i] for i ...])`) read from the node list
// straight into one compact list sum: each element's nodes are read in place as a term, as a
// chain's are, with no cell for the element, its parts or the list. The general walk would decode
// every element into cells and have ast::list_term_sum read them back into the same records.
#include "protobuf/expr_decoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "support/fast_roads.h"

namespace bq::protobuf::decoding {

// The elements of the list (in list_elements_, its id in list_id_) when `fold` (opening) is a sum
// without LaTeX settings of that list alone, the list its only parent's, not met yet, without
// settings and long enough to make a list sum; false otherwise.
bool ExprDecoder::list_sum_elements(std::uint64_t fold) {
  list_elements_.clear();
  const ExprNodeMsg& node = nodes_[fold];
  if (node.kind != NodeKind::NumericFold || !node.latex.has_value() || !node.latex->empty() ||
      node.op - 1 != static_cast<std::int32_t>(ast::OverloadedFoldOp::Sum))
    return false;
  std::size_t children = 0;
  std::optional<std::uint64_t> operand;
  visit_child_slots(node, [&](SlotKind, std::optional<std::uint64_t> id, std::int8_t) {
    ++children;
    operand = id;
  });
  if (children != 1 || !operand) return false;
  const std::uint64_t list = *operand;
  if (list >= nodes_.size() || list == fold || state_[list] != State::Unvisited ||
      uses_left_[list] != 1)
    return false;
  const ExprNodeMsg& elements = nodes_[list];  // `node` is no longer read from here on
  if (elements.kind != NodeKind::List || !elements.latex.has_value() || !elements.latex->empty())
    return false;
  bool plain_entries = true;
  visit_child_slots(elements,
                    [&](SlotKind kind, std::optional<std::uint64_t> id, std::int8_t) {
                      if (kind != SlotKind::Element || !id) plain_entries = false;
                      list_elements_.push_back(id.value_or(0));
                    });
  if (!plain_entries || list_elements_.size() < ast::kMinTermSumLength) return false;
  list_id_ = list;
  return true;
}

std::optional<bool> ExprDecoder::open_list_sum(std::uint64_t fold) {
  if (!compact_sums_ || support::general_road_only()) return std::nullopt;
  if (!list_sum_elements(fold)) {
    list_elements_.clear();
    return std::nullopt;
  }
  // Every element a term, nothing changed yet; the cells the general walk would make (counted
  // once per element, so at least as many) within the limit.
  std::uint64_t cells = 2;  // the list and the fold
  for (const std::uint64_t element : list_elements_) {
    countdown_.tick();
    if (element >= nodes_.size() || state_[element] == State::Open || !read_term_at(element)) {
      list_elements_.clear();
      return std::nullopt;
    }
    for (const TermNodePart& part : term_nodes_.parts)
      cells += state_[part.id] == State::Unvisited ? 1 : 0;
  }
  if (made_ + cells > limits_.max_nodes || !support::fast_road(support::FastRoad::kChainsRead)) {
    list_elements_.clear();
    return std::nullopt;
  }

  auto sum = std::make_shared<ast::TermSumNode<LatexPhase>>();
  sum->form = ast::TermSumForm::List;
  sum->records = std::make_shared<ast::TermRecords>();
  const auto no_op = ast::located(ast::BinaryNumericOp::Add);
  const std::vector<ast::TermWrap> no_wraps;
  std::uint32_t depth = 0;
  for (const std::uint64_t element : list_elements_) {
    countdown_.tick();
    // Read as above: only the limit could refuse it, and it was checked for every element.
    if (!take_term_parts(element))
      support::throw_internal_error("a list element read as a term is no longer one");
    const ast::PlainTerm& term = term_nodes_.term;
    ast::TermValues values = term.values;
    values.template_id = ast::plain_template_for(*sum->records, term, no_op, no_wraps, [&] {
      return LRef::adopt(materialize(element));
    });
    sum->records->append(values);
    sum->count += 1;
    sum->index_count += term.shape.index_count;
    depth = std::max(depth, depth_[element]);
  }
  sum->list_ext = ast::LaTeXMetadata{};
  list_elements_.clear();
  list_elements_.shrink_to_fit();

  // The list, finished as its only parent takes it, and the fold.
  ++made_;
  depth_[list_id_] = depth + 1;
  state_[list_id_] = State::Done;
  uses_left_[list_id_] = 0;
  depth_[fold] = depth + 2;
  return settle(fold, LatexExpr::TermSum{std::move(sum), {}});
}

}  // namespace bq::protobuf::decoding
