// Where a constraint the compiler derived from detected hints came from, and its text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace bq::containers {

struct DerivedConstraintSource {
  struct DuplicatedOneHotVariables {
    std::uint64_t dec_var_id = 0;
    std::int64_t constraint_id = 0;
  };
  struct DuplicatedSOS1Variables {
    std::vector<std::int64_t> constraint_ids;
    std::uint64_t dec_var_id = 0;
  };
  struct Other {
    std::string source;
  };
  std::variant<DuplicatedOneHotVariables, DuplicatedSOS1Variables, Other> value;
};

// "derived one-hot constraint for decision variable 7 (from constraint 3)",
// "derived SOS1 constraint for decision variable 7 (from constraints 1, 2)",
// "derived constraint from {source}".
std::string fmt_constraint_origin(const DerivedConstraintSource& origin);

}  // namespace bq::containers
