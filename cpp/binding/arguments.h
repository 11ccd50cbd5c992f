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
// Each parameter is declared once; a list of the declarations makes a signature, which gives
// the function its text signature (binding/signature_text.h), and the builders of
// binding/builders.h bind with it before the body runs. The body reads each argument by its
// declaration, so the value and the name in its error note come from the same place, and
// reordering the list cannot make it read another argument:
//
//   constexpr Parameter kRollOperand{"x"}, kRollShift{"shift"};
//   constexpr Parameter kRollAxis{"axis", kKeywordOnly, kOptional};
//   constexpr ParameterList kRollParameters{kRollOperand, kRollShift, kRollAxis};
//   constexpr Signature kRoll{"roll", kRollParameters};          // roll(x, shift, *, axis=None)
//   PyObject* roll(const Arguments<kRollParameters>& bound) {
//     Argument axis = bound[kRollAxis];   // borrowed; axis.object() is nullptr when not given
//     ...                                 // on failure: note_while_processing(axis)
//   }
//
// Reading a parameter the list does not hold (or reading by position) does not compile.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace bq::binding {

struct ApiHint;      // binding/api_hint.h
struct StubDefault;  // binding/api_records.h

// Positional-only parameters (`/` in the text signature) come before every other one.
enum ParameterKind : unsigned char { kPositionalOrKeyword, kKeywordOnly, kPositionalOnly };
enum Requirement : unsigned char { kRequired, kOptional };

// The one declaration of a parameter: a constexpr object that signatures list and bodies read
// their argument by (its address is its identity). What else describes the parameter to users
// belongs here, beside its name.
struct Parameter {
  const char* name = nullptr;
  ParameterKind kind = kPositionalOrKeyword;
  Requirement requirement = kRequired;
  // What the text signature shows as the default of an optional parameter ("None", "1",
  // "''", "..."); the function body applies the default itself.
  const char* default_text = "None";
  // What the package's type stubs show: the hint of the accepted values (argument form), and
  // the default where it is not `default_text` (whose "..." says only that there is one).
  const ApiHint* hint = nullptr;
  const StubDefault* stub_default = nullptr;
};

// The parameters of one or more signatures, in order: references to their declarations.
template <std::size_t N>
struct ParameterList {
  std::array<const Parameter*, N> entries;

  template <class... Declared>
  constexpr ParameterList(const Declared&... parameters) : entries{&parameters...} {
    static_assert(sizeof...(Declared) == N && (std::is_same_v<Declared, Parameter> && ...),
                  "a parameter list names each of its N Parameter declarations");
  }
};
template <class... Declared>
ParameterList(const Declared&...) -> ParameterList<sizeof...(Declared)>;

// The list of one parameter, for bodies generic over which parameter that is.
template <const Parameter& P>
inline constexpr ParameterList<1> kOnly{P};

inline constexpr std::size_t kMaxParameters = 24;

// Positional-or-keyword parameters come first (a required one never follows an optional
// one), then keyword-only ones. `varargs`, when named, collects surplus positional arguments
// (`*args`); `dropped_keywords`, when named (`**kwargs`), makes the binder accept keyword
// arguments that name no parameter and drop them. The checks run at compile time for a
// constexpr signature.
struct Signature {
  const char* function_name = nullptr;
  std::span<const Parameter* const> parameters;
  const char* varargs = nullptr;
  const char* dropped_keywords = nullptr;

  template <std::size_t N>
  constexpr Signature(const char* name, const ParameterList<N>& list,
                      const char* varargs_name = nullptr)
      : Signature(name, std::span<const Parameter* const>(list.entries), varargs_name) {}
  // No named parameters.
  constexpr explicit Signature(const char* name)
      : function_name(name), parameters(), varargs(nullptr) {}
  // Only `*<varargs_name>`.
  static constexpr Signature varargs_only(const char* name, const char* varargs_name) {
    return Signature(name, std::span<const Parameter* const>(), varargs_name);
  }
  // Only `*<varargs_name>` and `**<keywords_name>`, whose keyword arguments are dropped: for a
  // callable that reads its positional arguments alone and ignores keywords.
  static constexpr Signature varargs_dropping_keywords(const char* name, const char* varargs_name,
                                                       const char* keywords_name) {
    Signature signature(name, std::span<const Parameter* const>(), varargs_name);
    signature.dropped_keywords = keywords_name;
    return signature;
  }

