// A long text written in chunks (a document's LaTeX), or printed into one string (a problem's
// printed text), handed to Python as one `str`, copied straight into the string object a piece
// at a time, each piece given back as it is copied: the text is never held whole twice on the
// C++ side, nor beside the string in full.
#pragma once

#include <Python.h>

#include <string>

#include "support/chunked_text.h"

namespace bq::python {

// A new `str` (new reference), or nullptr with the error set (a MemoryError, or the decoding
// error of a text that is not UTF-8).
PyObject* new_chunked_text(support::ChunkedText text);

// The same for a text printed into one string.
PyObject* new_text_giving_back(std::string text);
// The same for a text whose start is in chunks and the rest in one string (either may be empty):
// a text all in the string is not copied into chunks first.
PyObject* new_text_giving_back(support::ChunkedText head, std::string tail);

}  // namespace bq::python
