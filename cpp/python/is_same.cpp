// is_same(src, dst): whether two modelling objects, or two iterables of them pairwise,
// describe the same model element. Spans never take part.
#include <string>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "diagnostics/records/argument_error.h"
#include "model/declaration_equality.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/expression_like.h"
#include "python/items/item_objects.h"
#include "python/modeling_object_kinds.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using binding::BoundArguments;
using binding::Ref;

// Tries the two arguments first as single modelling objects, one kind after another, and walks
// them as two iterables in step when no kind can read both. Each attempt gives same, different or
// nothing; nothing from all kinds becomes the incomparable outcome, which sends the top-level call
// on to iteration and an iterated pair to an error. The comparisons of problems and constraints
// are function pointers in a shared table that is_same_problems.cpp fills during static
// initialization. Failed attempts discard their Python errors, so a later attempt starts with none
// pending.
enum class Outcome { kSame, kDifferent, kIncomparable };

// One kind of modelling object: both objects read as that kind (same or different), or not
// (nothing; the reading errors are discarded).
template <class Item>
std::optional<Outcome> compare_as(std::optional<Item> (*read)(PyObject*), PyObject* a, PyObject* b,
                                  bool (*same)(const Item&, const Item&)) {
  // `b` is read only after `a` succeeded, so the second reader does not run with the first one's
  // error pending. A decision variable against a placeholder gives nothing here, not "different",
  // and the next kind gets its turn.
  std::optional<Item> lhs = read(a);
  std::optional<Item> rhs = lhs ? read(b) : std::nullopt;
  if (!lhs || !rhs) {
    PyErr_Clear();
    return std::nullopt;
  }
  return same(*lhs, *rhs) ? Outcome::kSame : Outcome::kDifferent;
}

// Only the record is compared: the item's `decl_span` and its kept `operand` sit beside the record
// and cannot make two variables differ.
bool same_decision_var(const DecisionVarItem& a, const DecisionVarItem& b) {
  return model::same_declaration(a.record, b.record);
}
bool same_placeholder(const PlaceholderItem& a, const PlaceholderItem& b) {
  return model::same_declaration(a.record, b.record);
}
bool same_expression(const ExpressionTree& a, const ExpressionTree& b) {
  return a->inner == b->inner;  // span-blind
}
// Gives the expression conversion the one-argument form that `compare_as` expects of a reader.
std::optional<ExpressionTree> read_expression(PyObject* object) {
  CallSite site;
  return extract_expression_like(object, site);
}

std::optional<Outcome> compare_registered(SameKindComparison compare, PyObject* a, PyObject* b) {
  // A table entry that was not filled counts as a kind that cannot read the pair, so the remaining
  // kinds are still tried.
  if (compare == nullptr) return std::nullopt;
  std::optional<bool> same = compare(a, b);
  // Cleared whatever the result, before the optional is looked at, so an error left behind by the
  // comparison does not reach the next kind.
  PyErr_Clear();
  if (!same) return std::nullopt;
  return *same ? Outcome::kSame : Outcome::kDifferent;
}

// Problems, constraints, then decision variables and placeholders are compared as model values
// (spans and the documentation of items take no part); everything else as the expressions it
// converts to.
Outcome compare_modeling_objects(PyObject* a, PyObject* b) {
  PyObject *type, *value, *traceback;
  // The attempts below clear the error indicator, so an exception already pending on entry is set
  // aside here and put back at the end. With none pending the three pointers are null, and
  // restoring them leaves the indicator clear.
  PyErr_Fetch(&type, &value, &traceback);
  const ModelingObjectKinds& kinds = modeling_object_kinds();
  // The chain stops at the first kind that reads both objects, also when it answers "different".
  // Two placeholders "c" with `ndim` 1 and 2 are settled at the placeholder step and do not go on
  // to be compared as expressions.
  std::optional<Outcome> outcome = compare_registered(kinds.problems, a, b);
  if (!outcome) outcome = compare_registered(kinds.constraints, a, b);
  if (!outcome) outcome = compare_as(&read_decision_var, a, b, &same_decision_var);
  if (!outcome) outcome = compare_as(&read_placeholder, a, b, &same_placeholder);
  if (!outcome) outcome = compare_as(&read_expression, a, b, &same_expression);
  PyErr_Restore(type, value, traceback);
  return outcome.value_or(Outcome::kIncomparable);
}

