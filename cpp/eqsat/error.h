#pragma once
// The engine's error value: a kind, the name it concerns (when there is one) and a display text.

#include <string>

namespace eqsat {

struct Error {
  enum class Kind : uint8_t {
    AlreadyBound,     // a sort, table or rule set name declared twice; `name` holds it
    Parse,            // the reader refused the text
    Unbound,          // an unknown sort, table, rule set, primitive or variable
    Type,             // arity or sort mismatch, or a sort that cannot be inferred
    MergeConflict,    // a base-sort function set twice without a merge expression
    CheckFailed,      // (check …) facts that do not hold
    ExpectedFailure,  // (fail …) around a command that succeeded
    LimitReached,     // a run stopped by its safety limit
    NoExtraction,     // no extractable term
    Runtime,          // a primitive without a value in an action, a missing function entry
    Unsupported,      // a feature this engine does not offer yet
    Interrupted,      // a run stopped because its interrupt check asked to stop
  };
  Kind kind = Kind::Runtime;
  std::string name;
  std::string message;

  const std::string& display() const { return message; }
};

Error make_error(Error::Kind kind, std::string message, std::string name = {});

}  // namespace eqsat
