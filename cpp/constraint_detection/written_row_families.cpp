#include "constraint_detection/written_row_families.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "ast/binders.h"
#include "ast/build.h"
#include "ast/deep_recursion.h"
#include "constraint_detection/integer_subscript.h"
#include "constraint_detection/listed_integers_type.h"
#include "model/constraint_sense.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {

namespace {

using ast::LatexPhase;
using TypedExpr = typing::Expr;
using typing::ExprRef;
using LRef = ast::ExprRef<LatexPhase>;
using LExpr = ast::LatexExpr;

// Fewer rows than this go in one by one: a family costs a typing and a rule.
constexpr std::size_t kLeastRows = 64;
// The names lists of families' domains go into a run by, and the names a family's domain is
// typed with in their place: no name of a model starts so.
constexpr std::string_view kListingStandInPrefix = "#written-rows-listing-";
constexpr std::string_view kListingSlotPrefix = "#written-rows-listed-";
// Literals a range may step over: no bound of a range over them overflows.
constexpr std::int64_t kWidest = std::int64_t{1} << 40;
// A row's literals, where the row templates hold them: a million rows are not copied a vector
// each.
using RowSlots = std::span<const std::int64_t>;
// Ctrl-C polled every few thousand steps of the loops over a run's rows (a million of them in
// a graph colouring), sorts' comparisons included. A loop over many rows in one call ticks a
// countdown of its own instead: the thread's is looked up at every step. This one is for loops
// run again and again over a few steps each, whose own countdown would never reach its poll.
void tick() {
  thread_local support::InterruptCountdown countdown;
  countdown.tick();
}
// Ascending, Ctrl-C polled through a countdown of the caller's: a sort of a million rows
// compares some 20 million times, and a countdown of the thread's own is looked up each time.
struct PolledLess {
  support::InterruptCountdown* countdown;
  template <class T>
  bool operator()(const T& a, const T& b) const {
    countdown->tick();
    if constexpr (std::is_same_v<T, RowSlots>) {
      // Each pair of literals compared once, where the library's comparison asks both ways.
      const std::size_t common = std::min(a.size(), b.size());
      for (std::size_t k = 0; k < common; ++k)
        if (a[k] != b[k]) return a[k] < b[k];
      return a.size() < b.size();
    } else {
      return a < b;
    }
  }
};
template <class Range>
void polled_sort(Range& range) {
  support::InterruptCountdown countdown;
  std::sort(range.begin(), range.end(), PolledLess{&countdown});
}

using KeyedRow = std::pair<std::uint64_t, RowSlots>;
// Rows fewer than this sort by comparisons: a pass of the radix sort below clears and sums its
// 65,536 counts whatever the number of rows.
constexpr std::size_t kLeastRadixSorted = 4096;

// Sorts rows by their keys of `bits` bits (at most 64), least significant digits first, each
// pass counting the rows of each value of its digit and moving them, in order, to where those
// values start: no comparison at all, where a sort of a million rows compares some 20 million
// times. Rows of equal keys keep their order (a sort by comparisons may exchange them): their
// literals are equal, so the sorted literals are the same.
// As few passes as digits of 16 bits take, their digits as narrow as those passes allow: a
// key of 28 bits takes two passes over 16,384 counts, not over 65,536 (half a megabyte, most of
// it touched for the first time in a fresh process, and cleared and summed at each pass).
// `key_of` gives an item's key.
template <class Item, class KeyOf>
void radix_sort(std::vector<Item>& keyed, int bits, KeyOf key_of,
                support::InterruptCountdown& countdown) {
  constexpr int kWidestDigit = 16;
  const int passes = std::max(1, (bits + kWidestDigit - 1) / kWidestDigit);
  const int digit_bits = std::max(1, (bits + passes - 1) / passes);
  const std::uint64_t digit_mask = (std::uint64_t{1} << digit_bits) - 1;
  std::vector<Item> moved(keyed.size());
  std::vector<std::size_t> starts(std::size_t{1} << digit_bits);
  for (int shift = 0; shift < bits; shift += digit_bits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const Item& item : keyed) {
      countdown.tick();
      ++starts[(key_of(item) >> shift) & digit_mask];
    }
    std::size_t start = 0;
    for (std::size_t& count : starts) {
      const std::size_t of_digit = count;
      count = start;
      start += of_digit;
    }
    for (const Item& item : keyed) {
      countdown.tick();
      moved[starts[(key_of(item) >> shift) & digit_mask]++] = item;
    }
    keyed.swap(moved);
  }
}

// The least and the most value of a column over the rows (not empty).
std::pair<std::int64_t, std::int64_t> column_bounds(std::span<const RowSlots> rows,
                                                    std::size_t column,
                                                    support::InterruptCountdown& countdown) {
  std::int64_t low = rows.front()[column];
  std::int64_t high = low;
  for (const RowSlots& row : rows) {
    countdown.tick();
    low = std::min(low, row[column]);
    high = std::max(high, row[column]);
  }
  return {low, high};
}

// Rows whose literals all follow one column, `lead` (the others alike in every row or at fixed
// offsets from it), placed in that column's order when its values are distinct and one step
// apart: each row goes to its value's rank, without a comparison or a key (a loop's rows walked
// in the order of their names, `pair10` before `pair2`). Their order is then the one any sort
// gives, every row's literals apart. False, the rows untouched, otherwise.
bool placed_by_lead(std::vector<RowSlots>& rows, std::size_t lead,
                    support::InterruptCountdown& countdown) {
  const std::size_t count = rows.size();
  if (count < 2) return false;
  const auto [low, high] = column_bounds(rows, lead, countdown);
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  if (span == 0 || span % (count - 1) != 0) return false;
  const std::uint64_t step = span / (count - 1);
  std::vector<RowSlots> placed(count);  // an empty place holds no literal
  for (const RowSlots& row : rows) {
    countdown.tick();
    const std::uint64_t above =
        static_cast<std::uint64_t>(row[lead]) - static_cast<std::uint64_t>(low);
    if (above % step != 0) return false;
    RowSlots& place = placed[above / step];
    if (!place.empty()) return false;  // a value met twice
    place = row;
  }
  rows.swap(placed);
  return true;
}

// Rows' literals of one width whose columns' spans fit 64 bits together sort as one number
// each: every column less its least value, the first column highest, so that the numbers order
// as the literals do and a comparison is one instruction (a graph colouring sorts a million
// rows of four literals); many rows sort by those numbers' digits, without comparing. Others
// sort literal by literal. Rows already in order, as a loop over its indices writes them, are
// left as they are: a walk that stops at the first pair out of order, where the keys and the
// sort would allocate and touch some 50 bytes a row.
// No column all of a stretch's literals follow.
constexpr std::size_t kNoLead = std::numeric_limits<std::size_t>::max();

