// Timing of the problem schema's wire codec alone (no model built), for the benchmark that sets
// it beside the protobuf runtime's parse and serialize of the same bytes.
#include <Python.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "probe_registry.h"
#include "protobuf/message_codec.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;

constexpr Parameter kWireSecondsData{"data"}, kWireSecondsRepeats{"repeats"};
constexpr ParameterList kWireSecondsParameters{kWireSecondsData, kWireSecondsRepeats};
constexpr Signature kWireSeconds{"protobuf_wire_seconds", kWireSecondsParameters};

// (best decode seconds, best encode seconds) over `repeats` runs of decoding `data` into
// messages and encoding those back into a fresh buffer.
PyObject* protobuf_wire_seconds(const Arguments<kWireSecondsParameters>& bound) {
  PyObject* const data = bound[kWireSecondsData].object();
  if (!PyBytes_Check(data)) {
    PyErr_SetString(PyExc_TypeError, "data must be bytes");
    return nullptr;
  }
  const long repeats = PyLong_AsLong(bound[kWireSecondsRepeats].object());
  if (repeats <= 0) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "repeats must be positive");
    return nullptr;
  }
  const std::span<const std::uint8_t> bytes{
      reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(data)),
      static_cast<std::size_t>(PyBytes_GET_SIZE(data))};
  using Clock = std::chrono::steady_clock;
  double decode_best = 1e300;
  double encode_best = 1e300;
  std::size_t written = 0;
  for (long i = 0; i < repeats; ++i) {
    protobuf::Message message;
    const auto start = Clock::now();
    if (protobuf::decode_message(bytes, message)) {
      PyErr_SetString(PyExc_ValueError, "the bytes do not parse");
      return nullptr;
    }
    const auto decoded = Clock::now();
    std::string out;
    (void)protobuf::append_message(message, out);
    const auto encoded = Clock::now();
    written = out.size();
    decode_best = std::min(decode_best, std::chrono::duration<double>(decoded - start).count());
    encode_best = std::min(encode_best, std::chrono::duration<double>(encoded - decoded).count());
  }
  if (written != bytes.size()) {
    PyErr_SetString(PyExc_ValueError, "the bytes did not encode back to their own length");
    return nullptr;
  }
  return Py_BuildValue("(dd)", decode_best, encode_best);
}

RegisterProbe wire_seconds_record(binding::function<&protobuf_wire_seconds, kWireSeconds>());

}  // namespace
}  // namespace bq::testing
