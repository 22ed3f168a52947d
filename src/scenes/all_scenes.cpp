#include "scenes/all_scenes.h"

#include "app/editions.h"
#include "app/instructions/instructions_manager.h"
#include "app/menu/menu_layout.h"
#include "app/menu/menu_scenes.h"
#include "platform_link/screens/nimbo_screens.h"
#include "reports/report_generator.h"
#include "tasks/questionnaire/questionnaire_manager.h"
#include "results/history_scene.h"
#include "results/results_scene.h"
#include "tasks/task_scenes.h"
#include "tasks/trails/tmt_game.h"
#include "web/web_scenes.h"

namespace veska {

void RegisterAllScenes() {
    // What the other modules fill in of the menu scenes: history and game data, the exports, and
    // the platform edition's own screens of "NimboMenu".
    MenuScreenBuilders menu;
    RegisterHistoryScreens(menu);
    RegisterReports(menu);
    RegisterNimboScreens(menu);
    RegisterMenuScenes(menu);  // before the entry placeholders, which stand in only where nothing else does
    RegisterScenes();
    RegisterTaskScenes();
    RegisterResultsScene();
    RegisterInstructionsScene(AttachTrailsTutorialLabels);
    RegisterQuestionnaireScene();
    RegisterWebScenes();  // after the menus: the partner study's entry builds on their "KivraIntro"
}

}  // namespace veska