// `lead`: a column all the rows' literals follow (placed_by_lead), when the caller knows one.
void polled_sort(std::vector<RowSlots>& rows, std::size_t lead = kNoLead) {
  support::InterruptCountdown countdown;
  if (std::is_sorted(rows.begin(), rows.end(), PolledLess{&countdown})) return;
  if (lead != kNoLead && placed_by_lead(rows, lead, countdown)) return;
  const std::size_t width = rows.empty() ? 0 : rows.front().size();
  const bool one_width = width > 0 && std::ranges::all_of(rows, [&](const RowSlots& row) {
                           countdown.tick();
                           return row.size() == width;
                         });
  if (!one_width) {
    std::sort(rows.begin(), rows.end(), PolledLess{&countdown});
    return;
  }
  // Column by column, each column's bounds and then its share of the keys held in registers
  // over the rows, where a row at a time would load and store every column's through memory.
  std::vector<std::int64_t> least(width);
  std::vector<int> bits(width, 0);
  int total = 0;
  for (std::size_t j = 0; j < width; ++j) {
    const auto [low, high] = column_bounds(rows, j, countdown);
    least[j] = low;
    bits[j] = std::bit_width(static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low));
    total += bits[j];
  }
  if (total > 64) {
    std::sort(rows.begin(), rows.end(), PolledLess{&countdown});
    return;
  }
  std::vector<KeyedRow> keyed(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) keyed[k].second = rows[k];
  for (std::size_t j = 0; j < width; ++j) {
    if (bits[j] == 0) continue;  // a column alike in every row adds nothing to any key
    const auto low = static_cast<std::uint64_t>(least[j]);
    const int shift = bits[j];
    for (KeyedRow& row : keyed) {
      countdown.tick();
      const std::uint64_t above = static_cast<std::uint64_t>(row.second[j]) - low;
      // A shift by all 64 bits is undefined: only a lone column takes them, over a key of 0.
      row.first = shift == 64 ? above : (row.first << shift) | above;
    }
  }
  if (rows.size() >= kLeastRadixSorted) {
    radix_sort(
        keyed, total, [](const KeyedRow& row) { return row.first; }, countdown);
  } else {
    std::sort(keyed.begin(), keyed.end(), [&countdown](const auto& a, const auto& b) {
      countdown.tick();
      return a.first < b.first;
    });
  }
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = keyed[k].second;
}

// The literals of a group's rows: how they step from one row to the next, rows sorted by them.
struct Steps {
  std::vector<std::int64_t> base;  // the first sorted row's literals
  std::vector<bool> varies;        // slots that step with the rows
  std::int64_t start = 0;          // the first varying slot's first value
  std::int64_t step = 0;           // the step of every varying slot
};

// The rows come sorted (stretch_of sorts them just before): checking their order again would
// read every literal of every row once more.
std::optional<Steps> steps_of(std::span<const RowSlots> tuples) {
  support::InterruptCountdown countdown;
  if (tuples.size() < 2 || tuples.front().empty()) return std::nullopt;
  Steps steps;
  steps.base.assign(tuples.front().begin(), tuples.front().end());
  const std::size_t width = steps.base.size();
  steps.varies.assign(width, false);
  for (std::size_t j = 0; j < width; ++j) {
    const std::int64_t d = tuples[1][j] - tuples[0][j];
    if (d == 0) continue;
    if (steps.step != 0 && d != steps.step) return std::nullopt;
    if (steps.step == 0) {
      steps.step = d;
      steps.start = tuples[0][j];
    }
    steps.varies[j] = true;
  }
  if (steps.step <= 0) return std::nullopt;  // sorted ascending, the first step is positive
  // Wide enough that no value below overflows: literals past 2^40 go in one by one.
  for (std::int64_t v : steps.base)
    if (v > kWidest || v < -kWidest) return std::nullopt;
  if (steps.step > kWidest / static_cast<std::int64_t>(tuples.size())) return std::nullopt;
  for (std::size_t k = 0; k < tuples.size(); ++k) {
    countdown.tick();
    const std::int64_t moved = static_cast<std::int64_t>(k) * steps.step;
    for (std::size_t j = 0; j < width; ++j)
      if (tuples[k][j] != steps.base[j] + (steps.varies[j] ? moved : 0)) return std::nullopt;
  }
  return steps;
}

LRef integer_literal_node(std::int64_t value) {
  ast::LiteralValue<LatexPhase> literal =
      ast::LiteralValue<LatexPhase>::Integer{ast::located(value), {}};
  return ast::located_expr<LatexPhase>(LExpr::Literal{ast::located(std::move(literal)), {}});
}

// How a family writes a group's rows: each subscripting integer literal of slot j as its
// literal, or as the binder it varies with plus an offset; over the domain of the binders.
struct FamilyShape {
  std::vector<std::optional<std::size_t>> binder;  // by slot
  std::vector<std::int64_t> offset;                // by slot
  std::vector<support::Symbol> binders;
  // Each list in it written as its name (`listing_slot`), typed as the list when it is typed.
  std::optional<LRef> domain;
  // Over a product of two sets: the binders of the first set's elements (a tuple of them for
  // two or more), the last binder ranging over the second; 0 for a domain of one set.
  std::size_t product_outer = 0;
  // The values of each list the domain is written with, in its order: its width (1 for
  // integers, else the tuples' size), then its elements' values one after the other.
  std::vector<std::vector<std::int64_t>> listed;
};

// `range(start, start + count * step, step)`, spelled as a user would: `range(stop)` from 0 by 1,
// which the rules compare with the ranges that variables' shapes and other families are
// written over.
LRef range_node(std::int64_t start, std::size_t count, std::int64_t step) {
  const std::int64_t stop = start + static_cast<std::int64_t>(count) * step;
  using Spec = ast::RangeSpec<LatexPhase>;
  Spec spec =
      step != 1    ? Spec{Spec::FromToStep{integer_literal_node(start), integer_literal_node(stop),
                                        integer_literal_node(step)}}
      : start != 0 ? Spec{Spec::FromTo{integer_literal_node(start), integer_literal_node(stop)}}
                   : Spec{Spec::To{integer_literal_node(stop)}};
  return ast::located_expr<LatexPhase>(ast::build::range(std::move(spec)));
}

// Over `range(start, stop, step)`, one binder: slot j as `index + (base_j - start)` where it
// varies.
FamilyShape stepped_shape(const Steps& steps, std::size_t rows, support::Symbol index) {
  FamilyShape shape;
  for (std::size_t j = 0; j < steps.base.size(); ++j) {
    shape.binder.push_back(steps.varies[j] ? std::optional<std::size_t>(0) : std::nullopt);
    shape.offset.push_back(steps.base[j] - steps.start);
  }
  shape.binders.push_back(index);
  shape.domain = range_node(steps.start, rows, steps.step);
  return shape;
}

// The name a family's domain is typed with in place of its k-th list: typed as the list, which
// is never written out (ListingStandIns then names it as the run knows it).
support::Symbol listing_slot(std::size_t k) {
  return support::Symbol::intern(std::string(kListingSlotPrefix) + std::to_string(k));
}

// The rows' values of the given columns, noted in `listed`: integers for one column, tuples
// for more; the list's place in the domain, a name typed as the list.
LRef listing(std::span<const RowSlots> tuples, std::span<const std::size_t> columns,
             std::vector<std::vector<std::int64_t>>& listed) {
  std::vector<std::int64_t>& values = listed.emplace_back();
  values.reserve(1 + tuples.size() * columns.size());
  values.push_back(static_cast<std::int64_t>(columns.size()));
  support::InterruptCountdown countdown;
  for (const RowSlots& t : tuples) {
    countdown.tick();
    for (std::size_t j : columns) values.push_back(t[j]);
  }
  return ast::located_expr<LatexPhase>(LExpr::FVar{listing_slot(listed.size() - 1)});
}

// The distinct values of one column of the rows, ascending, and each value's rank among
// them for a key of several columns: the value's distance from the least for a column whose
// values lie close together (a node's number, a colour), else its place in the list.
struct ColumnValues {
  std::vector<std::int64_t> distinct;
  std::int64_t least = 0;
  bool dense = false;
  std::uint64_t radix = 0;  // ranks are below it

  std::uint64_t rank(std::int64_t v) const {
    if (dense) return static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(least);
    return static_cast<std::uint64_t>(std::lower_bound(distinct.begin(), distinct.end(), v) -
                                      distinct.begin());
  }
};

