// The order, copies and teardown of the engine-side records with the latex extension.

#include "egraph/records_impl.h"

namespace bq::egraph {

BQ_INSTANTIATE(LatexExtension)

}  // namespace bq::egraph
