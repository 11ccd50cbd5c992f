// Literal values in typing: the typed form of a literal, the type a literal gets, and reading
// a literal expression as a constant (array dimensions, sizes of patterns).
#pragma once

#include <cstdint>
#include <variant>

#include "ast/conversion_error.h"
#include "ast/expr.h"
#include "typing/type_terms.h"

namespace bq::typing {

// The type of an integer literal: int below 0, binary for 0 and 1, natural above (static).
Type integer_literal_type(std::int64_t value);
// The literal value's own type (a string value is `String`; its node is a literal type).
Type literal_value_type(const ast::LiteralValue<ast::LatexPhase>& literal);
// The literal value's own type, one cell for all literals of its kind (which lives as long as
// the process: a reader of it needs no count of its own).
const ast::Rc<Type>& shared_literal_value_type(const ast::LiteralValue<ast::LatexPhase>& literal);
// The typed literal value, same variant and value, its extension recording its own type.
ast::LiteralValue<Phase> repack_literal_type(const ast::LiteralValue<ast::LatexPhase>& literal);
// The same, recording `own_type`: the literal's own type, in a cell of the caller's.
ast::LiteralValue<Phase> repack_literal_type(const ast::LiteralValue<ast::LatexPhase>& literal,
                                             ast::Rc<Type> own_type);

// A non-negative integer literal, or a non-negative whole float literal that fits 64 bits.
template <class P>
std::variant<std::uint64_t, ast::ConversionError> expect_literal_unsigned(
    const ast::Located<ast::AstExpr<P>>& expr);
// An integer or float literal as a float.
template <class P>
std::variant<double, ast::ConversionError> expect_literal_float(
    const ast::Located<ast::AstExpr<P>>& expr);

// A typed Literal node holding n, typed as the static natural, without a span.
ExprRef typed_natural_literal(std::int64_t n);
// A typed Literal node holding n, typed as an integer literal is, without a span.
ExprRef typed_integer_literal(std::int64_t n);

}  // namespace bq::typing
