/*
 * Joins relative names to the assets folder, asked for on each call, and reads whole files. One
 * that cannot be opened gives nullopt; an empty one gives empty bytes or text.
 */
#include "engine/core/resources.h"

#include <QFile>
#include <QFileInfo>

#include "engine/core/application.h"

namespace engine {

QString Resources::path(const QString& rel) { return Application::assetsPath() + "/" + rel; }
bool Resources::exists(const QString& rel) { return QFileInfo::exists(path(rel)); }
std::optional<QByteArray> Resources::LoadBytes(const QString& rel) {
    QFile f(path(rel));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}
std::optional<QString> Resources::LoadText(const QString& rel) {
    auto b = LoadBytes(rel);
    if (!b) return std::nullopt;
    return QString::fromUtf8(*b);
}

}  // namespace engine
