#pragma once

namespace nomeva::host {

// Start-up allocates tens of megabytes in small pieces (ten years of history, every widget of
// every screen). Taking them from the kernel 4 KiB at a time cost about a fifth of the start on
// a virtual machine, so the heap is grown once, up front, and offered huge pages. Call first
// thing in main, before any thread starts. Does nothing where the C library is not glibc.
void prepareStartHeap();

// Once the first screen is drawn: large blocks are mapped apart again and freed memory goes back
// to the system as glibc does by default, so a long session does not keep its peak.
void settleHeapAfterStart();

} // namespace nomeva::host