  constexpr Signature(const char* name, std::span<const Parameter* const> params,
                      const char* varargs_name)
      : function_name(name), parameters(params), varargs(varargs_name) {
    if (params.size() > kMaxParameters) throw "too many parameters for the argument binder";
    bool keyword_only_seen = false, optional_positional_seen = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Parameter& p = *params[i];
      if (p.requirement == kOptional && p.default_text == nullptr)
        throw "an optional parameter needs a default text";
      for (std::size_t j = 0; j < i; ++j) {
        if (std::string_view(params[j]->name) == p.name) throw "two parameters have the same name";
      }
      if (varargs_name != nullptr && std::string_view(varargs_name) == p.name) {
        throw "the variadic parameter has the name of another parameter";
      }
      if (p.kind == kPositionalOnly && i > 0 && params[i - 1]->kind != kPositionalOnly) {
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
    while (count < parameters.size() && parameters[count]->kind != kKeywordOnly) ++count;
    return count;
  }

  constexpr std::size_t positional_only_count() const {
    std::size_t count = 0;
    while (count < parameters.size() && parameters[count]->kind == kPositionalOnly) ++count;
    return count;
  }

  // The required positional parameters, which come first.
  constexpr std::size_t required_positional_count() const {
    std::size_t count = 0;
    while (count < positional_count() && parameters[count]->requirement == kRequired) ++count;
    return count;
  }

  constexpr bool requires_a_keyword() const {
    for (std::size_t i = positional_count(); i < parameters.size(); ++i)
      if (parameters[i]->requirement == kRequired) return true;
    return false;
  }
};

// One bound argument with the parameter it was bound to.
class Argument {
 public:
  constexpr Argument(PyObject* object, const Parameter& parameter)
      : object_(object), parameter_(&parameter) {}

  // Borrowed; nullptr when an optional parameter was not given.
  PyObject* object() const { return object_; }
  bool given() const { return object_ != nullptr; }
  const Parameter& parameter() const { return *parameter_; }
  const char* name() const { return parameter_->name; }
  bool is(const Parameter& parameter) const { return parameter_ == &parameter; }

 private:
  PyObject* object_;
  const Parameter* parameter_;
};

// Every argument of a call with its parameter, in signature order: for a body shared by several
// parameter lists, which tells the arguments apart by `Argument::is`.
class ArgumentRange {
 public:
  class Iterator {
   public:
    Argument operator*() const { return Argument(*value_, **parameter_); }
    Iterator& operator++() {
      ++value_;
      ++parameter_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return parameter_ != other.parameter_; }

   private:
    friend class ArgumentRange;
    Iterator(PyObject* const* value, const Parameter* const* parameter)
        : value_(value), parameter_(parameter) {}
    PyObject* const* value_;
    const Parameter* const* parameter_;
  };

  ArgumentRange(std::span<const Parameter* const> parameters, PyObject* const* values)
      : parameters_(parameters), values_(values) {}
  Iterator begin() const { return Iterator(values_, parameters_.data()); }
  Iterator end() const {
    return Iterator(values_ + parameters_.size(), parameters_.data() + parameters_.size());
  }

 private:
  std::span<const Parameter* const> parameters_;
  PyObject* const* values_;
};

// What the binder fills: one borrowed value per parameter (nullptr when an optional parameter
// was not given) and the surplus positional arguments. Bodies read it as `Arguments<list>`; a
// body that reads no named argument (only `rest()`, or nothing) may take it as it is.
class BoundArguments {
 public:
  // The surplus positional arguments (empty unless the signature is variadic).
  std::span<PyObject* const> rest() const { return rest_; }

