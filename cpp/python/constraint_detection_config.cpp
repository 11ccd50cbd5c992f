/*
 * Implements the Python class `ConstraintDetectionConfig` and the readers of its arguments. The
 * constructor turns keyword arguments into optional values, `make_constraint_detection_config`
 * combines them into one configuration, and the getters convert its fields back to Python values.
 * A reader that fails leaves the Python error set and returns an empty or false result, which its
 * callers pass up without raising a second error. The runtime tables and the stub records are
 * separate lists, so a change to an attribute or method has to be made in both.
 */
#include "binding/api_records.h"
#include "python/constraint_detection_config.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "diagnostics/records/eval_input_error.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/enumerations.h"
#include "python/stub_defaults.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using binding::Parameter;
using binding::Ref;
using binding::Signature;
using constraint_detection::ConstraintHintName;
using ConfigObject = ConstraintDetectionConfigObject;
using HintList = std::vector<ConstraintHintName>;

// The reference points into the Python object, so it is good only while `self` is alive.
const ConstraintDetectionConfig& config_of(PyObject* self) {
  return binding::payload_of<ConfigObject>(self);
}

// The texts that name each kind, in lower case.
std::array<std::string_view, 3> lower_case_spellings(ConstraintHintName kind) {
  switch (kind) {
    case ConstraintHintName::OneHot:
      return {"onehot", "one-hot", "one_hot"};
    case ConstraintHintName::Sos1:
      return {"sos1", "sos-1", "sos_1"};
  }
  // Reached only for a code that names none of the kinds above. The three views are then empty,
  // and the `empty` test in `hint_name_from_text` keeps an empty text from matching them.
  return {};
}

// Lower-cases the text and compares it with the spellings of each kind in turn. "One-Hot" becomes
// "one-hot" and matches the second spelling of `OneHot`; "one hot", with a space, matches nothing
// and raises the error.
std::optional<ConstraintHintName> hint_name_from_text(PyObject* text) {
  // str.lower itself (not a subclass's override): full Unicode lower-casing.
  Ref lowered = Ref::steal(
      PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyUnicode_Type), "lower", "O", text));
  if (!lowered) return std::nullopt;
  std::optional<std::string> folded = binding::extract_text(lowered.get());
  if (!folded) return std::nullopt;
  const std::string_view name = *folded;
  // Kinds are visited by number, so they must run from 0 to the count less one without gaps. A new
  // kind also needs its case in `lower_case_spellings`, or no text can name it.
  for (int code = 0; code < constraint_detection::kConstraintHintNameCount; ++code) {
    const auto kind = static_cast<ConstraintHintName>(code);
    for (std::string_view spelling : lower_case_spellings(kind))
      if (!spelling.empty() && name == spelling) return kind;
  }
  // The error quotes the text as the user wrote it, so the original is read again instead of using
  // the lower-cased copy.
  std::optional<std::string> written = binding::extract_text(text);
  if (!written) return std::nullopt;
  raise_eval_input_error(
      {diagnostics::EvalInputErrorMessage::UnknownConstraintHintName{std::move(*written)}});
  return std::nullopt;
}

// Builds a new list on each call, so a caller who changes the result does not change the stored
// configuration.
PyObject* hint_list_object(const HintList& hints) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(hints.size())));
  if (!list) return nullptr;
  for (std::size_t k = 0; k < hints.size(); ++k) {
    PyObject* member =
        enumeration_member(constraint_hint_name_class, static_cast<std::uint8_t>(hints[k]));
    if (member == nullptr) return nullptr;
    // The list takes over the member's reference, so it is not released here. On an earlier return
    // the partly filled list is dropped with the members it already holds.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), member);
  }
  return list.release();
}

PyObject* optional_int(const std::optional<std::uint64_t>& value) {
  // Only an empty value becomes None; a limit of 0 stays the int 0.
  if (!value) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(*value);
}

// `constraint_hints`: absent or None gives no list; a str and a non-sequence are refused.
bool extract_hint_list(binding::Argument argument, std::optional<HintList>& hints) {
  PyObject* object = argument.object();
  // Leaves `hints` untouched, which keeps "not given" apart from an empty sequence: the latter
  // ends as a list with no names.
  if (object == nullptr || object == Py_None) return true;
  Ref items;
  // Only non-sequences are turned away here. A `str` goes on to `sequence_items`, and both
  // refusals leave `items` empty and so end at the note below.
  if (!PyUnicode_Check(object) && !PySequence_Check(object)) {
    binding::set_type_mismatch(object, "Sequence");
  } else {
    items = binding::sequence_items(object);
  }
  if (items) {
    HintList names;
    // The `PySequence_Fast` macros check nothing: they need a list or tuple, and the items they
    // return are borrowed from it.
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
    names.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t k = 0; k < count; ++k) {
      std::optional<ConstraintHintName> name =
          extract_constraint_hint_name(PySequence_Fast_GET_ITEM(items.get(), k));
      // Stopping early leaves fewer names than items, which the size comparison below takes as
      // failure. With three items and a bad second one, 1 differs from 3 and `hints` stays unset;
      // an empty sequence compares 0 with 0 and succeeds.
      if (!name) break;
      names.push_back(*name);
    }
    if (names.size() == static_cast<std::size_t>(count)) {
      hints = std::move(names);
      return true;
    }
  }
  // Each failure above has already set its error, so this only adds which argument was being read.
  binding::note_while_processing(argument);
  return false;
}

