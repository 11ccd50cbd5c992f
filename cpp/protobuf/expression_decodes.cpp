#include "protobuf/expression_decodes.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "protobuf/message_codec.h"
#include "support/background_release.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::protobuf {
namespace {

// The room a window takes, in nodes: its decoded trees wait beside its definitions read again
// (`rows_`), a record of some 550 bytes each besides its node lists, about four nodes' cells. A
// window of 50,000 nodes of trees alone held p-median's rows (7 nodes each) at 3.6 times the
// bytes read above the problem built, against 1.8 times so; its parts an eighth of it.
constexpr std::size_t kDecodeWindowNodes = kWindowNodes / 2;
constexpr std::size_t kDecodeWindowPart = kDecodeWindowNodes / 8;
constexpr std::size_t kNodesPerDefinitionRead = 4;

std::size_t node_count(const ExprMsg& expr) {
  return expr.node_bytes.empty() ? expr.expr_nodes.size() : expr.node_bytes.size();
}

// A definition's expressions, in the order the steps take them (null where it has none).
std::array<const ExprMsg*, 2> definition_expressions(const ConstraintMsg& definition) {
  const std::optional<ExprMsg>* parts[2] = {nullptr, nullptr};
  switch (definition.body) {
    case ConstraintMsg::Body::SimpleComparison:
      parts[0] = &definition.simple.left;
      parts[1] = &definition.simple.right;
      break;
    case ConstraintMsg::Body::ComparisonFamily:
      parts[0] = &definition.family.domain;
      parts[1] = &definition.family.body;
      break;
    case ConstraintMsg::Body::None:
      break;
  }
  std::array<const ExprMsg*, 2> out{nullptr, nullptr};
  std::size_t count = 0;
  for (const std::optional<ExprMsg>* part : parts)
    if (part != nullptr && part->has_value()) out[count++] = &**part;
  return out;
}

void add_definition_expressions(const ConstraintMsg& definition, std::vector<const ExprMsg*>& out) {
  for (const ExprMsg* part : definition_expressions(definition))
    if (part != nullptr) out.push_back(part);
}

// The nodes of a definition's lists, and of the longest of them.
std::pair<std::size_t, std::size_t> definition_nodes(const ConstraintMsg& definition) {
  std::vector<const ExprMsg*> parts;
  add_definition_expressions(definition, parts);
  std::size_t nodes = 0, longest = 0;
  for (const ExprMsg* part : parts) {
    nodes += node_count(*part);
    longest = std::max(longest, node_count(*part));
  }
  return {nodes, longest};
}

}  // namespace

ExpressionDecodes::ExpressionDecodes(const ProblemMsg& message, const DecodeLimits& limits)
    : message_(message), limits_(limits), objective_next_(message.objective.has_value()) {
  std::size_t nodes = 0, largest = 0;
  support::InterruptCountdown countdown;  // 10^6 definitions
  for (std::optional<Item> item = next_item(); item; item = next_item()) {
    countdown.tick();
    nodes += item->nodes;
    largest = std::max(largest, item->longest);
  }
  // Beside one long expression (a long constraint side and its constant bound), the rest is not
  // worth a part: this thread would wait for the helper that took the long one, whose allocator
  // arena would then hold the decode's working memory beside this thread's (the peak of reading
  // such a model rose from twice its bytes to three times).
  ahead_ = nodes - largest >= kNodesPerPart;
  objective_next_ = message.objective.has_value();
  entry_ = 0;
  k_ = 0;
  make_next_window();
}

