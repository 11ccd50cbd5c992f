#include "typing/views/row_cells.h"

#include "support/huge_pages.h"

namespace bq::typing {

thread_local RowCells::Slab* RowCells::carving_ = nullptr;

RowCells::~RowCells() {
  if (slab_ != nullptr) retire(slab_);
  if (region_ != nullptr) release(region_);
}

void RowCells::release(Region* region) noexcept {
  if (region->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  ::operator delete(region->block, std::align_val_t(kSlabBytes));
  delete region;
}

RowCells::Slab* RowCells::next_slab() {
  if (region_ == nullptr || region_->cut == kSlabsPerRegion) {
    auto fresh = std::make_unique<Region>();
    fresh->block = static_cast<std::byte*>(
        ::operator new(kSlabBytes* kSlabsPerRegion, std::align_val_t(kSlabBytes)));
    // Faulted in with one call: the rows' cells would fault its fresh pages in one at a time,
    // a trap into the kernel each (a heap block reused is resident, and left as it is).
    support::populate_pages(fresh->block, kSlabBytes * kSlabsPerRegion);
    if (region_ != nullptr) release(region_);
    region_ = fresh.release();
  }
  // The slab holds its region until its last cell is let go of.
  region_->live.fetch_add(1, std::memory_order_relaxed);
  Slab* fresh = ::new (region_->block + kSlabBytes * region_->cut++) Slab;
  fresh->region = region_;
  if (slab_ != nullptr) retire(slab_);
  slab_ = fresh;
  return slab_;
}

}  // namespace bq::typing
