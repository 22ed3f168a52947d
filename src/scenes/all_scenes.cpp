#include "scenes/all_scenes.h"

#include "app/editions.h"
#include "results/results_scene.h"
#include "tasks/task_scenes.h"

namespace veska {

void RegisterAllScenes() {
    RegisterScenes();
    RegisterTaskScenes();
    RegisterResultsScene();
}

}  // namespace veska
