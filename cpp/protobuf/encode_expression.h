// Writing one typed expression as the schema's node list: its nodes in post-order, each
// distinct node once (equal subtrees with equal LaTeX settings share one node, whatever their
// spans), every child before its parent and the root last.
#pragma once

#include <expected>

#include "ast/latex_metadata.h"
#include "diagnostics/encode_error.h"
#include "protobuf/expr_messages.h"
#include "typing/type_terms.h"

namespace bq::protobuf {

LatexMetadataMsg latex_metadata_to_message(const ast::LaTeXMetadata& metadata);

// The node list of `expr`, numbered from 0. A signature node anywhere fails the whole walk
// with SerializationUnsupported ("Expression::Sig"). The walk keeps its own stack, and a
// subtree reached again through a shared cell costs one lookup.
std::expected<ExprMsg, diagnostics::EncodeError> walk_expression_into_fresh_map(
    const typing::LocatedExpr& expr);

}  // namespace bq::protobuf
