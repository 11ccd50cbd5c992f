// The expressions of a problem message decoded before the steps that type and register them:
// on the helper threads too when they are long (an objective and a constraint written in a
// loop, a million nodes each, or many rows), each on its own, since a node list refers to
// nothing outside itself. They are made a window of 25,000 nodes of short expressions at a time
// (with the long ones among them; a definition read again counts four more), in parts of 3,125
// nodes or more, a window of many items an item at a time (its kept definitions read again on
// the parts too); each after the first is made on the helpers while the steps type and register
// the rows of the one before, and taken as the steps take its first definition (the steps wait
// for the decodes no longer, at a window's room more): the decoded trees of 10^5 rows would
// otherwise all wait beside the typed ones, and what a window's trees took in the helpers'
// allocator arenas stays there beside the model (a window of 200,000 nodes raised the peak of
// reading 10^5 rows of two terms from 2.2 to 3.9 times their bytes above the model, and took longer
// for the pages it touched). The definitions the reader kept as their bytes
// (`ConstraintListMsg::kept`) are read again with their window and dropped with it, so that their
// messages do not all wait either.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "protobuf/decode_expression.h"
#include "protobuf/made_ahead.h"
#include "protobuf/problem_messages.h"
#include "support/streamed_items.h"

namespace bq::protobuf {

class ExpressionDecodes {
 public:
  ExpressionDecodes(const ProblemMsg& message, const DecodeLimits& limits);

  // The `k`th definition of `list`, one of `message`'s (those read, then those kept), asked for
  // in message order: valid until the next is asked for.
  const ConstraintMsg& definition(const ConstraintListMsg& list, std::size_t k);

  // The decode of `expr`, as decode_expr makes it.
  Decoded<ast::ExprRef<ast::LatexPhase>> take(const ExprMsg& expr);

 private:
  // The objective or a definition, as read or as kept, with the nodes of its lists.
  struct Item {
    const ExprMsg* objective = nullptr;
    const ConstraintMsg* read = nullptr;
    const KeptConstraint* kept = nullptr;
    std::size_t nodes = 0;
    std::size_t longest = 0;  // in its longest list
    std::size_t row = 0;      // a kept one's message in `rows_`
  };

  Decoded<ast::ExprRef<ast::LatexPhase>> decode(const ExprMsg& expr) const {
    return decode_expr(expr, limits_);
  }

  // The item after the last one a window took, in the order the steps take them: nothing past
  // the last.
  std::optional<Item> next_item();
  // What the parts make of a window's items: two slots an item, its expressions and their
  // decodes (an objective's in the first, unused slots null).
  struct WindowMade {
    WindowMade() = default;
    explicit WindowMade(std::size_t items) : exprs(2 * items, nullptr), results(2 * items) {}
    std::vector<const ExprMsg*> exprs;
    std::vector<std::optional<Decoded<ast::ExprRef<ast::LatexPhase>>>> results;
  };
  // The window after the one the steps take, collected; when `on_helpers`, read again and
  // decoded on the helper threads meanwhile.
  struct Started {
    std::vector<Item> items;
    std::size_t nodes = 0;
    std::size_t kept = 0;
    bool on_helpers = false;
    std::vector<ConstraintMsg> rows;
    WindowMade made;
  };

  // The items of the window after the last one collected into `items`, the kept ones numbered
  // by their row (`kept` of them); gives their nodes.
  std::size_t collect_window(std::vector<Item>& items, std::size_t& kept);
  // Makes the window of the items after the last window's: the one started, or one made here.
  void make_next_window();
  // Makes the window of `items_` here: on parts at once when worth it, an item at a time.
  void make_window_here(std::size_t nodes, std::size_t kept);
  // Whether a window of `items` is made an item at a time on `workers` parts.
  static bool on_parts(std::size_t workers, std::size_t items);
  // Item `k` of `items`: a kept definition read again into its row, then its expressions
  // decoded into `made`.
  void make_item(const std::vector<Item>& items, std::vector<ConstraintMsg>& rows, WindowMade& made,
                 std::size_t k) const;
  // The window's expressions and decodes, handed to the steps.
  void adopt(WindowMade made);
  // Collects the next window and starts it on the helpers, while the steps take this one.
  void start_next_window();
  // Waits for the window started (running here what no helper has started) and hands it to
  // the steps.
  void take_started_window();

  const ProblemMsg& message_;
  const DecodeLimits& limits_;
  bool ahead_ = false;  // whether expressions are made ahead on the helper threads
  // Where the next window starts: the objective, or the `k`th definition of the `entry`th list.
  bool objective_next_ = false;
  std::size_t entry_ = 0;
  std::size_t k_ = 0;
  // The window's items only: one per definition of 10^5 rows would wait beside the whole read.
  std::vector<Item> items_;
  std::size_t next_ = 0;             // where the next definition asked for is looked for
  std::vector<ConstraintMsg> rows_;  // the kept definitions of the window, read again
  MadeAhead<ExprMsg, Decoded<ast::ExprRef<ast::LatexPhase>>> decoded_;
  std::optional<Started> started_;
  // Declared after what its items write: it dies first, stopping them.
  std::unique_ptr<support::StreamedItems> stream_;
};

}  // namespace bq::protobuf
