#pragma once
// How the process's memory behaves between print jobs.

namespace platform {

// Large blocks (a page's compressed picture, a few megabytes) go back to the system as soon as
// they are freed. By default the allocator raises its threshold for mapping blocks to the largest
// block freed so far, and from then on keeps such blocks in its heap: after a job of photographs
// the process would hold tens of megabytes it no longer uses. Called once, at the start.
void ReturnLargeBlocksAtOnce();

}  // namespace platform
