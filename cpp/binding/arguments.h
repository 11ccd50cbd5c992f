// Argument binding for functions called with METH_FASTCALL | METH_KEYWORDS, from a static
// description of the parameters. Failures are the built-in TypeError with the interpreter's
// own wording:
//   f() missing 1 required positional argument: 'a'
//   f() missing 2 required keyword arguments: 'a' and 'b'
//   f() takes 2 positional arguments but 3 were given
//   f() takes from 1 to 2 positional arguments but 3 were given
//   f() got an unexpected keyword argument 'z'
//   f() got multiple values for argument 'a'
// A method's name is written "Class.method" in the signature so that errors read
// "Class.method() ...".
//
// The same table gives the function its text signature (binding/signature_text.h), and the
// builders of binding/builders.h bind with it before the function body runs:
//
//   constexpr Parameter kRollParameters[] = {{"x"}, {"shift"}, {"axis", kKeywordOnly, kOptional}};
//   constexpr Signature kRoll{"roll", kRollParameters};          // roll(x, shift, *, axis=None)
//   PyObject* roll(const BoundArguments& bound) {
//     PyObject* axis = bound[2];   // borrowed; nullptr when not given
//     ...
//   }
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace bq::binding {

// Positional-only parameters (`/` in the text signature) come before every other one.
enum ParameterKind : unsigned char { kPositionalOrKeyword, kKeywordOnly, kPositionalOnly };
enum Requirement : unsigned char { kRequired, kOptional };

struct Parameter {
  const char* name = nullptr;
  ParameterKind kind = kPositionalOrKeyword;
  Requirement requirement = kRequired;
  // What the text signature shows as the default of an optional parameter ("None", "1",
  // "''", "..."); the function body applies the default itself.
  const char* default_text = "None";
};

inline constexpr std::size_t kMaxParameters = 24;

// Positional-or-keyword parameters come first (a required one never follows an optional
// one), then keyword-only ones. `varargs`, when named, collects surplus positional arguments
// (`*args`). The checks run at compile time for a constexpr signature.
struct Signature {
  const char* function_name = nullptr;
  std::span<const Parameter> parameters;
  const char* varargs = nullptr;

  template <std::size_t N>
  constexpr Signature(const char* name, const Parameter (&params)[N],
                      const char* varargs_name = nullptr)
      : Signature(name, std::span<const Parameter>(params), varargs_name) {}
  // No named parameters.
  constexpr explicit Signature(const char* name)
      : function_name(name), parameters(), varargs(nullptr) {}
  // Only `*<varargs_name>`.
  static constexpr Signature varargs_only(const char* name, const char* varargs_name) {
    return Signature(name, std::span<const Parameter>(), varargs_name);
  }

  constexpr Signature(const char* name, std::span<const Parameter> params, const char* varargs_name)
      : function_name(name), parameters(params), varargs(varargs_name) {
    if (params.size() > kMaxParameters) throw "too many parameters for the argument binder";
    bool keyword_only_seen = false, optional_positional_seen = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Parameter& p = params[i];
      if (p.requirement == kOptional && p.default_text == nullptr)
        throw "an optional parameter needs a default text";
      for (std::size_t j = 0; j < i; ++j) {
        if (std::string_view(params[j].name) == p.name) throw "two parameters have the same name";
      }
      if (varargs_name != nullptr && std::string_view(varargs_name) == p.name) {
        throw "the variadic parameter has the name of another parameter";
      }
      if (p.kind == kPositionalOnly && i > 0 && params[i - 1].kind != kPositionalOnly) {
        throw "a positional-only parameter follows another kind";
      }
      if (p.kind == kKeywordOnly) {
        keyword_only_seen = true;
      } else {
        if (keyword_only_seen) throw "a positional parameter follows a keyword-only one";
        if (p.requirement == kRequired && optional_positional_seen) {
          throw "a required positional parameter follows an optional one";
        }
        optional_positional_seen |= p.requirement == kOptional;
      }
    }
  }

  constexpr bool variadic() const { return varargs != nullptr; }

  constexpr std::size_t positional_count() const {
    std::size_t count = 0;
    while (count < parameters.size() && parameters[count].kind != kKeywordOnly) ++count;
    return count;
  }

  constexpr std::size_t positional_only_count() const {
    std::size_t count = 0;
    while (count < parameters.size() && parameters[count].kind == kPositionalOnly) ++count;
    return count;
  }
};

// The outcome of a successful binding: one borrowed value per parameter (nullptr when an
// optional parameter was not given) and the surplus positional arguments.
class BoundArguments {
 public:
  PyObject* operator[](std::size_t index) const { return values_[index]; }
  bool given(std::size_t index) const { return values_[index] != nullptr; }
  // The surplus positional arguments (empty unless the signature is variadic).
  std::span<PyObject* const> rest() const { return rest_; }

 private:
  friend bool bind_core(const Signature&, PyObject* const*, Py_ssize_t, PyObject*, PyObject* const*,
                        BoundArguments&);
  std::array<PyObject*, kMaxParameters> values_{};
  std::span<PyObject* const> rest_;
};

// Binds a vectorcall argument vector. Returns false with the TypeError set on a mismatch.
bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, BoundArguments& bound);

// The same for the tuple-and-dict calling convention (`tp_new`, `tp_call`); `kwargs` may be
// nullptr. The bound values are borrowed from `args` and `kwargs`.
bool bind_arguments(const Signature& signature, PyObject* args, PyObject* kwargs,
                    BoundArguments& bound);

// The shared core: keyword names in `kwnames`, their values in `kwvalues`.
bool bind_core(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames, PyObject* const* kwvalues, BoundArguments& bound);

// A new tuple of the surplus positional arguments.
PyObject* rest_as_tuple(const BoundArguments& bound);

// Adds the note "while processing '<parameter>'" to the pending exception (after a named
// parameter failed to convert). A failure to add the note is ignored; the exception stays.
void note_while_processing(const char* parameter);

}  // namespace bq::binding
