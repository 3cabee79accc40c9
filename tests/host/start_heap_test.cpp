/*
 * Checks that ordinary heap blocks come from memory advised for huge pages once prepareStartHeap
 * has run. The test allocates and keeps 2000 blocks, reads the process map afterwards, and matches
 * block addresses against the advised ranges. Because the blocks are still owned when the map is
 * read, the addresses and the ranges describe the same state of the heap.
 */
#include "host/start_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool hugePagesAdvised = false;
};

// The process's memory map, with the flag madvise(MADV_HUGEPAGE) sets ("hg").
std::vector<Mapping> mappings()
{
    std::vector<Mapping> out;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        // A header line opens with a hexadecimal range such as 7f00-8f00 and a space. Requiring
        // the dash to be the first non-hex character keeps attribute lines out.
        if (dash != std::string::npos && space != std::string::npos && dash < space
            && line.find_first_not_of("0123456789abcdef") == dash) {
            Mapping m;
            m.begin = std::stoull(line.substr(0, dash), nullptr, 16);
            m.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            out.push_back(m);
        } else if (line.rfind("VmFlags:", 0) == 0 && !out.empty()) {
            // Attributes follow their header in smaps, so these flags belong to the mapping added
            // last.
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                if (flag == "hg")
                    out.back().hugePagesAdvised = true;
        }
    }
    return out;
}

TEST(StartHeap, SmallAllocationsAfterwardsLandInTheHugePageRegion)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is prepared on glibc only";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator takes the place of glibc's";
#else
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    nomeva::host::prepareStartHeap();
    // What start-up allocates: many small pieces, and a few of several hundred KiB.
    std::vector<std::unique_ptr<char[]>> pieces;
    // Indices 0, 100, 200 and so on get 300 KiB, which makes 20 large blocks among 1980 of 64
    // bytes.
    for (int i = 0; i < 2000; ++i)
        pieces.push_back(std::make_unique<char[]>(i % 100 == 0 ? 300 * 1024 : 64));
    const auto maps = mappings();
    std::uintptr_t advised = 0;
    for (const auto& m : maps)
        if (m.hugePagesAdvised)
            advised += m.end - m.begin;
    // The bound is 32 shifted by 20 bits, or 33554432 bytes, summed over the advised mappings.
    EXPECT_GE(advised, std::uintptr_t{32} << 20);
    // Earlier frees of this process may serve the first pieces; the later ones come from the
    // grown heap.
    int inside = 0;
    for (std::size_t i = pieces.size() - 500; i < pieces.size(); ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(pieces[i].get());
        for (const auto& m : maps)
            if (m.hugePagesAdvised && address >= m.begin && address < m.end) {
                ++inside;
                break;
            }
    }
    EXPECT_EQ(inside, 500);
#endif
}

} // namespace
