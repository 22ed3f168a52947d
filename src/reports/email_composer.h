#pragma once
// Handing a finished export to the user's mail program: subject, body, recipient and the attached
// file. The app never learns whether the mail was sent and never waits for the mail program; it
// only hears when no mail program could take the message, so the screen can say where the file
// was saved instead.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace veska {

struct EmailMessage {
    QString subject;
    QString body;
    QString attachment;  // full path of the file
    QStringList moreAttachments;  // further files sent with it (the report's PDF summary)
    QString recipient;
    QString cc;
    QString bcc;
};

class EmailComposer {
public:
    // Called at most once, on the main loop, when no mail program took the message; the text
    // says why (for the log).
    using Unavailable = std::function<void(const QString& reason)>;

    virtual ~EmailComposer() = default;
    // Opens the mail program with `message` and returns at once.
    virtual void Compose(const EmailMessage& message, Unavailable unavailable) = 0;

    // The composer the reports use: the desktop one unless a test installed another.
    static EmailComposer& Current();
    static void SetCurrent(std::shared_ptr<EmailComposer> composer);
};

// The desktop mail program through xdg-email. Every field is one argument of its own (no shell
// ever sees them), and each text goes in as an option value, which xdg-email encodes into the
// mailto address, so nothing the user typed can become an option or an extra mailto field.
class DesktopEmailComposer : public EmailComposer {
public:
    explicit DesktopEmailComposer(QString program = QStringLiteral("xdg-email"));
    void Compose(const EmailMessage& message, Unavailable unavailable) override;
    // The arguments xdg-email gets for `message` (empty fields are left out: xdg-email refuses
    // an option without a value).
    static QStringList Arguments(const EmailMessage& message);

private:
    QString program_;
};

// Keeps every message it is given (tests); `available` false answers as if no mail program
// existed.
class RecordingEmailComposer : public EmailComposer {
public:
    std::vector<EmailMessage> messages;
    bool available = true;
    void Compose(const EmailMessage& message, Unavailable unavailable) override;
};

}  // namespace veska
