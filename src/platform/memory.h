// Hints to the operating system about large blocks of memory.
#pragma once

#include <cstddef>

namespace quern {

// Asks for the block to be backed by huge pages where the system offers them
// on request, so filling a large store takes a fraction of the page faults.
// A hint only: nothing changes where the system has no such pages.
void adviseHugePages(const void* data, size_t bytes);

}  // namespace quern
