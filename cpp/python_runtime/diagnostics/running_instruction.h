// The code object and instruction offset the innermost complete Python frame is running: what
// PyEval_GetFrame, PyFrame_GetCode and PyFrame_GetLasti give, read without making the frame's
// frame object where the interpreter's frame layout is known (a function called once per row
// would otherwise get a frame object, and free it, at every call). Inline: it is the larger
// part of capturing a call site met before. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
#include <internal/pycore_frame.h>
#elif PY_VERSION_HEX >= 0x030B0000
#include <frameobject.h>
#endif

namespace bq::python {

struct RunningInstruction {
  PyObject* code = nullptr;  // borrowed: the running frame holds it; nullptr for no frame
  int lasti = -1;            // byte offset of the instruction; -1 before the first one
};

// The running instruction of `thread`, the current thread's state. Never fails and leaves no
// Python error pending.
inline RunningInstruction running_instruction([[maybe_unused]] PyThreadState* thread) {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
  // PyEval_GetFrame's walk: the innermost frame past those still setting up their cells.
  _PyInterpreterFrame* frame = thread->cframe->current_frame;
  while (frame != nullptr && _PyFrame_IsIncomplete(frame)) frame = frame->previous;
  if (frame == nullptr) return {};
  const int unit = _PyInterpreterFrame_LASTI(frame);
  return {reinterpret_cast<PyObject*>(frame->f_code),
          unit < 0 ? -1 : unit * static_cast<int>(sizeof(_Py_CODEUNIT))};
#elif PY_VERSION_HEX >= 0x030B0000
  PyFrameObject* frame = PyEval_GetFrame();  // borrowed
  if (frame == nullptr) return {};
  PyCodeObject* code = PyFrame_GetCode(frame);
  Py_DECREF(code);  // the running frame holds its code
  return {reinterpret_cast<PyObject*>(code), PyFrame_GetLasti(frame)};
#else
  return {};  // frames carry no instruction offsets to read here
#endif
}

// The address of the innermost frame's last instruction, inside its code object's bytecode (which
// the code object holds in itself: no other live code object has an instruction there), or
// nullptr for no frame. Cheaper than running_instruction(), but on 3.11 the innermost frame may
// be one still setting up its cells, which running_instruction() would pass over: such a frame
// is before its first traceable instruction, so an address at or past that one proves the frame
// complete. Never fails and leaves no Python error pending.
inline const void* running_instruction_address([[maybe_unused]] PyThreadState* thread) {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
  const _PyInterpreterFrame* frame = thread->cframe->current_frame;
  return frame != nullptr ? frame->prev_instr : nullptr;
#elif PY_VERSION_HEX >= 0x030B0000
  const RunningInstruction running = running_instruction(thread);
  if (running.code == nullptr || running.lasti < 0) return nullptr;
  return reinterpret_cast<const char*>(
             _PyCode_CODE(reinterpret_cast<PyCodeObject*>(running.code))) +
         running.lasti;
#else
  return nullptr;
#endif
}

// Whether `thread`, the current thread's state, has no Python error pending (PyErr_Occurred).
inline bool no_error_pending([[maybe_unused]] PyThreadState* thread) {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
  return thread->curexc_type == nullptr;
#else
  return PyErr_Occurred() == nullptr;
#endif
}

}  // namespace bq::python
