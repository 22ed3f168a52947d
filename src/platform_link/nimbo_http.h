#pragma once
// The platform calls as the handlers need them: one request, its outcome read after a routine
// has waited for it. Every request carries the configured time limit, so one that never
// answers ends as a failure.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

#include "engine/routine.h"

namespace veska::nimbo_http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Answer {
    bool done = false;
    bool ok = false;       // completed with a status below 400
    int status = 0;        // 0 without an HTTP answer (connection refused, time limit, ...)
    QByteArray text;       // the answer body, also of a failed answer
    QString error;         // the failure text; for an HTTP error it begins "NNN Reason"
    bool unreachable = false;  // no connection to the server
    bool timedOut = false;
    QString url;
    double timeLimitSeconds = 0;
};

class Call {
public:
    virtual ~Call() = default;
    const Answer& answer() const { return answer_; }
    bool done() const { return answer_.done; }

protected:
    Answer answer_;
};

std::shared_ptr<Call> Get(const QString& url, const Headers& headers = {});
// An HTML form (application/x-www-form-urlencoded), fields in the given order.
std::shared_ptr<Call> PostForm(const QString& url, const QList<QPair<QString, QString>>& fields, const Headers& headers);
std::shared_ptr<Call> PostRaw(const QString& url, const QByteArray& body, const Headers& headers);

// A routine that ends when the call has its answer.
engine::Routine Wait(std::shared_ptr<Call> call);

}  // namespace veska::nimbo_http
