// The one printer of the LaTeX document tree, and the escaper of plain text that it and the
// renderers share. Printing walks the tree with a work list, so a tree of any depth prints.
#pragma once

#include <string>
#include <string_view>

#include "ast/latex_node.h"
#include "support/chunked_text.h"
#include "support/debug_writer.h"

namespace bq::ast {

// Writes the text of a node; false as soon as the sink refuses a write (nothing more is
// written then). Into a string it never fails.
bool fmt_latex_node(const LatexNode& node, support::TextSink& sink);
// One argument of a command or environment: {x}, [x], or [x] per node of an MOptArg.
bool fmt_latex_arg(const LatexArg& arg, support::TextSink& sink);
// The whole text, up to the bound of one text (support/text_budget.h): a longer one is refused
// as it passes the bound (support::TextTooLong).
std::string latex_node_text(const LatexNode& node);
// The same for a whole document that is handed on as it is (a Python string): written once, in
// chunks that never move, with the document released before the text is returned.
support::ChunkedText latex_document_text(LatexNode document);
// Appends the text of `node` as math mode writes it (the text between the "$" of a Math node
// around it), refused where that Math node's text would be.
void append_latex_math_text(std::string& out, const LatexNode& node);

// Plain text as text mode (inside \text) writes it: the ten characters # $ % & \ ^ _ { } ~
// replaced by their LaTeX spellings, a Greek letter as inline math ($α$), everything else
// (other non-ASCII characters, blanks, newlines) copied. A Text node printed on its own, or
// inside \text and its kin, is escaped so.
std::string latex_escape(std::string_view text);
std::string latex_escape_owned(std::string text);
// Plain text as math mode writes it, for a Text node inside math: \backslash{} for a
// backslash, \text{\^{}} and \text{\~{}} for caret and tilde, the other eight as in text
// mode, Greek letters kept, every other non-ASCII character set as \text (caf\text{é}).
std::string latex_escape_math(std::string_view text);

}  // namespace bq::ast
