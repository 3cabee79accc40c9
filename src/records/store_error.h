#pragma once

#include <stdexcept>

namespace nomeva {

// A failure of the local store; the message is Italian and may be shown as it is.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace nomeva
