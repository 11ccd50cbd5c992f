// The Python class an error is raised as: five built-in classes and the module's own four.
#pragma once

#include <cstdint>

namespace bq::diagnostics {

enum class PyExceptionKind : std::uint8_t {
  RuntimeError = 0,
  ValueError = 1,
  BuiltinTypeError = 2,  // Python's built-in TypeError
  SyntaxError = 3,
  StopIteration = 4,
  ModelingError = 5,
  ModuleTypeError = 6,  // the module's own TypeError
  CompileError = 7,
  ProtobufError = 8,
};

}  // namespace bq::diagnostics
