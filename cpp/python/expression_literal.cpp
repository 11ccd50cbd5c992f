// The literal step of the ExpressionLike conversion.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "python/expression_like.h"
#include "python/recent_literals.h"
#include "python/small_int.h"

namespace bq::python {
namespace {

using ast::LatexPhase;
using Value = ast::LiteralValue<LatexPhase>;

// The value's alternative goes into the node's literal once: a number of a loop's term is not
// moved from value to literal to node.
template <class Alternative>
ExpressionTree literal_node(Alternative value, const ast::SrcSpan& span) {
  return ast::located_node<LatexPhase>(
      ast::LatexExpr::Literal{ast::Located<Value>{Value(std::move(value)), span}, {}}, span);
}

// The numbers a loop writes (`2.5 * x[i]`, `... <= 1`) are written again at the same sites: their
// literals are shared (recent_literals.h).
ExpressionTree float_literal(double number, const ast::SrcSpan& span) {
  return RecentLiterals::of_process().literal(
      RecentLiterals::Kind::Float, std::bit_cast<std::uint64_t>(number), span, span, [&] {
        return literal_node(Value::Float{ast::located(number, span), {}}, span);
      });
}
ExpressionTree integer_literal(std::int64_t integer, const ast::SrcSpan& span) {
  return RecentLiterals::of_process().literal(
      RecentLiterals::Kind::Integer, static_cast<std::uint64_t>(integer), span, span, [&] {
        return literal_node(Value::Integer{ast::located(integer, span), {}}, span);
      });
}

// A NumPy boolean scalar: type `bool_` (NumPy 1) or `bool` (NumPy 2) of module "numpy".
bool is_numpy_bool(PyObject* object) {
  const char* name = Py_TYPE(object)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// A string's or a truth value's literal; nothing for any other object.
std::optional<ExpressionTree> text_or_truth_literal(PyObject* object, CallSite& site) {
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data != nullptr) {
      const ast::SrcSpan& span = site.span();
      return literal_node(
          Value::String{ast::located(std::string(data, static_cast<std::size_t>(size)), span), {}},
          span);
    }
    PyErr_Clear();
  }
  if (PyBool_Check(object) || is_numpy_bool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth >= 0) {
      const ast::SrcSpan& span = site.span();
      return literal_node(Value::Bool{ast::located(truth == 1, span), {}}, span);
    }
    PyErr_Clear();
  }
  return std::nullopt;
}

}  // namespace

ExpressionTree integer_literal_at(std::int64_t value, CallSite& site) {
  return integer_literal(value, site.span());
}
ExpressionTree float_literal_at(double value, CallSite& site) {
  return float_literal(value, site.span());
}

std::optional<ExpressionTree> literal_from_python(PyObject* object, CallSite& site) {
  // A float has no integer conversion: go straight to its value instead of raising and
  // clearing the integer conversion's error.
  if (PyFloat_CheckExact(object)) {
    const double number = PyFloat_AS_DOUBLE(object);
    if (std::isnan(number)) return std::nullopt;
    const ast::SrcSpan& span = site.span();
    return float_literal(number, span);
  }
  if (std::optional<std::int64_t> small = small_int_value(object))
    return integer_literal(*small, site.span());
  // An object with neither conversion (a model item, a callable) would raise and clear two
  // errors below: formatting their messages cost more than the rest of its conversion.
  const PyNumberMethods* number_slots = Py_TYPE(object)->tp_as_number;
  // A float subclass without an integer conversion (NumPy's float64) is its stored value, as
  // the conversions below would find after raising and clearing the integer one's error.
  if (PyFloat_Check(object) && (number_slots == nullptr || number_slots->nb_index == nullptr)) {
    const double number = PyFloat_AS_DOUBLE(object);
    if (std::isnan(number)) return std::nullopt;
    const ast::SrcSpan& span = site.span();
    return float_literal(number, span);
  }
  if (!PyLong_Check(object) && (number_slots == nullptr || (number_slots->nb_index == nullptr &&
                                                            number_slots->nb_float == nullptr)))
    return text_or_truth_literal(object, site);
  const long integer = PyLong_AsLong(object);
  if (!(integer == -1 && PyErr_Occurred())) {
    const ast::SrcSpan& span = site.span();
    return integer_literal(integer, span);
  }
  PyErr_Clear();
  const double number = PyFloat_AsDouble(object);
  if (!(number == -1.0 && PyErr_Occurred())) {
    if (std::isnan(number)) return std::nullopt;  // no model number; reported at the end
    const ast::SrcSpan& span = site.span();
    return float_literal(number, span);
  }
  PyErr_Clear();
  return text_or_truth_literal(object, site);
}

}  // namespace bq::python