std::optional<std::string> type_name(PyObject* object) { return binding::type_name_text(object); }

PyObject* not_iterable(PyObject* src, PyObject* dst) {
  // Chooses between two messages: one type on both sides is reported as unsupported under a single
  // name, two types as a mismatch naming both. The comparison gives -1 when it raised, and that
  // exception is passed on.
  const int equal = PyObject_RichCompareBool(reinterpret_cast<PyObject*>(Py_TYPE(src)),
                                             reinterpret_cast<PyObject*>(Py_TYPE(dst)), Py_EQ);
  if (equal < 0) return nullptr;
  auto src_name = type_name(src);
  if (!src_name) return nullptr;
  if (equal == 1)
    return raise_argument_error(
        {diagnostics::ArgumentErrorMessage::IsSameUnsupportedType{*src_name}});
  auto dst_name = type_name(dst);
  if (!dst_name) return nullptr;
  return raise_argument_error(
      {diagnostics::ArgumentErrorMessage::IsSameTypeMismatch{*src_name, *dst_name}});
}

// One step of an iterator: an element, the end (null, no error), or an error (null, error set,
// fetched into `error`).
struct IterationStep {
  Ref element;
  // Owned references, empty unless the step failed. The type alone tells a failure, since a
  // fetched exception may lack a value or a traceback.
  Ref error_type, error_value, error_traceback;
  bool failed() const { return error_type.get() != nullptr; }
};
IterationStep next_step(PyObject* iterator) {
  IterationStep step;
  step.element = Ref::steal(PyIter_Next(iterator));
  // `PyIter_Next` returns null both at the end and on an error; only the error indicator tells
  // them apart.
  if (!step.element && PyErr_Occurred()) {
    PyObject *type, *value, *traceback;
    // Taking the error out of the indicator lets the caller advance the other iterator without an
    // exception pending.
    PyErr_Fetch(&type, &value, &traceback);
    step.error_type = Ref::steal(type);
    step.error_value = Ref::steal(value);
    step.error_traceback = Ref::steal(traceback);
  }
  return step;
}
PyObject* reraise(IterationStep& step) {
  // `PyErr_Restore` takes over the three references, hence the releases; the step no longer owns
  // an error afterwards.
  PyErr_Restore(step.error_type.release(), step.error_value.release(),
                step.error_traceback.release());
  return nullptr;
}

PyObject* compare_iterables(PyObject* src_iterator, PyObject* dst_iterator) {
  bool src_ended = false, dst_ended = false;
  for (std::uint64_t position = 0;; ++position) {
    // Both sides advance before anything is decided, so a length difference shows in the round
    // where one side runs out.
    IterationStep src = src_ended ? IterationStep{} : next_step(src_iterator);
    IterationStep dst = dst_ended ? IterationStep{} : next_step(dst_iterator);
    src_ended = src_ended || (!src.element && !src.failed());
    dst_ended = dst_ended || (!dst.element && !dst.failed());
    // Two empty iterables end together in the first round and count as the same.
    if (src_ended && dst_ended) Py_RETURN_TRUE;
    // Names the side that still goes on: for [a, b] against [a], round 0 compares the first
    // elements, and in round 1 `dst` has ended, so "src" is reported. If the first elements
    // already differ, round 0 returns `False` and the lengths are never compared.
    if (src_ended != dst_ended) {
      return raise_argument_error(
          {diagnostics::ArgumentErrorMessage::IsSameLengthMismatch{dst_ended ? "src" : "dst"}});
    }
    // When both sides fail in one round, the error of `src` is the one raised.
    if (src.failed()) return reraise(src);
    if (dst.failed()) return reraise(dst);
    // Elements are compared as single objects; an element that is itself an iterable is not walked
    // in turn.
    switch (compare_modeling_objects(src.element.get(), dst.element.get())) {
      case Outcome::kSame:
        // Continues the `for` loop, while the `break` below leaves only the switch and falls
        // through to the error.
        continue;
      case Outcome::kDifferent:
        Py_RETURN_FALSE;
      case Outcome::kIncomparable:
        break;
    }
    auto src_name = type_name(src.element.get());
    if (!src_name) return nullptr;
    auto dst_name = type_name(dst.element.get());
    if (!dst_name) return nullptr;
    // `position` counts from 0, so an incomparable second pair is reported with 1.
    return raise_argument_error(
        {diagnostics::ArgumentErrorMessage::IsSameElementMismatch{*src_name, *dst_name, position}});
  }
}

