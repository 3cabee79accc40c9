/*
 * Draws uniform integers from a 64-bit Mersenne Twister, seeded by default from the system's
 * random device.
 */
#include "common/random.h"

namespace nomeva {

SystemRandom::SystemRandom() : engine_(std::random_device{}()) {}

std::uint64_t SystemRandom::below(std::uint64_t bound)
{
    // For 0, bound - 1 would wrap around.
    if (bound == 0)
        return 0;
    std::uniform_int_distribution<std::uint64_t> dist(0, bound - 1);
    return dist(engine_);
}

} // namespace nomeva
