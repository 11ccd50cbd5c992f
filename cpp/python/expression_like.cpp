#include "python/expression_like.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ast/build.h"
#include "ast/conversion_error.h"
#include "ast/text_list.h"
#include "binding/arguments.h"
#include "binding/dict_walk.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "python/argument_converters.h"
#include "python/expression_object.h"
#include "python/listed_texts.h"
#include "python/numpy_scalars.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/diagnostics/tuple_expressions.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "support/reserve_count.h"

namespace bq::python {
namespace {

using ast::LatexExpr;
using binding::Ref;

bool recursion_error_pending() { return PyErr_ExceptionMatches(PyExc_RecursionError) != 0; }

// A tuple: every element, or InvalidTupleOfExpressions at the first that fails. A recursion
// error is passed on as it is: it says nothing about the element's kind.
std::optional<ExpressionTree> tuple_expression(PyObject* tuple, CallSite& site) {
  bool too_deep = false;
  auto components = collect_tuple_expressions<ExpressionTree>(tuple, [&](PyObject* element) {
    auto converted = extract_expression_like(element, site);
    if (!converted && recursion_error_pending()) too_deep = true;
    return converted;
  });
  if (!components) {
    if (too_deep) {
      PyErr_Clear();
      PyErr_SetString(PyExc_RecursionError,
                      "maximum recursion depth exceeded while converting a value to an expression");
    }
    return std::nullopt;
  }
  return ast::located_expr<ast::LatexPhase>(LatexExpr::Tuple{std::move(*components), {}},
                                            site.span());
}

enum class Step { kDone, kFailed, kNotThisKind };

// A sequence other than str, element by element. An element that fails discards the step
// (the value is then refused as a whole), except for a recursion error, which is raised.
Step sequence_expression(PyObject* object, CallSite& site, std::optional<ExpressionTree>& out) {
  // A long list of str (10^6 labels) is kept as its texts: the List of their literals it stands
  // for is never built unless a pass asks for it.
  if (PyList_CheckExact(object) &&
      static_cast<std::size_t>(PyList_GET_SIZE(object)) >= ast::kTextListFrom) {
    if (std::optional<std::vector<support::Symbol>> texts = listed_texts(object, true);
        texts && support::fast_road(support::FastRoad::kTextList)) {
      const ast::SrcSpan& span = site.span();
      out = ast::located_expr<ast::LatexPhase>(
          ast::make_text_list<ast::LatexPhase>(std::move(*texts), span), span);
      return Step::kDone;
    }
    if (PyErr_Occurred()) return Step::kFailed;  // Ctrl-C
  }
  Ref iterator = Ref::steal(PyObject_GetIter(object));
  if (!iterator) return Step::kNotThisKind;
  std::vector<ExpressionTree> elements;
  // Ctrl-C while a list of 10^6 labels converts: the user is not kept waiting for the release
  // of the elements converted so far.
  const support::ReleaseInBackgroundOnUnwind release_on_interrupt(elements);
  const Py_ssize_t hint = PyObject_LengthHint(object, 0);
  // A hint no vector holds fails as list() fails on it (MemoryError).
  if (hint > 0) support::reserve_count(elements, static_cast<std::uint64_t>(hint));
  if (hint < 0) PyErr_Clear();
  support::InterruptCountdown countdown;  // a list of 10^6 labels takes a while
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    countdown.tick();
    // A str (a label, one of 10^6) is a literal: the checks for model items would only cost.
    auto converted = PyUnicode_CheckExact(item.get()) ? literal_from_python(item.get(), site)
                                                      : extract_expression_like(item.get(), site);
    if (!converted) return recursion_error_pending() ? Step::kFailed : Step::kNotThisKind;
    elements.push_back(std::move(*converted));
  }
  if (PyErr_Occurred()) return recursion_error_pending() ? Step::kFailed : Step::kNotThisKind;
  out = ast::located_expr<ast::LatexPhase>(LatexExpr::List{std::move(elements), {}}, site.span());
  return Step::kDone;
}

// A dict: key, then value, of every entry in order; the first failure is the result.
std::optional<ExpressionTree> dict_expression(PyObject* dict, CallSite& site) {
  std::vector<ast::DictEntries<ast::LatexPhase>::Entry> entries;
  entries.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  // Converting an entry may run user code that changes the dict: the walk guards against it.
  const bool complete = binding::walk_dict(dict, [&](PyObject* key_object, PyObject* value_object) {
    auto key = extract_expression_like(key_object, site);
    if (!key) return false;
    auto value = extract_expression_like(value_object, site);
    if (!value) return false;
    entries.emplace_back(std::move(*key), std::move(*value));
    return true;
  });
  if (!complete) return std::nullopt;
  return ast::located_expr<ast::LatexPhase>(
      LatexExpr::Dict{ast::DictEntries<ast::LatexPhase>(std::move(entries)), {}}, site.span());
}

// A slice's bounds; a bound that fails discards the step (recursion errors excepted).
Step slice_expression(PyObject* slice, CallSite& site, std::optional<ExpressionTree>& out) {
  ast::SliceSpec<ast::LatexPhase> spec;
  std::optional<ExpressionTree>* bounds[] = {&spec.start, &spec.stop, &spec.step};
  const char* names[] = {"start", "stop", "step"};
  for (int k = 0; k < 3; ++k) {
    Ref bound = Ref::steal(PyObject_GetAttrString(slice, names[k]));
    if (!bound) return Step::kNotThisKind;
    if (bound.get() == Py_None) continue;
    auto converted = extract_expression_like(bound.get(), site);
    if (!converted) return recursion_error_pending() ? Step::kFailed : Step::kNotThisKind;
    *bounds[k] = std::move(*converted);
  }
  const ast::SrcSpan& span = site.span();
  out = ast::located_expr(ast::build::slice(ast::located(std::move(spec), span)), span);
  return Step::kDone;
}

PyObject* raise_not_an_expression(PyObject* object) {
  std::optional<std::string> type_name = binding::type_name_text(object);
  if (!type_name) return nullptr;
  return raise_argument_error(
      {diagnostics::ArgumentErrorMessage::NotAnExpression{std::move(*type_name)}});
}

std::optional<ExpressionTree> convert(PyObject* object, CallSite& site) {
  if (const ExpressionTree* tree = expression_tree_if(object)) return *tree;
  const ModelItemConverters& items = model_item_converters();
  if (items.category_label != nullptr) {
    if (auto label = items.category_label(object, site.span())) return label;
    if (PyErr_Occurred()) return std::nullopt;
  }
  if (auto literal = literal_from_python(object, site)) return literal;
  if (items.item != nullptr) {
    if (auto item = items.item(object, site.span())) return item;
    if (PyErr_Occurred()) return std::nullopt;
  }
  if (PyTuple_Check(object)) return tuple_expression(object, site);
  std::optional<ExpressionTree> out;
  if (PySequence_Check(object) && !PyUnicode_Check(object)) {
    const Step step = sequence_expression(object, site, out);
    if (step == Step::kDone) return out;
    if (step == Step::kFailed) return std::nullopt;
    PyErr_Clear();
  }
  if (PyDict_Check(object)) return dict_expression(object, site);
  if (PySlice_Check(object)) {
    const Step step = slice_expression(object, site, out);
    if (step == Step::kDone) return out;
    if (step == Step::kFailed) return std::nullopt;
    PyErr_Clear();
  }
  if (PyCallable_Check(object)) return lambda_from_callable(object, site);
  const double number = PyFloat_AsDouble(object);
  if (!(number == -1.0 && PyErr_Occurred()) && std::isnan(number)) {
    raise_conversion_error(
        ast::ConversionError::CouldNotConvertValue{"the float `nan`", "a number a model can hold"});
    return std::nullopt;
  }
  PyErr_Clear();
  raise_not_an_expression(object);
  return std::nullopt;
}

}  // namespace

ModelItemConverters& model_item_converters() {
  static ModelItemConverters converters;
  return converters;
}

std::optional<ExpressionTree> extract_expression_like(PyObject* object, CallSite& site) {
  if (const ExpressionTree* tree = expression_tree_if(object)) return *tree;  // the common case
  // A Python number (the coefficient of a term written in a loop) is a literal and nothing else:
  // it nests nothing and is no category label. A NaN goes the general way, which refuses it.
  if (PyFloat_CheckExact(object) || PyLong_CheckExact(object)) {
    if (auto literal = literal_from_python(object, site)) return literal;
  } else if (auto literal = numpy_scalar_literal(object, site)) {
    return literal;  // `x[i] * c[i]` with `c` an array: the same literal, without the look-ups
  }
  ConversionDepth depth;
  if (!depth.enter()) return std::nullopt;
  return convert(object, site);
}

std::optional<ExpressionTree> extract_expression_like_argument(binding::Argument argument,
                                                               CallSite& site) {
  auto tree = extract_expression_like(argument.object(), site);
  if (!tree) binding::note_while_processing(argument);
  return tree;
}

}  // namespace bq::python