constexpr binding::Parameter kSameSource{.name = "src", .hint = &hints::kAny};
constexpr binding::Parameter kSameDestination{.name = "dst", .hint = &hints::kAny};
constexpr binding::ParameterList kIsSameParameters{kSameSource, kSameDestination};

PyObject* is_same(const binding::Arguments<kIsSameParameters>& bound) {
  PyObject* src = bound[kSameSource].object();
  PyObject* dst = bound[kSameDestination].object();
  // Runs before any iterator is requested, so a modelling object that also supports iteration is
  // compared whole if some kind can read it.
  switch (compare_modeling_objects(src, dst)) {
    case Outcome::kSame:
      Py_RETURN_TRUE;
    case Outcome::kDifferent:
      Py_RETURN_FALSE;
    case Outcome::kIncomparable:
      break;
  }
  Ref src_iterator = Ref::steal(PyObject_GetIter(src));
  Ref dst_iterator = src_iterator ? Ref::steal(PyObject_GetIter(dst)) : Ref();
  // One side without an iterator is enough to end here. The interpreter's own error is dropped in
  // favour of the message `not_iterable` builds from the type names.
  if (!src_iterator || !dst_iterator) {
    PyErr_Clear();
    return not_iterable(src, dst);
  }
  return compare_iterables(src_iterator.get(), dst_iterator.get());
}

constexpr binding::Signature kIsSame{"is_same", kIsSameParameters};
binding::RegisterFunction is_same_record(
    "",
    binding::function<&is_same, kIsSame>(
        "Return `true` if `src` and `dst` are the same object defined by Brevanquist.\n\n"
        "Args:\n"
        "    src: An object of this module (an expression, a placeholder, a decision variable, a\n"
        "        problem, ...), or an iterable of such objects.\n"
        "    dst: The same.\n\n"
        "Returns:\n"
        "    `True` when both describe the same model element (iterables: pairwise), else "
        "`False`.\n\n"
        "Example:\n"
        "    Two placeholders of the same name and data type declared in two different problems "
        "are\n"
        "    the same; a third one with a different `ndim` is not.\n\n"
        "    >>> import brevanquist as bq\n"
        "    >>> a = bq.Problem(\"a\").Float(\"c\", ndim=1)\n"
        "    >>> bq.is_same(a, bq.Problem(\"b\").Float(\"c\", ndim=1))\n"
        "    True\n"
        "    >>> bq.is_same(a, bq.Problem(\"b\").Float(\"c\", ndim=2))\n"
        "    False\n\n"
        "Raises:\n"
        "    TypeError: when the objects cannot be compared, or two iterables differ in length.\n\n"
        "Note:\n"
        "    Descriptions and LaTeX texts take no part: two placeholders that differ only in "
        "their\n"
        "    descriptions are the same."));
binding::RegisterApiFunction is_same_api(hints::kMainModulePath,
                                         binding::describe(kIsSame, hints::kBool));

}  // namespace

ModelingObjectKinds& modeling_object_kinds() {
  // A function-local static is built on first use, so the static initializer that fills the table
  // from another source file works whichever file is initialized first.
  static ModelingObjectKinds kinds;
  return kinds;
}

}  // namespace bq::python
