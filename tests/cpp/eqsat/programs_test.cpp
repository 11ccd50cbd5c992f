// Runs every program of tests/eqsat/*.eqs, with semi-naive and with naive matching, with
// top-level actions compiled instead of inserted directly, and with rules compiled when first
// run. A program
// asserts with check and fail; lines ";; expect: TEXT" give the lines of the displayed outputs,
// and ";; expect-error: TEXT" the start of the error that must end the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "eqsat/egraph.h"

namespace {

namespace fs = std::filesystem;

fs::path programs_dir() { return fs::path(BQ_EQSAT_PROGRAMS_DIR); }

std::vector<fs::path> program_files() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(programs_dir(), ec))
    if (entry.path().extension() == ".eqs") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

struct Expected {
  std::vector<std::string> outputs;
  std::optional<std::string> error;
};

Expected read_expected(const std::string& text) {
  Expected e;
  std::istringstream lines(text);
  std::string line;
  const std::string out_mark = ";; expect: ", err_mark = ";; expect-error: ";
  while (std::getline(lines, line)) {
    if (line.rfind(out_mark, 0) == 0) e.outputs.push_back(line.substr(out_mark.size()));
    if (line.rfind(err_mark, 0) == 0) e.error = line.substr(err_mark.size());
  }
  return e;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Program : public ::testing::TestWithParam<fs::path> {};

TEST_P(Program, RunsAsExpectedInEveryMode) {
  const std::string text = read_file(GetParam());
  const Expected expected = read_expected(text);
  enum class Mode { SemiNaive, Naive, CompiledActions, DeferredCompiles };
  for (Mode mode : {Mode::SemiNaive, Mode::Naive, Mode::CompiledActions, Mode::DeferredCompiles}) {
    SCOPED_TRACE(mode == Mode::Naive              ? "naive matching"
                 : mode == Mode::CompiledActions  ? "compiled actions"
                 : mode == Mode::DeferredCompiles ? "deferred rule compiles"
                                                  : "semi-naive matching");
    // A refused rule is refused later when its compile is put off: only the programs that
    // end well are held to the same outputs.
    if (mode == Mode::DeferredCompiles && expected.error) continue;
    eqsat::EGraph egraph;
    egraph.set_naive_matching(mode == Mode::Naive);
    egraph.set_compiled_actions(mode == Mode::CompiledActions);
    egraph.set_deferred_rule_compiles(mode == Mode::DeferredCompiles);
    auto result = egraph.run_program_text(text);
    if (expected.error) {
      ASSERT_FALSE(result.has_value()) << "the program should end with: " << *expected.error;
      EXPECT_EQ(result.error().display().rfind(*expected.error, 0), 0u) << result.error().display();
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(egraph.find_invariant_violation(), std::nullopt);
    std::vector<std::string> shown;  // the lines of every displayed output
    for (const eqsat::Output& o : *result) {
      std::istringstream lines(o.text);
      for (std::string line; std::getline(lines, line);) shown.push_back(line);
    }
    EXPECT_EQ(shown, expected.outputs);
  }
}

INSTANTIATE_TEST_SUITE_P(Eqs, Program, ::testing::ValuesIn(program_files()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(Programs, DirectoryHoldsPrograms) { EXPECT_GE(program_files().size(), 5u) << programs_dir(); }

}  // namespace
