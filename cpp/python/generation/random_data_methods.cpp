// `Problem.generate_random_dataset` and `Problem.generate_random_instance`: random instance
// data for every placeholder and category label of the problem, drawn within the hints of the
// `default` and `options` arguments from a seeded generator, handed back as a dict that
// `Problem.eval` accepts, or compiled at once into an `ommx.v1.Instance` exactly as
// `Problem.eval` compiles user data.
#include <algorithm>
#include <optional>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "compiler/generation/memory_budget.h"
#include "compiler/generation/random_instance_data.h"
#include "python/api_hints.h"
#include "python/compiler/compiler_object.h"
#include "python/constraint_detection_config.h"
#include "python/problem/problem_object.h"
#include "python_runtime/diagnostics/frame_call_site.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "python_runtime/generation/generated_to_python.h"
#include "python_runtime/instance_data/numpy_arrays.h"
#include "python_runtime/generation/hint_reader.h"
#include "python_runtime/generation/hint_writer.h"
#include "python_runtime/instance_data/python_value_source.h"

namespace bq::python {
namespace {

using binding::Argument;
using binding::Arguments;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;

// The defaults as the stubs show them: the built-in options and an empty options map.
PyObject* default_options_value() {
  // Builds a fresh dict on each call and gives its reference to the caller, so editing one result
  // cannot change another.
  return generation_options_to_py_dict(model::default_generation_options()).release();
}
PyObject* empty_options_value() { return PyDict_New(); }
// A Python dict cannot exist in a constexpr record, so the record holds a function that makes the
// dict when it is wanted.
constexpr binding::StubDefault kBuiltInOptions{.value = &default_options_value};
constexpr binding::StubDefault kNoOptions{.value = &empty_options_value};

// This record describes the default; the value used for an omitted argument comes from
// read_default_argument. Both start from model::default_generation_options(), which keeps the
// documented and the applied default equal.
constexpr Parameter kRandomDefault{.name = "default",
                                   .requirement = kOptional,
                                   .default_text = "...",
                                   .hint = &hints::kDefaultsMap,
                                   .stub_default = &kBuiltInOptions};
constexpr Parameter kRandomOptions{.name = "options",
                                   .requirement = kOptional,
                                   .default_text = "...",
                                   .hint = &hints::kOptionsMap,
                                   .stub_default = &kNoOptions};
// Carries no default text: read_seed_argument takes an omitted seed and None alike, as no seed.
constexpr Parameter kRandomSeed{
    .name = "seed", .requirement = kOptional, .hint = &hints::kOptionalInt};
constexpr Parameter kRandomFixedVariables{
    .name = "fixed_variables", .requirement = kOptional, .hint = &hints::kFixedVariablesArgument};
constexpr Parameter kRandomPrune{.name = "prune_unused_dec_vars",
                                 .requirement = kOptional,
                                 .default_text = "False",
                                 .hint = &hints::kBool};
constexpr Parameter kRandomDetection{.name = "constraint_detection",
                                     .requirement = kOptional,
                                     .hint = &hints::kDetectionSettingArgument};

constexpr ParameterList kDatasetParameters{kRandomDefault, kRandomOptions, kRandomSeed};
// The first three entries repeat kDatasetParameters. read_generation_request looks these three up
// in whichever list it is instantiated with, so both lists must contain them.
constexpr ParameterList kRandomInstanceParameters{kRandomDefault, kRandomOptions,
                                                  kRandomSeed,    kRandomFixedVariables,
                                                  kRandomPrune,   kRandomDetection};
constexpr Signature kGenerateDataset{"Problem.generate_random_dataset", kDatasetParameters};
constexpr Signature kGenerateInstance{"Problem.generate_random_instance",
                                      kRandomInstanceParameters};

// `default`: omitted gives the built-in options; anything given (None included) is read as an
// options dict.
std::optional<model::GenerationOptions> read_default_argument(Argument argument) {
  if (!argument.given()) return model::default_generation_options();
  auto options = parse_parameter_generation_options(argument.object());
  // An empty optional means that the argument was refused. The note is added to the pending Python
  // error before the caller returns null.
  if (!options) binding::note_while_processing(argument);
  return options;
}

// `options`: omitted gives no per-parameter options; None is refused as a non-dict.
std::optional<model::GenerationOptionsMap> read_options_argument(Argument argument) {
  // The empty map is a value, not a failure: the returned optional is engaged, so the caller's
  // `!options` test lets an omitted argument through.
  if (!argument.given()) return model::GenerationOptionsMap{};
  auto options = extract_generation_options_dict(argument.object());
  if (!options) binding::note_while_processing(argument);
  return options;
}

// `seed`: omitted or None for a seed from the operating system; else an unsigned 64-bit integer
// (OverflowError for a negative or too large one, TypeError for a non-integer).
// False with the error set when the argument is refused.
bool read_seed_argument(Argument argument, std::optional<std::uint64_t>& seed) {
  // Success without touching `seed`: it stays as the caller passed it, which for a new request is
  // no seed at all.
  if (!argument.given() || argument.object() == Py_None) return true;
  // Takes integers and objects with `__index__`, such as NumPy integers; True reads as 1, while
  // 1.0 is a TypeError because floats have no `__index__`.
  Ref index = Ref::steal(PyNumber_Index(argument.object()));
  // The conversion is skipped when there is no index object, since calling it with null would
  // replace the TypeError already set. The 0 is not used as a seed then: the next test refuses the
  // argument first.
  const unsigned long long value = index ? PyLong_AsUnsignedLongLong(index.get()) : 0;
  // The all-ones result is both the error mark of the conversion and the valid seed
  // 18446744073709551615, so PyErr_Occurred() decides. That seed is accepted, whereas -1 gives the
  // same bits with OverflowError set and is refused.
  if (!index || (value == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
    binding::note_while_processing(argument);
    return false;
  }
  seed = value;
  return true;
}

// What generated_value_to_python builds of drawn data: an int or float per number, a str per
// label, a list per jagged list and tuple, a slot per item, a dict entry per entry. Compact
// arrays of numbers become NumPy arrays over their own buffer and cost nothing more. Objects
// are counted as the small-object allocator rounds them (16 bytes); a label as a short text.
compiler::RepresentationCost python_representation_cost() {
  constexpr std::uint64_t kRound = 16;
  constexpr std::uint64_t kPointer = sizeof(PyObject*);
  // The collector's header lies in front of each container object and is not part of tp_basicsize,
  // so it is added by hand for lists.
  constexpr std::uint64_t kGcHeader = 2 * kPointer;
  // Rounds up to the next multiple of 16: 24 gives (24 + 15) / 16 * 16 = 32, and 32 stays 32
  // because 47 / 16 is 2.
  auto rounded = [](std::uint64_t bytes) { return (bytes + kRound - 1) / kRound * kRound; };
  const auto basic = [](const PyTypeObject& type) {
    return static_cast<std::uint64_t>(type.tp_basicsize);
  };
  compiler::RepresentationCost cost;
  // One figure has to cover both kinds of number, so the larger is taken. In a usual 64-bit
  // CPython a float has 24 bytes and an int of one digit 24 + 4 = 28, and both round to 32.
  cost.number =
      rounded(std::max(basic(PyFloat_Type),
                       basic(PyLong_Type) + static_cast<std::uint64_t>(PyLong_Type.tp_itemsize)));
  // The extra 16 bytes stand for the characters and their terminating zero, enough for an ASCII
  // label of up to 15 characters.
  cost.label = rounded(sizeof(PyASCIIObject) + kRound);
  // With a list object of 40 bytes and a header of 16, this is 56 rounded to 64, plus 16, so 80
  // bytes for a list before its items. The item pointers are counted apart, through `slot`.
  cost.list = rounded(basic(PyList_Type) + kGcHeader) + kRound;  // and its item block's rounding
  cost.slot = kPointer;
  // Hash, key and value, in a table kept at most 2/3 full, with its index.
  cost.dict_entry = 3 * kPointer * 3 / 2 + 2 * kPointer;
  // With 8-byte pointers a dict entry comes to 3 * 8 * 3 / 2 + 2 * 8 = 52 bytes. It is left
  // unrounded because an entry is a share of one table, not an allocation of its own.
  return cost;
}

// Reads the three arguments shared by both methods, in the order default, options, seed. The first
// one refused ends the reading with its error set, so a call with several bad arguments reports
// the earliest. `representation` is not set here; generate_random_dataset fills it in afterwards.
template <const auto& List>
std::optional<compiler::GenerationRequest> read_generation_request(const Arguments<List>& bound) {
  auto defaults = read_default_argument(bound[kRandomDefault]);
  if (!defaults) return std::nullopt;
  auto options = read_options_argument(bound[kRandomOptions]);
  if (!options) return std::nullopt;
  compiler::GenerationRequest request;
  if (!read_seed_argument(bound[kRandomSeed], request.seed)) return std::nullopt;
  request.defaults = std::move(*defaults);
  request.options = std::move(*options);
  // Long draws stop at Ctrl-C: the pending KeyboardInterrupt is what the call raises.
  request.stop = [] { return PyErr_CheckSignals() != 0; };
  // The stop callback calls into the interpreter, so whoever runs the request must hold the
  // interpreter lock while drawing.
  return request;
}

// Turns a failed draw into a pending Python exception and returns null on every path, so a caller
// may return the result directly or ignore it, as draw_problem_data does.
PyObject* raise_generation_failure(compiler::GenerationFailure failure) {
  if (auto* error = std::get_if<values::EvalError>(&failure))
    return raise_compiler_error_with_trace(std::move(*error));
  // A collection over the memory budget becomes MemoryError with the message prepared by the
  // drawing code.
  if (auto* too_large = std::get_if<compiler::CollectionTooLarge>(&failure)) {
    PyErr_SetString(PyExc_MemoryError, too_large->message.c_str());
    return nullptr;
  }
  // What remains is a draw ended by the stop callback. The exception left by the signal handler is
  // kept, whatever its type; KeyboardInterrupt is set just when none is pending, so that null is
  // never returned without an error.
  if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
  return nullptr;
}

// Draws the data and consumes the request. An empty result means that the Python error is already
// set, so callers simply return null. The problem is used by reference and has to outlive the
// draw; both callers hold their borrow of it throughout.
std::optional<compiler::GeneratedInstanceData> draw_problem_data(
    const model::Problem& problem, compiler::GenerationRequest request) {
  const model::Namespace& ns = problem.namespace_;
  auto data = compiler::draw_random_instance_data(compiler::namespace_placeholder_schemas(ns), ns,
                                                  std::move(request));
  if (!data) {
    raise_generation_failure(std::move(data.error()));
    return std::nullopt;
  }
  return std::move(*data);
}

// Labels first, then placeholders, each in declaration order; the values are handed over.
PyObject* dataset_to_pydict(compiler::GeneratedInstanceData data) {
  // The Ref owns the dict until release(), so each early return below also frees a partly filled
  // dict.
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  // A null value means that its conversion failed; the && then skips the insertion and leaves the
  // converter's error pending. PyDict_SetItemString takes its own reference, so `value` drops its
  // one on return. The name is copied into a std::string because the call needs a zero-terminated
  // text.
  auto set = [&](support::Symbol name, Ref value) {
    return value &&
           PyDict_SetItemString(dict.get(), std::string(name.text()).c_str(), value.get()) == 0;
  };
  for (const auto& [name, labels] : data.labels)
    if (!set(name, text_list_to_python(labels))) return nullptr;
  // The loop variable is not const, unlike the one for labels, because each value is moved out.
  // This lets a large number array pass its buffer on instead of being copied.
  for (auto& [name, value] : data.placeholders)
    if (!set(name, generated_value_to_python(std::move(value)))) return nullptr;
  return dict.release();
}

// A label list as the instance data of a category label: a sequence of its labels.
model::PlaceholderValue label_list_value(const std::vector<std::string>& labels) {
  // Each label is wrapped as a string key and then as a label element, so {"L_0", "L_1"} becomes
  // an array of two label elements. An empty list gives an empty array, not a missing entry.
  std::vector<model::ElementValue> elements;
  elements.reserve(labels.size());
  for (const std::string& label : labels)
    elements.push_back(model::ElementValue::label(model::DictKeyElement::string(label)));
  return model::PlaceholderValue{
      model::PlaceholderValue::Array{model::ElementArray::from_vector(std::move(elements))}};
}

// Puts the drawn data in the form that the compiler takes for user data. Each entry owns its value
// through its source object, so nothing refers back to `data` after the return. All entries share
// one span, the place of the Python call, since drawn values have no source position of their own.
compiler::InstanceData generated_instance_data(compiler::GeneratedInstanceData data,
                                               const ast::SrcSpan& span) {
  compiler::InstanceData entries;
  auto add = [&](support::Symbol name, model::PlaceholderValue value) {
    // A repeated name replaces the earlier entry. Labels are added before placeholders, as in
    // dataset_to_pydict, so both forms of the data would settle a clash the same way.
    entries.insert_or_assign(
        name, compiler::InstanceDataEntry{
                  std::make_unique<model::PlaceholderValueSource>(std::move(value)), span});
  };
  for (const auto& [name, labels] : data.labels) add(name, label_list_value(labels));
  for (auto& [name, value] : data.placeholders) add(name, std::move(value));
  return entries;
}

PyObject* generate_random_dataset(PyObject* self, const Arguments<kDatasetParameters>& bound) {
  // The shared borrow lasts until the function returns, because the draw works on the problem
  // inside it by reference.
  BorrowedPayload<ProblemPayload> problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  auto request = read_generation_request(bound);
  if (!request) return nullptr;
  // Has to be set before the request is moved into the draw, where it lets the memory estimate
  // include the Python objects built later.
  request->representation = python_representation_cost();  // the data is handed to Python
  // Done before the draw, so a failed import ends the call before any data is drawn.
  if (!import_numpy()) return nullptr;                     // its arrays are NumPy's
  auto data = draw_problem_data(problem->problem, std::move(*request));
  if (!data) return nullptr;
  return dataset_to_pydict(std::move(*data));
}

PyObject* generate_random_instance(PyObject* self,
                                   const Arguments<kRandomInstanceParameters>& bound) {
  BorrowedPayload<ProblemPayload> problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  auto request = read_generation_request(bound);
  if (!request) return nullptr;
  // The remaining arguments are all read before the draw, so a mistake in the last of them does
  // not cost a long generation first.
  auto fixed = extract_fixed_variables_argument(bound[kRandomFixedVariables]);
  if (!fixed) return nullptr;
  auto prune = extract_prune_unused_argument(bound[kRandomPrune]);
  if (!prune) return nullptr;
  auto detection = constraint_detection_argument(bound[kRandomDetection]);
  if (!detection) return nullptr;
  // The request keeps its default `representation`: here the data goes to the compiler and is not
  // turned into Python objects.
  auto data = draw_problem_data(problem->problem, std::move(*request));
  if (!data) return nullptr;
  // Captured once and used for both the data entries and the compiler, so that they name the same
  // place in the user's code.
  const ast::SrcSpan span = capture_frame_call_site();
  auto compiler = construct_compiler_from_sources(problem->problem.namespace_,
                                                  generated_instance_data(std::move(*data), span),
                                                  std::move(*fixed), span);
  if (!compiler) return nullptr;
  // The problem and the detection memo both come from the borrowed payload, which stays borrowed
  // until the evaluation has returned.
  return evaluate_problem_to_instance(*compiler, problem->problem, *prune, *detection,
                                      detection_memo_of(*problem));
}

// The ranges quoted for absent entries are plain text and must be edited whenever the built-in
// options change. The 11 in the example lies within range(10, 20), but which number appears
// depends on the generator and the order of draws, so a change to either can alter it.
constexpr const char kGenerateDatasetDoc[] =
    "Generates random instance data for the problem: a label list for every category label and "
    "a value for every placeholder, as a dict that `Problem.eval` accepts. "
    "`generate_random_instance` compiles such data into an `ommx.v1.Instance` at once.\n\n"
    "`options` maps a parameter's name to its options dict, with the optional entries "
    "\"size\" (every length or count the declaration leaves open; 1 to 5 when absent), "
    "\"value\" (every number drawn; the closed range from -5 to 5 when absent) and \"keys\". "
    "A parameter without an entry of its own takes `default` (the built-in options when "
    "omitted); an entry replaces the defaults as a whole. With `seed` (an unsigned 64-bit "
    "integer) the same data is drawn every time; without it the operating system seeds the "
    "generator. Data expected to take more memory than the process may still allocate (its "
    "Python objects included) raises `MemoryError` naming the parameter before it is drawn; "
    "Ctrl-C stops a long draw.\n\n"
    "A range hint is a number (that value alone), a `range` with step 1, a `(lower, upper)` "
    "tuple (upper excluded, either side may be None), a tuple of two bound dicts, a bounds dict "
    "such as `{\"start\": {\"Included\": 0}, \"end\": \"Unbounded\"}`, or the result of the "
    "interval functions of `generation`, `generation.size` and `generation.value` (`closed`, "
    "`open`, `closed_open`, `open_closed`, `at_least`, `greater_than`, `at_most`, "
    "`less_than`).\n\n"
    "Every category label needs an entry: its \"keys\" are its labels, or \"size\" labels "
    "named after it (`L_0`, `L_1`, ...) are made. A partial dict gets an entry per given "
    "\"keys\", or \"size\" keys chosen among all of its keys (all of them without a size).\n\n"
    "Example:\n\n"
    "    >>> import brevanquist as bq\n"
    "    >>> p = bq.Problem(\"p\")\n"
    "    >>> N = p.Natural(\"N\")\n"
    "    >>> c = p.Float(\"c\", shape=(N,))\n"
    "    >>> data = p.generate_random_dataset(\n"
    "    ...     options={\"N\": {\"value\": range(10, 20)},\n"
    "    ...              \"c\": {\"value\": bq.generation.closed(-1.0, 1.0)}},\n"
    "    ...     seed=123)\n"
    "    >>> data[\"N\"]\n"
    "    11";

// range(2, 5) gives N the value 2, 3 or 4, so the sum constraint covers at least two variables
// whichever is drawn. The two calls differ in `constraint_detection` alone, which accounts for the
// counts 1 and 0.
constexpr const char kGenerateInstanceDoc[] =
    "Generates a random `ommx.v1.Instance` of the problem: random data drawn as "
    "`generate_random_dataset` draws it for `default`, `options` and `seed`, then compiled as "
    "`Problem.eval` compiles instance data, with `fixed_variables`, `prune_unused_dec_vars` and "
    "`constraint_detection` as there. Generated data fix no decision variable.\n\n"
    "Example:\n\n"
    "    >>> import brevanquist as bq\n"
    "    >>> p = bq.Problem(\"p\")\n"
    "    >>> N = p.Length(\"N\")\n"
    "    >>> x = p.BinaryVar(\"x\", shape=(N,))\n"
    "    >>> p += p.Constraint(\"pick_one\", x.sum() == 1)\n"
    "    >>> options = {\"N\": {\"value\": range(2, 5)}}\n"
    "    >>> instance = p.generate_random_instance(options=options, seed=1)\n"
    "    >>> len(instance.constraint_hints.one_hot_constraints)\n"
    "    1\n"
    "    >>> instance = p.generate_random_instance(\n"
    "    ...     options=options, seed=1, constraint_detection=False)\n"
    "    >>> len(instance.constraint_hints.one_hot_constraints)\n"
    "    0";

// Each function is paired with the signature built from the same parameter list as its Arguments
// type; the two must be changed together.
constexpr binding::MethodDef kRandomDataMethods[] = {
    binding::method<&generate_random_dataset, kGenerateDataset>(kGenerateDatasetDoc),
    binding::method<&generate_random_instance, kGenerateInstance>(kGenerateInstanceDoc)};
constexpr binding::MethodBlock kRandomDataBlock{kRandomDataMethods, {}, {}};
// A namespace-scope object whose constructor does the registering as the module's static objects
// are set up. The block it is given is constexpr at the same scope, so it lasts as long as the
// program.
binding::RegisterMethodBlock random_data_methods(problem_class, kRandomDataBlock);
// Uses the same Signature objects as the method table, so a changed parameter reaches both the
// callable and its API record. The result hint is given here by hand: the dataset has its own,
// while the instance is described as Any.
constexpr binding::ApiCallable kRandomDataRecords[] = {
    binding::describe(kGenerateDataset, hints::kInstanceDataResult),
    binding::describe(kGenerateInstance, hints::kAny)};
binding::RegisterApiMethods random_data_api(problem_class, {}, {}, kRandomDataRecords);

}  // namespace
}  // namespace bq::python
