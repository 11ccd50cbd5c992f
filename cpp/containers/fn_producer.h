// A producer interface (`R call(Arg) const`) implemented by a callable: the one adapter behind
// the array, value and length producers made from lambdas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

namespace bq::containers {

// A read through a derived array calls the producer it was derived from, which calls its own
// source, and so on: an array derived ten thousand times in a loop (`t = t + 1`) would
// overflow the stack on every read, and again when the chain of producers is dropped. So
// derived producers carry their chain depth (one more than their deepest source), and an array
// whose producer reaches this depth computes its elements once and keeps them instead (the same
// elements, failures included, since those are elements too): no read or drop passes through
// more than this many producers, and a long chain costs a read of every element per this many
// links, the same order as reading it whole once.
inline constexpr std::uint32_t kMaxProducerChain = 256;

// The chain depth of a producer that reads the given producers: one more than the deepest.
template <class... Producers>
std::uint32_t depth_over(const Producers&... sources) {
  return 1 + std::max({std::uint32_t{0}, sources->chain_depth()...});
}

template <class Base, class R, class Arg, class F>
class FnProducer final : public Base {
 public:
  explicit FnProducer(F f) : f_(std::move(f)) {}
  R call(Arg arg) const override { return f_(arg); }

 private:
  F f_;
};

}  // namespace bq::containers
