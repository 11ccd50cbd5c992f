#include "fuzzed_property.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "compile_decoded.h"
#include "message_round_trip.h"
#include "reader_round_trip.h"
#include "render_decoded.h"
#include "support/hash.h"
#include "support/memory_budget.h"

namespace bq::protobuf::fuzzing {

// The fuzzers stop an input past 2 GB of resident memory; what the library refuses by the
// memory left (random data, a function's copy) is refused well within it, as on a small
// machine, so that such an input is a quick refusal rather than a finding.
constexpr std::uint64_t kFuzzedMemoryBudget = std::uint64_t{512} << 20;

std::string check_problem_reader(const std::uint8_t* data, std::size_t size) {
  support::cap_memory_budget(kFuzzedMemoryBudget);
  std::string broken = check_watched(kRoundTripBudget, [&] {
    return check_message_round_trip({data, size});
  });
  if (!broken.empty()) return broken;
  auto problem = deserialize_problem({data, size});
  if (!problem) return check_refusal(problem.error());
  broken = check_watched(kRoundTripBudget, [&] { return check_round_trip(*problem); });
  if (!broken.empty()) return broken;
  broken = check_decoded_problem_renders(*problem);
  if (!broken.empty()) return broken;
  // The data drawn follows from the input, so that a finding replays as it was found.
  const std::uint64_t seed =
      support::hash_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return check_decoded_problem_compiles(*problem, seed);
}

int fuzz_one_input(const std::uint8_t* data, std::size_t size) {
  const std::string broken = check_problem_reader(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "property broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace bq::protobuf::fuzzing
