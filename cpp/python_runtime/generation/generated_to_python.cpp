/*
 * Hands number arrays of one kind to NumPy as a whole, sharing their buffer where nothing else
 * holds it, and sends every other value through placeholder_value_to_python.
 */
#include "python_runtime/generation/generated_to_python.h"

#include "python_runtime/instance_data/numpy_arrays.h"
#include "python_runtime/instance_data/to_python.h"

namespace bq::python {

binding::Ref generated_value_to_python(model::PlaceholderValue value) {
  if (auto* numbers = std::get_if<model::PlaceholderValue::Numbers>(&value.node)) {
    // Moved out so that `value` no longer counts as a holder of the buffer when
    // holds_payloads_alone is asked.
    const model::NumberArray array = std::move(numbers->array);
    // An empty array has no kind of its own: float64, as NumPy makes empty arrays.
    if (array.size() == 0) return new_array_from_payloads(array.shape(), {}, true);
    if (const auto kind = array.uniform_kind()) {
      const bool floats = *kind == numbers::Number::Kind::Float;
      if (array.holds_payloads_alone())
        return array_over_payloads(array.shape(), array.shared_payloads(), floats);
      return new_array_from_payloads(array.shape(), array.payloads(), floats);
    }
    // Numbers of mixed kinds: the array goes back into `value`, which the move above emptied,
    // before the general conversion reads it.
    value.node = model::PlaceholderValue::Numbers{array};
  }
  return placeholder_value_to_python(value);
}

}  // namespace bq::python
