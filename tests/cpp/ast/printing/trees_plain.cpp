#include "ast/printing/trees_impl.h"

namespace bq::ast::trees {

template struct Trees<PlainPhase>;

}  // namespace bq::ast::trees
