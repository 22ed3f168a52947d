#pragma once
// Posts one task result at a time, as a flat JSON object, to the web results backend (one
// endpoint per kind of result), and a small test value to an HTTP echo service. One instance for
// the whole application, kept across scene changes.
//
// The backend base URL and the echo URL are deployment settings: "web" → "defaultSubmitURL" and
// "postDataURL" of the installation's settings file.
#include <QString>
#include <functional>
#include <map>

#include "app/delivery_cause.h"
#include "app/singleton.h"
#include "engine/routine.h"
#include "web/submission_records.h"

namespace veska {

class WebSubmission : public Singleton<WebSubmission> {
public:
    using Callback = std::function<void()>;

    QString defaultSubmitURL;
    QString backendBaseOverride;  // used instead of defaultSubmitURL when not empty
    QString postDataURL;
    // Time limit of every request, in seconds ("web" → "requestTimeLimitSeconds").
    double requestTimeLimitSeconds = 30.0;
    static constexpr const char* encoding = "UTF-8";

    static WebSubmission* Instance() { return Singleton<WebSubmission>::Instance("WebSubmission"); }

    // Reads the two addresses from the settings file.
    void Awake() override;
    void LoadSettings();

    // Send one record; exactly one of the callbacks runs when the request ends.
    void SubmitDataPDQ(DataSubmissionPDQ record, Callback success, Callback failure);
    void SubmitDataCRT(DataSubmissionCRT record, Callback success, Callback failure);
    void SubmitDataTBT(DataSubmissionTBT record, Callback success, Callback failure);
    void SubmitDataDSS(DataSubmissionDSS record, Callback success, Callback failure);
    void SubmitDataTMT(DataSubmissionTMT record, Callback success, Callback failure);
    void Submit(DataSubmission record, Callback success, Callback failure);

    // Why the last request to an endpoint ("/api/game/N") failed; empty after a success.
    DeliveryCause LastCause(const QString& endpoint) const;
    void NoteCause(const QString& endpoint, const DeliveryCause& cause) { causes_[endpoint] = cause; }

    // The waiting routine of one result request.
    engine::Routine SubmitData_CR(QString postURL, QString jsonString, Callback success, Callback failure);

    // The test submission to the echo service (no key rewrite).
    void SubmitData(const SessionDataKivra& record, Callback success, Callback failure);

    // The text unchanged when it already has the Base64 form, else its UTF-8 bytes in Base64.
    static QString CheckBase64String(const QString& s);
    // Every "morvanti_" becomes "morvanti.".
    static QString RewriteKeys(QString json);
    // A base address without surrounding white space or trailing "/".
    static QString TrimBase(const QString& base);
    // The exact body posted for a record: CSV field Base64-encoded, compact JSON, keys rewritten.
    static QString RequestBody(DataSubmission record);
    // The address a result goes to: the trimmed base (override, else default) + `postURL`.
    QString ResultAddress(const QString& postURL) const;

private:
    std::map<QString, DeliveryCause> causes_;
};

}  // namespace veska
