// Coverage feedback for libFuzzer from code compiled by g++ (the project does not build with
// clang): g++'s -fsanitize-coverage=trace-pc calls __sanitizer_cov_trace_pc at every basic
// block; each call marks the edge from the previous block in a table of 8-bit counters that is
// registered with libFuzzer as inline counters. (trace-cmp's callbacks come from libFuzzer.)
#include <cstddef>
#include <cstdint>

// Weak, so that the instrumented unit tests link without the engine (scripts/fuzz.sh runs them
// under the sanitizers from the same build); the engine's definitions win in the fuzz target.
extern "C" [[gnu::weak]] void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin,
                                                                 std::uint8_t* end);

namespace {

constexpr std::size_t kCounterCount = std::size_t{1} << 18;
std::uint8_t edge_counters[kCounterCount];
thread_local std::uintptr_t previous_block = 0;

[[gnu::constructor, gnu::no_sanitize_coverage]] void register_edge_counters() {
  if (&__sanitizer_cov_8bit_counters_init != nullptr) {
    __sanitizer_cov_8bit_counters_init(edge_counters, edge_counters + kCounterCount);
  }
}

}  // namespace

extern "C" [[gnu::no_sanitize_coverage, gnu::no_sanitize_address, gnu::no_sanitize_undefined]] void
__sanitizer_cov_trace_pc() {
  const auto block = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t mixed = block ^ (block >> 17);
  std::uint8_t& counter = edge_counters[(mixed ^ previous_block) & (kCounterCount - 1)];
  counter = static_cast<std::uint8_t>(counter + 1);
  previous_block = mixed >> 1;
}

// g++ also traces floating-point comparisons, which libFuzzer has no use for.
extern "C" [[gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" [[gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_cmpd(double, double) {}

// The comparison hooks libFuzzer defines, as no-ops for the unit tests built without it.
#define BQ_WEAK_HOOK(name, type) \
  extern "C" [[gnu::weak, gnu::no_sanitize_coverage]] void name(type, type) {}
BQ_WEAK_HOOK(__sanitizer_cov_trace_cmp1, std::uint8_t)
BQ_WEAK_HOOK(__sanitizer_cov_trace_cmp2, std::uint16_t)
BQ_WEAK_HOOK(__sanitizer_cov_trace_cmp4, std::uint32_t)
BQ_WEAK_HOOK(__sanitizer_cov_trace_cmp8, std::uint64_t)
BQ_WEAK_HOOK(__sanitizer_cov_trace_const_cmp1, std::uint8_t)
BQ_WEAK_HOOK(__sanitizer_cov_trace_const_cmp2, std::uint16_t)
BQ_WEAK_HOOK(__sanitizer_cov_trace_const_cmp4, std::uint32_t)
BQ_WEAK_HOOK(__sanitizer_cov_trace_const_cmp8, std::uint64_t)
#undef BQ_WEAK_HOOK
extern "C" [[gnu::weak, gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_switch(
    std::uint64_t, std::uint64_t*) {}
