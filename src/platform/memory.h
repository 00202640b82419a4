// Hints to the operating system about large blocks of memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace quern {

// Asks for the block to be backed by huge pages where the system offers them
// on request, so filling a large store takes a fraction of the page faults.
// A hint only: nothing changes where the system has no such pages.
void adviseHugePages(const void* data, size_t bytes);

// Backs the whole pages inside the block with memory now, in one request,
// rather than a page fault at a time as the block is first written.
void prefault(const void* data, size_t bytes);

// A block of memory about to be filled.
struct MemoryBlock {
  const void* data = nullptr;
  size_t bytes = 0;
};

// Faults in blocks about to be filled, on a helper thread, so the system
// clears their fresh pages on another core while the caller parses. Only
// page tables change, never the contents: the caller fills the blocks the
// same whether or not the helper got there first. The destructor stops and
// joins the helper; the blocks must outlive it.
class PageWarmer {
 public:
  PageWarmer() = default;
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // Warms every block from its start, all at the same pace, since a bulk
  // fill advances through them together.
  void start(std::vector<MemoryBlock> blocks);

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace quern