ColumnValues column_values(std::span<const RowSlots> tuples, std::size_t column) {
  support::InterruptCountdown countdown;
  ColumnValues out;
  const auto [least, most] = column_bounds(tuples, column, countdown);
  const std::uint64_t span = static_cast<std::uint64_t>(most) - static_cast<std::uint64_t>(least);
  if (span < 4 * static_cast<std::uint64_t>(tuples.size()) + 64) {
    std::vector<bool> seen(span + 1);
    for (const RowSlots& t : tuples) {
      countdown.tick();
      seen[static_cast<std::uint64_t>(t[column]) - static_cast<std::uint64_t>(least)] = true;
    }
    for (std::uint64_t k = 0; k <= span; ++k) {
      countdown.tick();
      if (seen[k])
        out.distinct.push_back(static_cast<std::int64_t>(static_cast<std::uint64_t>(least) + k));
    }
    out.least = least;
    out.dense = true;
    out.radix = span + 1;
    return out;
  }
  out.distinct.reserve(tuples.size());
  for (const RowSlots& t : tuples) out.distinct.push_back(t[column]);
  polled_sort(out.distinct);
  out.distinct.erase(std::unique(out.distinct.begin(), out.distinct.end()), out.distinct.end());
  out.radix = out.distinct.size();
  return out;
}

// How many distinct values the rows take in the varying columns but `column`: each row's
// values there as one number, mixed-radix over the columns' ranks (so equal numbers are equal
// values), the numbers counted sorted or marked. None when the ranks' product passes 64 bits.
std::optional<std::size_t> distinct_outers(std::span<const RowSlots> tuples,
                                           std::span<const std::size_t> varying,
                                           std::span<const ColumnValues> columns,
                                           std::size_t column) {
  std::uint64_t keys_below = 1;
  for (std::size_t c = 0; c < varying.size(); ++c) {
    if (varying[c] == column) continue;
    if (columns[c].radix != 0 &&
        keys_below > std::numeric_limits<std::uint64_t>::max() / columns[c].radix)
      return std::nullopt;
    keys_below *= columns[c].radix;
  }
  support::InterruptCountdown countdown;
  std::vector<std::uint64_t> keys;
  keys.reserve(tuples.size());
  for (const RowSlots& t : tuples) {
    countdown.tick();
    std::uint64_t key = 0;
    for (std::size_t c = 0; c < varying.size(); ++c)
      if (varying[c] != column) key = key * columns[c].radix + columns[c].rank(t[varying[c]]);
    keys.push_back(key);
  }
  std::size_t outers = 0;
  if (keys_below <= 8 * static_cast<std::uint64_t>(tuples.size()) + 64) {
    std::vector<bool> seen(keys_below);
    for (std::uint64_t key : keys) {
      countdown.tick();
      outers += seen[key] ? 0 : 1;
      seen[key] = true;
    }
    return outers;
  }
  // Many keys (a graph colouring's edges, for its colours) sort by their digits.
  if (keys.size() >= kLeastRadixSorted)
    radix_sort(keys, std::bit_width(keys_below - 1), std::identity{}, countdown);
  else
    polled_sort(keys);
  for (std::size_t k = 0; k < keys.size(); ++k) outers += k == 0 || keys[k] != keys[k - 1] ? 1 : 0;
  return outers;
}

// Rows (sorted, distinct) that are every pairing of the values of the other varying columns
// with the values of one of them (a graph colouring's conflicts: every edge with every colour):
// the family over the product of the two, whose listing is that many times shorter than the
// rows'. The column giving the shortest listing is taken; none when no column splits the rows
// so. The inner values go in as a range when they step alike.
bool product_shape(FamilyShape& shape, std::span<const RowSlots> tuples,
                   std::span<const std::size_t> varying) {
  if (varying.size() < 2) return false;
  std::optional<std::size_t> best;
  std::size_t best_listed = tuples.size();
  std::vector<ColumnValues> columns;
  columns.reserve(varying.size());
  for (std::size_t column : varying) {
    support::poll_interrupt();
    columns.push_back(column_values(tuples, column));
  }
  for (std::size_t c = 0; c < varying.size(); ++c) {
    support::poll_interrupt();
    const std::size_t column = varying[c];
    const std::vector<std::int64_t>& inner = columns[c].distinct;
    if (tuples.size() % inner.size() != 0) continue;
    const std::size_t outer_count = tuples.size() / inner.size();
    if (outer_count + inner.size() >= best_listed) continue;
    // Distinct rows, as many as the pairs of their other columns' values with these, are
    // every pair. (Keys past 64 bits, from many columns of many values, leave the rows listed.)
    const std::optional<std::size_t> outers = distinct_outers(tuples, varying, columns, column);
    if (outers != outer_count) continue;
    best = c;
    best_listed = outer_count + inner.size();
  }
  if (!best) return false;
  const std::size_t column = varying[*best];
  std::vector<std::size_t> outer_columns;
  for (std::size_t j : varying)
    if (j != column) outer_columns.push_back(j);
  // The inner values, and the rows pairing each outer value with the first of them.
  const std::vector<std::int64_t>& inner = columns[*best].distinct;
  std::vector<RowSlots> firsts;
  support::InterruptCountdown countdown;
  for (const RowSlots& t : tuples)
    if (countdown.tick(), t[column] == inner.front()) firsts.push_back(t);
  // Binders: the outer columns' in their order, then the inner column's.
  std::vector<std::size_t> renumbered(varying.size());
  for (std::size_t k = 0, at = 0; k < varying.size(); ++k)
    renumbered[k] = k == *best ? varying.size() - 1 : at++;
  for (std::optional<std::size_t>& b : shape.binder)
    if (b) b = renumbered[*b];
  // Values past 2^40 are listed: the range's bound past the last would overflow.
  bool steps = inner.size() >= 2 && inner.front() >= -kWidest && inner.back() <= kWidest;
  for (std::size_t k = 1; steps && k < inner.size(); ++k)
    steps = inner[k] - inner[k - 1] == inner[1] - inner[0];
  LRef outer_set = listing(firsts, outer_columns, shape.listed);
  LRef inner_set = [&] {
    if (steps) return range_node(inner.front(), inner.size(), inner[1] - inner[0]);
    std::vector<RowSlots> values;
    values.reserve(inner.size());
    for (const std::int64_t& v : inner) values.emplace_back(&v, 1);
    const std::size_t only = 0;
    return listing(values, std::span(&only, 1), shape.listed);
  }();
  std::vector<LRef> sets{std::move(outer_set), std::move(inner_set)};
  shape.domain = ast::located_expr<LatexPhase>(
      ast::build::to_stream(ast::located_expr<LatexPhase>(LExpr::Tuple{std::move(sets), {}})));
  shape.product_outer = outer_columns.size();
  return true;
}

