#include "python_runtime/diagnostics/code_positions.h"

#if PY_VERSION_HEX >= 0x030B0000

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "binding/ref.h"

namespace bq::python {
namespace {

using binding::Ref;

// One position per run of code units that share it, and per code unit the index of its run:
// a few bytes per instruction, looked up in constant time.
class PositionTable {
 public:
  // The table of `code`, or nullptr when its co_positions() cannot be read (the error cleared).
  static std::unique_ptr<PositionTable> read(PyObject* code);

  const CodePosition* at(std::size_t unit) const {
    return unit < run_of_unit_.size() ? &runs_[run_of_unit_[unit]] : nullptr;
  }

 private:
  std::vector<std::uint32_t> run_of_unit_;
  std::vector<CodePosition> runs_;
};

// A position field of co_positions(): an int, or None for none (-1, as the C API gives it).
bool read_position_field(PyObject* item, int& field) {
  if (item == Py_None) {
    field = -1;
    return true;
  }
  const long value = PyLong_AsLong(item);
  if (value == -1 && PyErr_Occurred()) return false;
  if (value < INT_MIN || value > INT_MAX) return false;
  field = static_cast<int>(value);
  return true;
}

// co_positions() yields (line, end line, column, end column) for every code unit in order.
bool read_code_position(PyObject* item, CodePosition& position) {
  if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 4) return false;
  return read_position_field(PyTuple_GET_ITEM(item, 0), position.line) &&
         read_position_field(PyTuple_GET_ITEM(item, 1), position.end_line) &&
         read_position_field(PyTuple_GET_ITEM(item, 2), position.column) &&
         read_position_field(PyTuple_GET_ITEM(item, 3), position.end_column);
}

std::unique_ptr<PositionTable> PositionTable::read(PyObject* code) {
  auto table = std::make_unique<PositionTable>();
  Ref positions = Ref::steal(PyObject_CallMethod(code, "co_positions", nullptr));
  Ref iterator = positions ? Ref::steal(PyObject_GetIter(positions.get())) : Ref();
  if (!iterator) {
    PyErr_Clear();
    return nullptr;
  }
  table->run_of_unit_.reserve(static_cast<std::size_t>(Py_SIZE(code)));
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    CodePosition position;
    if (!read_code_position(item.get(), position)) {
      PyErr_Clear();
      return nullptr;
    }
    if (table->runs_.empty() || !(table->runs_.back() == position))
      table->runs_.push_back(position);
    table->run_of_unit_.push_back(static_cast<std::uint32_t>(table->runs_.size() - 1));
  }
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return nullptr;
  }
  return table;
}

// What a code object's extra slot holds: how much the interpreter's own lookups have scanned so
// far, and the table once that reaches the code's size. A code object looked up a few times
// never pays for a table; one looked up from many places pays for it once.
struct CodeLookups {
  std::uint64_t scanned_units = 0;
  std::unique_ptr<PositionTable> table;
};

void free_lookups(void* lookups) { delete static_cast<CodeLookups*>(lookups); }

// The interpreter's code-extra calls, under their names of each version.
Py_ssize_t request_extra_index(freefunc free) {
#if PY_VERSION_HEX >= 0x030C0000
  return PyUnstable_Eval_RequestCodeExtraIndex(free);
#else
  return _PyEval_RequestCodeExtraIndex(free);
#endif
}
int get_extra(PyObject* code, Py_ssize_t index, void** extra) {
#if PY_VERSION_HEX >= 0x030C0000
  return PyUnstable_Code_GetExtra(code, index, extra);
#else
  return _PyCode_GetExtra(code, index, extra);
#endif
}
int set_extra(PyObject* code, Py_ssize_t index, void* extra) {
#if PY_VERSION_HEX >= 0x030C0000
  return PyUnstable_Code_SetExtra(code, index, extra);
#else
  return _PyCode_SetExtra(code, index, extra);
#endif
}

// The extra slot is the main interpreter's (slots and their free functions are kept per
// interpreter): code of another interpreter is looked up without a table.
struct LookupsSlot {
  PyInterpreterState* interpreter;
  Py_ssize_t index;  // -1 when the interpreter had no slot left
};

const LookupsSlot& lookups_slot() {
  static const LookupsSlot slot{PyInterpreterState_Get(), request_extra_index(&free_lookups)};
  return slot;
}

// The lookups of `code`, made on first use; nullptr when the code has no slot for them.
CodeLookups* lookups_of(PyObject* code) {
  const LookupsSlot& slot = lookups_slot();
  if (slot.index < 0 || slot.interpreter != PyInterpreterState_Get()) return nullptr;
  void* extra = nullptr;
  if (get_extra(code, slot.index, &extra) < 0) {
    PyErr_Clear();
    return nullptr;
  }
  if (extra != nullptr) return static_cast<CodeLookups*>(extra);
  auto lookups = std::make_unique<CodeLookups>();
  if (set_extra(code, slot.index, lookups.get()) < 0) {
    PyErr_Clear();
    return nullptr;
  }
  return lookups.release();
}

std::optional<CodePosition> interpreter_lookup(PyCodeObject* code, int lasti) {
  CodePosition position;
  if (!PyCode_Addr2Location(code, lasti, &position.line, &position.column, &position.end_line,
                            &position.end_column))
    return std::nullopt;
  return position;
}

}  // namespace

std::optional<CodePosition> code_position(PyCodeObject* code, int lasti) {
  auto* object = reinterpret_cast<PyObject*>(code);
  const auto unit = static_cast<std::size_t>(lasti) / sizeof(_Py_CODEUNIT);
  CodeLookups* lookups = lookups_of(object);
  if (lookups == nullptr) return interpreter_lookup(code, lasti);
  if (!lookups->table) {
    lookups->scanned_units += unit + 1;  // the interpreter scans up to the instruction
    if (lookups->scanned_units < static_cast<std::uint64_t>(Py_SIZE(object)))
      return interpreter_lookup(code, lasti);
    lookups->table = PositionTable::read(object);
    if (!lookups->table) {
      lookups->scanned_units = 0;  // tried again only after as many scans: still linear
      return interpreter_lookup(code, lasti);
    }
  }
  if (const CodePosition* position = lookups->table->at(unit)) return *position;
  return interpreter_lookup(code, lasti);
}

}  // namespace bq::python

#endif
