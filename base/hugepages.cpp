#include "base/hugepages.h"

#include "base/platform.h"

#include <cstdint>

namespace hugepages {

void prefer(const void* data, qsizetype bytes)
{
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    if (bytes < 0 || std::uintptr_t(bytes) < 2 * kHuge)
        return;
    // Only whole huge pages inside the buffer: the advice never reaches memory beyond it.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(kHuge - 1);
    if (end > begin)
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address inside the buffer, rounded up
        platform::adviseHugePages(reinterpret_cast<void*>(begin), end - begin);
}

}  // namespace hugepages