// Over the list of the rows' varying literals, a binder each (a tuple of them for two or
// more); none when two rows have the same literals.
std::optional<FamilyShape> listed_shape(std::span<const RowSlots> tuples,
                                        std::span<const support::Symbol> names) {
  // A countdown of the call's own: the thread's is looked up at every step, and each column
  // asks of every row.
  support::InterruptCountdown countdown;
  // Literal by literal, stopping at the first that differs (the first, mostly, in sorted
  // rows): a comparison of whole spans calls out to compare their bytes, a call a row.
  if (std::adjacent_find(tuples.begin(), tuples.end(), [&](RowSlots a, RowSlots b) {
        countdown.tick();
        if (a.size() != b.size()) return false;
        for (std::size_t j = 0; j < a.size(); ++j)
          if (a[j] != b[j]) return false;
        return true;
      }) != tuples.end())
    return std::nullopt;
  FamilyShape shape;
  std::vector<std::size_t> varying;
  for (std::size_t j = 0; j < tuples.front().size(); ++j) {
    const bool varies = std::ranges::any_of(tuples, [&](const RowSlots& t) {
      countdown.tick();
      return t[j] != tuples.front()[j];
    });
    shape.offset.push_back(0);
    if (!varies) {
      shape.binder.push_back(std::nullopt);
      continue;
    }
    // A slot equal to an earlier one in every row (the colour of both ends of a graph
    // colouring's conflict `x[u, c] + x[v, c] <= 1`) shares its binder: the listing is that
    // much shorter.
    const auto same_as = std::ranges::find_if(varying, [&](std::size_t k) {
      return std::ranges::all_of(tuples, [&](const RowSlots& t) {
        countdown.tick();
        return t[j] == t[k];
      });
    });
    if (same_as != varying.end()) {
      shape.binder.push_back(shape.binder[*same_as]);
      continue;
    }
    shape.binder.push_back(varying.size());
    varying.push_back(j);
  }
  if (varying.empty() || varying.size() > names.size()) return std::nullopt;
  shape.binders.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(varying.size()));
  if (support::general_road_only() || !product_shape(shape, tuples, varying))
    shape.domain = listing(tuples, varying, shape.listed);
  else
    support::count_fast_road(support::FastRoad::kWrittenRowProducts);
  return shape;
}

// The row's tree in the form a user writes it, its subscripting integer literals as the shape
// says.
class FamilyBody {
 public:
  explicit FamilyBody(const FamilyShape& shape) : shape_(shape) {}

  LRef of(const ExprRef& e) {
    const TypedExpr& node = e->inner;
    if (const auto* literal = node.get_if<TypedExpr::Literal>()) {
      if (const auto* i =
              literal->literal.inner.get_if<ast::LiteralValue<ast::TypedPhase>::Integer>())
        return integer_literal_node(i->value.inner);
      const auto& f =
          std::get<ast::LiteralValue<ast::TypedPhase>::Float>(literal->literal.inner.node);
      ast::LiteralValue<LatexPhase> value =
          ast::LiteralValue<LatexPhase>::Float{ast::located(f.value.inner), {}};
      return ast::located_expr<LatexPhase>(LExpr::Literal{ast::located(std::move(value)), {}});
    }
    if (const auto* name = node.get_if<TypedExpr::FVar>())
      return ast::located_expr<LatexPhase>(LExpr::FVar{name->name});
    if (const auto* v = node.get_if<TypedExpr::OverloadedBinaryNumeric>())
      return ast::located_expr<LatexPhase>(ast::build::overloaded_binary_numeric(
          ast::located(v->operator_.inner), of(v->lhs), of(v->rhs)));
    if (const auto* v = node.get_if<TypedExpr::OverloadedUnaryNumeric>())
      return ast::located_expr<LatexPhase>(
          ast::build::overloaded_unary_numeric(ast::located(v->operator_.inner), of(v->arg)));
    const auto& subscript = std::get<TypedExpr::Subscript>(node.node);
    ast::SubscriptItems<LatexPhase> items;
    for (const ExprRef& item : subscript.subscripts.inner) {
      if (const std::int64_t* value = integer_subscript(item))
        items.push_back(slot(*value));
      else
        items.push_back(of(item));
    }
    return ast::located_expr<LatexPhase>(
        ast::build::subscript(of(subscript.body), ast::located(std::move(items))));
  }

 private:
  LRef slot(std::int64_t value) {
    const std::size_t j = at_++;
    const std::optional<std::size_t> binder = shape_.binder[j];
    if (!binder) return integer_literal_node(value);
    LRef bound = ast::located_expr<LatexPhase>(LExpr::FVar{shape_.binders[*binder]});
    const std::int64_t offset = shape_.offset[j];
    if (offset == 0) return bound;
    const ast::BinaryNumericOp op =
        offset > 0 ? ast::BinaryNumericOp::Add : ast::BinaryNumericOp::Sub;
    return ast::located_expr<LatexPhase>(ast::build::overloaded_binary_numeric(
        ast::located(op), std::move(bound), integer_literal_node(offset > 0 ? offset : -offset)));
  }

  const FamilyShape& shape_;
  std::size_t at_ = 0;
};

// The names the lists of the families' domains go into a run by, one for each distinct list
// (equal lists, written as one term, share one).
class ListingNames {
 public:
  // The list is kept as the key when it is new (it is its shape's no longer).
  support::Symbol name_of(std::vector<std::int64_t>&& listed) {
    auto [at, added] = names_.try_emplace(std::move(listed), support::Symbol{});
    if (added) {
      at->second = support::Symbol::intern(std::string(kListingStandInPrefix) +
                                           std::to_string(names_.size() - 1));
    }
    return at->second;
  }

 private:
  std::map<std::vector<std::int64_t>, support::Symbol> names_;
};

// The typed domain with the name of each list in it (under the streams and tuples that make a
// product), in the order written, replaced by the name the run knows the list by, typed as
// the list: the run reads no element of a family's domain (no rule of the first pass derives
// that a value belongs to a list), only its type, and the rows of a listing of 10^5 edges
// would be most of what a run over a graph colouring loads. The lists are handed over to the
// names. None when the names met are not those the shape wrote.
class ListingStandIns {
 public:
  ListingStandIns(FamilyShape& shape, ListingNames& names) : shape_(shape), names_(names) {}

  std::optional<ExprRef> of(const ExprRef& domain) {
    ExprRef out = stood_in(domain);
    if (failed_ || at_ != shape_.listed.size()) return std::nullopt;
    return out;
  }

 private:
  ExprRef stood_in(const ExprRef& e) {
    const TypedExpr& node = e->inner;
    if (const auto* slot = node.get_if<TypedExpr::FVar>()) {
      if (at_ >= shape_.listed.size() || slot->name != listing_slot(at_)) {
        failed_ = true;
        return e;
      }
      const support::Symbol name = names_.name_of(std::move(shape_.listed[at_++]));
      return ast::located_node<ast::TypedPhase>(TypedExpr::FVar{name, slot->ext}, e->src_span);
    }
    if (const auto* stream = node.get_if<TypedExpr::ToStream>()) {
      ExprRef operand = stood_in(stream->operand);
      return ast::located_node<ast::TypedPhase>(
          TypedExpr::ToStream{std::move(operand), stream->ext}, e->src_span);
    }
    if (const auto* tuple = node.get_if<TypedExpr::Tuple>()) {
      std::vector<ExprRef> components;
      components.reserve(tuple->components.size());
      for (const ExprRef& component : tuple->components) components.push_back(stood_in(component));
      return ast::located_node<ast::TypedPhase>(TypedExpr::Tuple{std::move(components), tuple->ext},
                                                e->src_span);
    }
    return e;
  }

