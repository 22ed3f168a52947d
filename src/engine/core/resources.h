#pragma once
// Resources by path, relative to the assets folder ("strings/strings.tsv", "trails/layouts.json").
#include <QByteArray>
#include <QString>
#include <optional>

namespace engine {

struct Resources {
    static QString path(const QString& relative);
    static bool exists(const QString& relative);
    // The whole file, or nothing when it cannot be read.
    static std::optional<QByteArray> LoadBytes(const QString& relative);
    static std::optional<QString> LoadText(const QString& relative);
};

}  // namespace engine
