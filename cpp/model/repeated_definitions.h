// Constraint definitions that repeat an earlier one under their name: the same constraint added
// twice, or an equal one built apart. Both stay in the problem, but they compile to the same
// instances with the same ids, so a compile holds them once and detection reads them once.
#pragma once

#include <memory>
#include <vector>

#include "model/problem.h"

namespace bq::model {

// One flag per definition under one name, as registered: set where an earlier definition under
// the name is the same constraint (`same_constraint`).
std::vector<bool> repeated_among(const ConstraintDefinitions& definitions);
// Those flags appended to `repeated`, name after name in the order of `constraint_map`.
void append_repeated_among(const ConstraintDefinitions& definitions, std::vector<bool>& repeated);

// The flags of a problem's names of more than one definition, for a compile and its detection
// run, which ask the same question of the same problem at once on two threads: comparing two
// long rows costs as much as compiling one, and is paid once. The problem must outlive this
// object, unchanged.
class SharedRepeatedFlags {
 public:
  SharedRepeatedFlags();
  ~SharedRepeatedFlags();
  SharedRepeatedFlags(const SharedRepeatedFlags&) = delete;
  SharedRepeatedFlags& operator=(const SharedRepeatedFlags&) = delete;

  // `repeated_among(definitions)`, computed by the first thread to ask; one asking while another
  // computes them waits (polling for Ctrl-C), and computes them itself if the other stops by
  // throwing. Valid as long as this object.
  const std::vector<bool>& of(const ConstraintDefinitions& definitions);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace bq::model