  FamilyShape& shape_;
  ListingNames& names_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The group's rows as one family, typed in the namespace, its lists stood in for; none when
// it does not type.
std::optional<model::Constraint> family_of(const model::Namespace& ns,
                                           const model::SimpleComparison& row, FamilyShape& shape,
                                           std::string name, ListingNames& listings) {
  FamilyBody body(shape);
  LRef lhs = body.of(row.left());
  LRef rhs = body.of(row.right());
  LRef comparison = ast::located_expr<LatexPhase>(LExpr::OverloadedComparison{
      ast::Comparison<LatexPhase>{ast::located(model::comparison_operator_of(row.sense.inner)),
                                  std::move(lhs),
                                  std::move(rhs),
                                  {}}});
  LRef closed = ast::abstract_free_vars_located<LatexPhase>(*comparison, 0, shape.binders);
  auto binder = [&](std::size_t k) {
    ast::Pattern<LatexPhase>::BVar variable{
        k, ast::located(ast::IrrelevantName{shape.binders[k]}), {}};
    return ast::PatternRef<LatexPhase>(ast::located(ast::Pattern<LatexPhase>(std::move(variable))));
  };
  auto tuple_of = [&](std::size_t from, std::size_t to) {
    if (to - from == 1) return binder(from);
    std::vector<ast::PatternRef<LatexPhase>> members;
    for (std::size_t k = from; k < to; ++k) members.push_back(binder(k));
    return ast::PatternRef<LatexPhase>(ast::located(
        ast::Pattern<LatexPhase>(ast::Pattern<LatexPhase>::Tuple{std::move(members), {}})));
  };
  ast::PatternRef<LatexPhase> pattern = [&] {
    if (shape.product_outer == 0) return tuple_of(0, shape.binders.size());
    std::vector<ast::PatternRef<LatexPhase>> pair{tuple_of(0, shape.product_outer),
                                                  binder(shape.product_outer)};
    return ast::PatternRef<LatexPhase>(ast::located(
        ast::Pattern<LatexPhase>(ast::Pattern<LatexPhase>::Tuple{std::move(pair), {}})));
  }();
  LRef function = ast::located_expr<LatexPhase>(
      ast::build::lam(std::move(pattern), std::nullopt, std::move(closed)));
  typing::TypingEnv env = ns.typing_env();
  // The domain typed with each list's name declared as the list's type (a list literal of
  // 20,000 edges would be typed element by element only to join their types into that one),
  // then the function over it with the names the run knows the lists by: the elements' types
  // name the domain, which the run would otherwise convert again with them.
  typing::TypingEnv domain_env = env;
  for (std::size_t k = 0; k < shape.listed.size(); ++k) {
    const std::vector<std::int64_t>& listed = shape.listed[k];
    std::optional<typing::Type> type = listed_integers_type(
        std::span(listed).subspan(1), static_cast<std::size_t>(listed.front()));
    if (!type) return std::nullopt;
    domain_env.declare(listing_slot(k), std::move(*type));
  }
  typing::TypingResult<typing::StreamExpression> domain =
      model::constraint_family_domain(domain_env, *shape.domain);
  auto* typed_domain = std::get_if<typing::StreamExpression>(&domain);
  if (typed_domain == nullptr) return std::nullopt;
  std::optional<ExprRef> stood_in = ListingStandIns(shape, listings).of(typed_domain->expr());
  if (!stood_in) return std::nullopt;
  typing::TypingResult<typing::StreamExpression> compact =
      typing::stream_expression_from_typed(std::move(*stood_in));
  auto* compact_domain = std::get_if<typing::StreamExpression>(&compact);
  if (compact_domain == nullptr) return std::nullopt;
  typing::TypingResult<model::Constraint> family = model::new_constraint_family(
      env, std::move(*compact_domain), function, std::move(name), std::nullopt);
  if (auto* typed = std::get_if<model::Constraint>(&family)) return std::move(*typed);
  return std::nullopt;
}

bool names_an_item(const model::Namespace& ns, support::Symbol name) {
  return ns.placeholders().contains(name) || ns.decision_vars().contains(name) ||
         ns.named_exprs().contains(name);
}

const ast::TypedExpr& unwrapped(const ast::TypedExpr& e) {
  const ast::TypedExpr* at = &e;
  while (const auto* sig = at->get_if<ast::TypedExpr::Sig>()) at = &sig->body->inner;
  return *at;
}

// Whether `e` is a literal of the value `v` (an integer, a float, or for 0 and 1 a bool).
bool is_literal(const ast::TypedExpr& e, std::int64_t v) {
  using Value = ast::LiteralValue<ast::TypedPhase>;
  const auto* literal = unwrapped(e).get_if<ast::TypedExpr::Literal>();
  if (literal == nullptr) return false;
  if (const auto* real = literal->literal.inner.get_if<Value::Float>())
    return real->value.inner == static_cast<double>(v);
  if (const auto* truth = literal->literal.inner.get_if<Value::Bool>())
    return (truth->value.inner ? 1 : 0) == v;
  const auto* integer = literal->literal.inner.get_if<Value::Integer>();
  return integer != nullptr && integer->value.inner == v;
}

// Whether the additions of `e` add a product (or a quotient) among their terms. A product by
// a literal 1 is its other factor's terms, one by a literal 0 none: the loading describes them
// so (sum_descriptions.h).
bool adds_a_product(const ast::TypedExpr& e) {
  std::vector<const ast::TypedExpr*> pending{&e};
  while (!pending.empty()) {
    const ast::TypedExpr& at = unwrapped(*pending.back());
    pending.pop_back();
    const auto* bin = at.get_if<ast::TypedExpr::OverloadedBinaryNumeric>();
    if (bin == nullptr) continue;
    switch (bin->operator_.inner) {
      case ast::BinaryNumericOp::Add:
        pending.push_back(&bin->lhs->inner);
        pending.push_back(&bin->rhs->inner);
        break;
      case ast::BinaryNumericOp::Mul:
        if (is_literal(bin->lhs->inner, 0) || is_literal(bin->rhs->inner, 0)) break;
        if (is_literal(bin->lhs->inner, 1)) {
          pending.push_back(&bin->rhs->inner);
          break;
        }
        if (is_literal(bin->rhs->inner, 1)) {
          pending.push_back(&bin->lhs->inner);
          break;
        }
        return true;
      case ast::BinaryNumericOp::Div:
        return true;
      default:
        break;
    }
  }
  return false;
}

// Whether the comparison sets a literal against a sum adding a product.
bool literal_against_a_product(const model::SimpleComparison& row) {
  const ast::TypedExpr& left = unwrapped(row.left()->inner);
  const ast::TypedExpr& right = unwrapped(row.right()->inner);
  if (right.is<ast::TypedExpr::Literal>()) return adds_a_product(left);
  if (left.is<ast::TypedExpr::Literal>()) return adds_a_product(right);
  return false;
}

// A loaded definition, a comparison of scalars alone under its name or not (none: it ends a
// run of rows).
struct Loaded {
  std::uint64_t n = 0;
  const model::ConstraintName* name = nullptr;
  const model::SimpleComparison* simple = nullptr;
};

// The rows as a group, when they are enough, over their literals (sorted) and how those step,
// if they do, and their family types.
std::optional<WrittenRowGroup> group_of(const model::Problem& problem, std::span<const Loaded> rows,
                                        std::span<const RowSlots> literals,
                                        const std::optional<Steps>& steps,
                                        std::span<const support::Symbol> binders,
                                        ListingNames& listings) {
  if (rows.size() < kLeastRows) return std::nullopt;
  std::optional<FamilyShape> shape;
  if (steps)
    shape = stepped_shape(*steps, rows.size(), binders.front());
  else
    shape = listed_shape(literals, binders);
  if (!shape) return std::nullopt;
  std::string name = "written-rows-" + std::string(*rows.front().name);
  if (problem.constraint_map.contains(name)) return std::nullopt;
  std::optional<model::Constraint> family =
      family_of(problem.namespace_, *rows.front().simple, *shape, std::move(name), listings);
  if (!family) return std::nullopt;
  WrittenRowGroup group{
      rows.front().n, {}, {}, std::move(*family), literal_against_a_product(*rows.front().simple),
      std::nullopt};
  // Sized once and written in place: a push a row is a call a row (it is not inlined here).
  group.rows.resize(rows.size());
  group.names.resize(rows.size());
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    countdown.tick();
    group.rows[k] = rows[k].n;
    group.names[k] = rows[k].name;
  }
  return group;
}

