#include <Python.h>
#include <frameobject.h>

#include "python_runtime/diagnostics/frame_call_site.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/ref.h"
#include "python_runtime/diagnostics/call_site.h"
#include "python_runtime/diagnostics/code_positions.h"
#include "python_runtime/diagnostics/running_instruction.h"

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

#if PY_VERSION_HEX >= 0x030B0000
// The sites met last, by the address of their instruction (a row of a loop calls in from a
// handful of them): the running frame's instruction pointer finds them, with neither the code
// object nor the offset worked out and without hashing into the whole map below. Each set holds
// two sites, the one met last first: two sites of one loop that fall in the same set would
// otherwise push each other out at every step. Every span listed here is one of the map's,
// whose code object the map holds, so no other instruction can take a listed address; dropping
// sites from the map empties this table. Shared by all threads: it is read and changed with the
// interpreter lock held, and no Python code runs between a look-up and the use of its span.
struct RecentSiteSpan {
  const void* at = nullptr;
  const ast::SrcSpan* span = nullptr;
};
struct RecentSiteSet {
  RecentSiteSpan first;
  RecentSiteSpan second;
};
constexpr unsigned kRecentSiteSetBits = 5;
constinit std::array<RecentSiteSet, std::size_t{1} << kRecentSiteSetBits> recent_site_sets{};

// The high bits of a multiplicative hash: the instructions of one code object lie a code unit
// apart, and those that differ by a multiple of the table's size must not share a set.
RecentSiteSet& recent_site_set(const void* at) {
  const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(at));
  return recent_site_sets[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >>
                                                   (64 - kRecentSiteSetBits))];
}

const ast::SrcSpan* recent_site_span(const void* at) {
  RecentSiteSet& set = recent_site_set(at);
  if (set.first.at == at) [[likely]]
    return set.first.span;
  if (set.second.at == at) {
    std::swap(set.first, set.second);
    return set.first.span;
  }
  return nullptr;
}

void list_recent_site(const void* at, const ast::SrcSpan* span) {
  RecentSiteSet& set = recent_site_set(at);
  set.second = set.first;
  set.first = RecentSiteSpan{at, span};
}

// The address a site is listed by among the recent ones, or nullptr when it is listed by code
// object and offset alone: on 3.11 an address before the code's first traceable instruction
// could be the running one of a frame still setting up its cells (see
// running_instruction_address), which is not the frame a capture reads.
const void* listed_site_address(PyObject* code, int lasti) {
  auto* code_object = reinterpret_cast<PyCodeObject*>(code);
#if PY_VERSION_HEX < 0x030C0000
  if (lasti < code_object->_co_firsttraceable * static_cast<int>(sizeof(_Py_CODEUNIT)))
    return nullptr;
#endif
  return reinterpret_cast<const char*>(_PyCode_CODE(code_object)) + lasti;
}

// The spans of the instructions met so far, by code object and instruction offset. A loop that
// builds terms calls in from the same few instructions again and again: each gets its span
// once, and the nodes built there share one span cell. The cache holds a reference to each
// code object, so that no other code object can take its address while it is listed. A site
// keeps its cell while anything else holds it: the builders of compact trees tell terms written
// alike by their cells, so a new cell for a site whose nodes still live would make a sum built
// after many other sites differ from the same sum built in a fresh process.
class SiteSpans {
 public:
  const ast::SrcSpan* find(PyObject* code, int lasti) {
    auto found = spans_.find(Key{code, lasti});
    if (found == spans_.end()) return nullptr;
    if (const void* at = listed_site_address(code, lasti)) list_recent_site(at, &found->second);
    return &found->second;
  }
  const ast::SrcSpan& add(PyObject* code, int lasti, ast::SrcSpan span) {
    if (spans_.size() >= limit_) drop_sites_held_alone();
    Py_INCREF(code);
    const ast::SrcSpan& added = spans_.emplace(Key{code, lasti}, std::move(span)).first->second;
    if (const void* at = listed_site_address(code, lasti)) list_recent_site(at, &added);
    return added;
  }

