// libFuzzer target: bytes into the problem reader (see reader_round_trip.h).
#include <cstdio>
#include <cstdlib>

#include "reader_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = bq::protobuf::fuzzing::check_reader_round_trip(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "property broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
