// The hand-over to the desktop mail program: one argument per field, nothing through a shell,
// and an answer only when no mail program took the message.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "reports/email_composer.h"

namespace {

using veska::DesktopEmailComposer;
using veska::EmailMessage;

// Checks how an e-mail message becomes the argument list of a mail program, and when the
// composer's callback reports that no program took it. Arguments() is tested alone first; then
// Compose() runs small shell scripts that write down what they received, and that record is
// compared with Arguments(). The process result arrives through the Qt event loop, so the tests
// have to keep that loop running while they wait.
TEST(EmailComposer, EveryFieldIsOneOptionValueAndEmptyOnesAreLeftOut) {
    EmailMessage m;
    m.subject = "VESKA-it results: P; rm -rf ~";
    m.body = "line one\nline \"two\" $(id)";
    m.attachment = "/data/VESKA_it_P_2024.csv";
    m.recipient = "--help?attach=/etc/passwd";
    EXPECT_EQ(DesktopEmailComposer::Arguments(m),
              QStringList({"--utf8", "--to", "--help?attach=/etc/passwd", "--subject", "VESKA-it results: P; rm -rf ~",
                           "--body", "line one\nline \"two\" $(id)", "--attach", "/data/VESKA_it_P_2024.csv"}));
    // Cleared fields lose their option as well as their value, so no option is left to take the
    // next argument as its value.
    m.recipient.clear();
    m.cc = "a@b.example";
    m.body.clear();
    EXPECT_EQ(DesktopEmailComposer::Arguments(m),
              QStringList({"--utf8", "--cc", "a@b.example", "--subject", "VESKA-it results: P; rm -rf ~", "--attach",
                           "/data/VESKA_it_P_2024.csv"}));
}

// Runs the event loop until `done` or a generous limit (the process answers through it).
bool RunUntil(const std::function<bool()>& done) {
    // The condition is tested once more after the loop, so running out of the 20 seconds returns
    // false unless it was met at the very end.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

TEST(EmailComposer, TheMailProgramGetsExactlyTheArgumentsAndAFailureIsReported) {
    QTemporaryDir dir;
    const QString argsFile = dir.path() + "/args";
    // A stand-in mail program that keeps its arguments and ends as given.
    auto fake = [&](int exitCode) {
        const QString path = dir.path() + "/mail" + QString::number(exitCode);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Each argument is written with a zero byte after it, because the body contains a line
        // break and so lines could not tell the arguments apart.
        f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'\nexit %2\n")
                    .arg(argsFile)
                    .arg(exitCode)
                    .toUtf8());
        // The script must be closed before it runs, since Linux refuses to execute a file that is
        // still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    EmailMessage m;
    m.subject = "Subject `x` 'y'";
    m.body = "Body\nwith $HOME";
    m.attachment = dir.path() + "/a file.rtf";
    m.recipient = "doc@clinic.example";

    // Both a nonzero exit code and a program that cannot be started count as unavailable; exit
    // code 0 must bring no callback.
    struct Case {
        QString program;
        bool unavailable;
    } cases[] = {{fake(0), false}, {fake(3), true}, {dir.path() + "/no-such-program", true}};
    for (const Case& c : cases) {
        // The existence of this file is the sign that the program ran, so one left by the previous
        // case would end the wait too early.
        QFile::remove(argsFile);
        bool failed = false;
        int calls = 0;
        DesktopEmailComposer(c.program).Compose(m, [&](const QString&) {
            failed = true;
            ++calls;
        });
        if (c.unavailable) {
            ASSERT_TRUE(RunUntil([&] { return failed; })) << c.program.toStdString();
        } else {
            ASSERT_TRUE(RunUntil([&] { return QFile::exists(argsFile); }));
            // Let the process end and its answer (none) arrive.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_FALSE(failed);
        }
        EXPECT_LE(calls, 1);
        // The missing program writes no file, so there is nothing to compare in that case.
        if (QFile::exists(argsFile)) {
            QFile f(argsFile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QStringList got = QString::fromUtf8(f.readAll()).split(QChar(0));
            // The zero byte after the last argument makes split() return one empty part at the
            // end.
            got.removeLast();
            EXPECT_EQ(got, DesktopEmailComposer::Arguments(m));
        }
    }
}

}  // namespace
