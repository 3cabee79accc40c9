#pragma once

#include "common/json.h"
#include "records/data_service.h"

namespace nomeva {

// The user profile as last read or saved. Every change saves the current profile merged
// with the change and keeps what was stored.
class CurrentProfile {
public:
    explicit CurrentProfile(DataService& data) : data_(data) {}

    const Json& get() const { return profile_; }
    void set(Json profile) { profile_ = std::move(profile); }
    // Throws StoreError when the save fails; the current profile then stays as it was.
    const Json& update(const Json& change);
    DataService& data() { return data_; }

private:
    DataService& data_;
    Json profile_ = Json::object();
};

} // namespace nomeva
