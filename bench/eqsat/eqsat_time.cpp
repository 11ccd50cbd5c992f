// Times a program of the command language: reads it once, then runs it in fresh instances and
// prints the best processor time in seconds (parsing excluded), for comparisons with other
// engines on the same program text. Processor time rather than wall time, so that figures
// taken on a busy machine stay comparable.

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "eqsat/egraph.h"
#include "eqsat/reader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: eqsat_time PROGRAM.eqs [REPEATS [all]]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const int repeats = argc > 2 ? std::stoi(argv[2]) : 3;
  // "all" also prints every run's time after the best, for medians and spreads.
  const bool print_all = argc > 3 && std::string(argv[3]) == "all";
  auto commands = eqsat::parse_program(text.str());
  if (!commands) {
    std::cerr << commands.error().display() << "\n";
    return 1;
  }
  double best = 1e300;
  std::vector<double> times;
  for (int k = 0; k < repeats; ++k) {
    eqsat::EGraph g;
    const std::clock_t start = std::clock();
    auto r = g.run_program(*commands);
    const double took = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    if (!r) {
      std::cerr << r.error().display() << "\n";
      return 1;
    }
    best = std::min(best, took);
    times.push_back(took);
  }
  std::cout << best << "\n";
  if (print_all) {
    for (const double t : times) std::cout << t << "\n";
  }
  return 0;
}
