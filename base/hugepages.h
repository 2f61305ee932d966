#pragma once

#include <QtGlobal>

// A group of a million contacts takes buffers of a hundred megabytes. Asked for in small
// pages, each first touch of 4 KiB is a page fault, and on a virtual machine those cost
// more than the work on the bytes; the system is asked for huge pages instead, where it
// gives them on request. Call before the buffer is first written; small buffers and
// systems without huge pages are left as they are.
namespace hugepages {

void prefer(const void* data, qsizetype bytes);

}  // namespace hugepages
