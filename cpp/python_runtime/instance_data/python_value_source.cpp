#include "python_runtime/instance_data/python_value_source.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "python_runtime/instance_data/dict_keys_from_python.h"
#include "python_runtime/instance_data/list_number_block.h"
#include "python_runtime/instance_data/number_block_reader.h"
#include "python_runtime/instance_data/numpy_arrays.h"
#include "python_runtime/instance_data/python_reads.h"
#include "support/fast_roads.h"
#include "support/hash_index.h"
#include "support/huge_pages.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::python {
namespace {

using binding::Ref;
using model::SourcePtr;
using model::SourceRead;

class PyInstanceValue;

// The entries of a dict as they are read, one item at a time; repeated keys are found once
// every key is read, all at once, so that the index's cache misses overlap (a probe per key as
// it was read missed the cache at a million keys). The index holds positions of the entries,
// so no key is copied to find a repeated one.
class DictEntries {
 public:
  explicit DictEntries(Py_ssize_t count) { entries_.reserve(static_cast<std::size_t>(count)); }
  std::optional<ast::ConversionError> add(PyObject* key, PyObject* value);
  // The entries in the order their keys were first met, each key's value the last one read,
  // and their index.
  std::pair<std::vector<model::SourceEntry>, support::HashIndex> take();

 private:
  std::vector<model::SourceEntry> entries_;
};

class PyInstanceValue final : public model::ValueSource {
 public:
  explicit PyInstanceValue(Ref object) : object_(std::move(object)) {}

  SourceRead<numbers::Number> as_number() override { return read_python_number(object_.get()); }

  SourceRead<model::DictKeyElement> as_category_label() override {
    return read_python_label(object_.get());
  }

  // A list or tuple of exact strings and integers is read in place: reading those runs no
  // Python code that could change the list. Any other item starts over the general way, which
  // takes every item before it reads one.
  SourceRead<std::vector<model::DictKeyElement>> as_category_labels() override {
    PyObject* sequence = object_.get();
    if ((PyList_CheckExact(sequence) || PyTuple_CheckExact(sequence)) &&
        !support::general_road_only()) {
      const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
      PyObject** items = PySequence_Fast_ITEMS(sequence);
      if (std::optional<std::vector<model::DictKeyElement>> read =
              labels_in_parts(items, static_cast<std::size_t>(count))) {
        support::count_fast_road(support::FastRoad::kPythonInPlace);
        return std::move(*read);
      }
      std::vector<model::DictKeyElement> labels;
      labels.reserve(static_cast<std::size_t>(count));
      support::advise_huge_pages(labels.data(), labels.capacity() * sizeof(labels[0]));
      Py_ssize_t i = 0;
      for (; i < count; ++i) {
        if ((i & 1023) == 0) support::poll_interrupt();
        // The objects lie apart in memory: loading them a few items ahead overlaps their misses.
        if (i + kLabelsAhead < count) prefetch_object(items[i + kLabelsAhead]);
        PyObject* item = items[i];
        if (PyUnicode_CheckExact(item) && add_text_label(item, labels)) continue;
        if (!PyUnicode_CheckExact(item) && !PyLong_CheckExact(item)) break;
        auto label = read_python_label(item);
        if (!label) return std::unexpected(std::move(label.error()));
        labels.push_back(std::move(*label));
      }
      if (i == count) {
        support::count_fast_road(support::FastRoad::kPythonInPlace);
        return labels;
      }
    }
    return ValueSource::as_category_labels();
  }

  SourceRead<std::vector<SourcePtr>> as_sequence() override {
    auto items = read_python_sequence(object_.get());
    if (!items) return std::unexpected(std::move(items.error()));
    return children(std::move(*items));
  }

  // Only arrays of Python objects; their references are taken in row-major order whatever
  // the layout (an empty slot reads as None).
  SourceRead<model::SourceArray> as_array() override {
    auto view = numpy_array_view(object_.get());
    if (!view || view->kind != NumpyElementKind::Object)
      return std::unexpected(python_object_mismatch(object_.get(), "scalar"));
    std::vector<Ref> items;
    std::size_t count = 1;
    for (std::size_t n : view->shape) count *= n;
    items.reserve(count);
    if (count != 0) collect_objects(*view, 0, view->data, items);
    return model::SourceArray{view->shape, children(std::move(items))};
  }

