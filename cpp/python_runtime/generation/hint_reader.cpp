/*
 * Parses generation hints by trying one form after another: a number, a range, a tuple of two
 * ends, then a bounds dict. The small readers report failure as a reason text or an empty optional
 * and clear the Python error, so that the next form starts without one pending. The size and value
 * readers share templates that take the number reader as a function pointer, and pass what they
 * read through one validity check. Hint errors travel as C++ values up to the options parser,
 * which raises them as Python errors.
 */
#include "python_runtime/generation/hint_reader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "binding/dict_walk.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/instance_data/python_reads.h"

namespace bq::python {
namespace {

using binding::Ref;
using model::RangeBound;
using model::SizeRange;
using model::ValueRange;
using HE = diagnostics::GenerationHintErrorMessage;
template <class T>
using Read = std::expected<T, std::string>;  // the failure's reason text
template <class T>
using Ends = std::pair<RangeBound<T>, RangeBound<T>>;

// The reason a conversion failed: its Python error as "ClassName: message", cleared.
std::string conversion_failure_text() {
  return binding::take_pending_error_text().value_or("conversion failed");
}

// What a size bound or form-1 size accepts: an integer index from 0 to 2^64 - 1.
Read<std::uint64_t> read_size_number(PyObject* object) {
  // PyNumber_Index takes ints, bools and objects with __index__ but no floats, so 3 is a size and
  // 3.0 is not.
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return std::unexpected(conversion_failure_text());
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The largest 64-bit value is both the error return and the valid size 2^64 - 1, so only a
  // pending error makes it a failure. The ints -1 and 2^64 do fail here, with an OverflowError.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred())
    return std::unexpected(conversion_failure_text());
  return value;
}

// What a value bound accepts: whatever the interpreter's float conversion takes.
Read<double> read_value_number(PyObject* object) {
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return std::unexpected(conversion_failure_text());
  return value;
}

// Used while wording a hint error, so a failure to read the name must not leave a second error
// pending; a placeholder text stands in.
std::string hint_type_name(PyObject* object) {
  std::optional<std::string> name = binding::type_name_text(object);
  if (name) return *name;
  PyErr_Clear();
  return "<unknown>";
}

std::string unknown_variant(const std::string& name) {
  return "unknown variant `" + name + "`, expected one of `Unbounded`, `Included`, `Excluded`";
}

// A bound: "Unbounded", or a one-entry dict {"Included": v}, {"Excluded": v} or
// {"Unbounded": anything}.
template <class T>
Read<RangeBound<T>> read_bound(PyObject* object, Read<T> (*read)(PyObject*)) {
  if (PyUnicode_Check(object)) {
    const std::optional<std::string> name = python_text(object);
    // An empty optional equals no text, so a str that could not be read passes these tests and is
    // reported as an unknown variant with an empty name.
    if (name == "Unbounded") return RangeBound<T>::unbounded();
    if (name == "Included" || name == "Excluded")
      return std::unexpected("invalid type: unit variant, expected newtype variant");
    return std::unexpected(unknown_variant(name.value_or("")));
  }
  if (!PyDict_Check(object)) return std::unexpected("expected either a str or dict for enum");
  if (PyDict_GET_SIZE(object) != 1)
    return std::unexpected("expected tagged enum dict to have exactly 1 key");
  Py_ssize_t position = 0;
  PyObject *borrowed_key = nullptr, *borrowed_value = nullptr;
  PyDict_Next(object, &position, &borrowed_key, &borrowed_value);
  // Owned references, because `read` can run the caller's __index__ or __float__, which may change
  // the dict and free objects that are only borrowed from it.
  const Ref key = Ref::new_ref(borrowed_key), value = Ref::new_ref(borrowed_value);
  if (!PyUnicode_Check(key.get())) return std::unexpected("dict keys must have type str");
  const std::optional<std::string> name = python_text(key.get());
  // The entry's value is not looked at, so {"Unbounded": None} and {"Unbounded": 7} mean the same.
  if (name == "Unbounded") return RangeBound<T>::unbounded();
  if (name != "Included" && name != "Excluded")
    return std::unexpected(unknown_variant(name.value_or("")));
  Read<T> bound = read(value.get());
  if (!bound) return std::unexpected(std::move(bound.error()));
  return *name == "Included" ? RangeBound<T>::included(*bound) : RangeBound<T>::excluded(*bound);
}

// A bounds dict {"start": bound, "end": bound}; other keys are skipped.
template <class T>
Read<Ends<T>> read_bounds_dict(PyObject* dict, Read<T> (*read)(PyObject*)) {
  // Both stay empty until their key is met, which is how a missing end and a repeated one are told
  // apart from a bound that was read.
  std::optional<RangeBound<T>> start, end;
  std::optional<std::string> reason;
  const bool complete = binding::walk_dict(dict, [&](PyObject* key, PyObject* value) {
    if (!PyUnicode_Check(key)) {
      reason = "dict keys must have type str";
      return false;
    }
    const std::optional<std::string> name = python_text(key);
    // A null `field` marks a key that is neither end, including a str whose text could not be
    // read; the walk goes on past it.
    std::optional<RangeBound<T>>* field = name == "start" ? &start : name == "end" ? &end : nullptr;
    if (field == nullptr) return true;
    // A dict holds equal keys once, but instances of a str subclass with its own hash or equality
    // can carry the same text twice.
    if (field->has_value()) {
      reason = "duplicate field `" + *name + "`";
      return false;
    }
    Read<RangeBound<T>> bound = read_bound(value, read);
    if (!bound) {
      reason = std::move(bound.error());
      return false;
    }
    *field = *bound;
    return true;
  });
  // Tested before `complete`, since the walk is also incomplete when the callback stopped it; only
  // without a reason did the walk itself fail and leave a Python error to word.
  if (reason) return std::unexpected(std::move(*reason));
  if (!complete) return std::unexpected(conversion_failure_text());  // the dict changed
  if (!start) return std::unexpected("missing field `start`");
  if (!end) return std::unexpected("missing field `end`");
  return Ends<T>{*start, *end};
}

// The attributes `start`, `stop` and `step` of a `range` (or anything that has them as
// integers); nothing, error cleared, otherwise.
struct RangeLike {
  std::int64_t start = 0, stop = 0, step = 1;
};
// The integers must fit in 64 signed bits. For range(0, 2**63) the stop does not fit, so the
// object counts as no range and the caller goes on to the next form.
std::optional<RangeLike> range_like(PyObject* object) {
  std::int64_t parts[3];
  const char* names[3] = {"start", "stop", "step"};
  for (int i = 0; i < 3; ++i) {
    Ref attribute = Ref::steal(PyObject_GetAttrString(object, names[i]));
    if (attribute) parts[i] = PyLong_AsLongLong(attribute.get());
    // The missing attribute is tested first because parts[i] is set only when the attribute was
    // found. A part of -1 is valid unless an error is pending, as in range(-1, 5).
    if (!attribute || (parts[i] == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return std::nullopt;
    }
  }
  return RangeLike{parts[0], parts[1], parts[2]};
}

// A tuple of exactly two items.
std::optional<std::pair<PyObject*, PyObject*>> two_item_tuple(PyObject* object) {
  // The pointers are borrowed from the tuple, so the caller must keep it alive while using them.
  if (!PyTuple_Check(object) || PyTuple_GET_SIZE(object) != 2) return std::nullopt;
  return std::pair(PyTuple_GET_ITEM(object, 0), PyTuple_GET_ITEM(object, 1));
}

// (lower, upper), each a number or None: lower included, upper excluded.
template <class T>
std::optional<Ends<T>> number_pair(std::pair<PyObject*, PyObject*> items,
                                   Read<T> (*read)(PyObject*)) {
  std::optional<RangeBound<T>> ends[2];
  PyObject* objects[2] = {items.first, items.second};
  for (int i = 0; i < 2; ++i) {
    // With the size reader, (2, 5) gives 2 included to 5 excluded, and (None, 5) has no lower end.
    if (objects[i] == Py_None) {
      ends[i] = RangeBound<T>::unbounded();
      continue;
    }
    Read<T> v = read(objects[i]);
    // The reason text is dropped: a pair with an item that is no number is simply not this form,
    // and the caller tries bound dicts next.
    if (!v) return std::nullopt;
    ends[i] = i == 0 ? RangeBound<T>::included(*v) : RangeBound<T>::excluded(*v);
  }
  return Ends<T>{*ends[0], *ends[1]};
}

template <class T>
std::optional<RangeBound<T>> extract_bound(PyObject* object, Read<T> (*read)(PyObject*)) {
  // Only a dict reaches read_bound here, so the bare str "Unbounded", which a bounds dict accepts
  // as an end, is refused as a tuple item.
  if (PyDict_Check(object))
    if (Read<RangeBound<T>> bound = read_bound(object, read)) return *bound;
  PyErr_SetString(PyExc_ValueError, "failed to convert into bound");
  return std::nullopt;
}

// (bound dict, bound dict); a tuple that is not one leaves no error behind.
template <class T>
std::optional<Ends<T>> bound_dict_pair(std::pair<PyObject*, PyObject*> items,
                                       std::optional<RangeBound<T>> (*extract)(PyObject*)) {
  std::optional<RangeBound<T>> start = extract(items.first);
  // The second item is read only after the first succeeded, so a single Python error is pending
  // when the pair is given up.
  std::optional<RangeBound<T>> end = start ? extract(items.second) : std::nullopt;
  if (!end) {
    PyErr_Clear();
    return std::nullopt;
  }
  return Ends<T>{*start, *end};
}

// The size forms meet here after being reduced to two ends, so the error shows the range as read
// and not the hint as written: a hint of 3 appears as a range from 3 included to 3 included.
std::expected<SizeRange, HE> checked_size_range(Ends<std::uint64_t> ends) {
  const SizeRange range{ends.first, ends.second};
  if (!model::size_range_is_valid(range))
    return std::unexpected(HE{HE::InvalidSizeRangeBounds{model::size_range_text(range)}});
  return range;
}

std::expected<ValueRange, HE> checked_value_range(Ends<double> ends) {
  const ValueRange range{ends.first, ends.second};
  if (!model::value_range_is_valid(range))
    return std::unexpected(HE{HE::InvalidValueRangeBounds{model::value_range_text(range)}});
  return range;
}

// Clamps the ends of a size range: range(-3, 4) becomes 0 included to 4 excluded, and range(-5,
// -2) becomes 0 included to 0 excluded.
std::uint64_t at_least_zero(std::int64_t v) { return v < 0 ? 0 : static_cast<std::uint64_t>(v); }

// An options entry, looked up with the dict's own item lookup: nothing when it is missing,
// the lookup fails, or it holds None.
Ref option_entry(PyObject* options, const char* name) {
  // PyObject_GetItem, unlike PyDict_GetItem, honours the __getitem__ or __missing__ of a dict
  // subclass. The temporary key lives until the end of the full expression, so it outlasts the
  // lookup.
  Ref item = Ref::steal(PyObject_GetItem(options, Ref::steal(PyUnicode_FromString(name)).get()));
  if (!item) PyErr_Clear();
  if (item.get() == Py_None) return {};
  return item;
}

// The entry `name` read by `extract` into `range` (left alone when the entry is absent); false
// with the hint error raised.
template <class Range>
bool read_range_entry(PyObject* options, const char* name,
                      std::expected<Range, HE> (*extract)(PyObject*), std::optional<Range>& range) {
  Ref entry = option_entry(options, name);
  if (!entry) return true;
  auto read = extract(entry.get());
  if (!read) {
    // The extractors return their error as a value with nothing pending in Python, so this is the
    // one place where it is raised.
    raise_generation_hint_error(std::move(read.error()));
    return false;
  }
  range = *read;
  return true;
}

// `items` must outlive the loop, because the elements taken from it are borrowed. An error in any
// element discards the texts read so far.
std::optional<std::vector<std::string>> read_option_keys(PyObject* keys) {
  Ref items = binding::sequence_items(keys);
  if (!items) return std::nullopt;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    std::optional<std::string> text =
        binding::extract_text(PySequence_Fast_GET_ITEM(items.get(), i));
    if (!text) return std::nullopt;
    texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace

std::optional<RangeBound<std::uint64_t>> extract_size_bound(PyObject* object) {
  return extract_bound(object, &read_size_number);
}

std::optional<RangeBound<double>> extract_value_bound(PyObject* object) {
  return extract_bound(object, &read_value_number);
}

std::expected<SizeRange, HE> extract_size_option(PyObject* hint) {
  // The number form comes first: 3 fixes the size to exactly 3, with both ends included.
  if (Read<std::uint64_t> n = read_size_number(hint))
    return checked_size_range(
        {RangeBound<std::uint64_t>::included(*n), RangeBound<std::uint64_t>::included(*n)});
  if (std::optional<RangeLike> range = range_like(hint)) {
    // A step other than 1 ends the reading with its own error, as the object has already been
    // recognised as a range.
    if (range->step != 1) return std::unexpected(HE{HE::RangeStepNotOne{range->step, "size"}});
    return checked_size_range({RangeBound<std::uint64_t>::included(at_least_zero(range->start)),
                               RangeBound<std::uint64_t>::excluded(at_least_zero(range->stop))});
  }
  if (auto items = two_item_tuple(hint)) {
    // Once both ends have been read, the outcome of the check is final: a pair of numbers with
    // invalid bounds is reported as such and not tried as bound dicts.
    if (auto ends = number_pair(*items, &read_size_number)) return checked_size_range(*ends);
    if (auto ends = bound_dict_pair(*items, &extract_size_bound)) return checked_size_range(*ends);
  }
  // Whatever matched no form and is no dict is reported by type, which includes a tuple of three
  // items. The dict form comes last so that its precise reason can be reported.
  if (!PyDict_Check(hint)) return std::unexpected(HE{HE::InvalidSizeRange{hint_type_name(hint)}});
  Read<Ends<std::uint64_t>> ends = read_bounds_dict(hint, &read_size_number);
  if (!ends) return std::unexpected(HE{HE::InvalidSizeRangeDict{std::move(ends.error())}});
  return checked_size_range(*ends);
}

std::expected<ValueRange, HE> extract_value_option(PyObject* hint) {
  // An object with __index__ is read as an integer even if it also defines __float__. A negative
  // integer fails here and succeeds in the float read below, so -2 becomes -2.0.
  if (Read<std::uint64_t> n = read_size_number(hint)) {
    const auto x = static_cast<double>(*n);
    return checked_value_range({RangeBound<double>::included(x), RangeBound<double>::included(x)});
  }
  if (Read<double> x = read_value_number(hint))
    return checked_value_range(
        {RangeBound<double>::included(*x), RangeBound<double>::included(*x)});
  if (std::optional<RangeLike> range = range_like(hint)) {
    if (range->step != 1) return std::unexpected(HE{HE::RangeStepNotOne{range->step, "value"}});
    // The ends are not clamped as they are for sizes: range(-3, 4) gives -3.0 included to 4.0
    // excluded, and 0.5 lies within it although the Python range has only integers.
    return checked_value_range({RangeBound<double>::included(static_cast<double>(range->start)),
                                RangeBound<double>::excluded(static_cast<double>(range->stop))});
  }
  if (auto items = two_item_tuple(hint)) {
    // The ends are read with the float reader here, so (0.5, 2) gives 0.5 included to 2.0
    // excluded.
    if (auto ends = number_pair(*items, &read_value_number)) return checked_value_range(*ends);
    if (auto ends = bound_dict_pair(*items, &extract_value_bound))
      return checked_value_range(*ends);
  }
  if (!PyDict_Check(hint)) return std::unexpected(HE{HE::InvalidValueRange{hint_type_name(hint)}});
  Read<Ends<double>> ends = read_bounds_dict(hint, &read_value_number);
  if (!ends) return std::unexpected(HE{HE::InvalidValueRangeDict{std::move(ends.error())}});
  return checked_value_range(*ends);
}

std::optional<model::GenerationOptions> parse_parameter_generation_options(PyObject* object) {
  if (!PyDict_Check(object)) {
    raise_generation_hint_error(HE{HE::InvalidInstanceDataHint{hint_type_name(object)}});
    return std::nullopt;
  }
  model::GenerationOptions options = model::default_generation_options();
  // options.value is a plain range and read_range_entry fills an optional, so the value goes
  // through this local; if it stays empty, the default range is kept.
  std::optional<ValueRange> value;
  // The || stops at the first failure, so a bad "size" is the error raised and "value" is not
  // read.
  if (!read_range_entry(object, "size", &extract_size_option, options.size) ||
      !read_range_entry(object, "value", &extract_value_option, value))
    return std::nullopt;
  if (value) options.value = *value;
  if (Ref keys = option_entry(object, "keys")) {
    options.keys = read_option_keys(keys.get());
    // An empty sequence gives an engaged optional with no texts, so an empty one here can only
    // mean a failed read with its Python error set.
    if (!options.keys) return std::nullopt;
  }
  return options;
}

std::optional<model::GenerationOptionsMap> extract_generation_options_dict(PyObject* object) {
  auto entries = binding::extract_text_keyed_dict<model::GenerationOptions>(
      object, parse_parameter_generation_options);
  if (!entries) return std::nullopt;
  // Entries are collected in dict order, so with insert_or_assign the last of several equal names
  // wins.
  model::GenerationOptionsMap options;
  for (auto& [name, parsed] : *entries)
    options.insert_or_assign(std::move(name), std::move(parsed));
  return options;
}

}  // namespace bq::python
