// The source positions of a code object's instructions, as PyCode_Addr2Location gives them.
// The interpreter's lookup scans the code's location table from its start on every call, so a
// long straight-line module or function body that calls in from every line would cost time
// quadratic in its length. Here a code object that has been looked up about as often as its
// size warrants gets a table of its positions, read once through `co_positions()` and kept in
// the code object's extra slot: it lives and dies with the code object, and costs a few bytes
// per instruction. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>

namespace bq::python {

// Line and columns of one instruction; -1 where the code records none.
struct CodePosition {
  int line = -1;
  int column = -1;
  int end_line = -1;
  int end_column = -1;
  bool operator==(const CodePosition&) const = default;
};

// The position of the instruction at byte offset `lasti` (>= 0, inside the code). Nothing when
// the interpreter cannot tell; never leaves a Python error pending.
std::optional<CodePosition> code_position(PyCodeObject* code, int lasti);

}  // namespace bq::python
