#include "platform_link/nimbo_config.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "platform_link/nimbo_link.h"

namespace veska {
namespace {

using nlohmann::json;

// Applies the "nimbo" object of one settings text; returns false when the text is not JSON.
bool apply(const QByteArray& text, const QString& where, NimboConfig::Values& into) {
    json root = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        engine::Debug::LogError("NimboConfig: " + where + " is not a JSON object; its settings are not used");
        return false;
    }
    const auto it = root.find("nimbo");
    if (it == root.end()) return true;
    if (!it->is_object()) {
        engine::Debug::LogError("NimboConfig: \"nimbo\" in " + where + " is not an object; its settings are not used");
        return false;
    }
    auto readString = [&](const char* key, QString& into) {
        const auto v = it->find(key);
        if (v == it->end()) return;
        if (v->is_string()) into = QString::fromStdString(v->get<std::string>());
        else engine::Debug::LogError(QString("NimboConfig: \"%1\" in %2 is not a text").arg(key, where));
    };
    readString("serverURL", into.serverURL);
    readString("clientId", into.clientId);
    readString("clientSecret", into.clientSecret);
    const auto limit = it->find("requestTimeLimitSeconds");
    if (limit != it->end()) {
        if (limit->is_number() && limit->get<double>() > 0) into.requestTimeLimitSeconds = limit->get<double>();
        else engine::Debug::LogError("NimboConfig: \"requestTimeLimitSeconds\" in " + where + " is not a positive number");
    }
    return true;
}

}  // namespace

QString NimboConfig::installationSettingsFile() { return engine::Application::home() + "/settings.json"; }

const QString& NimboConfig::serverURL() { return NimboLink::Current().config.serverURL; }
const QString& NimboConfig::clientId() { return NimboLink::Current().config.clientId; }
const QString& NimboConfig::clientSecret() { return NimboLink::Current().config.clientSecret; }
double NimboConfig::requestTimeLimitSeconds() { return NimboLink::Current().config.requestTimeLimitSeconds; }

void NimboConfig::Load() {
    Values& v = NimboLink::Current().config;
    v = Values{};
    if (const auto shipped = engine::Resources::LoadBytes(shippedSettingsResource()))
        apply(*shipped, shippedSettingsResource(), v);
    else
        engine::Debug::LogError("NimboConfig: the shipped settings " + shippedSettingsResource() + " are missing");
    QFile own(installationSettingsFile());
    if (own.exists()) {
        if (own.open(QIODevice::ReadOnly)) apply(own.readAll(), installationSettingsFile(), v);
        else engine::Debug::LogError("NimboConfig: cannot read " + installationSettingsFile());
    }
    if (!v.serverURL.isEmpty() && !v.serverURL.endsWith('/'))
        engine::Debug::LogWarning("NimboConfig: serverURL does not end with \"/\"; platform addresses are joined to it as they are");
    v.loaded = true;
}

void NimboConfig::EnsureLoaded() {
    if (!NimboLink::Current().config.loaded) Load();
}

}  // namespace veska
