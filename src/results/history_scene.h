#pragma once
// Fills the menu scene's history and game-data screens with their graphs, tabs and buttons, and
// gives the e-mailed report the picture of what is selected.
#include <QImage>

namespace engine {
class World;
}

namespace veska {

struct MenuScreenBuilders;

// Adds the builders of "HistoryScreen" and "AdvancedDataScreen" to what the menu scene is
// registered with.
void RegisterHistoryScreens(MenuScreenBuilders& builders);

// The graph of the current report selection (the seven-session or per-task line graph, or the
// single-session bars), drawn off screen through the graph's own camera into a 1024×512 picture
// from the selected user's stored results. Builds its own graph in `world` and takes it down
// again at the end of the frame. A null image when there is no world.
QImage RenderGraphImage(engine::World& world);
QImage RenderGraphImage();

}  // namespace veska
