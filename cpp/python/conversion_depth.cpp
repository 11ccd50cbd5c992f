#include "python/expression_like.h"

#include "ast/deep_recursion.h"

namespace bq::python {
namespace {

// Nested conversions a thread may run at once. Each level holds a few C++ frames (and, for a
// callable, the interpreter's frames of the call), so this stays within an ordinary thread's stack
// even when sys.setrecursionlimit allows much more.
constexpr int kMaxConversionDepth = 1000;
// A thread of a small stack (or the larger frames of an unoptimised build) runs out of stack
// before the level count: a level starts only with this much of the stack left below it, for
// its own frames, what the interpreter runs for it and raising the error.
constexpr std::size_t kConversionStackReserve = 64 * 1024;
// Levels entered without that check: all that ordinary values nest (reading the thread's stack
// bounds costs as much as the rest of a small value's conversion), a few KiB of frames at most.
constexpr int kLevelsBeforeStackCheck = 8;
constexpr const char* kWhere = " while converting a value to an expression";

thread_local int conversion_depth = 0;

}  // namespace

bool ConversionDepth::enter() {
  if (conversion_depth >= kMaxConversionDepth) {
    PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", kWhere);
    return false;
  }
  if (Py_EnterRecursiveCall(kWhere) != 0) return false;
  const int depth = ++conversion_depth;
  entered_ = true;  // the destructor leaves the level, refused below or not
  if (depth > kLevelsBeforeStackCheck && ast::little_stack_left(kConversionStackReserve)) {
    PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", kWhere);
    return false;
  }
  return true;
}

ConversionDepth::~ConversionDepth() {
  if (!entered_) return;
  --conversion_depth;
  // The thread state is gone on a thread the ending interpreter unwinds (binding/ref.h).
  if (binding::interpreter_usable_here()) Py_LeaveRecursiveCall();
}

}  // namespace bq::python
