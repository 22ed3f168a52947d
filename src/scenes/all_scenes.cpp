#include "scenes/all_scenes.h"

#include "app/editions.h"
#include "tasks/task_scenes.h"

namespace veska {

void RegisterAllScenes() {
    RegisterScenes();
    RegisterTaskScenes();
}

}  // namespace veska
