#include "ast/printing/display.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ast/deep_recursion.h"
#include "ast/expanded_size.h"
#include "ast/printing/printers.h"
#include "support/chunked_text.h"
#include "support/interrupt.h"
#include "support/text_budget.h"

namespace bq::ast {
namespace {

struct StopLength {
  std::size_t saved = print_stop_length;
  explicit StopLength(std::size_t length) { print_stop_length = std::min(saved, length); }
  ~StopLength() { print_stop_length = saved; }
};

// Runs a printer from a fresh environment, appending to `out` (a long text written where it
// goes, not copied into a larger one); a printer restarted on a larger stack for a very deep
// tree starts again from what `out` held. The text is written against the text budget
// (support/text_budget.h): the printer stops as soon as it passes what the budget has left, and
// what it wrote is counted.
// A walk of the printers during which a stop returns from every node (printers.h); `rethrow`
// once the walk is back throws it.
class InterruptibleWalk {
 public:
  InterruptibleWalk() : outer_(print_interruption) { print_interruption = &state_; }
  ~InterruptibleWalk() { print_interruption = outer_; }
  InterruptibleWalk(const InterruptibleWalk&) = delete;
  InterruptibleWalk& operator=(const InterruptibleWalk&) = delete;
  void rethrow() const {
    if (state_.stopped) throw support::Interrupted{};
  }

 private:
  PrintInterruption state_;
  PrintInterruption* outer_;
};

// Chunks a long display moves its text into as it prints (printers.h), made afresh by each run
// of the walk (a restart on the larger stack throws the first run's text away), with the start
// of the string they took.
struct SpilledText {
  support::ChunkedText chunks;
  std::string kept_start;
  bool active = false;
};

// While it lives, the walk's text is moved into `chunks` every kPrintSpillBytes (printers.h); the
// chunks are emptied first, for a walk run again.
class SpillScope {
 public:
  SpillScope(SpilledText& spilled, std::string& out, std::size_t start)
      : spill_{&spilled.chunks, &out, print_stop_length, start, &spilled.kept_start},
        outer_(print_spill) {
    spilled.chunks = {};
    print_spill = &spill_;
    const std::size_t first = out.size() + kPrintSpillBytes;
    print_stop_length = std::min(spill_.stop, first);
  }
  ~SpillScope() { print_spill = outer_; }
  SpillScope(const SpillScope&) = delete;
  SpillScope& operator=(const SpillScope&) = delete;

