#pragma once
// What a command returns when it succeeds.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "eqsat/term_dag.h"

namespace eqsat {

struct RuleReport {
  std::string rule;
  uint64_t matches = 0;
};

struct Output {
  enum class Kind : uint8_t {
    Extracted,     // (extract e): dag, root, cost; (extract e n): the variants in rows
    FunctionRows,  // (print-function f n): function, dag, rows as (input term, output term)
    RunReport,     // run-schedule: per-rule match counts
  };
  Kind kind = Kind::Extracted;
  std::string text;  // the display form
  TermDag dag;
  TermId root = 0;
  uint64_t cost = 0;
  std::string function;
  std::vector<std::pair<TermId, TermId>> rows;
  std::vector<RuleReport> report;
  bool updated = false;  // RunReport: whether the run changed the database
};

}  // namespace eqsat