std::optional<ExpressionDecodes::Item> ExpressionDecodes::next_item() {
  if (objective_next_) {
    objective_next_ = false;
    const std::size_t nodes = node_count(*message_.objective);
    return Item{.objective = &*message_.objective, .nodes = nodes, .longest = nodes};
  }
  for (; entry_ < message_.constraints.size(); ++entry_, k_ = 0) {
    const ConstraintListMsg& list = message_.constraints[entry_].second;
    if (k_ < list.constraints.size()) {
      const ConstraintMsg& definition = list.constraints[k_++];
      const auto [nodes, longest] = definition_nodes(definition);
      return Item{.read = &definition, .nodes = nodes, .longest = longest};
    }
    if (k_ < list.constraints.size() + list.kept.size()) {
      const KeptConstraint& definition = list.kept[k_++ - list.constraints.size()];
      return Item{.kept = &definition, .nodes = definition.nodes, .longest = definition.longest};
    }
  }
  return std::nullopt;
}

std::size_t ExpressionDecodes::collect_window(std::vector<Item>& items, std::size_t& kept) {
  items.clear();
  kept = 0;
  std::size_t nodes = 0;
  // Only the short expressions fill a window: a long one is decoded beside the next window's
  // short ones rather than alone (its decode is long work on one thread while the others would
  // wait), and its tree is needed whole anyway. Of an item, only its longest list is taken
  // for the long one.
  std::size_t short_nodes = 0;
  while (short_nodes < kDecodeWindowNodes) {
    std::optional<Item> item = next_item();
    if (!item) break;
    nodes += item->nodes;
    // At least one a definition: a window of definitions without nodes (refused) ends too.
    short_nodes += std::max<std::size_t>(
        1, item->longest < kNodesPerPart ? item->nodes : item->nodes - item->longest);
    if (item->kept != nullptr) {
      item->row = kept++;
      short_nodes += kNodesPerDefinitionRead;
    }
    items.push_back(*item);
  }
  return nodes;
}

void ExpressionDecodes::make_next_window() {
  if (started_.has_value()) {
    take_started_window();
  } else {
    std::size_t kept = 0;
    const std::size_t nodes = collect_window(items_, kept);
    make_window_here(nodes, kept);
  }
  start_next_window();
}

void ExpressionDecodes::make_window_here(std::size_t nodes, std::size_t kept) {
  next_ = 0;
  // The window before is done with: its messages go before this one's are read.
  rows_.clear();
  rows_.shrink_to_fit();
  rows_.resize(kept);
  const std::size_t workers = ahead_ ? support::parallel_parts(nodes, kDecodeWindowPart) : 0;
  if (on_parts(workers, items_.size())) {
    WindowMade made(items_.size());
    {
      // Stopped by Ctrl-C, what the parts made so far dies on another thread.
      const support::ReleaseInBackgroundOnUnwind abandoned(made.results);
      support::run_items(items_.size(), workers,
                         [&](std::size_t k, std::size_t) { make_item(items_, rows_, made, k); });
    }
    adopt(std::move(made));
    return;
  }
  std::vector<const ExprMsg*> window;
  support::InterruptCountdown countdown;  // thousands of definitions read again
  for (Item& item : items_) {
    countdown.tick();
    if (item.objective != nullptr) {
      window.push_back(item.objective);
    } else if (item.read != nullptr) {
      add_definition_expressions(*item.read, window);
    } else {
      read_kept_constraint(*item.kept, rows_[item.row]);
      add_definition_expressions(rows_[item.row], window);
    }
  }
  if (ahead_) {
    decoded_.make_all(window, workers, [this](const ExprMsg& expr) { return decode(expr); });
  }
}

bool ExpressionDecodes::on_parts(std::size_t workers, std::size_t items) {
  return workers >= 2 && items >= support::kPiecesPerPart * workers;
}

void ExpressionDecodes::make_item(const std::vector<Item>& items, std::vector<ConstraintMsg>& rows,
                                  WindowMade& made, std::size_t k) const {
  const Item& item = items[k];
  std::array<const ExprMsg*, 2> parts{item.objective, nullptr};
  if (item.read != nullptr) {
    parts = definition_expressions(*item.read);
  } else if (item.kept != nullptr) {
    read_kept_constraint(*item.kept, rows[item.row]);
    parts = definition_expressions(rows[item.row]);
  }
  for (std::size_t j = 0; j < parts.size(); ++j) {
    if (parts[j] == nullptr) continue;
    made.exprs[2 * k + j] = parts[j];
    made.results[2 * k + j].emplace(decode(*parts[j]));
  }
}

