#pragma once
// Registers the results screen's scene, "GamificationScene".
namespace veska {
void RegisterResultsScene();
}
