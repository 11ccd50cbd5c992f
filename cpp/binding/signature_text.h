// The text signature of a function, written from the very `Signature` its arguments are bound
// with, and the docstring that carries it. The interpreter reads `__text_signature__` from a
// docstring whose first line is "name(...)" followed by "\n--\n\n"; `inspect.signature` parses it.
//
//   bind_probe(count, label=None, *rest, flag, option=None)
//   increment($self, by=1)          (a method: `$self` stands for the receiver)
#pragma once

#include <string>

#include "binding/arguments.h"

namespace bq::binding {

// "(count, label=None, *rest, flag, option=None)"; with `with_self`, "($self, ...)".
std::string text_signature(const Signature& signature, bool with_self);

// "<name><text signature>\n--\n\n<doc>" (`doc` may be nullptr).
std::string signature_docstring(const char* name, const Signature& signature, bool with_self,
                                const char* doc);

// The name the interpreter knows the function by: the part of the signature's name after its
// last dot ("increment" for "BorrowProbe.increment").
const char* member_name(const Signature& signature);

}  // namespace bq::binding
