/*
 * Page-level hints through madvise, compiled to nothing where the advice values are not defined.
 * Both hint functions round inward to alignment, so no request reaches outside the block.
 * PageWarmer runs populate in slices on a thread it owns; its destructor sets stop_, which ends
 * the loop after the current slice, and then joins.
 */
#include "platform/memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quern {

namespace {

// 2 MiB, the huge page size used throughout.
constexpr uintptr_t kHuge = uintptr_t(2) << 20;

#if defined(MADV_POPULATE_WRITE)
// The whole pages inside [from, to): madvise wants page-aligned starts.
void populate(uintptr_t from, uintptr_t to) {
  const uintptr_t page = 4096;
  from = (from + page - 1) & ~(page - 1);
  to &= ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
#endif

}  // namespace

void adviseHugePages(const void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  if (bytes < 2 * kHuge) return;  // too small to hold a whole huge page
  // For data at 0x1F0000 holding 6 MiB, from rounds up to 0x200000 and to down from 0x7F0000 to
  // 0x600000, so 4 MiB is advised.
  uintptr_t from = (uintptr_t(data) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t to = (uintptr_t(data) + bytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void prefault(const void* data, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  populate(uintptr_t(data), uintptr_t(data) + bytes);
#else
  (void)data;
  (void)bytes;
#endif
}

PageWarmer::~PageWarmer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PageWarmer::start(std::vector<MemoryBlock> blocks) {
#if defined(MADV_POPULATE_WRITE)
  if (thread_.joinable()) return;
  size_t total = 0;
  for (const MemoryBlock& b : blocks) total += b.bytes;
  if (total < 16 * kHuge) return;  // small fills gain nothing from a thread
  thread_ = std::thread([this, blocks = std::move(blocks)] {
    constexpr int kSteps = 256;
    // Each block is cut into 256 slices, and slice k of every block is warmed before slice k+1 of
    // any.
    for (int step = 0; step < kSteps && !stop_; ++step)
      for (const MemoryBlock& b : blocks) {
        uintptr_t base = uintptr_t(b.data);
        populate(base + b.bytes * size_t(step) / kSteps, base + b.bytes * size_t(step + 1) / kSteps);
      }
  });
#else
  (void)blocks;
#endif
}

}  // namespace quern
