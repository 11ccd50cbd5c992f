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

#include "eqsat/egraph.h"
#include "eqsat/reader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: eqsat_time PROGRAM.eqs [REPEATS]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const int repeats = argc > 2 ? std::stoi(argv[2]) : 3;
  auto commands = eqsat::parse_program(text.str());
  if (!commands) {
    std::cerr << commands.error().display() << "\n";
    return 1;
  }
  double best = 1e300;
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
  }
  std::cout << best << "\n";
  return 0;
}
