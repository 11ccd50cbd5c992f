// The message of a catalogued variant: its entry's template filled with the variant's fields.
#pragma once

#include <string>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/template_fill.h"

namespace bq::diagnostics {

std::string catalogue_message(const DiagnosticCode& code, const TemplateArgs& args);

}  // namespace bq::diagnostics