// Omitting this argument and passing None mean different things, so it carries a default text and
// a stub default, which the other four parameters do not have.
constexpr Parameter kMaxIter{.name = "max_iter",
                             .kind = binding::kKeywordOnly,
                             .requirement = binding::kOptional,
                             .default_text = "...",
                             .hint = &hints::kOptionalInt,
                             .stub_default = &kMaxIterDefault};
constexpr Parameter kMaxHints{.name = "max_hints",
                              .kind = binding::kKeywordOnly,
                              .requirement = binding::kOptional,
                              .hint = &hints::kOptionalInt};
constexpr Parameter kConstraintHints{.name = "constraint_hints",
                                     .kind = binding::kKeywordOnly,
                                     .requirement = binding::kOptional,
                                     .hint = &hints::kHintNamesArgument};
constexpr Parameter kMatchLimit{.name = "match_limit",
                                .kind = binding::kKeywordOnly,
                                .requirement = binding::kOptional,
                                .hint = &hints::kOptionalInt};
constexpr Parameter kBanLength{.name = "ban_length",
                               .kind = binding::kKeywordOnly,
                               .requirement = binding::kOptional,
                               .hint = &hints::kOptionalInt};
constexpr binding::ParameterList kConfigParameters{kMaxIter, kMaxHints, kConstraintHints,
                                                   kMatchLimit, kBanLength};
constexpr Signature kConfigNew{"ConstraintDetectionConfig.__new__", kConfigParameters};

PyObject* config_new(PyTypeObject* type, const binding::Arguments<kConfigParameters>& bound) {
  // An omitted `max_iter` is 10; None means no limit.
  std::optional<std::uint64_t> max_iter = constraint_detection::kDefaultMaxIter;
  // The default has to go as soon as an argument is given, or None could not be told from an
  // omission: omitted stays 10, None ends empty, and 3 ends as 3.
  if (bound[kMaxIter].given()) max_iter.reset();
  std::optional<std::uint64_t> max_hints, match_limit, ban_length;
  std::optional<HintList> hints;
  // The chain stops at the first failure, so no further argument is read while an error is set.
  // With several bad arguments, the one reported is the first in this order, not in the order of
  // the call.
  if (!extract_optional_u64_argument(bound[kMaxIter], max_iter) ||
      !extract_optional_u64_argument(bound[kMaxHints], max_hints) ||
      !extract_hint_list(bound[kConstraintHints], hints) ||
      !extract_optional_u64_argument(bound[kMatchLimit], match_limit) ||
      !extract_optional_u64_argument(bound[kBanLength], ban_length)) {
    return nullptr;
  }
  // `match_limit` and `ban_length` may still be empty here, but the configuration holds them as
  // plain numbers, so their defaults are settled in `make_constraint_detection_config`. Their
  // getters therefore return an int even when the argument was omitted, whereas `max_iter` and
  // `max_hints` can read back as None.
  return new_constraint_detection_config_object(
      type, constraint_detection::make_constraint_detection_config(
                max_iter, max_hints, std::move(hints), match_limit, ban_length));
}

constexpr Signature kDisable{"ConstraintDetectionConfig.disable"};
// A static method receives no class from the call, so the class object is looked up; it must
// already have been created by then.
PyObject* config_disable() {
  return new_constraint_detection_config_object(
      binding::class_object_or_abort(constraint_detection_config_class),
      constraint_detection::disabled_constraint_detection_config());
}

constexpr Signature kDefaultHints{"ConstraintDetectionConfig.default_hints"};
PyObject* config_default_hints() {
  return hint_list_object(constraint_detection::sorted_default_hint_list());
}

PyObject* get_constraint_hints(PyObject* self) {
  return hint_list_object(config_of(self).constraint_hints);
}
PyObject* get_max_iter(PyObject* self) { return optional_int(config_of(self).max_iter); }
PyObject* get_max_hints(PyObject* self) { return optional_int(config_of(self).max_hints); }
PyObject* get_disabled(PyObject* self) { return PyBool_FromLong(config_of(self).disabled); }
PyObject* get_match_limit(PyObject* self) {
  return PyLong_FromUnsignedLongLong(config_of(self).match_limit);
}
PyObject* get_ban_length(PyObject* self) {
  return PyLong_FromUnsignedLongLong(config_of(self).ban_length);
}