// A stretch of a run's rows with its literals sorted, and how they step (none when they do
// not): sorted once, for the test of every stretch and the group made of it.
struct Stretch {
  std::size_t from = 0;
  std::size_t to = 0;
  std::vector<RowSlots> sorted;
  std::optional<Steps> steps;
};

// The run's literals from `from` to `to`; moved out of the run when the stretch is all of it
// (no other stretch reads them then). `lead`: the column the stretch's literals all follow,
// kNoLead when none is known.
Stretch stretch_of(std::vector<RowSlots>& tuples, std::size_t from, std::size_t to,
                   std::size_t lead) {
  Stretch stretch{from, to, {}, std::nullopt};
  if (from == 0 && to == tuples.size())
    stretch.sorted = std::move(tuples);
  else
    stretch.sorted.assign(tuples.begin() + static_cast<std::ptrdiff_t>(from),
                          tuples.begin() + static_cast<std::ptrdiff_t>(to));
  polled_sort(stretch.sorted, lead);
  stretch.steps = steps_of(stretch.sorted);
  return stretch;
}

// What grouping a run of rows reads and adds to.
struct GroupContext {
  const model::Problem& problem;
  const RowTemplates& templates;
  std::span<const support::Symbol> binders;
  ListingNames& listings;
};

// The groups of rows of one template (each row's literals `tuples`), in loading order: one
// whose stretches each step alike, else one over the list of all their literals.
void add_template_groups(const GroupContext& context, std::span<const Loaded> rows,
                         std::vector<RowSlots> tuples, std::vector<WrittenRowGroup>& groups) {
  // A countdown of the call's own, where each row is met a few times: the thread's is looked up
  // at every step. The callers poll as each run of a template starts.
  support::InterruptCountdown countdown;
  // Rows whose varying literals keep the same offsets from one another, one after the other,
  // may step alike: when each such stretch does, each is a group of its own.
  const std::vector<std::int64_t> offsets_of = [&] {
    std::vector<std::int64_t> varying;
    for (std::size_t j = 0; j < tuples.front().size(); ++j)
      for (const auto& t : tuples)
        if (countdown.tick(), t[j] != tuples.front()[j]) {
          varying.push_back(static_cast<std::int64_t>(j));
          break;
        }
    return varying;
  }();
  auto same_offsets = [&](RowSlots a, RowSlots b) {
    if (offsets_of.empty()) return true;
    const auto p = static_cast<std::size_t>(offsets_of.front());
    for (std::int64_t j : offsets_of)
      if (a[static_cast<std::size_t>(j)] - a[p] != b[static_cast<std::size_t>(j)] - b[p])
        return false;
    return true;
  };
  std::vector<Stretch> stretches;
  bool stepped = true;
  const std::size_t tuples_count = tuples.size();
  for (std::size_t from = 0; from < tuples_count;) {
    std::size_t to = from + 1;
    while (to < tuples_count && same_offsets(tuples[from], tuples[to])) {
      countdown.tick();
      ++to;
    }
    // A stretch too short to step alike leaves the run one group: the rest need no sorting.
    if (to - from < kLeastRows) {
      stepped = false;
      break;
    }
    // The run's first varying literal leads: those before it are alike in every row, those
    // after alike or at the stretch's offsets from it.
    const std::size_t lead =
        offsets_of.empty() ? kNoLead : static_cast<std::size_t>(offsets_of.front());
    stretches.push_back(stretch_of(tuples, from, to, lead));
    if (!stretches.back().steps) {
      stepped = false;
      break;
    }
    from = to;
  }
  // Otherwise the run is one group over the list of its literals.
  if (!stepped) {
    const bool whole = stretches.size() == 1 && stretches.front().from == 0 &&
                       stretches.front().to == tuples_count;
    if (!whole) {
      stretches.clear();
      stretches.push_back(stretch_of(tuples, 0, tuples.size(), kNoLead));
    }
    stretches.front().steps.reset();
  }
  for (const Stretch& stretch : stretches)
    if (std::optional<WrittenRowGroup> group =
            group_of(context.problem, rows.subspan(stretch.from, stretch.to - stretch.from),
                     stretch.sorted, stretch.steps, context.binders, context.listings))
      groups.push_back(std::move(*group));
}

// The groups of a run of rows one after the other, each with a template, as runs of one
// template each.
void add_consecutive_groups(const GroupContext& context, std::span<const Loaded> rows,
                            std::vector<WrittenRowGroup>& groups) {
  const RowTemplates& templates = context.templates;
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < rows.size();) {
    support::poll_interrupt();
    std::size_t end = k + 1;
    while (end < rows.size() && templates.same(rows[k].n, rows[end].n)) {
      countdown.tick();
      ++end;
    }
    // Sized once: grown a row at a time, 10^5 rows' slots would be copied as they doubled.
    std::vector<RowSlots> tuples(end - k);
    for (std::size_t at = k; at < end; ++at) {
      countdown.tick();
      tuples[at - k] = templates.slots(rows[at].n);
    }
    add_template_groups(context, rows.subspan(k, end - k), std::move(tuples), groups);
    k = end;
  }
}

// The rows of a run, each with a template, by template in the order each is first met: the
// positions in the run of each template's rows, ascending.
std::vector<std::vector<std::size_t>> rows_by_template(const RowTemplates& templates,
                                                       std::span<const Loaded> rows) {
  std::vector<std::vector<std::size_t>> by_template;
  // The templates by a hash of their words, each the place of its rows in `by_template`.
  std::unordered_multimap<std::uint64_t, std::size_t> known;
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t last = kNone;  // the template of the row before
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    countdown.tick();
    const std::uint64_t n = rows[k].n;
    if (last != kNone && templates.same(rows[by_template[last].front()].n, n)) {
      by_template[last].push_back(k);
      continue;
    }
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::uint64_t word : templates.words(n)) hash = (hash ^ word) * 0x100000001b3u;
    last = kNone;
    for (auto [at, to] = known.equal_range(hash); at != to; ++at)
      if (templates.same(rows[by_template[at->second].front()].n, n)) last = at->second;
    if (last == kNone) {
      last = by_template.size();
      by_template.emplace_back();
      known.emplace(hash, last);
    }
    by_template[last].push_back(k);
  }
  return by_template;
}

