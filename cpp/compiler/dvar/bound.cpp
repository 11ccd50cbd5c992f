/*
 * Turns a bound value into one of two stored forms and reads single elements back from it.
 * bound_from_value picks the form: a function, or an array of constants with the domain's shape,
 * becomes a DomainBound, and other values go through the value conversion into a DecisionVarBound.
 * eval_bound_at answers for a subscript, and eval_bound_at_element goes straight to the number by
 * flat index where it can. Both rely on the numbers of a DomainBound being in flat-index order.
 * check_bound stands apart and tests a finished pair.
 */
#include "compiler/dvar/bound.h"

#include <algorithm>

#include "compiler/dvar/domain_debug.h"
#include "compiler/dvar/dvar_error.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/reserve_count.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/term_array_producer.h"
#include "values/value_debug.h"

namespace bq::compiler {
namespace {

using values::EvalError;
using values::EvalResult;
using values::Value;
using DV = diagnostics::DVarNamespaceError;

constexpr const char* kBoundWhat = "bound given for the variable";

Value key_value(const SubscriptKey& key) {
  if (key.is_integer()) return values::integer_value(key.as_integer());
  return values::string_value(key.as_string());
}

// The argument handed to a bound function: the subscript (3) is passed as the integer 3, (3, "a")
// as a tuple of two, and an empty subscript as the empty tuple.
Value subscript_argument(SubscriptView subscript) {
  if (subscript.size() == 1) return key_value(subscript[0]);
  std::vector<Value> items;
  items.reserve(subscript.size());
  for (const SubscriptKey& key : subscript) items.push_back(key_value(key));
  return values::tuple_value(std::move(items));
}

// The domain the bound covers; its text is the one the message shows.
EvalError not_covered(std::string_view name, SubscriptView subscript,
                      const DecisionVarDomain& covered) {
  return dvar_error(DV::SubscriptOutOfRange{std::string(name), subscript_of(subscript), kBoundWhat,
                                            domain_error_text(covered, domain_text(covered))});
}

DecisionVarDomain dims_domain(const containers::Dims& dims) {
  return DecisionVarDomain::shape(std::vector<std::uint64_t>(dims.begin(), dims.end()));
}

// The keys of a dictionary bound as the explicit domain they form; each position's kind is
// that of the first key.
DecisionVarDomain dict_keys_domain(
    const containers::DelayedDict<EvalResult<numbers::Number>>& dict) {
  KeyTuples tuples;
  dict.keys.for_each_indexed([&](containers::Index, containers::Subscript key) {
    tuples.insert(std::move(key.items));
    return true;
  });
  DictKeys keys;
  // An empty dictionary has no first key to read, so its kinds stay empty. The kinds must be taken
  // before the tuples are moved away below.
  if (!tuples.empty()) {
    for (const SubscriptKey& key : tuples[0]) {
      keys.kinds.push_back(key.is_integer() ? DictKeyKind{DictKeyKind::Int{}}
                                            : DictKeyKind{DictKeyKind::String{}});
    }
  }
  keys.domain = from_key_tuples(std::move(tuples));
  return DecisionVarDomain::dict_keys(std::move(keys));
}

EvalResult<double> number_at(EvalResult<numbers::Number> element) {
  if (!element) return std::unexpected(std::move(element.error()));
  return element->to_f64();
}

EvalResult<double> tensor_bound_at(
    const containers::DelayedArray<EvalResult<numbers::Number>>& array, std::string_view name,
    SubscriptView subscript) {
  containers::IndexBuffer index;
  // The number of components is compared first, because the loop reads the shape at the
  // subscript's axes.
  bool covered = subscript.size() == array.ndim();
  for (std::size_t axis = 0; covered && axis < subscript.size(); ++axis) {
    const SubscriptKey& key = subscript[axis];
    // The order of the tests matters: as_integer is read only from an integer key, and the sign is
    // tested before the cast would make a negative number a huge unsigned one. On an axis of
    // length 3 the keys 0 to 2 pass, while -1, 3 and a string do not.
    covered = key.is_integer() && key.as_integer() >= 0 &&
              static_cast<std::uint64_t>(key.as_integer()) < array.shape()[axis];
    if (covered) index.push_back(static_cast<std::size_t>(key.as_integer()));
  }
  if (!covered) return std::unexpected(not_covered(name, subscript, dims_domain(array.shape())));
  return number_at(array.at(index.span()));
}

// An array of the variable's shape whose elements are all numbers (placeholder data and their
// elementwise arithmetic with numbers), read a block of records at a time into the numbers of
// the elements in flat-index order. None for any other array, or where an element is not a
// number: its elements are then read one by one, each failure reported at its element.
std::optional<DomainBound> numbers_over_shape(const containers::DelayedArray<Value>& array,
                                              const DecisionVarDomain& domain,
                                              std::uint64_t element_count) {
  if (!domain.is_shape()) return std::nullopt;
  const std::vector<std::uint64_t>& dims = domain.dims();
  // The shape must match exactly. An array of length 5 given for a variable of length 3 is not
  // taken here but read element by element, where the subscripts 0 to 2 are covered.
  if (!std::ranges::equal(array.shape(), dims)) return std::nullopt;
  const values::SimpleTermSource* source =
      values::term_arrays_enabled() ? values::simple_term_source(array) : nullptr;
  if (source == nullptr) return std::nullopt;
  DomainBound bound{domain, {}};
  support::reserve_count(bound.numbers, element_count);
  constexpr std::size_t kBlock = 4096;
  // The initial records only fill the buffer, and each run overwrites them. The buffer holds the
  // smaller of a block and the element count, so no run asks for more than fits.
  std::vector<values::FunctionRepr::SumTerm> records(
      static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, element_count)),
      values::var_sum_term(0));
  // 10000 elements are read as runs of 4096, 4096 and 1808, with a chance to interrupt before each
  // run.
  for (std::uint64_t done = 0; done < element_count;) {
    support::poll_interrupt();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, element_count - done));
    if (!source->simple_term_run(static_cast<std::size_t>(done), 1, n, records.data()))
      return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
      // Giving up midway drops the numbers gathered so far. Nothing has been reported yet and the
      // array was only read, so the caller can still treat it the ordinary way.
      if (records[k].shape != values::FunctionRepr::SumTerm::Shape::Constant) return std::nullopt;
      bound.numbers.push_back(records[k].number);
    }
    done += n;
  }
  return bound;
}

}  // namespace