  std::optional<std::vector<std::size_t>> array_shape() override {
    auto view = numpy_array_view(object_.get());
    if (!view) return std::nullopt;
    return std::move(view->shape);
  }

  SourceRead<model::SourceNode> as_jagged() override {
    return std::unexpected(
        ast::ConversionError::CouldNotConvertValue{"python value", "jagged array"});
  }

  // Entries in the dict's order; a key met again (1 and 1.0 as Python keys of other types that
  // read alike) keeps its first position and takes the later value. The entries are those of
  // the dict when the read begins: converting a key may run code (`__index__`) that changes it.
  // Exact strings and integers convert without running any, so a dict of only those is walked
  // in place, without a snapshot of a tuple per item; any other key starts over from one.
  SourceRead<std::vector<model::SourceEntry>> as_dict() override {
    PyObject* dict = object_.get();
    if (!PyDict_Check(dict)) return std::unexpected(python_object_mismatch(dict, "dict"));
    if (!support::general_road_only()) {
      DictEntries entries(PyDict_GET_SIZE(dict));
      Py_ssize_t position = 0;
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      bool in_place = true;
      while (in_place && PyDict_Next(dict, &position, &key, &value)) {
        in_place = PyUnicode_CheckExact(key) || PyLong_CheckExact(key);
        if (!in_place) break;
        if (auto failed = entries.add(key, value)) return std::unexpected(std::move(*failed));
      }
      if (in_place) {
        support::count_fast_road(support::FastRoad::kPythonInPlace);
        return taken(entries);
      }
    }
    Ref items = Ref::steal(PyDict_Items(dict));
    if (!items) {
      PyErr_Clear();
      return std::unexpected(python_object_mismatch(dict, "dict"));
    }
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    DictEntries entries(count);
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PyList_GET_ITEM(items.get(), i);
      if (auto failed = entries.add(PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1)))
        return std::unexpected(std::move(*failed));
    }
    return taken(entries);
  }

  // Walked in place, as as_dict walks a dict of exact strings and integers; each key is
  // converted as as_dict converts it and compared with the label at its position, so that no
  // key is hashed or indexed. The first key of another type or another value gives up.
  std::optional<std::vector<model::SourceEntry>> as_dict_in_order(
      std::span<const model::DictKeyElement> labels) override {
    if (support::general_road_only()) return std::nullopt;  // as_dict reads it
    std::vector<model::SourceEntry> entries;
    const bool read = walk_in_order(
        labels.size(),
        [&](PyObject* key, PyObject* value) {
          if (!PyUnicode_CheckExact(key) && !PyLong_CheckExact(key)) return false;
          auto converted = dict_key_from_python(key);
          if (!converted || !converted->is_prim() ||
              !(converted->element() == labels[entries.size()]))
            return false;
          entries.push_back(
              {std::move(*converted), std::make_unique<PyInstanceValue>(Ref::new_ref(value))});
          return true;
        },
        [&] { entries.reserve(labels.size()); });
    if (!read) return std::nullopt;
    support::count_fast_road(support::FastRoad::kKeysInOrder);
    return entries;
  }

  // Walked in place as as_dict_in_order walks, each key compared where it is (its UTF-8 text
  // or its integer) rather than converted; only exact floats and integers are taken as values,
  // the reads of as_number that run no code. Anything else gives up.
  std::optional<std::vector<numbers::Number>> as_numbers_in_order(
      std::span<const model::DictKeyElement> labels) override {
    if (support::general_road_only()) return std::nullopt;  // as_dict reads it
    if (std::optional<std::vector<numbers::Number>> read = numbers_in_parts(labels)) {
      support::count_fast_road(support::FastRoad::kKeysInOrder);
      return read;
    }
    std::vector<numbers::Number> numbers;
    const bool read = walk_in_order(
        labels.size(),
        [&](PyObject* key, PyObject* value) {
          if (!key_is_label(key, labels[numbers.size()])) return false;
          auto number = plain_number(value);
          if (!number) return false;
          numbers.push_back(*number);
          return true;
        },
        [&] {
          numbers.reserve(labels.size());
          support::advise_huge_pages(numbers.data(), numbers.capacity() * sizeof(numbers[0]));
        });
    if (!read) return std::nullopt;
    support::count_fast_road(support::FastRoad::kKeysInOrder);
    return numbers;
  }

  std::optional<support::HashIndex> take_dict_index() override {
    if (!dict_index_) return std::nullopt;
    std::optional<support::HashIndex> index = std::move(*dict_index_);
    dict_index_.reset();
    return index;
  }

  // Plain NumPy arrays of booleans, integers and floats (subclasses, such as masked arrays and
  // matrices, iterate in their own ways and are read item by item), and flat lists and tuples.
  model::NumberBlockPtr as_number_block(
      std::span<const std::optional<std::uint64_t>> declared) override {
    const std::size_t ndim = declared.size();
    if (ndim == 1)
      if (model::NumberBlockPtr block = list_number_block(object_.get())) return block;
    auto view = numpy_array_view(object_.get());
    if (!view || !view->exact || view->shape.size() != ndim) return nullptr;
    return numpy_number_block(object_.clone(), std::move(*view));
  }

 private:
  // Below this many labels a part of a list's reading is not worth a thread.
  static constexpr std::size_t kLabelsPerPart = std::size_t{1} << 16;

  // The labels of a long list or tuple read in parts at once on the helper threads, which
  // neither run nor change any Python object: ASCII texts' bytes and exact integers of 64 bits,
  // where they lie. Nothing when the list is too short for parts, or when it holds any other
  // item: the reading one item at a time takes it then (and words what it refuses).
  static std::optional<std::vector<model::DictKeyElement>> labels_in_parts(PyObject** items,
                                                                           std::size_t count) {
    const std::size_t parts = support::parallel_parts(count, kLabelsPerPart);
    if (parts <= 1) return std::nullopt;
    std::vector<model::DictKeyElement> labels;
    labels.reserve(count);
    support::advise_huge_pages(labels.data(), labels.capacity() * sizeof(labels[0]));
    labels.resize(count);
    std::vector<char> read(parts, 0);
    support::run_parts(parts, [&](std::size_t part) {
      support::InterruptCountdown countdown;
      const std::size_t end = support::part_begin(count, parts, part + 1);
      for (std::size_t k = support::part_begin(count, parts, part); k < end; ++k) {
        countdown.tick();
        // The objects lie apart in memory: loading them a few items ahead overlaps their misses.
        if (k + static_cast<std::size_t>(kLabelsAhead) < end)
          prefetch_object(items[k + static_cast<std::size_t>(kLabelsAhead)]);
        PyObject* item = items[k];
        if (PyUnicode_CheckExact(item) && PyUnicode_IS_COMPACT_ASCII(item)) {
          labels[k].value.emplace<std::string>(
              static_cast<const char*>(PyUnicode_DATA(item)),
              static_cast<std::size_t>(PyUnicode_GET_LENGTH(item)));
          continue;
        }
        if (!PyLong_CheckExact(item)) return;
        int overflow = 0;
        const long long integer = PyLong_AsLongLongAndOverflow(item, &overflow);
        if (overflow != 0) return;
        labels[k].value = static_cast<std::int64_t>(integer);
      }
      read[part] = 1;
    });
    if (std::find(read.begin(), read.end(), 0) != read.end()) return std::nullopt;
    return labels;
  }

  // Below this many entries a part of a dict's walk is not worth a thread.
  static constexpr std::size_t kEntriesPerPart = std::size_t{1} << 16;

  // The numbers of as_numbers_in_order read in parts at once on the helper threads, which
  // neither run nor change any Python object: a part starts at its first entry's position (a
  // dict that never lost an entry holds its k-th at position k, which the walk checks), and
  // reads only what lies in place (plain_number's exact floats and integers, ASCII texts and
  // exact integers as keys). Nothing when the dict is too short for parts, or when an entry is
  // not one of those or not at its place: the walk one entry at a time reads it then.
  std::optional<std::vector<numbers::Number>> numbers_in_parts(
      std::span<const model::DictKeyElement> labels) {
    PyObject* dict = object_.get();
    const std::size_t count = labels.size();
    if (!PyDict_CheckExact(dict) || static_cast<std::size_t>(PyDict_GET_SIZE(dict)) != count)
      return std::nullopt;
    const std::size_t parts = support::parallel_parts(count, kEntriesPerPart);
    if (parts <= 1) return std::nullopt;
    std::vector<numbers::Number> numbers;
    numbers.reserve(count);
    support::advise_huge_pages(numbers.data(), numbers.capacity() * sizeof(numbers[0]));
    numbers.assign(count, numbers::Number::integer(0));
    std::vector<char> read(parts, 0);
    support::run_parts(parts, [&](std::size_t part) {
      support::InterruptCountdown countdown;
      const std::size_t end = support::part_begin(count, parts, part + 1);
      std::size_t k = support::part_begin(count, parts, part);
      auto position = static_cast<Py_ssize_t>(k);
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      for (; k < end; ++k) {
        countdown.tick();
        if (!PyDict_Next(dict, &position, &key, &value) ||
            position != static_cast<Py_ssize_t>(k + 1) || !key_is_label_in_place(key, labels[k]))
          return;
        const std::optional<numbers::Number> number = plain_number(value);
        if (!number) return;
        numbers[k] = *number;
      }
      read[part] = 1;
    });
    if (std::find(read.begin(), read.end(), 0) != read.end()) return std::nullopt;
    return numbers;
  }

  // key_is_label for the keys read without the GIL: an ASCII text's bytes where they lie (any
  // other text is refused, its UTF-8 form being made on demand), an exact integer.
  static bool key_is_label_in_place(PyObject* key, const model::DictKeyElement& label) {
    if (PyUnicode_CheckExact(key)) {
      if (label.is_integer() || !PyUnicode_IS_COMPACT_ASCII(key)) return false;
      const std::string& expected = label.as_string();
      return expected.size() == static_cast<std::size_t>(PyUnicode_GET_LENGTH(key)) &&
             std::memcmp(expected.data(), PyUnicode_DATA(key), expected.size()) == 0;
    }
    return PyLong_CheckExact(key) && key_is_label(key, label);
  }

  // The walk of a dict expected to hold `count` entries in a known order: `start` once the
  // size matches, then `take(key, value)` for each entry in the dict's order, polling for
  // Ctrl-C; false as soon as the object is no dict of that size or an entry is refused.
  template <class Take, class Start>
  bool walk_in_order(std::size_t count, Take&& take, Start&& start) {
    PyObject* dict = object_.get();
    if (!PyDict_Check(dict) || static_cast<std::size_t>(PyDict_GET_SIZE(dict)) != count)
      return false;
    start();
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // A second walk kLabelsAhead entries ahead loads their keys and values into the cache.
    Py_ssize_t ahead = 0;
    PyObject* ahead_key = nullptr;
    PyObject* ahead_value = nullptr;
    for (Py_ssize_t n = 0; n < kLabelsAhead && PyDict_Next(dict, &ahead, &ahead_key, &ahead_value);
         ++n)
      prefetch_entry(ahead_key, ahead_value);
    std::size_t k = 0;
    for (; PyDict_Next(dict, &position, &key, &value); ++k) {
      if ((k & 1023) == 0) support::poll_interrupt();
      if (PyDict_Next(dict, &ahead, &ahead_key, &ahead_value))
        prefetch_entry(ahead_key, ahead_value);
      if (k == count || !take(key, value)) return false;
    }
    return k == count;
  }

  // How many items ahead of the one read the objects of a list of labels are prefetched.
  static constexpr Py_ssize_t kLabelsAhead = 16;

  // An object's header and the start of what follows it (a short text's bytes).
  static void prefetch_object(PyObject* object) {
    __builtin_prefetch(object);
    __builtin_prefetch(reinterpret_cast<const char*>(object) + 64);
  }

  static void prefetch_entry(PyObject* key, PyObject* value) {
    prefetch_object(key);
    __builtin_prefetch(value);
  }

  // An exact string's text appended as a label where it is made, without the string moved
  // through the reads' results; false when its UTF-8 text is not to be had (read_python_label
  // then words the error).
  static bool add_text_label(PyObject* item, std::vector<model::DictKeyElement>& labels) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(item, &size);
    if (text == nullptr) {
      PyErr_Clear();
      return false;
    }
    labels.emplace_back().value.emplace<std::string>(text, static_cast<std::size_t>(size));
    return true;
  }

  // Whether dict_key_from_python would read `key` as the prim key `label`, for an exact string
  // or integer; false for any other key.
  static bool key_is_label(PyObject* key, const model::DictKeyElement& label) {
    if (PyUnicode_CheckExact(key)) {
      if (label.is_integer()) return false;
      Py_ssize_t size = 0;
      const char* text = PyUnicode_AsUTF8AndSize(key, &size);
      if (text == nullptr) {
        PyErr_Clear();
        return false;
      }
      const std::string& expected = label.as_string();
      return expected.size() == static_cast<std::size_t>(size) &&
             std::memcmp(expected.data(), text, expected.size()) == 0;
    }
    if (PyLong_CheckExact(key)) {
      if (!label.is_integer()) return false;
      int overflow = 0;
      const long long integer = PyLong_AsLongLongAndOverflow(key, &overflow);
      return overflow == 0 && static_cast<std::int64_t>(integer) == label.as_integer();
    }
    return false;
  }

  // What read_python_number gives an exact float or an exact integer of 64 bits; nothing for
  // anything else, and for a float it refuses.
  static std::optional<numbers::Number> plain_number(PyObject* value) {
    if (PyFloat_CheckExact(value)) {
      auto checked = ast::checked_model_number(PyFloat_AS_DOUBLE(value));
      if (!checked) return std::nullopt;
      return numbers::Number::floating(*checked);
    }
    if (PyLong_CheckExact(value)) {
      int overflow = 0;
      const long long integer = PyLong_AsLongLongAndOverflow(value, &overflow);
      if (overflow == 0) return numbers::Number::integer(static_cast<std::int64_t>(integer));
    }
    return std::nullopt;
  }

  static std::vector<SourcePtr> children(std::vector<Ref> items) {
    std::vector<SourcePtr> out;
    out.reserve(items.size());
    for (Ref& item : items) out.push_back(std::make_unique<PyInstanceValue>(std::move(item)));
    return out;
  }

  static void collect_objects(const NumpyArrayView& view, std::size_t axis, const char* at,
                              std::vector<Ref>& out) {
    if (axis == view.shape.size()) {
      PyObject* item;
      std::memcpy(&item, at, sizeof item);
      out.push_back(Ref::new_ref(item != nullptr ? item : Py_None));
      return;
    }
    for (std::size_t i = 0; i < view.shape[axis]; ++i, at += view.strides[axis])
      collect_objects(view, axis + 1, at, out);
  }

  std::vector<model::SourceEntry> taken(DictEntries& entries) {
    auto [distinct, index] = entries.take();
    dict_index_ = std::make_unique<support::HashIndex>(std::move(index));
    return std::move(distinct);
  }

  Ref object_;
  // Of the entries the last as_dict gave; held apart so that the source of every value of a
  // large dict stays small.
  std::unique_ptr<support::HashIndex> dict_index_;
};

std::optional<ast::ConversionError> DictEntries::add(PyObject* key, PyObject* value) {
  support::poll_interrupt();
  auto converted = dict_key_from_python(key);
  if (!converted) return std::move(converted.error());
  entries_.push_back(
      {std::move(*converted), std::make_unique<PyInstanceValue>(Ref::new_ref(value))});
  return std::nullopt;
}

std::pair<std::vector<model::SourceEntry>, support::HashIndex> DictEntries::take() {
  support::HashIndex index;
  index.index_in_place(
      entries_, [&](std::size_t k) { return model::DictKeyHash{}(entries_[k].key); },
      [](const model::SourceEntry& a, const model::SourceEntry& b) { return a.key == b.key; },
      [](model::SourceEntry& first, model::SourceEntry& later) {
        first.value = std::move(later.value);
      },
      [] { support::poll_interrupt(); });
  return {std::move(entries_), std::move(index)};
}

}  // namespace

std::unique_ptr<model::ValueSource> python_value_source(PyObject* object) {
  return std::make_unique<PyInstanceValue>(Ref::new_ref(object));
}

}  // namespace bq::python