 protected:
  PyObject* const* values() const { return values_.data(); }

 private:
  friend bool bind_core(const Signature&, PyObject* const*, Py_ssize_t, PyObject*, PyObject* const*,
                        BoundArguments&);
  template <const Signature& Sig>
  friend bool bind_vectorcall(PyObject* const*, Py_ssize_t, PyObject*, BoundArguments&);
  std::array<PyObject*, kMaxParameters> values_{};
  std::span<PyObject* const> rest_;
};

// Whether two parameter declarations are one, at compile time. A list's names are distinct (a
// signature's checks), so the name tells them apart. The declarations' addresses would say it
// directly, but under GCC's null-pointer sanitizer the comparison of two inline variables'
// addresses is not a constant expression, and the sanitized build of the extension fails.
consteval bool same_declaration(const Parameter& held, const Parameter& parameter) {
  return std::string_view(held.name) == std::string_view(parameter.name) &&
         held.kind == parameter.kind && held.requirement == parameter.requirement;
}

// The arguments of a call bound with a signature of `List`, read by the parameters'
// declarations. The position of a declaration is found at compile time: a parameter that
// `List` does not hold is a compile-time error, and a read costs one load.
template <const auto& List>
class Arguments : public BoundArguments {
 public:
  static constexpr std::span<const Parameter* const> kParameters{List.entries};

  // Whether the list holds `parameter`: for a body generic over lists (`if constexpr`).
  static consteval bool holds(const Parameter& parameter) {
    for (const Parameter* held : kParameters) {
      if (same_declaration(*held, parameter)) return true;
    }
    return false;
  }

  class Key {
   public:
    consteval Key(const Parameter& parameter) : index_(position_of(parameter)) {}

   private:
    friend class Arguments;
    static consteval std::size_t position_of(const Parameter& parameter) {
      for (std::size_t i = 0; i < kParameters.size(); ++i) {
        if (same_declaration(*kParameters[i], parameter)) return i;
      }
      throw "this parameter is not in the function's parameter list";
    }
    std::size_t index_;
  };

  Argument operator[](Key key) const {
    return Argument(values()[key.index_], *kParameters[key.index_]);
  }
  ArgumentRange all() const { return ArgumentRange(kParameters, values()); }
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

// bind_arguments for a signature known at compile time. A call that names no keyword and passes
// every required positional argument and no surplus one (`p.Constraint(name, row)` in a loop)
// binds as the binder would bind it, without its checks, which can find nothing wrong with it:
// each given value at its position, nothing else. Any other call takes the binder, which says
// what is wrong.
template <const Signature& Sig>
inline bool bind_vectorcall(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            BoundArguments& bound) {
  constexpr std::size_t kPositional = Sig.positional_count();
  constexpr std::size_t kRequired = Sig.required_positional_count();
  constexpr std::size_t kParameters = Sig.parameters.size();
  if constexpr (!Sig.requires_a_keyword()) {
    const auto given = static_cast<std::size_t>(nargs);
    if (kwnames == nullptr && given >= kRequired && given <= kPositional) {
      for (std::size_t i = 0; i < kParameters; ++i)
        bound.values_[i] = i < given ? args[i] : nullptr;
      bound.rest_ = {};
      return true;
    }
  }
  return bind_arguments(Sig, args, nargs, kwnames, bound);
}

// A new tuple of the surplus positional arguments.
PyObject* rest_as_tuple(const BoundArguments& bound);

// Adds the note "while processing '<parameter>'" to the pending exception (after an argument
// failed to convert). A failure to add the note is ignored; the exception stays.
void note_while_processing(const char* parameter);
inline void note_while_processing(const Argument& argument) {
  note_while_processing(argument.name());
}

}  // namespace bq::binding
