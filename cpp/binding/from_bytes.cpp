#include "binding/from_bytes.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "support/huge_pages.h"
#include "support/out_of_memory.h"

namespace bq::binding {
namespace {

// Hand-offs at the interpreter's exit. The package that decodes the bytes runs native code of
// its own that calls back into Python (its extension module's initialisation when first
// imported, inside the first hand-off), and a daemon thread that the interpreter ends there
// (pthread_exit, as it asks for the lock again) is unwound through frames that do not let the
// unwind pass: the process aborts. So the exit waits, for a while, for the hand-offs under way
// on other threads; and a hand-off that would start once the exit has begun waits for the
// interpreter to end instead (it never comes back), on a thread that holds nothing but our
// frames. All under the interpreter lock.
struct HandOffs {
  int running = 0;
  bool ending = false;                     // the interpreter's exit functions ran
  PyThreadState* ending_thread = nullptr;  // the thread that ran them, which never waits
};
HandOffs hand_offs;

constexpr auto kExitWait = std::chrono::seconds(10);
// The exit functions may be run by hand, with no exit after them: a hand-off waits this long
// for the interpreter to begin to end, then goes on.
constexpr auto kEndAwaited = std::chrono::seconds(1);
constexpr auto kWaitStep = std::chrono::milliseconds(1);

bool interpreter_finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

void wait_while_the_interpreter_ends() {
  if (!hand_offs.ending || PyThreadState_Get() == hand_offs.ending_thread) return;
  PyThreadState* saved = PyEval_SaveThread();
  const auto until = std::chrono::steady_clock::now() + kEndAwaited;
  while (interpreter_finalizing() || std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kWaitStep);
  PyEval_RestoreThread(saved);  // ends this thread if the interpreter began to end meanwhile
  hand_offs.ending = false;     // no exit followed
}

// Registered with atexit: runs on the thread that ends the interpreter, before it begins to.
PyObject* wait_for_hand_offs() {
  hand_offs.ending = true;
  hand_offs.ending_thread = PyThreadState_Get();
  const auto until = std::chrono::steady_clock::now() + kExitWait;
  while (hand_offs.running > 0 && std::chrono::steady_clock::now() < until) {
    Py_BEGIN_ALLOW_THREADS std::this_thread::sleep_for(kWaitStep);
    Py_END_ALLOW_THREADS
  }
  Py_RETURN_NONE;
}

constexpr Signature kWaitForHandOffs{"_wait_for_hand_offs"};
constexpr FunctionDef kWaitForHandOffsDef = function<&wait_for_hand_offs, kWaitForHandOffs>(
    "Waits, at the interpreter's exit, for the hand-offs of compiled bytes under way on other "
    "threads.");

// A child of fork has none of the parent's other threads, nor their hand-offs.
void forget_hand_offs_in_child() { hand_offs = HandOffs{}; }

Ref bytes_object(std::string_view bytes) {
  Ref data = Ref::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes.size())));
  if (!data) return data;
  char* copy = PyBytes_AS_STRING(data.get());
  support::advise_huge_pages(copy, bytes.size());
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return data;
}

// The address space the decoding package's `from_bytes` takes at its peak, per byte decoded.
// It ends the process when one of its own allocations fails, so under an address-space limit
// the room is looked for first. Measured with ommx 2.9.4, in a fresh process, as VmPeak after
// `ommx.v1.Instance.from_bytes` less VmSize before it: 22x the bytes for a sum of 3e5 terms
// written in a loop, 24x for 1e5 knapsack items with a row per pair, 27x for 2e5 big-M rows;
// the factor keeps a margin over the largest.
constexpr std::size_t kDecodedBytesPerByte = 30;

// The process's address-space limit (RLIMIT_AS); RLIM_INFINITY when it has none.
rlim_t address_space_limit() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

// Whether the address space left under the limit holds `bytes` more: a mapping without access
// counts against the limit as any other and takes no memory, so mapping one asks the kernel.
bool address_space_holds(std::size_t bytes) {
  void* const room =
      mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return errno != ENOMEM;
  munmap(room, bytes);
  return true;
}

