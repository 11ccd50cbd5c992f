// A tree nested deeper than any traversal may go (a chain of millions of operations built in
// a loop): no broken invariant but a limit of the machine, so the binding layer raises it as
// the interpreter's RecursionError, an ordinary exception, instead of the panic exception.
#pragma once

#include <stdexcept>
#include <string>

namespace bq::support {

class NestingTooDeep : public std::runtime_error {
 public:
  explicit NestingTooDeep(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace bq::support
