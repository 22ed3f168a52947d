#pragma once
// Why a part of a session did not reach the research platform or the web backend, in a form the
// screens, the command line and the log can each say in their own words.
#include <QByteArray>
#include <QString>

namespace engine {
class WebRequest;
}

namespace veska {

struct DeliveryCause {
    enum class Kind {
        None,
        NotEnrolled,     // no enrolment stored: nothing can be sent before a login
        EnrolAgain,      // the platform no longer accepts the enrolment (revoked refresh token)
        Credentials,     // the app's own client credentials were refused: a configuration fault
        Unreachable,     // no connection to the server
        TimedOut,        // no whole answer within the time limit
        Refused,         // an HTTP error status
        RecordRefused,   // the platform answered, but did not store the record
        BadAnswer,       // an answer that could not be read (malformed, cut short, too large)
        Interrupted,     // the work was stopped before it ended
        CannotBuild,     // the stored result lacks what its record needs
        Busy,            // another sender on this device holds the user's queue
        NotNoted,        // accepted, but the device could not note it (storage full or unwritable)
    };
    Kind kind = Kind::None;
    QString address;   // the server, as host[:port]
    double seconds = 0;
    int status = 0;
    QString message;   // the server's own words, or the failure text

    bool empty() const { return kind == Kind::None; }

    // A request that failed: unreachable, timed out, refused with its status (and the message
    // of a JSON error body), or an answer that could not be read.
    static DeliveryCause FromRequest(const engine::WebRequest& request);
    static DeliveryCause FromFailure(const QString& url, int status, const QString& error, const QByteArray& body, bool unreachable,
                                     bool timedOut, double timeLimitSeconds);
    static DeliveryCause Of(Kind kind, const QString& message = {});
    // The readable part of an error body: its "message", "error_description" or "error" member,
    // else the text itself when short.
    static QString ServerMessage(const QByteArray& body);

    // English, for the command line and the log.
    QString Describe() const;
    // In the current language, for the screens.
    QString Localised() const;
};

// The counts the editions' screens show under their own text, in the current language, each
// line only when its count is not 0: "Sessions waiting to be sent: N" and "Sessions that cannot
// be sent: N" (a part whose stored result no record can carry).
QString WaitingLine(int count);
QString CannotBeSentLine(int count);
QString CountLines(int waiting, int cannotBeSent);

}  // namespace veska
