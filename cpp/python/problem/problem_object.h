// The object layouts of the Python classes `Problem` and `Namespace`, and access to the model
// values they hold for the other Python-facing classes (the compiler, the decorator API). Both
// classes are mutable: every access goes through the object's borrow flag, so a Python
// callable run while one entry holds the object cannot change it underneath.
#pragma once

#include <Python.h>

#include <memory>
#include <optional>
#include <string>

#include "ast/src_span.h"
#include "binding/arguments.h"
#include "binding/borrow.h"
#include "binding/class_description.h"
#include "binding/instance.h"
#include "model/namespace.h"
#include "model/problem.h"
#include "model/same_row_typings.h"
#include "model/single_comparison.h"
#include "python/api_hints.h"
#include "python/stub_defaults.h"
#include "typing/subtyping.h"
#include "typing/views/comparison_typing_memo.h"
#include "typing/views/family_typing_memo.h"
#include "typing/views/row_cells.h"

namespace bq::constraint_detection {
struct DetectionMemo;
}

namespace bq::python {

struct ProblemPayload {
  model::Problem problem;
  ast::SrcSpan decl_span;  // the constructor's call; none for a decoded problem
  // What detection found in the problem, until an exclusive borrow (which any change to the
  // problem takes) drops it.
  std::shared_ptr<constraint_detection::DetectionMemo> detection_memo{};
  // The orders of types the problem's definitions found, which the next ones meet again.
  typing::TypeOrderMemo type_orders{};
  // The family defined last, whose typing the next one defined for another row takes.
  typing::FamilyTypingMemo family_typings{};
  typing::ComparisonTypingMemo comparison_typings{};  // constraints of one comparison alike
  model::SingleComparisonMemo comparison_shapes{};    // and their senses and shapes
  model::SameRowTypings same_rows{};    // rows typed afresh, which a row written again takes
  typing::RowCells definition_cells{};  // the cells of the constraint definitions it builds
};

// A problem of many constraints dies on the release thread, the rest of the payload here.
void hand_off_teardown(ProblemPayload& payload) noexcept;

// The problem's detection memo, made when first asked for.
constraint_detection::DetectionMemo* detection_memo_of(ProblemPayload& payload);
using ProblemObject = binding::MutableInstance<ProblemPayload>;

struct NamespacePayload {
  ast::SrcSpan creation_span;
  model::Namespace ns;
};
using NamespaceObject = binding::MutableInstance<NamespacePayload>;

extern binding::ClassDescription problem_class;
extern binding::ClassDescription namespace_class;

// What a new problem is made from: the arguments of the constructor, which `Problem.define`
// takes too.
struct ProblemSettings {
  std::string name;
  model::ProblemSense sense = model::ProblemSense::MINIMIZE;
  std::optional<std::string> description;
};
inline constexpr binding::Parameter kProblemName{.name = "name", .hint = &hints::kStr};
inline constexpr binding::Parameter kProblemSense{.name = "sense",
                                                  .kind = binding::kKeywordOnly,
                                                  .requirement = binding::kOptional,
                                                  .default_text = "...",
                                                  .hint = &hints::kProblemSense,
                                                  .stub_default = &kProblemSenseDefault};
inline constexpr binding::Parameter kProblemDescription{.name = "description",
                                                        .kind = binding::kKeywordOnly,
                                                        .requirement = binding::kOptional,
                                                        .hint = &hints::kOptionalStr};
inline constexpr binding::ParameterList kProblemSettingsParameters{kProblemName, kProblemSense,
                                                                   kProblemDescription};
// `name` (a str), `sense` (a `ProblemSense` member; absent means MINIMIZE) and `description`
// (absent, None or a str), in this order; nullopt with the error and its note set.
std::optional<ProblemSettings> read_problem_settings(
    const binding::Arguments<kProblemSettingsParameters>& bound);

// A new `Problem` object holding `problem` (new reference), or nullptr with the Python error.
PyObject* new_problem_object(model::Problem problem, ast::SrcSpan decl_span);
// A new `Namespace` object holding `ns` (new reference), or nullptr with the Python error.
PyObject* new_namespace_object(model::Namespace ns, ast::SrcSpan creation_span);

// A borrow of a Python `Problem` (or `Namespace`) together with the payload it guards. Empty
// (false) with the Python error set when the object is of another class or the borrow is
// refused ("Already borrowed" / "Already mutably borrowed").
template <class Payload>
class BorrowedPayload {
 public:
  BorrowedPayload() = default;
  // Taken by reference: a borrow by value would be one more moved-from borrow to end.
  BorrowedPayload(binding::Borrow&& borrow, Payload* payload)
      : borrow_(std::move(borrow)), payload_(payload) {}
  explicit operator bool() const { return payload_ != nullptr; }
  Payload& operator*() const { return *payload_; }
  Payload* operator->() const { return payload_; }

 private:
  binding::Borrow borrow_;
  Payload* payload_ = nullptr;
};

BorrowedPayload<ProblemPayload> borrow_problem_shared(PyObject* object);
BorrowedPayload<ProblemPayload> borrow_problem_exclusive(PyObject* object);
// The problem, with its detection run let go as `borrow_problem_exclusive` lets it go, when
// `object` is a problem that no borrow holds: for a change that runs no Python code and keeps
// the interpreter lock, so no borrow can begin meanwhile. nullptr (no error set) otherwise: the
// caller then takes the borrow, which reports a refusal.
ProblemPayload* problem_changeable_now(PyObject* object);
BorrowedPayload<NamespacePayload> borrow_namespace_shared(PyObject* object);
BorrowedPayload<NamespacePayload> borrow_namespace_exclusive(PyObject* object);

}  // namespace bq::python
