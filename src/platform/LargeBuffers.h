#pragma once

#include <cstddef>

// Asks the system to back a large buffer that is about to be written with huge pages where it
// can (transparent huge pages, on request). Written page by page, a buffer of hundreds of
// megabytes costs a page fault per 4 KiB, which dominates its filling on some machines. Only a
// hint: nothing changes where the system declines, and the buffer's contents are untouched.
void AdviseLargeBuffer(void* begin, std::size_t bytes);
