#include <Python.h>
#include <frameobject.h>

#include "python_runtime/diagnostics/frame_call_site.h"

#include <optional>
#include <string>
#include <string_view>

#include "binding/ref.h"
#include "python_runtime/diagnostics/call_site.h"

namespace bq::python {
namespace {

using binding::Ref;

std::optional<std::string> utf8_text(PyObject* text) {
  if (text == nullptr || !PyUnicode_Check(text)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// inspect's rule: getsourcefile(frame) or getfile(frame). getfile gives the code's file name;
// getsourcefile gives either that name, or nothing (then getfile's name is taken), except for a
// compiled-bytecode name, which it may map to the source file. Only that case needs inspect.
std::optional<std::string> frame_filename(PyObject* inspect, PyFrameObject* frame,
                                          PyCodeObject* code) {
  std::optional<std::string> name = utf8_text(code->co_filename);
  if (!name) return std::nullopt;
  if (!ends_with(*name, ".pyc")) return name;
  Ref source = Ref::steal(PyObject_CallMethod(inspect, "getsourcefile", "O", frame));
  if (!source) return std::nullopt;
  if (PyObject_IsTrue(source.get()) == 1) return utf8_text(source.get());
  Ref file = Ref::steal(PyObject_CallMethod(inspect, "getfile", "O", frame));
  if (!file) return std::nullopt;
  return utf8_text(file.get());
}

PyObject* inspect_name() {
  static PyObject* name = PyUnicode_InternFromString("inspect");  // kept for the process
  return name;
}

std::optional<ast::RealSrcSpan> try_capture_from_frame() {
  // The import is the gate: a module that cannot be imported means no span. An imported
  // module is taken from sys.modules directly, as the import statement would.
  Ref inspect = Ref::steal(PyImport_GetModule(inspect_name()));
  if (inspect.get() == Py_None) return std::nullopt;
  if (!inspect) {
    if (PyErr_Occurred()) return std::nullopt;
    inspect = Ref::steal(PyImport_Import(inspect_name()));
    if (!inspect) return std::nullopt;
  }
#if PY_VERSION_HEX >= 0x030B0000
  PyFrameObject* frame = PyEval_GetFrame();  // borrowed
  if (frame == nullptr) return std::nullopt;
  Ref code_ref = Ref::steal(reinterpret_cast<PyObject*>(PyFrame_GetCode(frame)));
  auto* code = reinterpret_cast<PyCodeObject*>(code_ref.get());
  const int lasti = PyFrame_GetLasti(frame);
  if (lasti < 0) return std::nullopt;  // no instruction yet: inspect gives no columns
  int line = -1, column = -1, end_line = -1, end_column = -1;
  if (!PyCode_Addr2Location(code, lasti, &line, &column, &end_line, &end_column))
    return std::nullopt;
  if (line < 0) line = PyFrame_GetLineNumber(frame);  // inspect falls back to the frame's line
  if (line < 0 || column < 0 || end_line < 0 || end_column < 0) return std::nullopt;
  std::optional<std::string> filename = frame_filename(inspect.get(), frame, code);
  if (!filename) return std::nullopt;
  return ast::RealSrcSpan{
      std::move(*filename),
      {static_cast<std::uint64_t>(line), static_cast<std::uint64_t>(column)},
      {static_cast<std::uint64_t>(end_line), static_cast<std::uint64_t>(end_column)}};
#else
  return std::nullopt;
#endif
}

}  // namespace

ast::SrcSpan capture_frame_call_site() {
#if PY_VERSION_HEX < 0x030B0000
  return capture_call_site_span();  // frame records carry no positions: inspect decides
#else
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  std::optional<ast::RealSrcSpan> span = try_capture_from_frame();
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
  return span ? ast::SrcSpan::real(std::move(*span)) : ast::SrcSpan::none();
#endif
}

}  // namespace bq::python
