#include "support/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace bq::support {
namespace {

constexpr std::uint64_t kWholeAddressSpace = std::uint64_t{1} << 48;

std::atomic<std::uint64_t> budget_ceiling{kWholeAddressSpace};

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kWholeAddressSpace;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// The process's address space and data segment in bytes, as /proc/self/statm counts them
// (nothing where it cannot be read).
struct ProcessSize {
  std::uint64_t address_space = 0;
  std::uint64_t data = 0;
};
std::optional<ProcessSize> process_size() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return std::nullopt;
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
  const int read = std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared,
                               &text, &library, &data);
  std::fclose(statm);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (read != 6 || page_size <= 0) return std::nullopt;
  const auto page = static_cast<std::uint64_t>(page_size);
  return ProcessSize{size * page, data * page};
}

// The room a soft limit leaves above what the process holds already; the whole address space
// when there is no limit.
std::uint64_t room_under(int resource, std::optional<std::uint64_t> held) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kWholeAddressSpace;
  const auto soft = static_cast<std::uint64_t>(limit.rlim_cur);
  if (!held) return soft;
  return soft > *held ? soft - *held : 0;
}

}  // namespace

std::uint64_t memory_budget_bytes() {
  const std::optional<ProcessSize> held = process_size();
  return std::min({budget_ceiling.load(std::memory_order_relaxed), physical_memory_bytes(),
                   room_under(RLIMIT_AS, held ? std::optional(held->address_space) : std::nullopt),
                   room_under(RLIMIT_DATA, held ? std::optional(held->data) : std::nullopt)});
}

bool room_for_a_thread(std::uint64_t stack_bytes) {
  // Beside the stack, what its first allocations may map (an allocator arena, 64 MiB).
  constexpr std::uint64_t kSpare = std::uint64_t{64} << 20;
  return memory_budget_bytes() >= stack_bytes + kSpare;
}

void map_thread_allocator() {
  void* volatile first = std::malloc(1);  // volatile: not elided with its free
  std::free(first);
}

void cap_memory_budget(std::uint64_t bytes) {
  budget_ceiling.store(bytes, std::memory_order_relaxed);
}

}  // namespace bq::support
