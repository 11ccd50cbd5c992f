#include "ast/printing/trees_impl.h"

namespace bq::ast::trees {

template struct Trees<LatexPhase>;

}  // namespace bq::ast::trees
