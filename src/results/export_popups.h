#pragma once
// The popups the exports open on the history and game-data screens (missing user details, not
// enough data for a report). The screens build them; the report generator shows them. They are
// null while no menu scene is loaded.
namespace engine {
class Text;
}

namespace veska {

class MenuPopup;

struct ExportPopups {
    // History screen.
    static inline MenuPopup* userDataPopup = nullptr;
    static inline MenuPopup* sessionDataPopup = nullptr;
    static inline engine::Text* userDataPopupText = nullptr;
    static inline engine::Text* userDataPopupOK = nullptr;
    static inline engine::Text* notEnoughDataText = nullptr;
    // Game-data screen.
    static inline MenuPopup* userDataPopupAdvanced = nullptr;
    static inline MenuPopup* sessionDataPopupAdvanced = nullptr;
    static inline engine::Text* userDataPopupAdvancedText = nullptr;
    static inline engine::Text* userDataPopupAdvancedOK = nullptr;
    static inline engine::Text* notEnoughDataText2 = nullptr;
    static inline engine::Text* notEnoughDataText3 = nullptr;

    static void Forget() {
        userDataPopup = sessionDataPopup = userDataPopupAdvanced = sessionDataPopupAdvanced = nullptr;
        userDataPopupText = userDataPopupOK = notEnoughDataText = nullptr;
        userDataPopupAdvancedText = userDataPopupAdvancedOK = notEnoughDataText2 = notEnoughDataText3 = nullptr;
    }
};

}  // namespace veska