 private:
  PrintSpill spill_;
  PrintSpill* outer_;
};

template <class F>
void print_fresh_to(F&& print, const PrintEnv& env, std::string& out,
                    SpilledText* spilled = nullptr) {
  const std::uint64_t left = support::text_budget_left();
  const std::size_t start = out.size();
  // An enclosing prefix scope's stop: reaching it ends the text where it is, not in a refusal.
  const std::size_t prefix_stop = print_stop_length;
  run_guarded([&] {
    // A run that moved the string's start into its chunks gives it back to the next run.
    if (spilled != nullptr && !spilled->kept_start.empty()) out = std::move(spilled->kept_start);
    out.resize(start);
    const StopLength stop(left < SIZE_MAX - start ? start + static_cast<std::size_t>(left) + 1
                                                  : SIZE_MAX);
    const InterruptibleWalk walk;
    std::optional<SpillScope> spill;
    if (spilled != nullptr && spilled->active) spill.emplace(*spilled, out, start);
    try {
      print(env, out);
    } catch (const PrintStopLengthReached&) {
      if (out.size() < prefix_stop) support::refuse_text();
    }
    walk.rethrow();
    return 0;
  });
  // The chunks begin with the string's start when there are any.
  const std::size_t moved = spilled != nullptr ? spilled->chunks.size() : 0;
  support::charge_text(moved + out.size() - start);
}

// The same into a string of its own.
template <class F>
std::string print_fresh(F&& print, const PrintEnv& env = new_print_env()) {
  std::string text;
  print_fresh_to(std::forward<F>(print), env, text);
  return text;
}

// From this many nodes written out, a text is given its room at once (room not written to takes
// no memory): grown by doubling, every smaller room it outgrew stays in the heap until the text is
// freed, as much again as the text. The room is that of the nodes, or of kMaxExpansion uses of
// each cell when cells are shared more (a text that only Ctrl-C ends is not given room for all).
constexpr std::uint64_t kNodesGivenRoom = std::uint64_t{1} << 16;
// Characters a node of a long sum writes at most, mostly ("2.5 * x[1234] + " is 16 of 6 nodes, a
// coefficient of 17 digits makes it 31): a text that outgrows its room is copied into room twice
// as large, both held at once.
constexpr std::uint64_t kRoomPerNode = 8;
// The most room given at once: the heap maps a block past 32 MB afresh, where smaller room may be
// what it holds free and resident (a sum of 10^6 terms given 48 MB took 5% longer, its pages all
// faulted in).
constexpr std::uint64_t kMostRoom = std::uint64_t{24} << 20;

// The expression from a fresh environment whose bound names avoid the free names of the
// expression and of its neighbour in the text. Every node writes a character at least, so an
// expression that stands for more nodes written out than the budget has characters left is
// refused before anything is written (its shared cells measured once each).
template <class P>
void print_avoiding_free_names_to(const AstExpr<P>& expr, const AstExpr<P>* neighbour,
                                  std::string& out, support::ChunkedText* head = nullptr) {
  const std::uint64_t left = support::text_budget_left();
  // Under a prefix scope that stops the text before the budget would, it is neither measured
  // nor given room: what is written is the short start the scope lets through.
  const bool stops_first =
      out.size() >= print_stop_length || print_stop_length - out.size() <= left;
  SpilledText spilled;
  if (!stops_first) {
    const ExpandedSize size = expanded_size(expr, left);
    if (size.expanded > left) support::refuse_text();
    if (size.expanded >= kNodesGivenRoom && head != nullptr && print_stop_length == SIZE_MAX) {
      // Moved into chunks as it goes: the string is given room for one part and what a node
      // writes past the check, so it never grows.
      out.reserve(out.size() + 2 * kPrintSpillBytes);
      spilled.active = true;
    } else if (size.expanded >= kNodesGivenRoom) {
      const std::uint64_t nodes = std::min(size.expanded, kMaxExpansion * size.cells);
      out.reserve(out.size() +
                  static_cast<std::size_t>(std::min({kRoomPerNode * nodes, left, kMostRoom})));
    }
  }
  const PrintedFreeNames free_names(expr, neighbour);
  print_fresh_to([&](const PrintEnv& env, std::string& text) { print_expr(expr, env, text); },
                 new_print_env_avoiding(free_names), out, &spilled);
  if (spilled.chunks.size() != 0) head->append_chunks(std::move(spilled.chunks));
}

template <class P>
std::string print_avoiding_free_names(const AstExpr<P>& expr, const AstExpr<P>* neighbour) {
  std::string out;
  print_avoiding_free_names_to(expr, neighbour, out);
  return out;
}

}  // namespace

template <class P>
std::string display_expr(const AstExpr<P>& expr) {
  return print_avoiding_free_names<P>(expr, nullptr);
}

template <class P>
void display_expr_to(const AstExpr<P>& expr, std::string& out) {
  print_avoiding_free_names_to<P>(expr, nullptr, out);
}

template <class P>
void display_expr_to(const AstExpr<P>& expr, support::ChunkedText& head, std::string& out) {
  print_avoiding_free_names_to<P>(expr, nullptr, out, &head);
}

template <class P>
std::string display_expr_beside(const AstExpr<P>& expr, const AstExpr<P>& neighbour) {
  return print_avoiding_free_names(expr, &neighbour);
}

template <class P>
void display_expr_beside_to(const AstExpr<P>& expr, const AstExpr<P>& neighbour, std::string& out) {
  print_avoiding_free_names_to<P>(expr, &neighbour, out);
}

template <class P>
void display_expr_beside_to(const AstExpr<P>& expr, const AstExpr<P>& neighbour,
                            support::ChunkedText* head, std::string& out) {
  print_avoiding_free_names_to<P>(expr, &neighbour, out, head);
}

template <class P>
std::string display_expr_prefix(const AstExpr<P>& expr, std::size_t min_length) {
  const PrintedFreeNames free_names(expr);
  return run_guarded([&] {
    std::string out;
    const StopLength stop(min_length);
    const InterruptibleWalk walk;
    try {
      print_expr(expr, new_print_env_avoiding(free_names), out);
    } catch (const PrintStopLengthReached&) {
    }
    walk.rethrow();
    return out;
  });
}

template <class P>
std::string display_expr_in_message(const AstExpr<P>& expr) {
  constexpr std::size_t kWholeBytes = std::size_t{1} << 16;
  constexpr std::size_t kCutBytes = 4096;
  std::string text = display_expr_prefix(expr, kWholeBytes + 1);
  if (text.size() <= kWholeBytes) return text;  // printing ended before the stop: the whole
  std::size_t end = kCutBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

void reach_print_length(std::string& out) {
  PrintSpill* const spill = print_spill;
  if (spill == nullptr || &out != spill->target || out.size() >= spill->stop)
    throw PrintStopLengthReached{};
  if (spill->start > 0) {
    spill->kept_start->assign(out, 0, spill->start);
    spill->start = 0;
  }
  spill->stop -= out.size();
  // Its pages given back as they are copied; its room kept for the next part.
  spill->sink->append_moving(out);
  print_stop_length = std::min(spill->stop, kPrintSpillBytes);
}

DisplayPrefixScope::DisplayPrefixScope(std::size_t length) : saved_(print_stop_length) {
  print_stop_length = std::min(saved_, length);
}
DisplayPrefixScope::~DisplayPrefixScope() { print_stop_length = saved_; }

bool display_stopped(const std::string& text) { return text.size() >= print_stop_length; }

template <class P>
std::string display_type(const Type<P>& type) {
  return print_fresh([&](const PrintEnv& env, std::string& out) { print_type(type, env, out); });
}

template <class P>
std::string display_dim(const DimSpec<P>& dim) {
  return print_fresh([&](const PrintEnv& env, std::string& out) { print_dim(dim, env, out); });
}

template <class P>
std::string display_pattern(const Pattern<P>& pattern) {
  std::string out;
  print_binder_pattern(pattern, new_print_env(), out);
  return out;
}

template <class P>
std::string display_dict_entries(const DictEntries<P>& entries) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ", ";
    first = false;
    out += display_expr(key->inner);
    out += ": ";
    out += display_expr(value->inner);
  }
  out += '}';
  return out;
}

