#include "model/constraint_cells.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "support/main_thread.h"

namespace bq::model::constraint_cells {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kCellAlign = alignof(std::max_align_t);

// At the start of each block, which is aligned at its size: a cell finds its block by masking
// its address. `live` counts the block's live cells, and one more while it is a thread's open
// block.
struct BlockHead {
  std::atomic<std::size_t> live;
};
constexpr std::size_t kFirstCell = (sizeof(BlockHead) + kCellAlign - 1) / kCellAlign * kCellAlign;

void release(BlockHead* head) noexcept {
  if (head->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  head->~BlockHead();
  ::operator delete (static_cast<void*>(head), std::align_val_t{kBlockBytes});
}

// The thread's block the next cells are cut from; let go when the thread ends.
struct OpenBlock {
  std::byte* next = nullptr;
  std::byte* end = nullptr;
  BlockHead* head = nullptr;
  OpenBlock() = default;
  OpenBlock(const OpenBlock&) = delete;
  OpenBlock& operator=(const OpenBlock&) = delete;
  ~OpenBlock() {
    if (head != nullptr) release(head);
    head = nullptr;  // a cell cut at exit after this opens a block of its own
  }
};
// The main thread's beside every other thread's: a thread_local of a shared library is reached
// through a call into the dynamic loader, and a loop writing rows on the main thread cuts a cell
// a row.
constinit OpenBlock main_open_block;
thread_local OpenBlock open_block;

// Out of line: a block holds some 400 definitions.
[[gnu::noinline]] void open_new_block(OpenBlock& open) {
  void* room = ::operator new (kBlockBytes, std::align_val_t{kBlockBytes});
  auto* head = new (room) BlockHead{1};
  if (open.head != nullptr) release(open.head);
  open.head = head;
  open.next = static_cast<std::byte*>(room) + kFirstCell;
  open.end = static_cast<std::byte*>(room) + kBlockBytes;
}

}  // namespace

void* take(std::size_t bytes) {
  const std::size_t size = (bytes + kCellAlign - 1) / kCellAlign * kCellAlign;
  OpenBlock& open = support::on_main_thread() ? main_open_block : open_block;
  if (open.head == nullptr || static_cast<std::size_t>(open.end - open.next) < size) [[unlikely]]
    open_new_block(open);
  open.head->live.fetch_add(1, std::memory_order_relaxed);
  void* cell = open.next;
  open.next += size;
  return cell;
}

void give(void* cell) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(cell);
  release(reinterpret_cast<BlockHead*>(address & ~(std::uintptr_t{kBlockBytes} - 1)));
}

}  // namespace bq::model::constraint_cells
