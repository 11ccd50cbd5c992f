#include "typing/views/row_cells.h"

namespace bq::typing {

RowCells::~RowCells() {
  if (slab_ != nullptr) release(slab_);
}

RowCells::Slab* RowCells::next_slab() {
  Slab* fresh = new Slab;
  if (slab_ != nullptr) release(slab_);
  slab_ = fresh;
  return slab_;
}

}  // namespace bq::typing
