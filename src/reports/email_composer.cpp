#include "reports/email_composer.h"

#include <QCoreApplication>
#include <QProcess>

#include "engine/core/log.h"

namespace veska {

namespace {
std::shared_ptr<EmailComposer>& CurrentSlot() {
    static std::shared_ptr<EmailComposer> composer = std::make_shared<DesktopEmailComposer>();
    return composer;
}
}  // namespace

EmailComposer& EmailComposer::Current() { return *CurrentSlot(); }

void EmailComposer::SetCurrent(std::shared_ptr<EmailComposer> composer) {
    // A null composer puts the desktop one back, so Current() has an object to return.
    CurrentSlot() = composer ? std::move(composer) : std::make_shared<DesktopEmailComposer>();
}

DesktopEmailComposer::DesktopEmailComposer(QString program) : program_(std::move(program)) {}

QStringList DesktopEmailComposer::Arguments(const EmailMessage& m) {
    QStringList args{QStringLiteral("--utf8")};
    auto add = [&args](const char* option, const QString& value) {
        if (value.isEmpty()) return;
        args << QString::fromLatin1(option) << value;
    };
    add("--to", m.recipient);
    add("--cc", m.cc);
    add("--bcc", m.bcc);
    add("--subject", m.subject);
    add("--body", m.body);
    add("--attach", m.attachment);
    for (const QString& more : m.moreAttachments) add("--attach", more);
    return args;
}

void DesktopEmailComposer::Compose(const EmailMessage& message, Unavailable unavailable) {
    // The process reports back through the event loop; it is deleted once it has ended.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program_);
    process->setArguments(Arguments(message));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared, because the handlers run after Compose has returned and each holds its own copy of
    // fail.
    auto answered = std::make_shared<bool>(false);
    auto fail = [unavailable, answered](const QString& reason) {
        if (*answered) return;
        *answered = true;
        engine::Debug::LogWarning("No e-mail program took the report: " + reason);
        if (unavailable) unavailable(reason);
    };
    // Connected before start() so that no signal is missed. Qt emits no finished() after a failed
    // start, so the process is deleted here; a crash is followed by finished() and is left to that
    // handler.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            fail(process->program() + " could not be started");
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) {
                             const QString err = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                             fail(process->program() + " ended with code " + QString::number(code) +
                                  (err.isEmpty() ? QString() : ": " + err));
                         }
                         process->deleteLater();
                     });
    process->start();
}

void RecordingEmailComposer::Compose(const EmailMessage& message, Unavailable unavailable) {
    messages.push_back(message);
    // The message is kept even when unavailable, and the callback runs before Compose returns.
    if (!available && unavailable) unavailable(QStringLiteral("no mail program (recorded)"));
}

}  // namespace veska