// The groups of a run of rows one after the other, each with a template. Rows of several
// templates in turn (`c * x[i] + x[i + 1] <= 1` with c 0 and 1, `<=` and `==` in turn) are
// each template's rows as one group, when every row of the run is then in a group: the
// families' hints, each in the place of its first row, are put back in the rows' order
// (map_hints_to_written_rows). Otherwise the runs of one template one after the other.
// `one_template`: every row is of the first row's template (the caller tells it as it finds the
// run, gathering the rows' slots `tuples` meanwhile), and the run is one run of one template: no
// template's rows need gathering, nor runs finding.
void add_interleaved_groups(const GroupContext& context, std::span<const Loaded> rows,
                            bool one_template, std::vector<RowSlots> tuples,
                            std::vector<WrittenRowGroup>& groups) {
  if (one_template) return add_template_groups(context, rows, std::move(tuples), groups);
  const std::vector<std::vector<std::size_t>> by_template =
      rows_by_template(context.templates, rows);
  const bool interleaved = std::ranges::any_of(
      by_template, [](const auto& at) { return at.back() - at.front() + 1 != at.size(); });
  const bool each_enough =
      std::ranges::all_of(by_template, [](const auto& at) { return at.size() >= kLeastRows; });
  if (!interleaved || !each_enough) return add_consecutive_groups(context, rows, groups);
  std::vector<WrittenRowGroup> made;
  const support::ReleaseInBackgroundOnUnwind abandoned(made);
  for (const std::vector<std::size_t>& at : by_template) {
    support::poll_interrupt();
    std::vector<Loaded> of_template;
    std::vector<RowSlots> tuples;
    of_template.reserve(at.size());
    tuples.reserve(at.size());
    support::InterruptCountdown countdown;
    for (std::size_t k : at) {
      countdown.tick();
      of_template.push_back(rows[k]);
      tuples.push_back(context.templates.slots(rows[k].n));
    }
    add_template_groups(context, of_template, std::move(tuples), made);
  }
  std::size_t grouped = 0;
  for (const WrittenRowGroup& group : made) grouped += group.rows.size();
  if (grouped != rows.size()) return add_consecutive_groups(context, rows, groups);
  for (WrittenRowGroup& group : made) {
    group.interleaved_from = rows.front().n;
    groups.push_back(std::move(group));
  }
}

}  // namespace

std::vector<WrittenRowGroup> written_row_groups(const model::Problem& problem,
                                                const HintlessDefinitions& hintless) {
  std::vector<WrittenRowGroup> groups;
  const model::Namespace& ns = problem.namespace_;
  // The names a family binds, one for each literal a row may vary in (no more are bound).
  constexpr std::size_t kMostBinders = 8;
  std::vector<support::Symbol> binders;
  for (std::size_t k = 0; k < kMostBinders; ++k) {
    std::string text = "written-row-index-";
    text += static_cast<char>('0' + k);
    binders.push_back(support::Symbol::intern(text));
    if (names_an_item(ns, binders.back())) return groups;
  }
  std::vector<Loaded> loaded;
  // Room for every definition (those left out are never touched): a million grown by doubling
  // would touch twice their memory.
  loaded.reserve(hintless.skipped.size());
  ListingNames listings;
  const support::ReleaseInBackgroundOnUnwind abandoned(groups, loaded);
  support::InterruptCountdown countdown;  // the thread's is looked up at every step
  // The names with a definition loaded alone: the others' definitions are all skipped.
  for (const std::uint64_t place : hintless.names_loaded) {
    const auto& [name, definitions] = *hintless.names[place];
    std::uint64_t n = hintless.first_of(place);
    // A definition added again under its name is not loaded (the same constraint); a name with
    // two loaded is no row of its own.
    std::size_t loaded_here = 0;
    for (std::size_t i = 0; i < definitions.size(); ++i)
      loaded_here += hintless.skips(n + i) ? 0 : 1;
    for (const auto& definition : definitions) {
      countdown.tick();
      const std::uint64_t at = n++;
      if (hintless.skips(at)) continue;
      const auto* simple = std::get_if<model::SimpleComparison>(&definition.inner.body.node);
      if (simple != nullptr &&
          (loaded_here != 1 ||
           !std::holds_alternative<model::ComparisonShape::Scalar>(simple->shape.node)))
        simple = nullptr;
      loaded.push_back(Loaded{at, &definitions.front().inner.name, simple});
    }
  }
  // Written with the definitions' differences of sides, while each row was at hand.
  const RowTemplates& templates = hintless.templates;
  if (templates.size() != hintless.skipped.size()) return groups;  // not written: none taken
  const GroupContext context{problem, templates, binders, listings};
  auto groupable = [&](const Loaded& row) {
    return row.simple != nullptr && templates.has(row.n) && !templates.slots(row.n).empty();
  };
  // Room for every row once (room not used is never touched): a run's slots are gathered here.
  std::vector<RowSlots> run_slots;
  run_slots.reserve(loaded.size());
  std::size_t k = 0;
  while (k < loaded.size()) {
    support::poll_interrupt();
    if (!groupable(loaded[k])) {
      ++k;
      continue;
    }
    std::size_t end = k + 1;
    bool one_template = true;
    // The run's slots, gathered in the same pass while its rows are of one template: the run
    // is then grouped from them, not walked again for its runs of one template and their slots.
    run_slots.clear();
    run_slots.push_back(templates.slots(loaded[k].n));
    while (end < loaded.size() && groupable(loaded[end])) {
      countdown.tick();
      one_template = one_template && templates.same(loaded[k].n, loaded[end].n);
      if (one_template) run_slots.push_back(templates.slots(loaded[end].n));
      ++end;
    }
    // The last run (mostly the only one) takes the gathered slots whole; one before it a copy,
    // the room kept for the runs after.
    std::vector<RowSlots> tuples;
    if (one_template && end == loaded.size())
      tuples = std::move(run_slots);
    else if (one_template)
      tuples.assign(run_slots.begin(), run_slots.end());
    add_interleaved_groups(context, std::span(loaded).subspan(k, end - k), one_template,
                           std::move(tuples), groups);
    k = end;
  }
  return groups;
}

namespace {

// Where a hint names a group's family, by the family's name.
struct FamilyNames {
  std::vector<std::pair<std::string_view, const WrittenRowGroup*>> sorted;
  const WrittenRowGroup* find(std::string_view name) const {
    auto it =
        std::lower_bound(sorted.begin(), sorted.end(), name,
                         [](const auto& entry, std::string_view n) { return entry.first < n; });
    return it != sorted.end() && it->first == name ? it->second : nullptr;
  }
};

// The sources with each group's family, named whole, replaced by its rows; none when a source
// names an instance of a family.
// Which groups a hint's sources name: those of one run of rows in turn, or others.
struct GroupsNamed {
  std::optional<std::uint64_t> interleaved_from;  // the run's, when all sources are its rows
  bool other = false;                             // a source no such run's
  std::vector<const WrittenRowGroup*> groups;     // the run's groups named
};

std::optional<ConstraintSources> mapped_sources(const ConstraintSources& sources,
                                                const FamilyNames& families, bool& mapped,
                                                bool& unmapped, GroupsNamed& named) {
  // The groups named first, for room for every source out: a group's family stands for its
  // rows, 10^5 of them in a graph colouring, whose sources would otherwise be copied as they
  // doubled (and the pages they doubled into touched for the first time).
  std::vector<const WrittenRowGroup*> groups;
  groups.reserve(sources.items().size());
  std::size_t count = 0;
  for (const ConstraintSource& source : sources.items()) {
    groups.push_back(families.find(source.name));
    count += groups.back() != nullptr ? groups.back()->names.size() : 1;
  }
  std::vector<ConstraintSource> out;
  out.reserve(count);
  support::InterruptCountdown countdown;  // the caller polls at each hint
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const ConstraintSource& source = sources.items()[k];
    const WrittenRowGroup* group = groups[k];
    if (group == nullptr) {
      unmapped = unmapped || std::holds_alternative<ConstraintDomain::Single>(source.domain.node);
      named.other = true;
      out.push_back(source);
      continue;
    }
    if (!std::holds_alternative<ConstraintDomain::Family>(source.domain.node)) return std::nullopt;
    mapped = true;
    if (!group->interleaved_from)
      named.other = true;
    else if (named.interleaved_from && named.interleaved_from != group->interleaved_from)
      named.other = true;
    else
      named.interleaved_from = group->interleaved_from;
    if (group->interleaved_from) named.groups.push_back(group);
    for (const model::ConstraintName* name : group->names) {
      countdown.tick();
      // Made in place (a source's domain is Single when made): a source made aside and moved
      // in copies each name twice.
      out.emplace_back().name.assign(name->view());
    }
  }
  return ConstraintSources(std::move(out), ConstraintSources::Polled{});
}