 private:
  struct Key {
    PyObject* code;
    int lasti;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.code) * 31 + static_cast<std::size_t>(k.lasti);
    }
  };
  static constexpr std::size_t kMaxSites = 4096;

  // Drops the sites whose span cell only the map holds: one met again gets a new cell, which
  // nothing can tell from the old. The recent table is emptied first, and the code objects are
  // given back once the map is consistent (freeing one may run Python code that meets a site).
  // The sites kept set the next limit, so that a process whose live nodes hold many sites does
  // not sweep at every new one.
  void drop_sites_held_alone() {
    recent_site_sets.fill(RecentSiteSet{});
    std::vector<PyObject*> dropped;
    for (auto entry = spans_.begin(); entry != spans_.end();) {
      if (!entry->second.held_alone()) {
        ++entry;
        continue;
      }
      dropped.push_back(entry->first.code);
      entry = spans_.erase(entry);
    }
    limit_ = std::max(kMaxSites, 2 * spans_.size());
    for (PyObject* code : dropped) Py_DECREF(code);
  }

  std::unordered_map<Key, ast::SrcSpan, KeyHash> spans_;  // kept for the process
  std::size_t limit_ = kMaxSites;
};

// Made at the first site read, never destroyed: it holds Python references.
SiteSpans* met_site_spans = nullptr;

SiteSpans& site_spans() {
  if (met_site_spans == nullptr) met_site_spans = new SiteSpans();
  return *met_site_spans;
}

std::optional<ast::RealSrcSpan> span_at(PyObject* inspect, PyFrameObject* frame, PyCodeObject* code,
                                        const CodePosition& position) {
  auto [line, column, end_line, end_column] = position;
  if (line < 0) line = PyFrame_GetLineNumber(frame);  // inspect falls back to the frame's line
  if (line < 0 || column < 0 || end_line < 0 || end_column < 0) return std::nullopt;
  std::optional<std::string> filename = frame_filename(inspect, frame, code);
  if (!filename) return std::nullopt;
  return ast::RealSrcSpan{
      std::move(*filename),
      {static_cast<std::uint64_t>(line), static_cast<std::uint64_t>(column)},
      {static_cast<std::uint64_t>(end_line), static_cast<std::uint64_t>(end_column)}};
}
#endif

// sys.modules["inspect"] (borrowed), or nullptr when it is not listed or the look-up failed (then
// with the error set). Every call of a loop asks it: on 3.11 the answer is kept while the
// dictionary's version tag, which each change of any dictionary renews, says the dictionary is
// unchanged (the dictionary then still holds the module).
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
struct ListedInspect {
  PyObject* modules = nullptr;
  std::uint64_t version = 0;
  PyObject* found = nullptr;
  bool module_listed = false;  // found is a module, not nullptr nor None
};
ListedInspect known_listed_inspect;

// The dictionary read again after a change (out of line: the unchanged dictionary is the road
// of nearly every call).
[[gnu::noinline]] PyObject* listed_inspect_read(PyObject* modules, std::uint64_t version) {
  PyObject* found = PyDict_GetItemWithError(modules, inspect_name());
  if (found == nullptr && PyErr_Occurred()) return nullptr;
  known_listed_inspect =
      ListedInspect{modules, version, found, found != nullptr && found != Py_None};
  return found;
}
#endif

PyObject* listed_inspect(PyObject* modules) {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
  if (!PyDict_CheckExact(modules)) return PyDict_GetItemWithError(modules, inspect_name());
  const std::uint64_t version = reinterpret_cast<PyDictObject*>(modules)->ma_version_tag;
  const ListedInspect& known = known_listed_inspect;
  if (modules == known.modules && version == known.version) [[likely]]
    return known.found;
  return listed_inspect_read(modules, version);
#else
  return PyDict_GetItemWithError(modules, inspect_name());
#endif
}

#if PY_VERSION_HEX >= 0x030B0000
// Whether sys.modules lists inspect as a module, read with no error pending; false when the
// look-up fails (the general road meets the same failure again and decides). Out of line: the
// answer kept for an unchanged dictionary is the road of nearly every call.
[[gnu::noinline]] bool inspect_listed_read(PyObject* modules) {
  if (modules == nullptr || PyErr_Occurred() != nullptr) return false;
  PyObject* listed = listed_inspect(modules);
  if (listed == nullptr) {
    PyErr_Clear();
    return false;
  }
  return listed != Py_None;
}

bool inspect_listed(PyObject* modules) {
#if PY_VERSION_HEX < 0x030C0000
  const ListedInspect& known = known_listed_inspect;
  if (modules == known.modules && PyDict_CheckExact(modules) &&
      reinterpret_cast<PyDictObject*>(modules)->ma_version_tag == known.version) [[likely]]
    return known.module_listed;
#endif
  return inspect_listed_read(modules);
}