EvalResult<numbers::Number> eval_bound_function_at(const values::Lam& function,
                                                   SubscriptView subscript) {
  Value result = function(subscript_argument(subscript));
  if (result.is<values::Error>())
    return std::unexpected(values::clone_eval_error(*result.as<values::Error>().error));
  if (result.is<values::Constant>()) return result.as<values::Constant>().number;
  // A number may also arrive as a Function whose representation is constant; it is accepted just
  // like a Constant.
  if (result.is<values::Function>() && result.as<values::Function>().repr.is_constant())
    return result.as<values::Function>().repr.number();
  support::throw_internal_error(
      "internal error: entered unreachable code: Bound-defining closure returned non-scalar " +
      support::debug_string(result));
}

EvalResult<DomainBound> eval_bound_function(const values::Lam& function,
                                            const DecisionVarDomain& domain,
                                            std::uint64_t element_count) {
  DomainBound bound{domain, {}};
  support::reserve_count(bound.numbers, element_count);
  // The callback can only say whether to go on, so the error leaves the walk through this
  // variable.
  std::optional<EvalError> failure;
  for_each_subscript(domain, element_count, [&](std::uint64_t, const DvarSubscript& subscript) {
    EvalResult<numbers::Number> n = eval_bound_function_at(function, subscript);
    if (!n) {
      failure = std::move(n.error());
      return false;
    }
    // One number is appended per element, which makes its place in the vector the flat index;
    // skipping an element would shift all later ones.
    bound.numbers.push_back(*n);
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return bound;
}

EvalResult<AnyBound> bound_from_value(Value value, const DecisionVarDomain& domain,
                                      std::uint64_t element_count) {
  // Tried before the conversion below, which consumes the value; a refusal leaves the value whole
  // for it.
  if (value.is<values::Tensor>()) {
    if (std::optional<DomainBound> numbers =
            numbers_over_shape(value.as<values::Tensor>().array, domain, element_count))
      return AnyBound{std::move(*numbers)};
  }
  // A function needs the domain to know at which subscripts to evaluate it, so it is taken out
  // before the conversion, which is given no domain.
  if (value.is<values::Lam>()) {
    EvalResult<DomainBound> bound =
        eval_bound_function(value.as<values::Lam>(), domain, element_count);
    if (!bound) return std::unexpected(std::move(bound.error()));
    return AnyBound{std::move(*bound)};
  }
  EvalResult<values::EvaluatedBound> bound = values::value_into_bound(std::move(value));
  if (!bound) return std::unexpected(std::move(bound.error()));
  return AnyBound{DecisionVarBound{std::move(*bound)}};
}

EvalResult<double> eval_bound_at(const AnyBound& any, std::string_view name,
                                 SubscriptView subscript) {
  if (const auto* per_element = std::get_if<DomainBound>(&any)) {
    std::optional<std::uint64_t> k = flat_index(per_element->domain, subscript);
    // The second test keeps the read inside the vector should it hold fewer numbers than the
    // domain has elements.
    if (!k || *k >= per_element->numbers.size())
      return std::unexpected(not_covered(name, subscript, per_element->domain));
    return per_element->numbers[*k].to_f64();
  }
  const values::EvaluatedBound& bound = std::get<DecisionVarBound>(any).value;
  using B = values::EvaluatedBound;
  // One number covers every subscript, so neither the length nor the components of the subscript
  // are looked at.
  if (const auto* scalar = std::get_if<B::Scalar>(&bound.node)) return scalar->number.to_f64();
  if (const auto* tensor = std::get_if<B::Tensor>(&bound.node))
    return tensor_bound_at(tensor->array, name, subscript);
  const auto& dict = std::get<B::Dict>(bound.node).dict;
  containers::Subscript key{DvarSubscript(subscript.begin(), subscript.end())};
  // Tested before get so that a missing key is reported with the keys the dictionary does have.
  // That domain is built from all the keys, and only on this failing path.
  if (!dict.contains(key))
    return std::unexpected(not_covered(name, subscript, dict_keys_domain(dict)));
  return number_at(dict.get(key));
}

// `k` must be the flat index of `subscript`; the two are not compared. The subscript matters only
// on the fallback, which serves scalars, arrays and dictionaries and also makes the error when `k`
// lies past the numbers.
EvalResult<double> eval_bound_at_element(const AnyBound& bound, std::string_view name,
                                         std::uint64_t k, SubscriptView subscript) {
  if (const auto* per_element = std::get_if<DomainBound>(&bound);
      per_element && k < per_element->numbers.size())
    return per_element->numbers[k].to_f64();
  return eval_bound_at(bound, name, subscript);
}

// Which pairs are admissible is decided by ommx::Bound::make alone; no rule is added here.
EvalResult<ommx::Bound> check_bound(double lower, double upper) {
  std::expected<ommx::Bound, ommx::Error> bound = ommx::Bound::make(lower, upper);
  if (!bound) return std::unexpected(dvar_error(DV::BoundError{std::move(bound.error().message)}));
  return *bound;
}

}  // namespace bq::compiler
