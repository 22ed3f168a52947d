#pragma once
// The terms screens: the terms text in a scroll view (in Arabic a picture of the text), and one
// button: Accept on the first-launch screen, Back on the other.
#include <QImage>
#include <QString>
#include <memory>

#include "app/localisation/strings.h"
#include "engine/object.h"

namespace engine {
class Image;
class ScrollRect;
class Scrollbar;
class Sprite;
class Text;
}  // namespace engine

namespace veska {

class TandCController : public engine::Behaviour {
public:
    engine::Text* termsText = nullptr;
    engine::Image* termsPicture = nullptr;
    engine::ScrollRect* scrollRect = nullptr;
    engine::Scrollbar* scrollBar = nullptr;
    engine::Text* titleText = nullptr;
    engine::Text* buttonText = nullptr;
    // Pictures of the Arabic terms: the app-store text (phones and tablets) and the full text
    // (desktop builds). Drawn from the Arabic table when first needed, unless the scene set them.
    std::shared_ptr<engine::Sprite> arabicAppStoreSprite;
    std::shared_ptr<engine::Sprite> arabicPCMacSprite;

    void Awake() override;
    void SetupText();
    void ResetScroll();
    void OnFirstLaunchAcceptBtn();
    void OnNavigationBtn();
    bool isFirstLaunch() const;
    // The terms this edition shows: the clinic's (results leave only when exported) or, for the
    // research and web editions, those that say results are sent to the study's server.
    static Strings::S TermsKey();

    // Width of the terms picture, in reference pixels.
    static constexpr int kPictureWidth = 1360;
    // Draws right-to-left text as a picture (white on transparent), wrapped to `width` pixels.
    static QImage RenderTermsPicture(const QString& text, int width);
};

}  // namespace veska
