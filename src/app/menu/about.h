#pragma once
// The about screens. "About VESKA" links to three web sites (sponsor, product, developer) opened
// in the system browser; their addresses are deployment settings. "About this tool" describes
// the session's parts.
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "engine/object.h"

namespace engine {
class Text;
}

namespace veska {

// The three About-screen addresses. Read from the installation's settings file
// (<home>/settings.json: {"aboutLinks": {"sponsor": "...", "product": "...", "developer": "..."}});
// an address that is missing there, or is not a plain http(s) address, is not shown at all.
struct AboutLinks {
    QUrl sponsor;
    QUrl product;
    QUrl developer;

    static AboutLinks Defaults();
    static AboutLinks Load();
    static QString SettingsFile();
};

class AboutVeskaController : public engine::Behaviour {
public:
    AboutLinks links;
    // Captions of the three link buttons (the sites' addresses).
    engine::Text* sponsorText = nullptr;
    engine::Text* productText = nullptr;
    engine::Text* developerText = nullptr;
    engine::Text* titleText = nullptr;

    // Opens an address in the system browser; tests replace it.
    std::function<bool(const QUrl&)> openUrl;

    void Awake() override;
    void SetupText();
    void MorvantiOnClick();
    void VeskaOnClick();
    void DeveloperOnClick();

    static QString Caption(const QUrl& url);

private:
    void open(const QUrl& url);
};

// "About this tool": the five parts of a session with their icons and what each takes.
class AboutThisToolController : public engine::Behaviour {
public:
    engine::Text* titleText = nullptr;
    engine::Text* blurbText = nullptr;
    std::vector<engine::Text*> partNames;  // questionnaire, Spotter, Symbol Check, Code Breaker, Trails
    std::vector<engine::Text*> partInfos;  // the same order; the questionnaire has none
    void SetupText();
};

}  // namespace veska
