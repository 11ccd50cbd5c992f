// libFuzzer target: bytes into the problem reader, mutated byte by byte (fuzzed_property.h).
#include "fuzzed_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return bq::protobuf::fuzzing::fuzz_one_input(data, size);
}
