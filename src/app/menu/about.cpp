#include "app/menu/about.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/app_manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/ui.h"

namespace veska {

using S = Strings::S;

// No built-in addresses: a deployment names its sites, and a link it does not name is not shown.
AboutLinks AboutLinks::Defaults() { return {}; }

QString AboutLinks::SettingsFile() { return engine::Application::home() + "/settings.json"; }

namespace {
// Only a complete web address is handed to the browser: never a local file, a script or an
// application link from a settings file.
bool acceptable(const QUrl& u) {
    // The host test turns away addresses that have a web scheme but name no server.
    return u.isValid() && (u.scheme() == "https" || u.scheme() == "http") && !u.host().isEmpty();
}
}  // namespace

AboutLinks AboutLinks::Load() {
    AboutLinks links = Defaults();
    QFile f(SettingsFile());
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return links;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        engine::Debug::LogWarning("Settings file is not a JSON object, using the default about links: " + SettingsFile());
        return links;
    }
    const QJsonObject about = doc.object().value("aboutLinks").toObject();
    const std::pair<const char*, QUrl*> fields[] = {{"sponsor", &links.sponsor}, {"product", &links.product}, {"developer", &links.developer}};
    for (auto [key, slot] : fields) {
        if (!about.contains(key)) continue;
        const QUrl u(about.value(key).toString(), QUrl::StrictMode);
        if (acceptable(u)) *slot = u;
        else engine::Debug::LogWarning(QString("Settings: aboutLinks.") + key + " is not a web address; the link is not shown");
    }
    return links;
}

QString AboutVeskaController::Caption(const QUrl& url) {
    QString host = url.host();
    if (host.startsWith("www.")) host = host.mid(4);
    // A path of just "/" is dropped, so a home page shows as its bare host. Scheme and query are
    // left out as well.
    const QString path = url.path() == "/" ? QString() : url.path();
    return host + path;
}

void AboutVeskaController::Awake() { links = AboutLinks::Load(); }

void AboutVeskaController::SetupText() {
    if (titleText) titleText->setText(AppManager::GetString(S::AboutVeska));
    // A link without an address is not offered (its button would lead nowhere).
    const std::pair<engine::Text*, const QUrl*> rows[] = {{sponsorText, &links.sponsor}, {productText, &links.product}, {developerText, &links.developer}};
    for (auto [text, url] : rows) {
        if (!text) continue;
        text->setText(acceptable(*url) ? Caption(*url) : QString());
        if (engine::GameObject* button = text->gameObject()->parent()) button->SetActive(acceptable(*url));
    }
}

void AboutVeskaController::open(const QUrl& url) {
    // Load checks only addresses from the settings file, so the check here also covers the
    // defaults.
    if (!acceptable(url)) return;
    // When set, openUrl takes the place of the desktop service, and its result decides whether the
    // warning is logged.
    const bool ok = openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
    if (!ok) engine::Debug::LogWarning("Could not open " + url.toString() + " in the browser");
}

void AboutVeskaController::MorvantiOnClick() { open(links.sponsor); }
void AboutVeskaController::VeskaOnClick() { open(links.product); }
void AboutVeskaController::DeveloperOnClick() { open(links.developer); }

void AboutThisToolController::SetupText() {
    if (titleText) titleText->setText(AppManager::GetString(S::AboutThisTool));
    if (blurbText) blurbText->setText(AppManager::GetString(S::DataBlurb));
    // The order must match that of partNames, where entry 2 is SymbolCheck. The literal 5 in both
    // loops is the length of these arrays and has to follow them; a shorter widget list or a null
    // entry is simply passed over.
    const S names[] = {S::Questionnaire, S::Spotter, S::SymbolCheck, S::CodeBreaker, S::Trails};
    for (size_t i = 0; i < partNames.size() && i < 5; ++i)
        if (partNames[i]) partNames[i]->setText(AppManager::GetString(names[i]));
    // The questionnaire has no timing line of its own.
    const S infos[] = {S::Questionnaire, S::CRTSplashTrialsInfo, S::TBTSplashTrialsInfo, S::DSSSplashTrialsInfo, S::TMTSplashTrialsInfo};
    // Starting at 1 skips the first entry of infos, which only keeps the indexes in step with
    // names.
    for (size_t i = 1; i < partInfos.size() && i < 5; ++i)
        if (partInfos[i]) partInfos[i]->setText(AppManager::GetString(infos[i]));
}

}  // namespace veska