void ExpressionDecodes::adopt(WindowMade made) {
  // In the order the steps take them, as make_all leaves them.
  std::size_t count = 0;
  for (std::size_t k = 0; k < made.exprs.size(); ++k) {
    if (made.exprs[k] == nullptr) continue;
    made.exprs[count] = made.exprs[k];
    if (count != k) made.results[count] = std::move(made.results[k]);
    ++count;
  }
  made.exprs.resize(count);
  made.results.resize(count);
  decoded_.adopt(std::move(made.exprs), std::move(made.results));
}

void ExpressionDecodes::start_next_window() {
  if (!ahead_) return;
  Started started;
  started.nodes = collect_window(started.items, started.kept);
  if (started.items.empty()) return;
  const std::size_t workers = support::parallel_parts(started.nodes, kDecodeWindowPart);
  started.on_helpers = on_parts(workers, started.items.size());
  started_.emplace(std::move(started));
  if (!started_->on_helpers) return;  // made here when the steps reach it
  started_->rows.resize(started_->kept);
  started_->made = WindowMade(started_->items.size());
  if (stream_ == nullptr) {
    // The steps type and register the rows beside these parts: every part is a helper's.
    stream_ = std::make_unique<support::StreamedItems>(workers - 1, support::SettledByParts::No);
  }
  // Runs of items, a few to a part, so that a thread held back holds back little.
  const std::size_t piece = kDecodeWindowPart / support::kPiecesPerPart;
  const std::size_t count = started_->items.size();
  std::size_t begin = 0;
  while (begin < count) {
    std::size_t end = begin;
    std::size_t piece_nodes = 0;
    while (end < count && piece_nodes < piece) piece_nodes += started_->items[end++].nodes + 1;
    stream_->add(
        [this, begin, end] {
          Started& window = *started_;
          for (std::size_t k = begin; k < end; ++k)
            make_item(window.items, window.rows, window.made, k);
        },
        piece_nodes);
    begin = end;
  }
}

void ExpressionDecodes::take_started_window() {
  Started& started = *started_;
  if (started.on_helpers) stream_->finish();
  items_ = std::move(started.items);
  if (!started.on_helpers) {
    const std::size_t nodes = started.nodes;
    const std::size_t kept = started.kept;
    started_.reset();
    make_window_here(nodes, kept);
    return;
  }
  next_ = 0;
  // The window before is done with.
  rows_ = std::move(started.rows);
  WindowMade made = std::move(started.made);
  started_.reset();
  adopt(std::move(made));
}

const ConstraintMsg& ExpressionDecodes::definition(const ConstraintListMsg& list, std::size_t k) {
  const std::size_t read = list.constraints.size();
  const ConstraintMsg* const as_read = k < read ? &list.constraints[k] : nullptr;
  const KeptConstraint* const as_kept = k < read ? nullptr : &list.kept[k - read];
  // The steps take the definitions in order: the next item is the one asked for, in this
  // window or a later one.
  for (;;) {
    while (next_ < items_.size() &&
           (items_[next_].read != as_read || items_[next_].kept != as_kept)) {
      ++next_;
    }
    if (next_ < items_.size()) break;
    make_next_window();
    if (items_.empty())
      support::throw_internal_error("a constraint definition asked for out of the message's order");
  }
  const Item& item = items_[next_++];
  return as_kept != nullptr ? rows_[item.row] : *item.read;
}

Decoded<ast::ExprRef<ast::LatexPhase>> ExpressionDecodes::take(const ExprMsg& expr) {
  return decoded_.take(expr, [this](const ExprMsg& e) { return decode(e); });
}

}  // namespace bq::protobuf
