// Hands serialized bytes to a Python package that builds its own object from them: imports
// `module`, looks up `class_name` on it and calls that class's `from_bytes` with one `bytes`
// argument. Used to give users objects of the OMMX package rather than of this extension.
#pragma once

#include <Python.h>

#include <string_view>

namespace bq::binding {

// A new reference to what `from_bytes` returned, or nullptr with the Python error that ended
// the hand-over (a failed import, a missing attribute, or the exception `from_bytes` raised),
// passed on unchanged. Takes the interpreter lock for the call if the thread lacks it; the
// module is imported anew through the import machinery each time (nothing is cached).
PyObject* object_from_bytes(std::string_view bytes, const char* module, const char* class_name);
// The same for bytes already in a `bytes` object, whose reference is taken (null: the Python
// error that failed to make it is passed on).
PyObject* object_from_bytes_object(PyObject* bytes, const char* module, const char* class_name);

// Registers with atexit the wait, at the interpreter's exit, for the hand-offs under way on
// other threads (a daemon thread ended inside the decoding package's native code would abort
// the process); once the exit has begun, a hand-off on another thread waits for the end
// instead of starting. 0, or -1 with the Python error.
int wait_for_hand_offs_at_exit();

}  // namespace bq::binding
