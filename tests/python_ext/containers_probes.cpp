// Probes of the delayed containers: the JSON texts of a fixed set of subscript values, so that
// tests can read them back with Python's json module.
#include <Python.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "binding/builders.h"
#include "binding/ref.h"
#include "containers/delayed_jagged.h"
#include "containers/subscript_value.h"
#include "probe_registry.h"
#include "subscript_value_builders.h"

namespace bq::testing {
namespace {

using binding::function;
using binding::Ref;
using binding::Signature;
// The samples, in the order tests/python/test_container_json.py expects them.
std::vector<SV> samples() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<SV> out;
  out.push_back(SV::integer(-3));
  // This value has no positive counterpart in 64 bits, so a writer that negates first and then
  // prints digits would overflow on it.
  out.push_back(SV::integer(std::numeric_limits<std::int64_t>::min()));
  // -0.0 == 0.0, so only the sign in the text tells those two apart. 5e-324 and
  // 1.7976931348623157e308 are the smallest and largest positive finite doubles, and standard JSON
  // has no number for the infinities.
  for (double f : {2.5, 2.0, -0.0, 0.0, 1e15, 1e16, 0.00001, 0.000001, 1.5e-7, 5e-324,
                   1.7976931348623157e308, 0.1, 123456789.125, inf, -inf})
    out.push_back(SV::floating(f));
  out.push_back(SV::string("q\"t\t\\\x01\x1f\n\xc3\xa9\xe2\x82\xac"));
  out.push_back(SV::boolean(true));
  out.push_back(SV{SV::Tuple{{SV::integer(1), SV::boolean(false), SV{SV::Tuple{}}}}});
  out.push_back(tensor({2, 2}, {SV::integer(1), SV::integer(2), SV::integer(3), SV::integer(4)}));
  // An empty shape means one element, not none: the product over no dimensions is 1.
  out.push_back(tensor({}, {SV::floating(0.5)}));
  // 2 * 0 = 0 elements, so the shape cannot be recovered from the data.
  out.push_back(tensor({2, 0}, {}));
  out.push_back(jagged(rows({rows({leaf(1)}), rows({leaf(2), leaf(3)})}), 2));
  // The first row is empty, so the depth of 3 shows only along the second one.
  out.push_back(jagged(rows({rows({}), rows({rows({leaf(4)})})}), 3));
  out.push_back(jagged(leaf(7), 0));
  return out;
}

constexpr Signature kJsonSamples{"containers_json_samples"};
PyObject* containers_json_samples() {
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const SV& value : samples()) {
    std::string text;
    containers::serialize_value_json(value, text);
    Ref item =
        Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    // PyList_Append takes its own reference, so `item` still drops its one at the end of each
    // pass. On failure `list` frees what was gathered.
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

RegisterProbe json_samples_record(function<&containers_json_samples, kJsonSamples>());

}  // namespace
}  // namespace bq::testing
