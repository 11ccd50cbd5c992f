// libFuzzer target in the structure-aware mode: the same property as problem_reader_fuzzer
// (fuzzed_property.h), with mutants made by decoding the input into messages, changing them
// where the reader's later checks look (message_mutator.h) and writing them again. An input
// that does not read at the wire level, and now and then any input, is mutated byte by byte.
#include <cstring>
#include <random>
#include <string>

#include "fuzzed_property.h"
#include "message_mutator.h"
#include "protobuf/message_codec.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return bq::protobuf::fuzzing::fuzz_one_input(data, size);
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  std::mt19937_64 rng(seed);
  bq::protobuf::Message message;
  if (rng() % 8 == 0 || bq::protobuf::decode_message({data, size}, message)) {
    return LLVMFuzzerMutate(data, size, max_size);
  }
  bq::protobuf::fuzzing::mutate_message(message, rng, max_size);
  std::string out;
  if (bq::protobuf::append_message(message, out) || out.size() > max_size) {
    return LLVMFuzzerMutate(data, size, max_size);
  }
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
