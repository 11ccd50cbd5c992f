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
constexpr const char* kWhere = " while converting a value to an expression";

thread_local int conversion_depth = 0;

}  // namespace

bool ConversionDepth::enter() {
  if (conversion_depth >= kMaxConversionDepth || ast::little_stack_left(kConversionStackReserve)) {
    PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", kWhere);
    return false;
  }
  if (Py_EnterRecursiveCall(kWhere) != 0) return false;
  ++conversion_depth;
  entered_ = true;
  return true;
}

ConversionDepth::~ConversionDepth() {
  if (!entered_) return;
  --conversion_depth;
  // The thread state is gone on a thread the ending interpreter unwinds (binding/ref.h).
  if (binding::interpreter_usable_here()) Py_LeaveRecursiveCall();
}

}  // namespace bq::python