bool instances_name_a_family(const ConstraintInstances& instances, const FamilyNames& families) {
  std::vector<const ConstraintInstances*> pending{&instances};
  while (!pending.empty()) {
    const ConstraintInstances* at = pending.back();
    pending.pop_back();
    if (const auto* one = std::get_if<ConstraintInstances::Instance>(&at->node)) {
      if (families.find(one->instance.name) != nullptr) return true;
    } else if (const auto* both = std::get_if<ConstraintInstances::Union>(&at->node)) {
      pending.push_back(&*both->left);
      pending.push_back(&*both->right);
    } else if (const auto* family = std::get_if<ConstraintInstances::Family>(&at->node)) {
      pending.push_back(&*family->body);
    }
  }
  return false;
}

// The sources a hint's records are read from: a one-hot hint's, an SOS1 hint's binaries'.
ConstraintSources& side_sources(ConstraintHint& hint) {
  if (auto* one_hot = std::get_if<ConstraintHint::OneHot>(&hint.node)) return one_hot->sources;
  return std::get<ConstraintHint::Sos1>(hint.node).binary_var_source;
}

// The rows of groups of one run of rows in turn as sources, in their loading order (the
// rows' numbers from the run's first on, each group's ascending).
std::vector<ConstraintSource> rows_in_order(std::uint64_t from,
                                            std::span<const WrittenRowGroup* const> groups) {
  std::uint64_t to = from;
  for (const WrittenRowGroup* group : groups) to = std::max(to, group->rows.back() + 1);
  std::vector<const model::ConstraintName*> at(to - from, nullptr);
  std::size_t count = 0;
  for (const WrittenRowGroup* group : groups)
    for (std::size_t k = 0; k < group->rows.size(); ++k) {
      tick();
      const model::ConstraintName*& name = at[group->rows[k] - from];
      count += name == nullptr ? 1 : 0;
      name = group->names[k];
    }
  std::vector<ConstraintSource> sources;
  sources.reserve(count);
  for (const model::ConstraintName* name : at)
    if (tick(), name != nullptr)
      sources.push_back(ConstraintSource{std::string(*name), {ConstraintDomain::Single{}}});
  return sources;
}

// The hints of one kind naming rows of one run of several templates in turn (each the sources
// of `groups`, the run's families each named whole as a side), merged into the first of them,
// its sources the rows of the groups they name in the rows' order: the records come as those
// of the rows' own hints would, one row after the other, where each family's would come all in
// the place of its first row. The hint compiler reads such a hint's records from its sources'
// constraints alone.
void merge_interleaved_hints(std::vector<ConstraintHint>& hints,
                             std::span<const std::optional<std::uint64_t>> interleaved,
                             std::span<const std::vector<const WrittenRowGroup*>> groups) {
  if (std::ranges::none_of(interleaved, [](const auto& run) { return run.has_value(); })) return;
  // By kind and run, the hint the others of that kind and run go into, and the groups named.
  std::map<std::pair<int, std::uint64_t>,
           std::pair<std::size_t, std::vector<const WrittenRowGroup*>>>
      merged;
  std::vector<bool> merged_away(hints.size(), false);
  for (std::size_t k = 0; k < hints.size(); ++k) {
    if (!interleaved[k]) continue;
    const std::pair<int, std::uint64_t> key{static_cast<int>(hints[k].kind()), *interleaved[k]};
    auto [at, first] = merged.try_emplace(key, k, std::vector<const WrittenRowGroup*>{});
    merged_away[k] = !first;
    at->second.second.insert(at->second.second.end(), groups[k].begin(), groups[k].end());
  }
  for (auto& [key, into] : merged) {
    support::poll_interrupt();
    side_sources(hints[into.first]) =
        ConstraintSources(rows_in_order(key.second, into.second), ConstraintSources::Polled{});
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < hints.size(); ++k)
    if (!merged_away[k]) {
      if (kept != k) hints[kept] = std::move(hints[k]);
      ++kept;
    }
  hints.erase(hints.begin() + static_cast<std::ptrdiff_t>(kept), hints.end());
}

}  // namespace

bool first_pass_may_cover(std::span<const WrittenRowGroup> groups,
                          const HintlessDefinitions& hintless, bool one_hot, bool sos1) {
  return std::ranges::none_of(groups, [&](const WrittenRowGroup& group) {
    const bool must_be_sides = hintless.inequality[group.first] ? sos1 : one_hot;
    return must_be_sides && group.adds_a_product;
  });
}

bool map_hints_to_written_rows(std::vector<ConstraintHint>& hints,
                               std::span<const WrittenRowGroup> groups) {
  FamilyNames families;
  for (const WrittenRowGroup& group : groups)
    families.sorted.emplace_back(group.family.name, &group);
  std::sort(families.sorted.begin(), families.sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // A row outside the groups may be a group's row again (written twice, through a named
  // expression, with a float bound): the general run reads the two as one comparison and gives
  // one hint with both sources, where this run gives the family's and the row's apart. So a
  // kind of hint naming both a group's family and a single row outside the groups is left to
  // the general run.
  std::array<bool, static_cast<std::size_t>(kConstraintHintNameCount)> names_a_family{};
  std::array<bool, static_cast<std::size_t>(kConstraintHintNameCount)> names_another{};
  auto note = [&](const ConstraintHint& hint, bool mapped, bool unmapped) {
    const auto kind = static_cast<std::size_t>(hint.kind());
    names_a_family[kind] = names_a_family[kind] || mapped;
    names_another[kind] = names_another[kind] || unmapped;
  };
  // Of each hint naming rows of a run of several templates in turn, the run and its groups.
  std::vector<std::optional<std::uint64_t>> interleaved(hints.size());
  std::vector<std::vector<const WrittenRowGroup*>> interleaved_groups(hints.size());
  for (std::size_t k = 0; k < hints.size(); ++k) {
    ConstraintHint& hint = hints[k];
    support::poll_interrupt();
    bool mapped = false;
    bool unmapped = false;
    GroupsNamed named;
    if (auto* one_hot = std::get_if<ConstraintHint::OneHot>(&hint.node)) {
      std::optional<ConstraintSources> sources =
          mapped_sources(one_hot->sources, families, mapped, unmapped, named);
      if (!sources) return false;
      note(hint, mapped, unmapped);
      if (mapped) one_hot->sources = std::move(*sources);
    } else {
      auto& sos1 = std::get<ConstraintHint::Sos1>(hint.node);
      std::optional<ConstraintSources> sources =
          mapped_sources(sos1.binary_var_source, families, mapped, unmapped, named);
      note(hint, mapped, unmapped);
      if (!sources) return false;
      const bool tied = !std::holds_alternative<ConstraintInstances::Empty>(sos1.big_m_source.node);
      // Big-M constraints tied to a family's binaries, or a family among them, pair instances
      // with instances: not mapped row by row here.
      if (tied && (mapped || instances_name_a_family(sos1.big_m_source, families))) return false;
      if (mapped) sos1.binary_var_source = std::move(*sources);
    }
    // Rows of such a run beside any other source could not be put in their order.
    if (named.interleaved_from && named.other) return false;
    interleaved[k] = named.interleaved_from;
    interleaved_groups[k] = std::move(named.groups);
  }
  for (std::size_t kind = 0; kind < names_a_family.size(); ++kind)
    if (names_a_family[kind] && names_another[kind]) return false;
  merge_interleaved_hints(hints, interleaved, interleaved_groups);
  return true;
}

}  // namespace bq::constraint_detection
