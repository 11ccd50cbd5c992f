/*
 * Picks the result type of a logical operator by testing for two bools, then for two streams, and
 * turns whatever pair is left into an error value.
 */
#include "typing/logical.h"

#include <memory>
#include <string>

#include "ast/printing/notation.h"
#include "diagnostics/records/type_error.h"
#include "typing/subtyping.h"

namespace bq::typing {
namespace {

// Copies the type into a cell of its own, so the error can outlive the operands the caller passed
// by reference.
diagnostics::TypeRef shared_type(const Type& type) { return std::make_shared<const Type>(type); }

diagnostics::TypingError fail(diagnostics::TypeErrorMessage message) {
  return diagnostics::TypingError::wrap(std::move(message));
}

}  // namespace

std::expected<LogicalJoin, diagnostics::TypingError> join_logical_types(const Type& lhs,
                                                                        const Type& rhs,
                                                                        ast::BinaryLogicalOp op,
                                                                        const ast::SrcSpan& loc) {
  using Message = diagnostics::TypeErrorMessage;
  if (lhs.is<Type::Bool>() && rhs.is<Type::Bool>()) return LogicalJoin{bool_type(), false};
  const auto* a = lhs.get_if<Type::Stream>();
  const auto* b = rhs.get_if<Type::Stream>();
  if (a != nullptr && b != nullptr) {
    // An element of a union may come from either set, so Or and Xor need a type covering both;
    // every other operator takes the meet.
    const bool joins = op == ast::BinaryLogicalOp::Or || op == ast::BinaryLogicalOp::Xor;
    std::optional<TypeRef> element =
        joins ? join_type_pair(a->element, b->element) : meet_type_pair(a->element, b->element);
    if (!element) {
      return std::unexpected(fail(Message{Message::IncompatibleTypes{
          shared_type(a->element->inner), shared_type(b->element->inner), loc}}));
    }
    return LogicalJoin{Type::Stream{std::move(*element)}, true};
  }
  // A bool paired with a stream lands here too, since each test above needs both sides to match.
  std::string kind = "logical operator ";
  ast::write_logical_op(kind, op);
  return std::unexpected(fail(Message{
      Message::BinaryInstanceNotFound{std::move(kind), shared_type(lhs), shared_type(rhs), loc}}));
}

}  // namespace bq::typing
