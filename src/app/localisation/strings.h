#pragma once
// The localisation table. Every interface text is looked up by a `Strings::S` key in the current
// language, with English as the fallback. The table is authored data ("strings/strings.tsv" in
// the assets), one row per key and one column per language; the app manager owns one `Strings`
// and runs its creation step when it is created itself.
//
// Before any table exists (no app manager yet) `Strings::Active()` is null and
// `Strings::ActiveString(key)` returns "", which is what `AppManager::GetString` hands out then.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace veska {

// The keys in table order. Their numbers are fixed (0..234): they are the members of
// `Strings::S`, and their names are the second half of every table key ("German_BeginTest").
#define VESKA_STRING_KEYS(X) \
    X(User) X(Spotter) X(SymbolCheck) X(SymbolCheck_MultiLine) \
    X(Trails) X(CodeBreaker) X(CodeBreaker_MultiLine) X(Questionnaire) \
    X(BeginTest) X(MainMenu_Navigation) X(UserDetails_Tab) X(Preferences) \
    X(Data_Tab) X(Age) X(Female) X(Male) \
    X(Save) X(SaveAndPlay) X(Audio_Tab) X(DataBlurb) \
    X(ReportEmail) X(GameData_Navigation) X(Settings_Navigation) X(AboutThisTool) \
    X(AboutVeska) X(TandCs) X(Saved) X(QuestionOne) \
    X(QuestionTwo) X(QuestionThree) X(QuestionFour) X(QuestionFive) \
    X(QuestionZero) X(Never) X(Rarely) X(Sometimes) \
    X(Often) X(AlmostAlways) X(QuestionnaireIntroBlurb) X(QuestionnaireOutroBlurb) \
    X(LeftHanded) X(RightHanded) X(DateTime) X(SaveReportDialogue) \
    X(ExportReport) X(ExportCSVReport) X(ExportCSVFullReport) X(CRTSplashTrialsInfo) \
    X(SingleTestIndex_Tab) X(SevenTestIndex_Tab) X(TestData) X(Education) \
    X(Location) X(Notes) X(DataPermission) X(Report) \
    X(Back_Navigation) X(Accept) X(TermsFull) X(TermsIOSAppstore) \
    X(OK) X(MissingUserInformation) X(GeneratingReport) X(PatientCode) \
    X(GameSplashBottomBlurb) X(Tutorial) X(ReadyToPlay) X(TMTSplashTrialsInfo) \
    X(DSSSplashTrialsInfo) X(TBTSplashTrialsInfo) X(Next) X(Start) \
    X(CRT1) X(CRT2Touch) X(CRT2KBM) X(CRT3ATouch) \
    X(CRT3AKBM) X(CRT3BTouch) X(CRT3BKBM) X(TBT1) \
    X(TBT2) X(TBT3) X(TBT4A) X(TBT4B) \
    X(TBT5A) X(TBT5B) X(DSS1) X(DSS2Touch) \
    X(DSS2KBM) X(DSS3A) X(DSS3BKBM) X(TMT1Touch) \
    X(TMT1KBM) X(TMT2Touch) X(TMT2KBM) X(TMT3) \
    X(TMT4) X(TMT5Touch) X(TMT5KBM) X(PersonalBest) \
    X(WellDone) X(Replay) X(Index) X(BestReactionTimeMilliseconds) \
    X(CorrectResponses) X(LongestStreak) X(FastestReactionTimeMilliseconds) X(CorrectAnswers) \
    X(CompletedNodes) X(CompletionTimeSeconds) X(Errors) X(NotEnoughData) \
    X(Previous) X(ClearAllDataPopup) X(ClearAllDataButton) X(DeleteUserPopup) \
    X(DeleteUserButton) X(NotEnoughDataReport) X(EmailSubject) X(EmailBody) \
    X(NIMBOTerms) X(NIMBOLastResultsSubmittedAt) X(NIMBOOn) X(NIMBOTestCompletedAt) \
    X(NIMBORetrySubmission) X(NIMBOCompleted) X(NIMBOOutOf) X(NIMBOCorrect) \
    X(NIMBOComplete) X(NIMBOSeconds) X(NIMBOContact) X(NIMBOStartScan) \
    X(NIMBOWelcome) X(NIMBOCameraAccessFailed) X(NIMBORegistering) X(NIMBOInvalidQRCode) \
    X(NIMBOCheckConnection) X(NIMBOSubmittingData) X(NIMBOResultsNotSubmittedConnection) X(NIMBOResultsNotSubmittedQR) \
    X(NIMBODataSubmitted) X(NIMBOShowTextLogin) X(NIMBOServer) X(NIMBOToken) \
    X(NIMBOStartLogin) X(NIMBOInvalidToken) X(NIMBOCode410) X(NIMBOTextLoginBlurb) \
    X(NIMBOReRegistered) X(ExportSavedAt) X(OpenFolder) X(ExportFailed) \
    X(ResultNotSaved) X(SessionNotSaved) X(StorageNotWritable) \
    X(ResultNotSavedBecause) X(SessionNotSavedBecause) X(NothingStoredBecause) X(PreferencesNotSaved) \
    X(StorageFull) X(StorageReadOnly) X(StorageDenied) X(StorageInTheWay) X(ExportUnreadable) \
    X(PendingSessionRebuilt) X(PendingSessionLost) \
    X(ResultsUnreadable) X(UserDetailsUnreadable) X(NIMBONoCamera) \
    X(NIMBOChooseQRPicture) X(NIMBOQRText) X(NIMBOUseQRText) X(NIMBONoQRCodeInPicture) \
    X(NIMBOHoldQRCode) X(NIMBOResultsIncomplete) X(NIMBOSessionsWaiting) X(NIMBOSessionsCannotBeSent) X(NIMBOCauseNotReachable) \
    X(NIMBOCauseTimedOut) X(NIMBOCauseRefused) X(NIMBOCauseCredentials) X(NIMBOCauseBusy) X(NIMBOCauseRecordRefused) \
    X(NIMBOCauseBadAnswer) X(LeaveSessionPopup) X(LeaveSessionTaskStopped) \
    X(LeaveSession) X(StayInSession) X(RestartTask) X(ContinueSessionPopup) \
    X(ContinueSession) X(StartNewSession) X(Cancel) \
    X(ReportSummaryTitle) X(ReportDate) X(ReportCovers) X(ReportAllSessions) \
    X(ReportSessionWindow) X(ReportOneSession) X(ReportOneTask) X(ReportAppVersion) \
    X(ReportEdition) X(ReportPlatform) X(ReportTask) X(ReportLatestScore) \
    X(ReportValidity) X(ReportValid) X(ReportInvalidTooManyErrors) X(ReportInvalidNoCorrectAnswer) \
    X(ReportAccuracy) X(ReportMeanTime) X(ReportMedianTime) X(ReportInput) \
    X(ReportCompared) X(ReportMeasure) X(ReportThisResult) X(ReportOwnAverage) \
    X(ReportOwnBest) X(ReportNewBest) X(ReportBetterThanAverage) X(ReportNoEarlierResults) \
    X(ReportIndexMeaning) X(ReportIndexAxis) X(ReportDateAxis) X(ReportInvalidMark) \
    X(ReportSignature) X(ReportPage) X(ReportAppendix) X(ReportUnreadableResult) \
    X(InvalidGame) X(InvalidTooManyErrors) X(InvalidNoCorrectAnswer) X(SessionComplete) \
    X(SeeResults) X(NoUsersHint) X(OpenFolderFailed) X(TermsConnected)