// A site met before but not among the recent ones: found by code object and offset, read from
// the frame walk (out of line: the recent table's hit is the road of nearly every call).
[[gnu::noinline]] const ast::SrcSpan* known_site_span_in_map(PyThreadState* thread) {
  if (met_site_spans == nullptr) return nullptr;
  const RunningInstruction running = running_instruction(thread);
  if (running.code == nullptr || running.lasti < 0) return nullptr;
  return met_site_spans->find(running.code, running.lasti);
}

// The span of a site met before, read when inspect is listed and no error is pending: the road
// of nearly every call of a loop, which needs no frame object and no new reference. nullptr
// sends the call down the general road below, which gives the same answer for the same state
// and fills the cache. The thread's state is read after sys.modules: nothing is then kept
// across a call.
const ast::SrcSpan* known_site_span() {
  if (!inspect_listed(PyImport_GetModuleDict())) return nullptr;
  PyThreadState* thread = _PyThreadState_UncheckedGet();  // the lock is held: never nullptr
  if (!no_error_pending(thread)) return nullptr;
  const void* at = running_instruction_address(thread);
  if (at == nullptr) return nullptr;
  if (const ast::SrcSpan* recent = recent_site_span(at)) [[likely]]
    return recent;
  return known_site_span_in_map(thread);
}
#endif

ast::SrcSpan try_capture_from_frame() {
  // The import is the gate: a module that cannot be imported means no span. An imported
  // module is taken from sys.modules directly, as the import statement would (without
  // PyImport_GetModule's look at the module's spec, which costs a model built in a loop a
  // good part of each call). A site met before needs no more of the module than that it is
  // listed, so the listed module is borrowed until a new site reads its source.
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  PyObject* listed = modules != nullptr ? listed_inspect(modules) : nullptr;
  if (listed == Py_None) return ast::SrcSpan::none();
  Ref imported;
  if (listed == nullptr) {
    if (PyErr_Occurred()) return ast::SrcSpan::none();
    imported = Ref::steal(PyImport_Import(inspect_name()));
    if (!imported) return ast::SrcSpan::none();
  }
#if PY_VERSION_HEX >= 0x030B0000
  PyFrameObject* frame = PyEval_GetFrame();  // borrowed
  if (frame == nullptr) return ast::SrcSpan::none();
  // The running frame holds its code: the new reference is given back at once.
  auto* code = PyFrame_GetCode(frame);
  Py_DECREF(code);
  auto* code_object = reinterpret_cast<PyObject*>(code);
  const int lasti = PyFrame_GetLasti(frame);
  if (lasti < 0) return ast::SrcSpan::none();  // no instruction yet: inspect gives no columns
  if (const ast::SrcSpan* known = site_spans().find(code_object, lasti)) return *known;
  // Reading the source may run inspect's code, which could take the module out of sys.modules.
  const Ref inspect = imported ? std::move(imported) : Ref::new_ref(listed);
  std::optional<CodePosition> position = code_position(code, lasti);
  if (!position) return ast::SrcSpan::none();
  // An instruction without a line takes the frame's line, which is no fact of the code.
  const bool has_line = position->line >= 0;
  std::optional<ast::RealSrcSpan> span = span_at(inspect.get(), frame, code, *position);
  if (!span) return ast::SrcSpan::none();
  ast::SrcSpan shared = ast::SrcSpan::real(std::move(*span));
  if (!has_line) return shared;
  return site_spans().add(code_object, lasti, std::move(shared));
#else
  return ast::SrcSpan::none();
#endif
}

// Every call but those that meet a known site: with the caller's pending error kept aside.
[[gnu::noinline]] ast::SrcSpan capture_on_general_road() {
  if (PyErr_Occurred() == nullptr) {  // the usual call: no error of the caller's to keep aside
    ast::SrcSpan span = try_capture_from_frame();
    if (PyErr_Occurred() != nullptr) PyErr_Clear();
    return span;
  }
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  ast::SrcSpan span = try_capture_from_frame();
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
  return span;
}

}  // namespace

const ast::SrcSpan* known_frame_call_site() {
#if PY_VERSION_HEX < 0x030B0000
  return nullptr;
#else
  return known_site_span();
#endif
}

ast::SrcSpan capture_frame_call_site() {
#if PY_VERSION_HEX < 0x030B0000
  return capture_call_site_span();  // frame records carry no positions: inspect decides
#else
  if (const ast::SrcSpan* known = known_site_span()) return *known;
  return capture_on_general_road();
#endif
}

}  // namespace bq::python
