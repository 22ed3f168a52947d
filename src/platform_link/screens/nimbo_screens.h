#pragma once
// The research-platform edition's own screens of "NimboMenu": QR login, text login, begin test
// and submit data, each with its controller. Registering them makes the menu scene build these
// instead of its placeholders, and makes "NimboMenu" the place every session returns to.
namespace engine {
class GameObject;
}

namespace veska {

struct MenuScreenBuilders;

void RegisterNimboScreens(MenuScreenBuilders& menu);
// Lays the four screens out under the menu canvas.
void BuildNimboScreens(engine::GameObject* canvas);

}  // namespace veska
