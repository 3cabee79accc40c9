/*
 * Checks how an access profile is found and what it then changes in the order and the setup of
 * tasks. resolveAccessProfileId takes a bare text or a record with an accessProfile member, and
 * like getAccessProfile it falls back to standard-guided, so a bad id still gives a usable
 * profile. adjustmentFor returns a null pointer when the profile has nothing for a task type, so
 * the pointer is tested before use.
 */
#include "content/access_profiles.h"

#include <gtest/gtest.h>

namespace nomeva {
namespace {

TEST(AccessProfiles, ResolveFromTextOrRecordWithFallback)
{
    struct Case {
        Json value;
        const char* expected;
    };
    const Case cases[] = {
        {Json("high-support-augmentative"), "high-support-augmentative"},
        {Json{{"accessProfile", "motor-planning-fragile"}}, "motor-planning-fragile"},
        {Json{{"accessProfile", "xyz"}}, "standard-guided"},
        {Json("xyz"), "standard-guided"},
        {Json(nullptr), "standard-guided"},
        {Json{{"accessProfile", 3}}, "standard-guided"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveAccessProfileId(c.value), c.expected) << c.value.dump();
}

TEST(AccessProfiles, UnknownIdGivesTheFirstEntryThatChangesNothing)
{
    const AccessProfile& p = getAccessProfile("xyz");
    EXPECT_EQ(p.id, "standard-guided");
    for (const char* type : {"naming", "comprehension", "reading", "functional", "writing", "sfa"})
        EXPECT_EQ(p.adjustmentFor(type), nullptr) << type;
}

TEST(AccessProfiles, PriorityBonusFollowsTheListOrder)
{
    struct Case {
        const char* type;
        const char* profile;
        int bonus;
    };
    // For oral-output-limited the bonus falls from 8 for comprehension to 6 for functional and 2
    // for naming, and is 0 for sfa. An unknown profile still gives functional its 8, so a bad id
    // does not remove the bonus.
    const Case cases[] = {
        {"comprehension", "oral-output-limited", 8}, {"functional", "oral-output-limited", 6},
        {"naming", "oral-output-limited", 2},        {"sfa", "oral-output-limited", 0},
        {"writing", "standard-guided", 0},           {"functional", "unknown", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getAccessPriorityBonus(c.type, c.profile), c.bonus) << c.type << " " << c.profile;
}

TEST(AccessProfiles, TaskAdjustmentsOfTheAugmentativeProfile)
{
    const TaskAdjustment* reading = getAccessProfile("high-support-augmentative").adjustmentFor("reading");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->itemCountMax, 4);
    EXPECT_EQ(reading->optionCountMax, 2);
    EXPECT_EQ(reading->autoCueMin, 1);
    EXPECT_EQ(reading->allowSentencePrompt, false);
    // No minimum is given here, which has_value tells apart from a stored 0.
    EXPECT_FALSE(reading->itemCountMin.has_value());
    EXPECT_EQ(getAccessProfile("motor-planning-fragile").adjustmentFor("comprehension"), nullptr);
}

} // namespace
} // namespace nomeva
