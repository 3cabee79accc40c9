#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// The carer's panel of an exercise screen. Hidden panels keep whatever they showed last.
struct CaregiverPanel {
    bool visible = false;
    std::string title;
    std::string intro;
    std::vector<std::string> steps;
    std::string transfer;
    std::string medicationLine; // empty: the line is hidden

    bool operator==(const CaregiverPanel&) const = default;
};

// What decides the panel's content for one item.
struct CaregiverContext {
    std::string type;
    std::string band = "medio";   // "elevato", "medio" or "lieve"; anything else reads as "medio"
    bool caregiverGuided = false; // supportLevel "caregiver" or a fragile access profile
    bool augmentative = false;    // access profile high-support-augmentative
    std::string promptMode;       // comprehension: "word", "definition" or "sentence"
};

// The panel the screens show before their first item: "Guida caregiver" and the type's intro.
CaregiverPanel initialCaregiverPanel(std::string_view type);
// True when the panel (and its hints) appear: a caregiver-guided session or band "elevato".
bool caregiverPanelShown(const CaregiverContext& context);
// The panel for `item` (a corpus word or a scenario); not visible when it is not shown.
CaregiverPanel buildCaregiverPanel(const CaregiverContext& context, const Json& item);
// The one-line hint replacing the introduction after "after-cue", "after-error" or
// "after-success"; nothing where the type has no hint for the event.
std::optional<std::string> caregiverHint(std::string_view type, std::string_view event);

// The note under reading, functional and sfa items about medicines; empty when hidden.
std::string medicationNote(const Json& item, bool forced);

// The reading screen's own assist panel.
struct AssistPanel {
    bool visible = false;
    std::string emoji;
    std::string label;
    std::string caregiverHint;
    std::vector<std::string> steps;
    std::string generalizationHint;
    std::string medicationNote; // empty: hidden

    bool operator==(const AssistPanel&) const = default;
};

// visibleText: the prompt on screen (empty when there is none).
AssistPanel buildAssistPanel(const Json& item, bool assistedSession, bool caregiverGuided, std::string_view band,
                             std::string_view visibleText);

} // namespace nomeva
