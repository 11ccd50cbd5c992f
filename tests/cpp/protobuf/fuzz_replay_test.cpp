// The reader's fuzz seeds (the writer's bytes for the test models) and every input the
// fuzzers once found failing, replayed through the fuzzed property.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/fuzzed_property.h"

namespace bq::protobuf {
namespace {

std::vector<std::filesystem::path> inputs_in(const char* folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(BQ_FUZZ_DIR) / folder;
  if (!std::filesystem::exists(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

void replay(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fuzzing::check_problem_reader(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size()),
              "")
        << file;
  }
}

TEST(FuzzReplayTest, Seeds) {
  const auto seeds = inputs_in("seeds");
  EXPECT_GE(seeds.size(), 10u);
  replay(seeds);
}

TEST(FuzzReplayTest, PastFindings) { replay(inputs_in("findings")); }

}  // namespace
}  // namespace bq::protobuf
