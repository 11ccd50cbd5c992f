// Runs a program of the e-graph command language from a file (or standard input with "-")
// and prints the outputs of its commands, or its error.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "eqsat/egraph.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: eqsat_run PROGRAM.eqs (or - for standard input)\n";
    return 2;
  }
  std::string path = argv[1];
  std::stringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << path << "\n";
      return 2;
    }
    text << in.rdbuf();
  }
  eqsat::EGraph egraph;
  auto result = egraph.run_program_text(text.str());
  if (!result) {
    std::cout << "error: " << result.error().display() << "\n";
    return 1;
  }
  for (const eqsat::Output& out : *result)
    if (!out.text.empty()) std::cout << out.text << "\n";
  return 0;
}
