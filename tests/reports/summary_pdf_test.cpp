// The PDF summary, read back the way a clinician's tools read it: pdfinfo for the pages, pdftotext
// for the words and numbers (which must be those `records metrics` gives for the same files).
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "reports/clinical_summary.h"
#include "reports/report_document.h"
#include "reports_fixture.h"

namespace reports_test {
namespace {

using testing_support::RunVeska;

// Runs a poppler tool; its standard output.
QString Poppler(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

class SummaryPdfTest : public ReportsTest {
protected:
    QString pdf() const { return home.path() + "/summary.pdf"; }
    // The summary of the stored results, made by the command line.
    void Export(QStringList more = {}) {
        const auto r = RunVeska(QStringList{"--home", home.path()} + more + QStringList{"export", "summary", "--full", "--out", pdf()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // The text of every page, page by page.
    QStringList Pages(bool layout = false) const {
        QStringList args;
        if (layout) args << "-layout";
        QStringList pages = Poppler("pdftotext", args << pdf() << "-").split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    // `records metrics` of the newest file in a task folder.
    QJsonObject Metrics(const QString& folder, const char* type) const {
        const auto files = MasterStorage::ListResultFiles(folder);
        if (files.empty()) return {};
        const auto r = RunVeska({"records", "metrics", files.back().path, "--type", type});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }
    static std::shared_ptr<CRTStorage> InvalidSpotter() {
        // Twelve timeouts: ten errors or more make the game invalid.
        auto r = Crt(12);
        for (auto& t : r->Trials) t.ErrorType = ErrorId::Timeout;
        r->TimeCompleted = DateTime::FromQDateTime(QDateTime(QDate(2024, 5, 21), QTime(11, 0)));
        return r;
    }
};

TEST_F(SummaryPdfTest, NamesThePatientEveryTasksLatestResultAndItsValidityOnNumberedPages) {
    SetUser("SUM-7");
    auto good = Crt(3);
    good->Trials[1].LatencyInMilisecs = 500;
    CompleteSession(good, Tmt(30), Questions(AnswerId::Rarely));
    CompleteSession(InvalidSpotter(), Tmt(41), Questions(AnswerId::Often));
    Export();

    const QStringList pages = Pages();
    const QString info = Poppler("pdfinfo", {pdf()});
    const QRegularExpression count(R"(Pages:\s+(\d+))");
    ASSERT_TRUE(count.match(info).hasMatch()) << info.toStdString();
    const int n = count.match(info).captured(1).toInt();
    ASSERT_EQ(pages.size(), n);
    EXPECT_GE(n, 4);  // the first page, two of charts, the appendix
    // Every page: the patient, the report date, page N / M.
    const QRegularExpression reportDate(R"(Report date: ([^\n]+))");
    const QString date = reportDate.match(pages.first()).captured(1).trimmed();
    ASSERT_FALSE(date.isEmpty());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_TRUE(pages[i].contains("SUM-7"));
        EXPECT_TRUE(pages[i].contains("Report date: " + date));
        EXPECT_TRUE(pages[i].contains(QString("Page %1 / %2").arg(i + 1).arg(n)));
    }

    // The first page's rows hold the newest result of each task, as `records metrics` has it.
    const QStringList rows = Pages(true).first().split(u'\n');
    auto row = [&rows](const QString& task) {
        for (const QString& r : rows)
            if (r.trimmed().startsWith(task + " ")) return r.simplified();
        return QString();
    };
    const QJsonObject crt = Metrics(ms().baseCRT, "CRTStorage");
    ASSERT_EQ(crt["CalculatedScore"].toInt(), -1);
    EXPECT_TRUE(row("Spotter").startsWith("Spotter -1 Invalid: 10 or more errors")) << row("Spotter").toStdString();
    EXPECT_TRUE(row("Spotter").contains(" 0.0 % ")) << row("Spotter").toStdString();
    EXPECT_TRUE(row("Spotter").contains(QString(" %1 ").arg(crt["CalculatedErrorCount"].toInt())));

    const QJsonObject tmt = Metrics(ms().baseTMT, "TMTStorage");
    EXPECT_TRUE(row("Trails").startsWith(QString("Trails %1 Valid ").arg(tmt["CalculatedScore"].toInt())))
        << row("Trails").toStdString();
    EXPECT_TRUE(row("Trails").contains(QString(" %1 ").arg(tmt["CalculatedErrorCount"].toInt())));
    const QJsonObject q = Metrics(ms().baseQuestionaire, "QuestionaireStorage");
    EXPECT_TRUE(row("Questionnaire").startsWith(QString("Questionnaire %1 Valid").arg(q["Score"].toInt())))
        << row("Questionnaire").toStdString();

    // The valid Spotter game of the first session: its numbers where the newest game is that one.
    {
        QDir(ms().baseFolder).removeRecursively();
        MasterStorage::NewInstance();
        SetUser("SUM-7");
        CompleteSession(good, Tmt(30), Questions(AnswerId::Rarely));
        Export();
        const QStringList again = Pages(true).first().split(u'\n');
        QString spotter;
        for (const QString& r : again)
            if (spotter.isEmpty() && r.trimmed().startsWith("Spotter ")) spotter = r.simplified();
        const QJsonObject m = Metrics(ms().baseCRT, "CRTStorage");
        const double accuracy = 100.0 * m["CalculatedCorrectResponses"].toInt() / m["TrialCount"].toInt();
        EXPECT_TRUE(spotter.startsWith(QString("Spotter %1 Valid %2 % %3 ")
                                           .arg(m["CalculatedScore"].toInt())
                                           .arg(accuracy, 0, 'f', 1)
                                           .arg(m["CalculatedAverageLatencyForCorrecResponsesInMillisecs"].toInt())))
            << spotter.toStdString();
        EXPECT_TRUE(spotter.contains(" 412 "));  // the median of 412, 412 and 500 ms
    }
}

TEST_F(SummaryPdfTest, TheAppendixKeepsTheReportsTrialListingsAndTheChartsMarkInvalidGames) {
    SetUser("SUM-8");
    CompleteSession(Crt(2), Tmt(30), Questions());
    CompleteSession(InvalidSpotter(), Tmt(30), Questions());
    Export();
    const QString text = Pages().join("\n");
    // The appendix is the RTF's own text: every trial line is there.
    ReportBuilder b(ms(), {true}, PlatformTypes::Android);
    while (b.Step()) {
    }
    EXPECT_EQ(text.count("Trial: "), b.text().count("Trial: "));
    EXPECT_EQ(text.count("Inter-stimulus interval from previous to this in milisecs: 1500"), 14);
    EXPECT_TRUE(text.contains("Invalid game (not plotted)"));
    EXPECT_TRUE(text.contains("Index (0–4000)"));

    // The chart pages are white, with the legend's colours on them.
    const QString prefix = home.path() + "/page";
    Poppler("pdftoppm", {"-png", "-r", "40", "-f", "2", "-l", "2", pdf(), prefix});
    QImage page(prefix + "-2.png");
    if (page.isNull()) page = QImage(prefix + "-02.png");
    ASSERT_FALSE(page.isNull());
    testing_support::KeepPicture(page, "summary_charts");
    int white = 0;
    for (int y = 0; y < page.height(); y += 4)
        for (int x = 0; x < page.width(); x += 4) white += page.pixelColor(x, y).lightness() > 240;
    EXPECT_GT(white, (page.width() / 4) * (page.height() / 4) * 8 / 10);
}

// The words come back as written, in each script family.
TEST_F(SummaryPdfTest, TextComesBackIntactInLatinArabicAndCjk) {
    SetUser("Zoë-7");
    CompleteSession(Crt(2), Tmt(30), Questions());
    struct Case {
        const char* language;
        QString title, appendix;
    } cases[] = {
        {"German", "Klinische Zusammenfassung", "Anhang: Auflistung der Durchgänge"},
        {"Arabic", "الملخص السريري", "قائمة المحاولات"},
        {"Japanese", "臨床サマリー", "試行一覧"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Export({"--lang", c.language});
        // Arabic comes back in its presentation forms, between direction marks: read as letters.
        QString text = Pages().join("\n").normalized(QString::NormalizationForm_KC);
        text.remove(QRegularExpression(QStringLiteral("[\u202A-\u202E\u200E\u200F]")));
        EXPECT_TRUE(text.contains(c.title)) << text.left(400).toStdString();
        EXPECT_TRUE(text.contains(c.appendix));
        EXPECT_TRUE(text.contains("Zoë-7")) << text.left(400).toStdString();
        EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    }
}

TEST(SummaryPaper, LetterWhereTheTerritoryUsesItA4Elsewhere) {
    EXPECT_EQ(PaperFor(QLocale(QLocale::English, QLocale::UnitedStates)), QPageSize::Letter);
    EXPECT_EQ(PaperFor(QLocale(QLocale::Spanish, QLocale::Mexico)), QPageSize::Letter);
    EXPECT_EQ(PaperFor(QLocale(QLocale::German, QLocale::Germany)), QPageSize::A4);
    EXPECT_EQ(PaperFor(QLocale(QLocale::Japanese, QLocale::Japan)), QPageSize::A4);
}

}  // namespace
}  // namespace reports_test
