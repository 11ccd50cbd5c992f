// Writes decision variables that share their kind, bound, name and description and differ only
// in their ids, their subscripts and their one "subscripts" parameter (the elements of a
// variable family): the shared fields are encoded once, and each variable costs little more
// than its own bytes. The bytes are those of the variable's message written field by field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ommx/messages.h"
#include "ommx/wire_writer.h"

namespace bq::ommx::v1 {

class DecisionVariableRun {
 public:
  // The shared fields are taken from `shared`; its id, subscripts and parameters are ignored.
  explicit DecisionVariableRun(const DecisionVariable& shared);

  // The variable as field `field` of the message `out` is writing.
  void write(WireWriter& out, std::uint32_t field, std::uint64_t id,
             std::span<const std::int64_t> subscripts, std::string_view subscripts_json) const;

 private:
  std::string middle_;  // kind, bound and name, between the id and the subscripts
  std::string tail_;    // description and substituted value, after the parameters
};

}  // namespace bq::ommx::v1