std::string display_bound_var(BoundVar var) {
  return "bvar(" + std::to_string(var.binder_index) + ")";
}

std::string display_tuple(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out;
}

#define BQ_INSTANTIATE(Phase)                                                                \
  template std::string display_expr(const AstExpr<Phase>&);                                  \
  template void display_expr_to(const AstExpr<Phase>&, std::string&);                        \
  template void display_expr_to(const AstExpr<Phase>&, support::ChunkedText&, std::string&); \
  template std::string display_expr_beside(const AstExpr<Phase>&, const AstExpr<Phase>&);    \
  template void display_expr_beside_to(const AstExpr<Phase>&, const AstExpr<Phase>&,         \
                                       std::string&);                                        \
  template void display_expr_beside_to(const AstExpr<Phase>&, const AstExpr<Phase>&,         \
                                       support::ChunkedText*, std::string&);                 \
  template std::string display_expr_prefix(const AstExpr<Phase>&, std::size_t);              \
  template std::string display_expr_in_message(const AstExpr<Phase>&);                       \
  template std::string display_type(const Type<Phase>&);                                     \
  template std::string display_dim(const DimSpec<Phase>&);                                   \
  template std::string display_pattern(const Pattern<Phase>&);                               \
  template std::string display_dict_entries(const DictEntries<Phase>&);
BQ_INSTANTIATE(LatexPhase)
BQ_INSTANTIATE(TypedPhase)
BQ_INSTANTIATE(PlainPhase)
#undef BQ_INSTANTIATE

}  // namespace bq::ast
