// What the draws of one generation run share: the generator threaded through every draw, the
// label lists of the category labels, the resolver that evaluates key bounds against the data
// drawn so far, and the caller's stop request polled in long loops. With the failures a run
// ends with besides a compiler error: a collection too large to hold, and a stop asked for by
// the caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "compiler/generation/memory_budget.h"
#include "compiler/generation/sampling.h"
#include "evaluation/name_resolver.h"
#include "support/interner.h"
#include "values/value.h"

namespace bq::compiler {

// A count that overflows 64 bits or whose storage cannot be allocated; nothing of that
// collection was allocated. `message` names the placeholder or label and the count.
struct CollectionTooLarge {
  std::string message;
};
// The caller's stop check asked to stop (the caller knows why, e.g. a pending interrupt).
struct GenerationStopped {};

using GenerationFailure = std::variant<values::EvalError, CollectionTooLarge, GenerationStopped>;
template <class T>
using GenerationResult = std::expected<T, GenerationFailure>;

// Polled every few thousand draws; true asks the run to stop.
using StopCheck = std::function<bool()>;

// A label's labels in order, repeats kept (what dictionary keys over the label enumerate).
using LabelLists = std::unordered_map<support::Symbol, std::vector<std::string>>;

class DrawContext {
 public:
  DrawContext(RandomGenerator& generator, const LabelLists& labels,
              evaluation::SharedNameResolver resolver, StopCheck stop)
      : generator(generator),
        labels(labels),
        resolver(std::move(resolver)),
        stop_(std::move(stop)) {}

  RandomGenerator& generator;
  const LabelLists& labels;
  evaluation::SharedNameResolver resolver;
  std::string owner;                  // "placeholder `x`": what size failures name
  support::Symbol owner_name;         // `x`
  std::uint64_t memory_bytes = 0;     // what drawn data may still take
  RepresentationCost representation;  // what the caller builds of it, counted with it

  // Counts `work` draws; true once the stop check, polled every kPollInterval draws, asks to
  // stop.
  bool should_stop(std::uint64_t work = 1) {
    pending_ += work;
    if (pending_ < kPollInterval) return false;
    pending_ = 0;
    return stop_ && stop_();
  }
  static constexpr std::uint64_t kPollInterval = 1 << 16;

  // Whether `count` elements of `bytes` each fit what is left of the memory budget, and the
  // bytes a drawn collection takes of it.
  bool fits(std::uint64_t count, std::uint64_t bytes) const;
  void spend(std::uint64_t bytes) { memory_bytes -= std::min(bytes, memory_bytes); }

  CollectionTooLarge too_large(std::uint64_t count) const;
  CollectionTooLarge too_large_product() const;
  // "`count` elements (their bytes), beyond the memory budget": refused before it is drawn.
  CollectionTooLarge too_large_for_budget(std::uint64_t count, std::uint64_t bytes) const;
  // "more than `count` elements, beyond the memory budget": refused while it is drawn.
  CollectionTooLarge too_large_beyond(std::uint64_t count) const;
  // "`expected` elements expected (their bytes), beyond the memory budget": a collection of
  // random size refused before it is drawn.
  CollectionTooLarge too_large_expected(long double expected, long double bytes) const;

 private:
  StopCheck stop_;
  std::uint64_t pending_ = 0;
};

// The product of the counts (0 when one is 0), or nothing when it overflows 64 bits.
std::optional<std::uint64_t> product_of_counts(const std::vector<std::uint64_t>& counts);

// Runs `allocate`; a refused allocation (too large for the address space or the memory) becomes
// the context's CollectionTooLarge for `count`.
template <class F>
std::optional<CollectionTooLarge> allocate_or_refuse(const DrawContext& context,
                                                     std::uint64_t count, F&& allocate) {
  try {
    allocate();
  } catch (const std::bad_alloc&) {
    return context.too_large(count);
  } catch (const std::length_error&) {
    return context.too_large(count);
  }
  return std::nullopt;
}

}  // namespace bq::compiler