constexpr binding::MethodDef kConfigMethods[] = {
    binding::method<&config_disable, kDisable>("Disables automatic constraint hint detection."),
    binding::method<&config_default_hints, kDefaultHints>(
        "A default list of constraint hints to be detected."),
};
constexpr binding::GetterDef kConfigGetters[] = {
    binding::getter<&get_constraint_hints>("constraint_hints"),
    binding::getter<&get_max_iter>("max_iter"),
    binding::getter<&get_max_hints>("max_hints"),
    binding::getter<&get_disabled>("disabled"),
    binding::getter<&get_match_limit>("match_limit"),
    binding::getter<&get_ban_length>("ban_length"),
};
constexpr binding::SlotDef kConfigSlots[] = {binding::slot<Py_tp_new, &config_new, kConfigNew>()};
constexpr binding::MethodBlock kConfigBlock{kConfigMethods, kConfigGetters, kConfigSlots};

}  // namespace

// `constinit` guarantees that the description is initialized before any dynamic initializer runs,
// so registration objects here or in other source files can refer to it whatever their order.
constinit binding::ClassDescription constraint_detection_config_class =
    binding::describe_class<ConfigObject>("ConstraintDetectionConfig", "", &kConfigBlock);

namespace {
// Nothing uses this object by name: it is there for the registration done while it is constructed.
binding::RegisterClass constraint_detection_config_record(constraint_detection_config_class);

// The stubs show the read-only attributes as methods without parameters.
constexpr Signature kShownDisabled{"ConstraintDetectionConfig.disabled"};
constexpr Signature kShownHints{"ConstraintDetectionConfig.constraint_hints"};
constexpr Signature kShownMaxIter{"ConstraintDetectionConfig.max_iter"};
constexpr Signature kShownMaxHints{"ConstraintDetectionConfig.max_hints"};
constexpr Signature kShownMatchLimit{"ConstraintDetectionConfig.match_limit"};
constexpr Signature kShownBanLength{"ConstraintDetectionConfig.ban_length"};
using binding::describe_apart;
binding::RegisterApiClass constraint_detection_config_api(hints::kMainModulePath,
                                                          constraint_detection_config_class);
// The result types must agree with the getters: `max_iter` and `max_hints` are optional because
// `optional_int` can return None, while `match_limit` and `ban_length` are plain ints.
constexpr binding::ApiCallable kConfigRecords[] = {
    describe_apart(kShownDisabled, hints::kConfigBool, nullptr),
    describe_apart(kShownHints, hints::kHintNameList, nullptr),
    describe_apart(kShownMaxIter, hints::kConfigOptionalInt, nullptr),
    describe_apart(kShownMaxHints, hints::kConfigOptionalInt, nullptr),
    describe_apart(kShownMatchLimit, hints::kConfigInt, nullptr),
    describe_apart(kShownBanLength, hints::kConfigInt, nullptr),
    binding::describe(kConfigNew, hints::kDetectionConfig, binding::ApiCallableKind::kConstructor),
    binding::describe(kDisable, hints::kDetectionConfig, binding::ApiCallableKind::kStaticMethod),
    binding::describe(kDefaultHints, hints::kHintNameList, binding::ApiCallableKind::kStaticMethod),
};
binding::RegisterApiMethods constraint_detection_config_members_api(
    constraint_detection_config_class, {}, {}, kConfigRecords);
}  // namespace

PyObject* new_constraint_detection_config_object(PyTypeObject* type,
                                                 ConstraintDetectionConfig config) {
  return binding::create_object_of_type<ConfigObject>(type, std::move(config));
}

std::optional<ConstraintHintName> extract_constraint_hint_name(PyObject* object) {
  // A member is converted by its number alone, the reverse of the cast in `hint_list_object`, so
  // the Python enumeration and `ConstraintHintName` must number their kinds alike.
  if (PyObject_TypeCheck(object, binding::class_object_or_abort(constraint_hint_name_class)))
    return static_cast<ConstraintHintName>(binding::enum_value(object));
  if (PyUnicode_Check(object)) return hint_name_from_text(object);
  // Neither a member nor text: the error names the object's type. If that name cannot be read, the
  // function returns at once and does not raise this error over the earlier one.
  std::optional<std::string> type_name = binding::type_name_text(object);
  if (!type_name) return std::nullopt;
  raise_eval_input_error(
      {diagnostics::EvalInputErrorMessage::InvalidConstraintHintName{std::move(*type_name)}});
  return std::nullopt;
}

std::optional<ConstraintDetectionConfig> constraint_detection_argument(binding::Argument argument) {
  return extract_constraint_detection_argument(
      argument, binding::class_object_or_abort(constraint_detection_config_class));
}

}  // namespace bq::python
