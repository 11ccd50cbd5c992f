// The text under which the schema stores a LaTeX document node (a node's custom LaTeX and a
// set style's element). Every such text goes through this one function.
#pragma once

#include <string>

#include "ast/latex_node.h"

namespace bq::protobuf {

// Raw text is stored as it stands. The other node forms need the LaTeX document printer,
// which is not part of this build yet: they fail with an internal error naming it (the Python
// API builds raw text only).
std::string latex_document_text(const ast::LatexNode& node);

}  // namespace bq::protobuf
