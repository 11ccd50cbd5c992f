#include "python/expression_like.h"

namespace bq::python {
namespace {

// Nested conversions a thread may run at once. Each level holds a few C++ frames (and, for a
// callable, the interpreter's frames of the call), so this stays far within a thread's stack
// even when sys.setrecursionlimit allows much more.
constexpr int kMaxConversionDepth = 1000;
constexpr const char* kWhere = " while converting a value to an expression";

thread_local int conversion_depth = 0;

}  // namespace

bool ConversionDepth::enter() {
  if (conversion_depth >= kMaxConversionDepth) {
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
