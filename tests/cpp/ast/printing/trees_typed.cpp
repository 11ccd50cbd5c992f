#include "ast/printing/trees_impl.h"

namespace bq::ast::trees {

template struct Trees<TypedPhase>;

}  // namespace bq::ast::trees
