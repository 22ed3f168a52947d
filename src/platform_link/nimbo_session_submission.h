#pragma once
// The five parts of a session as the platform knows them, and the part preferences an older
// version of the app kept ("qOK", "crtOK", "nbackOK", "dsstOK", "tmtOK"): they are read once,
// for the newest session, when its delivery state is first written (see NimboQueue).
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "platform_link/nimbo_submission_handler.h"
#include "storage/session_storage.h"

namespace veska {

enum class NimboPart { Questionnaire = 0, Spotter, SymbolCheck, CodeBreaker, Trails };

struct NimboPartPrefs {
    static constexpr std::array<NimboPart, 5> All = {NimboPart::Questionnaire, NimboPart::Spotter, NimboPart::SymbolCheck,
                                                     NimboPart::CodeBreaker, NimboPart::Trails};
    static QString Key(NimboPart part);  // "qOK", "crtOK", "nbackOK", "dsstOK", "tmtOK"
    static const PostSettings& Topic(NimboPart part);
    static bool Sent(NimboPart part, int defaultValue);
    static void Set(NimboPart part, bool sent);
    // The part of a topic; nothing for another name.
    static std::optional<NimboPart> OfTopic(const QString& topicName);
    // The handler's flag of a part.
    static bool Done(const NimboSubmissionHandler& handler, NimboPart part);
};

}  // namespace veska
