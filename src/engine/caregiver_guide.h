/*
 * Declares the caregiver guide: its step texts, a ready-to-draw view of the current step, and the
 * class that moves between steps and finishes through the profile and the navigator.
 */
#pragma once

#include "engine/current_profile.h"
#include "engine/navigation.h"

#include <string>
#include <vector>

namespace nomeva {

struct GuideStep {
    std::string heading;
    std::string text;
};

// The five steps, in order.
const std::vector<GuideStep>& caregiverGuideSteps();

struct CaregiverGuideView {
    int step = 1;
    std::string counter;   // "1 di 5"
    bool prevEnabled = false;
    std::string nextLabel; // "Avanti" or "Inizia"
    std::string heading;
    std::string text;
};

class CaregiverGuide {
public:
    CaregiverGuide(CurrentProfile& profile, Navigator& navigator) : profile_(profile), navigator_(navigator) {}

    void openCaregiverGuide();
    void next();
    void prev();
    CaregiverGuideView view() const;

private:
    // Held by reference, so both must outlive the guide.
    CurrentProfile& profile_;
    Navigator& navigator_;
    // Counts from 1 and stays within the list.
    int step_ = 1;
};

} // namespace nomeva
