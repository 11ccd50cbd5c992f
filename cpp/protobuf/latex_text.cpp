/*
 * Copies out the text of a raw LaTeX node, empty text included, and raises an internal error for
 * other forms.
 */
#include "protobuf/latex_text.h"

#include <variant>

#include "support/internal_error.h"

namespace bq::protobuf {

std::string latex_document_text(const ast::LatexNode& node) {
  if (const auto* raw = std::get_if<ast::LatexNode::Raw>(&node.node)) return raw->text;
  support::throw_internal_error(
      "the LaTeX document printer is missing: cannot write a LaTeX node other than raw text");
}

}  // namespace bq::protobuf
