// Coverage feedback for libFuzzer from code compiled by g++ (the project does not build with
// clang): g++'s -fsanitize-coverage=trace-pc calls __sanitizer_cov_trace_pc at every basic
// block; each call marks the edge from the previous block in a table of 8-bit counters that is
// registered with libFuzzer as inline counters. (trace-cmp's callbacks come from libFuzzer.)
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

namespace {

constexpr std::size_t kCounterCount = std::size_t{1} << 18;
std::uint8_t edge_counters[kCounterCount];
thread_local std::uintptr_t previous_block = 0;

[[gnu::constructor, gnu::no_sanitize_coverage]] void register_edge_counters() {
  __sanitizer_cov_8bit_counters_init(edge_counters, edge_counters + kCounterCount);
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
