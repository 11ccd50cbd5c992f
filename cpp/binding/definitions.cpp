/*
 * Builds an interpreter method table entry whose name and text signature come from the same
 * `Signature`.
 */
#include "binding/definitions.h"

#include "binding/signature_text.h"

namespace bq::binding::detail {

PyMethodDef method_def_of(const CallableFields& fields, std::string& doc_storage) {
  const char* name = member_name(*fields.signature);
  doc_storage = signature_docstring(name, *fields.signature, fields.with_self, fields.doc);
  // The entry points into `doc_storage`, so changing or moving that string afterwards can leave
  // `ml_doc` dangling.
  return PyMethodDef{name, fields.entry(), fields.flags, doc_storage.c_str()};
}

}  // namespace bq::binding::detail
