/*
 * Produces the text of an error by finding the catalogue row for its code and filling that row's
 * message template with the supplied arguments.
 */
#include "diagnostics/catalogue/catalogue_message.h"

#include "diagnostics/catalogue/catalogue.h"

namespace bq::diagnostics {

// The names in `args` have to agree with the fields of the row's template, and the compiler cannot
// check this because templates are plain strings. TE 508, for instance, has the template "Division
// by zero: `{lhs} / 0`" and so needs a field called lhs. Renaming a field in the table therefore
// means changing the callers that supply it too.
std::string catalogue_message(const DiagnosticCode& code, const TemplateArgs& args) {
  // The lookup goes through entry_for(), so a code without a row raises an internal error before
  // any filling starts, and no null template pointer can arise from a failed search.
  return fill_template(entry_for(code).message_template, args);
}

}  // namespace bq::diagnostics
