/*
 * Translates the stored enumerations to text, and task names back to their values. GamesFromString
 * searches by calling ToString on each known value, so the two directions cannot drift apart in
 * spelling.
 */
#include "storage/game_types.h"

namespace veska {

QString ToString(Games game) {
    switch (game) {
        case Games::CRT: return QStringLiteral("CRT");
        case Games::NBack: return QStringLiteral("NBack");
        case Games::DSST: return QStringLiteral("DSST");
        case Games::TMT: return QStringLiteral("TMT");
        case Games::Questionnaire: return QStringLiteral("Questionnaire");
    }
    // Reached for a number outside the enum: Games(7) gives "7", and GamesFromString("7") gives
    // nothing.
    return QString::number(static_cast<std::int32_t>(game));
}

std::optional<Games> GamesFromString(const QString& name) {
    // A new Games value needs a place in this list as well as in the switch, otherwise its name is
    // written but not recognised when read.
    for (Games g : {Games::CRT, Games::NBack, Games::DSST, Games::TMT, Games::Questionnaire})
        if (ToString(g) == name) return g;
    return std::nullopt;
}

QString ToString(InputTypes input) {
    switch (input) {
        case InputTypes::Touch: return QStringLiteral("Touch");
        case InputTypes::Keyboard: return QStringLiteral("Keyboard");
        case InputTypes::Mouse: return QStringLiteral("Mouse");
        case InputTypes::None: return QStringLiteral("None");
    }
    return QString::number(static_cast<std::int32_t>(input));
}

QString ToString(PlatformTypes platform) {
    switch (platform) {
        case PlatformTypes::Windows: return QStringLiteral("Windows");
        case PlatformTypes::OSX: return QStringLiteral("OSX");
        case PlatformTypes::Linux: return QStringLiteral("Linux");
        case PlatformTypes::Android: return QStringLiteral("Android");
        case PlatformTypes::IOS: return QStringLiteral("IOS");
        case PlatformTypes::WebGL: return QStringLiteral("WebGL");
    }
    return QString::number(static_cast<std::int32_t>(platform));
}

}  // namespace veska
