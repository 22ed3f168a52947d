#include "app/menu/language_select.h"

#include <algorithm>

#include "app/app_manager.h"
#include "app/localisation/arabic_fixer.h"
#include "app/menu/menu_manager.h"
#include "engine/core/prefs.h"
#include "engine/ui.h"

namespace veska {

void LanguageSelectController::Start() {
    if (AppManager::PlatformType == PlatformTypes::Windows) {
        for (auto it = buttons.begin(); it != buttons.end();) {
            if (it->language == "Dutch" || it->language == "Danish") {
                engine::Destroy(it->object);
                // erase returns the entry after the removed one, so the iterator advances by hand
                // only when nothing was erased.
                it = buttons.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (LanguageButton& b : buttons)
        if (b.language == "Arabic" && b.caption) b.caption->setText(ArabicFixer::ForDisplay(b.caption->text()));
    Layout();
}

void LanguageSelectController::Layout() {
    const int n = int(buttons.size());
    // Rounds up, so a part-filled last row counts: 13 buttons in 5 columns give (13 + 4) / 5 = 3
    // rows. columns must not be zero.
    const int rows = (n + columns - 1) / columns;
    const float totalH = rows * cellHeight + (rows - 1) * spacingY;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns, col = i % columns;
        // The last row may be shorter and is centred by its own width. With the default sizes, 3
        // buttons span 956 and sit at x -328, 0 and 328.
        const int inRow = std::min(columns, n - row * columns);
        const float rowW = inRow * cellWidth + (inRow - 1) * spacingX;
        const float x = -rowW / 2 + cellWidth / 2 + col * (cellWidth + spacingX);
        const float y = totalH / 2 - cellHeight / 2 - row * (cellHeight + spacingY);
        buttons[size_t(i)].object->setAnchoredPosition(x, y);
        buttons[size_t(i)].object->setSizeDelta(cellWidth, cellHeight);
    }
}

QString LanguageSelectController::NextScreen() {
    if (engine::PlayerPrefs::GetInt("AcceptedT&Cs", 0) != 1) return "FirstLaunchTandCScreen";
    const QString prev = MenuManager::State().prevScreen;
    if (prev.isEmpty() || prev == "FirstLaunchTandCScreen") return MenuManager::AfterTermsScreen();
    return prev;
}

void LanguageSelectController::SelectLanguage(const QString& language) {
    AppManager::ApplyLanguage(language);
    // Remembered, though every start asks again.
    engine::PlayerPrefs::SetString("Language", language);
    engine::PlayerPrefs::Save();
    // NextScreen is evaluated before ShowScreen runs, so it reads prevScreen as it stood until
    // then.
    MenuManager::ShowScreen(NextScreen());
}

}  // namespace veska
