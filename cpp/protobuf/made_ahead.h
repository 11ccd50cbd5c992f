// The results of independent work on many items, made before the steps that use them ask for
// each: on the helper threads too (support/parallel_parts.h), each item on its own. A step
// takes an item's result once; an item not made ahead (or taken again) is made where it is
// asked for, so the steps fail where and as doing the work one item after the other would.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/background_release.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::protobuf {

// Nodes of an expression's work below which doing it at once is not worth waking a helper.
inline constexpr std::size_t kNodesPerPart = 50'000;
// The nodes of short expressions a problem's expressions are made ahead for at a time
// (expression_encodes.h, expression_decodes.h), and the least a part of such a window takes:
// the results of a window wait beside what the steps made of the windows before, and a window
// in eight parts is done sooner than in two (reading 10^5 rows of two terms went from 0.80 s
// to 0.60 s on a loaded machine).
inline constexpr std::size_t kWindowNodes = 50'000;
inline constexpr std::size_t kNodesPerWindowPart = kWindowNodes / 8;

template <class Item, class Result>
class MadeAhead {
 public:
  MadeAhead() = default;
  MadeAhead(const MadeAhead&) = delete;
  MadeAhead& operator=(const MadeAhead&) = delete;

  // Makes `make(item)` for every item on `workers` parts at once; nothing when fewer than two.
  // What an earlier call made and no step took is dropped.
  template <class Make>
  void make_all(const std::vector<const Item*>& items, std::size_t workers, const Make& make) {
    results_.clear();
    items_.clear();
    next_ = 0;
    position_.clear();
    if (workers < 2 || items.size() < 2) return;
    results_.resize(items.size());
    // Stopped by Ctrl-C, what millions of nodes made so far dies on another thread.
    const support::ReleaseInBackgroundOnUnwind abandoned(results_);
    support::run_items(items.size(), workers,
                       [&](std::size_t k, std::size_t) { results_[k].emplace(make(*items[k])); });
    items_ = items;
  }

  // Takes the results of `items` made elsewhere (each set or not), as make_all would leave them.
  void adopt(std::vector<const Item*> items, std::vector<std::optional<Result>> results) {
    results_ = std::move(results);
    items_ = std::move(items);
    next_ = 0;
    position_.clear();
  }

  template <class Make>
  Result take(const Item& item, const Make& make) {
    const std::optional<std::size_t> k = position_of(item);
    if (!k || !results_[*k]) return make(item);
    Result out = std::move(*results_[*k]);
    results_[*k].reset();
    return out;
  }

 private:
  // The steps take the items in the order they were made in: each is looked for where the last
  // one taken was followed first, and by address only once one is taken out of that order (10^5
  // rows' sides would fill a table each).
  std::optional<std::size_t> position_of(const Item& item) {
    if (next_ < items_.size() && items_[next_] == &item) return next_++;
    if (position_.empty() && !items_.empty()) {
      position_.reserve(items_.size());
      support::InterruptCountdown countdown;  // 10^6 rows index two sides each
      for (std::size_t k = 0; k < items_.size(); ++k) {
        countdown.tick();
        position_.emplace(items_[k], k);
      }
    }
    const auto found = position_.find(&item);
    if (found == position_.end()) return std::nullopt;
    next_ = found->second + 1;
    return found->second;
  }

  std::vector<std::optional<Result>> results_;
  std::vector<const Item*> items_;
  std::size_t next_ = 0;
  std::unordered_map<const Item*, std::size_t> position_;
};

}  // namespace bq::protobuf
