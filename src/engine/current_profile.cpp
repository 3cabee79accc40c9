/*
 * Overlays a change's top-level keys on the profile, saves it and keeps what the save returns.
 */
#include "engine/current_profile.h"

namespace nomeva {

const Json& CurrentProfile::update(const Json& change)
{
    Json merged = profile_.is_object() ? profile_ : Json::object();
    for (const auto& [key, value] : change.items())
        merged[key] = value;
    profile_ = data_.saveUserProfile(merged);
    return profile_;
}

} // namespace nomeva
