#pragma once
// Registers the results screen's scene, "GamificationScene", in the device's layout (the build's
// unless a preview asks for the other one).
#include "app/app_manager.h"

namespace veska {
void RegisterResultsScene(bool phoneVisuals = AppManager::UsePhoneVisuals);
}
