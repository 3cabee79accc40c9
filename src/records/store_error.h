#pragma once

#include <stdexcept>

namespace nomeva {

// A failure of the local store; the message is Italian and may be shown as it is.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store file is not a database or fails its integrity check. Only this failure lets the
// file be set aside; every other one (disk full, busy, read-only, I/O) leaves it alone.
class StoreDamagedError : public StoreError {
public:
    using StoreError::StoreError;
};

} // namespace nomeva
