/*
 * Gathers the four tasks' scene registrations into one call; a new task's scene needs its own call
 * here.
 */
#include "tasks/task_scenes.h"

#include "tasks/code_breaker/code_breaker_scene.h"
#include "tasks/spotter/crt_game.h"
#include "tasks/symbol_check/symbol_check_scene.h"
#include "tasks/trails/tmt_game.h"

namespace veska {

void RegisterTaskScenes() {
    RegisterSpotterScene();
    RegisterSymbolCheckScene();
    RegisterCodeBreakerScene();
    RegisterTrailsScene();
}

}  // namespace veska
