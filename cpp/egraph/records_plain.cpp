// The order, copies and teardown of the engine-side records with the plain extension.

#include "egraph/records_impl.h"

namespace bq::egraph {

BQ_INSTANTIATE(PlainExtension)

}  // namespace bq::egraph
