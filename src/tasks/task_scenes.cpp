#include "tasks/task_scenes.h"

#include "tasks/spotter/crt_game.h"

namespace veska {

void RegisterTaskScenes() { RegisterSpotterScene(); }

}  // namespace veska