class Strings {
public:
#define VESKA_STRING_KEY_ENUM(name) name,
    enum class S : std::int32_t { VESKA_STRING_KEYS(VESKA_STRING_KEY_ENUM) };
#undef VESKA_STRING_KEY_ENUM
    static constexpr int kKeyCount = 237;

    static inline const QString DefaultLanguage = QStringLiteral("English");
    // Where the authored table lives, relative to the assets folder.
    static inline const QString TableResource = QStringLiteral("strings/strings.tsv");

    // Authored data: parallel lists of table keys ("English_OK") and values. Left empty, they
    // are filled from the table resource when the component is created.
    QStringList keys;
    QStringList values;
    QHash<QString, QString> dictionary;

    Strings() = default;
    ~Strings();
    Strings(const Strings&) = delete;
    Strings& operator=(const Strings&) = delete;

    // Creation step (the owner runs it once, when it is created itself): language back to
    // English, the dictionary built from `keys`/`values`, and this table becomes the active one.
    void Awake();

    // The language this table answers in: "English" once created, then whatever the language
    // screen sets.
    const QString& language() const { return language_; }
    void SetLanguage(const QString& language) { language_ = language; }

    // The text of `key` in `language()`: English when the language lacks it (logged),
    // "???" when English lacks it too (logged); backslash-n becomes a line break.
    QString GetString(S key) const;

    // ---- the active table ----
    // The most recently created table that still exists (null before the first one).
    static Strings* Active();
    // The active table's text for `key`, or "" when there is no table yet.
    static QString ActiveString(S key);
    // The interface language: the active table's, empty before the first table is created.
    static QString CurrentLanguage();

    // ---- keys and languages ----
    static QString Name(S key);                          // "BeginTest"
    static std::optional<S> FromName(const QString& name);
    static QString TableKey(const QString& language, S key);  // "German_BeginTest"
    // The fifteen languages of the table, as the code and the table keys name them.
    static const QStringList& Languages();
    static bool IsLanguage(const QString& name);

    // ---- the authored table ----
    struct Table {
        QStringList keys;
        QStringList values;
        QStringList problems;  // authoring errors found while reading (one line each)
    };
    // Reads the tab-separated table: a header "key" + one column per language, then one row
    // per key. Empty cells are left out (they fall back to English). Lines starting with "#"
    // are comments.
    static Table ParseTable(const QString& text);
    // The table resource, parsed; nothing (and a log line) when it cannot be read.
    static std::optional<Table> LoadTable();

private:
    void BuildDictionary();
    QString language_;
};

}  // namespace veska