// Whether `function` is the package's own (its `__module__` is `module` or inside it): the
// decoder measured, not one put in its place (as tests do to stop the hand-over at the bytes).
bool defined_in(PyObject* function, const char* module) {
  Ref defined = Ref::steal(PyObject_GetAttrString(function, "__module__"));
  if (!defined || !PyUnicode_Check(defined.get())) {
    PyErr_Clear();
    return false;
  }
  const char* name = PyUnicode_AsUTF8(defined.get());
  if (name == nullptr) {
    PyErr_Clear();
    return false;
  }
  const std::size_t length = std::strlen(module);
  return std::strncmp(name, module, length) == 0 && (name[length] == '\0' || name[length] == '.');
}

// Raises MemoryError, and returns false, when the decoding of `data` by `method` would not fit
// under the address-space limit. Without a limit, one system call.
bool room_to_decode(PyObject* method, PyObject* data, const char* module, const char* class_name) {
  if (address_space_limit() == RLIM_INFINITY) return true;
  if (!PyBytes_Check(data) || !defined_in(method, module)) return true;
  const auto bytes = static_cast<std::size_t>(PyBytes_GET_SIZE(data));
  const std::size_t needed = bytes > std::numeric_limits<std::size_t>::max() / kDecodedBytesPerByte
                                 ? std::numeric_limits<std::size_t>::max()
                                 : bytes * kDecodedBytesPerByte;
  if (address_space_holds(needed)) return true;
  try {
    const std::string purpose = std::string(module) + "." + class_name + ".from_bytes to decode " +
                                std::to_string(bytes) + " bytes";
    PyErr_SetString(PyExc_MemoryError, support::allocation_failure_text(needed, purpose).c_str());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
  return false;
}

PyObject* call_from_bytes(const Ref& data, const char* module, const char* class_name) {
  if (!data) return nullptr;
  Ref module_name = Ref::steal(PyUnicode_FromString(module));
  if (!module_name) return nullptr;
  Ref imported = Ref::steal(PyImport_Import(module_name.get()));
  if (!imported) return nullptr;
  Ref cls = Ref::steal(PyObject_GetAttrString(imported.get(), class_name));
  if (!cls) return nullptr;
  Ref method = Ref::steal(PyObject_GetAttrString(cls.get(), "from_bytes"));
  if (!method) return nullptr;
  if (!room_to_decode(method.get(), data.get(), module, class_name)) return nullptr;
  Ref arguments = Ref::steal(PyTuple_Pack(1, data.get()));
  if (!arguments) return nullptr;
  PyObject* result = PyObject_Call(method.get(), arguments.get(), nullptr);
  if (result == nullptr && !PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  return result;
}

// The hand-off of `data` (made under the lock), counted while it runs.
template <class MakeData>
PyObject* hand_off(const MakeData& make_data, const char* module, const char* class_name) {
  const PyGILState_STATE state = PyGILState_Ensure();
  wait_while_the_interpreter_ends();
  ++hand_offs.running;
  PyObject* result = call_from_bytes(make_data(), module, class_name);
  --hand_offs.running;
  PyGILState_Release(state);
  return result;
}

}  // namespace

PyObject* object_from_bytes(std::string_view bytes, const char* module, const char* class_name) {
  return hand_off([&] { return bytes_object(bytes); }, module, class_name);
}

PyObject* object_from_bytes_object(PyObject* bytes, const char* module, const char* class_name) {
  return hand_off([&] { return Ref::steal(bytes); }, module, class_name);
}

int wait_for_hand_offs_at_exit() {
  static std::string doc_storage;
  static PyMethodDef definition = kWaitForHandOffsDef.method_def(doc_storage);
  static const bool fork_handled =
      pthread_atfork(nullptr, nullptr, &forget_hand_offs_in_child) == 0;
  (void)fork_handled;
  Ref function = Ref::steal(PyCFunction_NewEx(&definition, nullptr, nullptr));
  if (!function) return -1;
  Ref atexit = Ref::steal(PyImport_ImportModule("atexit"));
  if (!atexit) return -1;
  Ref registered = Ref::steal(PyObject_CallMethod(atexit.get(), "register", "O", function.get()));
  return registered ? 0 : -1;
}

}  // namespace bq::binding
