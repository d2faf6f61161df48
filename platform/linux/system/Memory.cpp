#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

void ReturnLargeBlocksAtOnce() {
  // A fixed threshold also stops the allocator from adapting it (and the trim threshold) upwards.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace platform
