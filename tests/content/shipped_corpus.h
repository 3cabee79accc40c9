#pragma once
// The word corpus packed into the program, read once per test program; empty when it is not packed.
#include "common/assets.h"
#include "common/json.h"

namespace nomeva::testing_corpus {

inline const Json& shippedCorpus()
{
    static const Json corpus = [] {
        const auto asset = loadAsset("data/colfis_sample.json");
        auto parsed = asset ? parseJson(asset->bytes) : std::nullopt;
        return parsed && parsed->is_array() ? *parsed : Json::array();
    }();
    return corpus;
}

} // namespace nomeva::testing_corpus
