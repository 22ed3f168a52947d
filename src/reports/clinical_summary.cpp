#include "reports/clinical_summary.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QGlyphRun>
#include <QPdfWriter>
#include <QPicture>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/app_manager.h"
#include "app/localisation/language_fonts.h"
#include "engine/core/log.h"
#include "storage/atomic_file.h"
#include "storage/task_identity.h"

namespace veska {

using SK = Strings::S;

namespace {

template <class V>
std::optional<double> Median(std::vector<V> v) {
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2.0;
}

template <class Trials, class Input>
std::optional<InputTypes> MostFrequentInput(const Trials& trials, Input input) {
    std::map<int, int> counts;
    for (const auto& t : trials) ++counts[int(input(t))];
    if (counts.empty()) return std::nullopt;
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second) best = it;
    return InputTypes(best->first);
}

// The language's face without ligatures (a hair of letter spacing turns them off), so words
// copied or searched in the PDF read as typed: "fl", never one "ﬂ" glyph.
QFont PaperFont(const QString& language) {
    QFont f = FontFor(language);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.001);
    return f;
}

QColor AccentFor(Games g) {
    // The screen accents, deepened so they read on paper.
    return QColor::fromRgb(Identity(g).accent).darker(125);
}


}  // namespace

// ---- figures --------------------------------------------------------------------------------

Invalidity InvalidityOf(const AbstractStorage& record) {
    const auto* crt = dynamic_cast<const CRTStorage*>(&record);
    if (!crt || crt->CalculatedScore() >= 0) return Invalidity::None;
    return crt->CalculatedErrorCount() >= 10 ? Invalidity::TooManyErrors : Invalidity::NoCorrectAnswer;
}

std::optional<TaskFigures> FiguresOf(const AbstractStorage& record) {
    TaskFigures f;
    f.invalid = InvalidityOf(record);
    if (const auto* r = dynamic_cast<const CRTStorage*>(&record)) {
        f.game = Games::CRT;
        f.when = r->TimeCompleted;
        f.score = r->CalculatedScore();
        f.correct = r->CalculatedCorrectResponses();
        f.trials = r->TrialCount();
        std::vector<int> latencies;
        for (const CRTTrialStorage& t : r->Trials)
            if (t.IsCorrect()) latencies.push_back(t.LatencyInMilisecs);
        if (f.correct > 0) f.meanMs = r->CalculatedAverageLatencyForCorrecResponsesInMillisecs();
        f.medianMs = Median(latencies);
        f.errors = r->CalculatedErrorCount();
        f.input = InputTypes(r->CalculatedDominantInputType());
    } else if (const auto* r = dynamic_cast<const NBackStorage*>(&record)) {
        f.game = Games::NBack;
        f.when = r->TimeCompleted;
        f.score = r->CalculatedScore();
        f.correct = r->CalculatedCorrectResponses();
        f.trials = r->TrialCount();
        std::vector<int> latencies;
        for (const NBackTrialStorage& t : r->Trials)
            if (t.IsCorrect()) latencies.push_back(t.LatencyInMilisecs);
        if (f.correct > 0) f.meanMs = r->CalculatedAverageLatencyForCorrectResponsesInMilisecs();
        f.medianMs = Median(latencies);
        f.errors = r->CalculatedIncorrectResponses();
        f.input = InputTypes(r->CalculatedDominantInputType());
    } else if (const auto* r = dynamic_cast<const DSSTStorage*>(&record)) {
        f.game = Games::DSST;
        f.when = r->TimeCompleted;
        f.score = r->CalculatedScore();
        f.correct = r->CalculatedCorrectResponses();
        f.trials = r->TrialCount();
        std::vector<int> times;
        for (const DSSTTrialStorage& t : r->Trials)
            if (t.IsCompleted()) times.push_back(t.CompletionTimeInMilisecs);
        if (f.correct > 0) f.meanMs = r->CalculatedAverageCorrectResponseTimeInMillisecs();
        f.medianMs = Median(times);
        f.errors = r->CalculatedErrorCount();
        f.input = InputTypes(r->CalculatedDominantInputType());
    } else if (const auto* r = dynamic_cast<const TMTStorage*>(&record)) {
        f.game = Games::TMT;
        f.when = r->TimeCompleted;
        f.score = r->CalculatedScore();
        f.trials = r->TrialCount();
        std::vector<int> times;
        double sum = 0;
        for (const TMTTrialStorage& t : r->Trials) {
            if (t.WrongNodes == 0 && t.LostContacts == 0) ++f.correct;
            times.push_back(t.TransitionTimeInMilisecs);
            sum += t.TransitionTimeInMilisecs;
        }
        if (!times.empty()) f.meanMs = sum / double(times.size());
        f.medianMs = Median(times);
        f.errors = r->CalculatedErrorCount();
        f.input = MostFrequentInput(r->Trials, [](const TMTTrialStorage& t) { return t.inputType; });
    } else if (const auto* r = dynamic_cast<const QuestionaireStorage*>(&record)) {
        f.game = Games::Questionnaire;
        f.when = r->TimeCompleted;
        f.score = r->Score();
        f.trials = r->TrialCount();
        for (const QuestionStorage& q : r->Trials)
            if (q.Id != AnswerId::NotAnswered) ++f.correct;
    } else {
        return std::nullopt;
    }
    return f;
}

// ---- collecting -----------------------------------------------------------------------------

void SummaryCollector::AddSession(const SessionStorage& s) {
    ++slotCount_;
    slotTimes_.push_back(s.TimeCompleted);
    const QString where = QStringLiteral("session ") + s.SessionFileId.value_or(QStringLiteral("?"));
    auto add = [&](const std::shared_ptr<AbstractStorage>& r, Games g) {
        if (r) AddRecord(r, g);
        else AddUnreadable(g, where, s.TimeCompleted);
    };
    add(s.Questionaire(), Games::Questionnaire);
    add(s.CRT(), Games::CRT);
    add(s.NBack(), Games::NBack);
    add(s.DSST(), Games::DSST);
    add(s.TMT(), Games::TMT);
}

void SummaryCollector::AddRecord(const std::shared_ptr<AbstractStorage>& record, Games game) {
    if (!record) return;
    const std::optional<TaskFigures> f = FiguresOf(*record);
    if (!f) return;
    Task& t = tasks_[size_t(game)];
    TrendPoint p;
    p.when = f->when;
    p.score = f->score;
    p.invalid = f->invalid != Invalidity::None;
    t.trend.push_back(p);
    // Held until a newer one comes: the summary keeps one record per task, whatever the window.
    if (!t.latest || t.latestTicks <= f->when.Ticks()) {
        t.latest = record;
        t.latestTicks = f->when.Ticks();
    }
}

void SummaryCollector::AddUnreadable(Games game, const QString& where, const DateTime& when) {
    unreadable_.push_back({game, where});
    TrendPoint p;
    p.when = when;
    p.unreadable = true;
    tasks_[size_t(game)].trend.push_back(p);
}

// ---- the chart ------------------------------------------------------------------------------

void DrawTrendChart(QPainter& p, const QRectF& area, const std::vector<ChartSeries>& series, const ChartTexts& texts) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    const bool rtl = TextDirectionFor(texts.language) == Qt::RightToLeft;
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const double unit = area.height() / 100.0;  // everything scales with the chart
    QFont font = PaperFont(texts.language);
    font.setPixelSize(std::max(6, int(std::lround(unit * 4.2))));
    QFont titleFont = font;
    titleFont.setPixelSize(std::max(7, int(std::lround(unit * 5.6))));
    titleFont.setBold(true);
    const QFontMetricsF fm(font);
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;

    // Title on top, legend beneath it.
    const double pad = unit * 3;
    QRectF titleBox(area.left() + pad, area.top() + pad, area.width() - 2 * pad, unit * 8);
    p.setFont(titleFont);
    p.setPen(QColor(20, 28, 45));
    p.drawText(titleBox, int(side | Qt::AlignVCenter), texts.title);

    p.setFont(font);
    double lx = 0;
    struct Entry {
        QString text;
        QColor colour;
        bool cross;
    };
    std::vector<Entry> entries;
    for (const ChartSeries& s : series) entries.push_back({s.name, s.colour, false});
    bool anyInvalid = false;
    for (const ChartSeries& s : series)
        for (const TrendPoint& t : s.points) anyInvalid = anyInvalid || t.invalid;
    if (anyInvalid) entries.push_back({texts.invalidMark, QColor(200, 30, 30), true});
    const double legendY = titleBox.bottom() + unit * 1.5;
    const double swatch = unit * 5;
    for (const Entry& e : entries) {
        const double w = swatch + unit * 1.5 + fm.horizontalAdvance(e.text) + unit * 5;
        const double x = rtl ? area.right() - pad - lx - w : area.left() + pad + lx;
        const QRectF mark(rtl ? x + w - swatch - unit * 5 + unit * 5 - 0 : x, legendY + unit, swatch, unit * 4);
        if (e.cross) {
            p.setPen(QPen(e.colour, unit * 0.8));
            const QPointF c = mark.center();
            p.drawLine(c + QPointF(-unit * 1.5, -unit * 1.5), c + QPointF(unit * 1.5, unit * 1.5));
            p.drawLine(c + QPointF(-unit * 1.5, unit * 1.5), c + QPointF(unit * 1.5, -unit * 1.5));
        } else {
            p.setPen(QPen(e.colour, unit * 0.9));
            p.drawLine(QPointF(mark.left(), mark.center().y()), QPointF(mark.right(), mark.center().y()));
            p.setBrush(e.colour);
            p.drawEllipse(mark.center(), unit * 1.1, unit * 1.1);
            p.setBrush(Qt::NoBrush);
        }
        p.setPen(QColor(20, 28, 45));
        const QRectF label = rtl ? QRectF(x, legendY, w - swatch - unit * 1.5 - unit * 5, unit * 6)
                                 : QRectF(mark.right() + unit * 1.5, legendY, w - swatch - unit * 1.5, unit * 6);
        p.drawText(label, int(side | Qt::AlignVCenter), e.text);
        lx += w;
    }

    // Plot box: the score axis on the reading side's start, dates along the bottom.
    const double axisLabelW = unit * 7, tickW = fm.horizontalAdvance(QStringLiteral("4000")) + unit * 2;
    const double top = legendY + unit * 9, bottom = area.bottom() - unit * 15;
    const double left = rtl ? area.left() + pad : area.left() + pad + axisLabelW + tickW;
    const double right = rtl ? area.right() - pad - axisLabelW - tickW : area.right() - pad;
    const QRectF plot(QPointF(left, top), QPointF(right, bottom));
    auto yOf = [&](double score) { return plot.bottom() - plot.height() * std::clamp(score, 0.0, 4000.0) / 4000.0; };

    p.setPen(QPen(QColor(215, 220, 228), std::max(0.5, unit * 0.2)));
    for (int v = 0; v <= 4000; v += 1000) p.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
    p.setPen(QPen(QColor(60, 66, 80), std::max(0.6, unit * 0.3)));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    const double axisX = rtl ? plot.right() : plot.left();
    p.drawLine(QPointF(axisX, plot.top()), QPointF(axisX, plot.bottom()));
    for (int v = 0; v <= 4000; v += 1000) {
        const QRectF tick = rtl ? QRectF(plot.right() + unit, yOf(v) - unit * 3, tickW, unit * 6)
                                : QRectF(plot.left() - tickW - unit, yOf(v) - unit * 3, tickW, unit * 6);
        p.drawText(tick, int((rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter), QString::number(v));
    }
    // The axis label, turned to run along the axis.
    p.save();
    const double labelX = rtl ? area.right() - pad - axisLabelW / 2 : area.left() + pad + axisLabelW / 2;
    p.translate(labelX, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, -axisLabelW / 2, plot.height(), axisLabelW), int(Qt::AlignCenter), texts.scoreAxis);
    p.restore();
    p.drawText(QRectF(plot.left(), area.bottom() - unit * 6.5, plot.width(), unit * 6), int(Qt::AlignCenter), texts.dateAxis);

    // Slots: every series has one point per slot, evenly spaced, oldest on the reading side's start.
    size_t nSlots = 0;
    for (const ChartSeries& s : series) nSlots = std::max(nSlots, s.points.size());
    if (nSlots > 0) {
        const double step = nSlots > 1 ? plot.width() * 0.92 / double(nSlots - 1) : 0;
        const double x0 = plot.left() + (nSlots > 1 ? plot.width() * 0.04 : plot.width() / 2);
        auto xOf = [&](size_t i) { return rtl ? plot.right() - (x0 - plot.left()) - step * double(i) : x0 + step * double(i); };
        // Dates: the nSlots' own times (the first series with a point there), a day that comes
        // twice gets its time.
        std::vector<DateTime> times(nSlots);
        for (size_t i = 0; i < nSlots; ++i)
            for (const ChartSeries& s : series)
                if (i < s.points.size() && !s.points[i].when.IsZero()) {
                    times[i] = s.points[i].when;
                    break;
                }
        std::map<QDate, int> perDay;
        for (const DateTime& t : times)
            if (!t.IsZero()) ++perDay[t.ToQDateTime().date()];
        std::vector<QString> labels(nSlots);
        double labelW = 0;
        for (size_t i = 0; i < nSlots; ++i) {
            if (times[i].IsZero()) continue;
            const QDateTime dt = times[i].ToQDateTime();
            labels[i] = texts.locale.toString(dt.date(), QLocale::ShortFormat);
            if (perDay[dt.date()] > 1) labels[i] += u' ' + texts.locale.toString(dt.time(), QStringLiteral("HH:mm"));
            labelW = std::max(labelW, fm.horizontalAdvance(labels[i]) + unit * 3);
        }
        const size_t every = std::max<size_t>(1, size_t(std::ceil(double(nSlots) * labelW / std::max(1.0, plot.width()))));
        for (size_t i = 0; i < nSlots; i += every) {
            if (times[i].IsZero()) continue;
            const QString& label = labels[i];
            p.setPen(QPen(QColor(60, 66, 80), std::max(0.6, unit * 0.3)));
            p.drawLine(QPointF(xOf(i), plot.bottom()), QPointF(xOf(i), plot.bottom() + unit));
            const double lx0 = std::clamp(xOf(i) - labelW / 2, area.left() + pad, area.right() - pad - labelW);
            p.drawText(QRectF(lx0, plot.bottom() + unit * 1.5, labelW, unit * 6), int(Qt::AlignCenter), label);
        }
        const double dot = nSlots > 60 ? unit * 0.5 : unit * 1.2;
        for (const ChartSeries& s : series) {
            QPainterPath line;
            bool open = false;
            for (size_t i = 0; i < s.points.size(); ++i) {
                const TrendPoint& t = s.points[i];
                if (t.invalid || t.unreadable || t.score < 0) {
                    open = false;  // no value here: the line breaks
                    continue;
                }
                const QPointF at(xOf(i), yOf(t.score));
                if (open) line.lineTo(at);
                else line.moveTo(at);
                open = true;
            }
            p.setPen(QPen(s.colour, std::max(0.8, unit * 0.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(line);
            p.setPen(Qt::NoPen);
            p.setBrush(s.colour);
            // Dots only while they stay apart; a long history reads as its line.
            for (size_t i = 0; (nSlots == 1 || step >= dot * 3) && i < s.points.size(); ++i) {
                const TrendPoint& t = s.points[i];
                if (!t.invalid && !t.unreadable && t.score >= 0) p.drawEllipse(QPointF(xOf(i), yOf(t.score)), dot, dot);
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(200, 30, 30), std::max(0.8, unit * 0.6)));
            for (size_t i = 0; i < s.points.size(); ++i) {
                if (!s.points[i].invalid) continue;
                const QPointF c(xOf(i), plot.bottom() - unit * 2);
                p.drawLine(c + QPointF(-unit * 1.5, -unit * 1.5), c + QPointF(unit * 1.5, unit * 1.5));
                p.drawLine(c + QPointF(-unit * 1.5, unit * 1.5), c + QPointF(unit * 1.5, -unit * 1.5));
            }
        }
    }
    p.restore();
}

QString ReportTaskName(Games g) {
    return AppManager::GetString(Strings::FromName(QString::fromLatin1(Identity(g).nameKey)).value_or(SK::Spotter));
}

QImage ReportPicture(const SummaryCollector& c, const ReportScope& scope, const ChartTexts& texts) {
    QImage image(1024, 512, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::vector<ChartSeries> series;
    const bool oneTask = !scope.full && scope.context == ReportContext::IndividualGameReport;
    const std::array<Games, 5> order{Games::Questionnaire, Games::CRT, Games::NBack, Games::DSST, Games::TMT};
    for (Games g : order) {
        if (oneTask && g != scope.specificGame) continue;
        const auto& trend = c.task(g).trend;
        if (trend.empty()) continue;
        ChartSeries s{texts.taskNames.value(g), AccentFor(g), {}};
        // The full report's picture is its newest seven sessions, as the history graph shows.
        const size_t from = scope.full && trend.size() > size_t(kReportWindow) ? trend.size() - size_t(kReportWindow) : 0;
        s.points.assign(trend.begin() + qsizetype(from), trend.end());
        series.push_back(std::move(s));
    }
    QPainter p(&image);
    DrawTrendChart(p, QRectF(0, 0, 1024, 512), series, texts);
    return image;
}

// ---- the PDF --------------------------------------------------------------------------------

QPageSize::PageSizeId PaperFor(const QLocale& locale) {
    switch (locale.territory()) {
        case QLocale::UnitedStates:
        case QLocale::Canada:
        case QLocale::Mexico:
        case QLocale::Chile:
        case QLocale::Colombia:
        case QLocale::Venezuela:
        case QLocale::Philippines:
        case QLocale::PuertoRico:
        case QLocale::CostaRica:
        case QLocale::Guatemala: return QPageSize::Letter;
        default: return QPageSize::A4;
    }
}

namespace {
// Page geometry in points (the writer's resolution is 72 dpi).
constexpr double kMargin = 42, kHeaderH = 26, kFooterH = 22;
constexpr double kAppendixFont = 6.2, kColumnGap = 14;
constexpr int kChartsPerPage = 3;
const QColor kInk(20, 28, 45), kMuted(90, 98, 112), kRule(200, 206, 216);
}  // namespace

SummaryPdf::SummaryPdf(const MasterStorage& storage, SummaryContext context, const SummaryCollector& collector,
                       const QString& appendix)
    : storage_(storage), ctx_(std::move(context)), collector_(collector), appendix_(appendix) {
    for (int i = 0; i < Strings::kKeyCount; ++i) texts_.push_back(AppManager::GetString(static_cast<SK>(i)));
    // Indexes and times read as plain numbers ("3016", not "3,016").
    ctx_.locale.setNumberOptions(ctx_.locale.numberOptions() | QLocale::OmitGroupSeparator);
    const bool oneTask = !ctx_.scope.full && ctx_.scope.context == ReportContext::IndividualGameReport;
    const std::array<Games, 5> order{Games::Questionnaire, Games::CRT, Games::NBack, Games::DSST, Games::TMT};
    for (Games g : order)
        if (!oneTask || g == ctx_.scope.specificGame) tasks_.push_back(g);
}

SummaryPdf::~SummaryPdf() {
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    writer_.reset();
    buffer_.reset();
}

QString SummaryPdf::Text(Strings::S key) const { return texts_.at(size_t(key)); }

QString SummaryPdf::TaskName(Games g) const {
    return Text(Strings::FromName(QString::fromLatin1(Identity(g).nameKey)).value_or(SK::Spotter));
}

bool SummaryPdf::Begin(const QString& path, QString* error) {
    // The figures of each task's newest result, compared with the history as the results screen does.
    figures_.clear();
    const MasterStorage::HistoryScope once(storage_);
    for (Games g : tasks_) {
        const auto& latest = collector_.task(g).latest;
        if (!latest) continue;
        std::optional<TaskFigures> f = FiguresOf(*latest);
        if (!f) continue;
        if (g != Games::Questionnaire) {
            try {
                f->comparison = Gamification::Compare(*latest, storage_, false, false);
            } catch (const std::exception& e) {
                engine::Debug::LogWarning(QStringLiteral("Summary: the history could not be read: ") + e.what());
            }
        }
        figures_.push_back(*f);
    }
    path_ = path;
    buffer_ = std::make_unique<QBuffer>();
    buffer_->open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(buffer_.get());
    writer_->setResolution(72);
    writer_->setPageSize(QPageSize(ctx_.paper));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    writer_->setTitle(Text(SK::ReportSummaryTitle) + QStringLiteral(" · ") + ctx_.user.patientCode.value_or(QString()));
    writer_->setCreator(QStringLiteral("VESKA-it ") + ctx_.appVersion);
    const QSizeF size = QPageSize(ctx_.paper).size(QPageSize::Point);
    pageW_ = size.width();
    pageH_ = size.height();
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) {
        if (error) *error = QStringLiteral("the PDF could not be started at ") + path;
        painter_.reset();
        writer_.reset();
        buffer_.reset();
        return false;
    }
    painter_->setLayoutDirection(TextDirectionFor(ctx_.language));
    chartPages_ = (int(tasks_.size()) + kChartsPerPage - 1) / kChartsPerPage;
    pageCount_ = 1 + chartPages_;
    appendixAt_ = 0;
    appendixStarts_.clear();
    counted_ = appendix_.isEmpty();
    return true;
}

void SummaryPdf::PrepareAppendixFont() {
    QFont font = PaperFont(QStringLiteral("English"));
    font.setPointSizeF(kAppendixFont);
    appendixFont_ = font;
    const QFontMetricsF fm(font, writer_.get());
    appendixLine_ = fm.lineSpacing();
    appendixAscent_ = fm.ascent();
    // The listing is ASCII but for names and notes: its glyphs and advances are looked up once,
    // so a page is placed glyph by glyph without shaping every line again.
    raw_ = QRawFont::fromFont(font);
    QString ascii;
    for (char16_t c = 32; c < 127; ++c) ascii += QChar(c);
    const QList<quint32> glyphs = raw_.glyphIndexesForString(ascii);
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs);
    asciiOk_ = raw_.isValid() && glyphs.size() == 95 && advances.size() == 95;
    for (int i = 0; asciiOk_ && i < 95; ++i) {
        asciiGlyph_[size_t(i)] = glyphs[i];
        asciiAdvance_[size_t(i)] = advances[i].x();
        if (glyphs[i] == 0 && i != 0) asciiOk_ = false;
    }
}

int SummaryPdf::RowsOf(qsizetype begin, qsizetype end, double columnW, std::vector<qsizetype>* breaks) const {
    // Wraps at the last space of a full row (anywhere in a word longer than a row); a line
    // outside ASCII is measured by the font as a whole.
    double x = 0, xAfterSpace = 0;
    qsizetype rowStart = begin, lastSpace = -1;
    int rows = 1;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = appendix_.at(i).unicode();
        if (!asciiOk_ || c < 32 || c >= 127) {
            if (breaks) breaks->clear();
            const QFontMetricsF fm(appendixFont_, writer_.get());
            return std::max(1, int(std::ceil(fm.horizontalAdvance(appendix_.mid(begin, end - begin)) / columnW)));
        }
        const double w = asciiAdvance_[size_t(c - 32)];
        if (x + w > columnW && x > 0) {
            ++rows;
            if (lastSpace >= rowStart) {
                rowStart = lastSpace + 1;
                x -= xAfterSpace;
            } else {
                rowStart = i;
                x = 0;
            }
            lastSpace = -1;
            if (breaks) breaks->push_back(rowStart);
        }
        x += w;
        if (c == u' ') {
            lastSpace = i;
            xAfterSpace = x;
        }
    }
    return rows;
}

bool SummaryPdf::CountAppendix() {
    // Fixed line height, two columns: the page breaks are known before the first page is painted,
    // so every footer can say how many pages there are. A line wider than its column wraps.
    const double bodyH = pageH_ - 2 * kMargin - kHeaderH - kFooterH - 14;
    const double columnW = (pageW_ - 2 * kMargin - kColumnGap) / 2;
    if (appendixAt_ == 0) PrepareAppendixFont();
    linesPerColumn_ = std::max(1, int(bodyH / appendixLine_));
    const qsizetype n = appendix_.size();
    constexpr int kLinesPerSlice = 20000;
    for (int lines = 0; appendixAt_ < n && lines < kLinesPerSlice; ++lines) {
        qsizetype end = appendix_.indexOf(u'\n', appendixAt_);
        if (end < 0) end = n;
        const int rows = RowsOf(appendixAt_, end, columnW);
        if (countRow_ == 0 && countColumn_ == 1 && appendixStarts_.empty()) countRow_ = linesPerColumn_;
        if (countRow_ + rows > linesPerColumn_) {
            if (countColumn_ == 0) {
                countColumn_ = 1;
            } else {
                appendixStarts_.push_back(appendixAt_);
                countColumn_ = 0;
            }
            countRow_ = 0;
        }
        countRow_ += rows;
        appendixAt_ = end + 1;
    }
    if (appendixAt_ < n) return false;
    appendixPages_ = int(appendixStarts_.size());
    pageCount_ = 1 + chartPages_ + appendixPages_;
    return true;
}

bool SummaryPdf::Step() {
    if (!painter_) return false;
    if (!counted_) {
        counted_ = CountAppendix();
        return true;
    }
    if (painted_ >= pageCount_) return false;
    const int page = painted_ + 1;
    if (piece_ == 0) {
        if (painted_ > 0) writer_->newPage();
        Header(page);
    }
    bool pageDone = true;
    if (page == 1) {
        FirstPage();
    } else if (page <= 1 + chartPages_) {
        // A chart per step: a long history's chart is the heaviest piece of the summary.
        const int first = (page - 2) * kChartsPerPage;
        ChartPage(first + piece_, piece_);
        ++piece_;
        pageDone = piece_ >= kChartsPerPage || first + piece_ >= int(tasks_.size());
    } else {
        AppendixPage(page - 2 - chartPages_);
    }
    if (pageDone) {
        piece_ = 0;
        ++painted_;
    }
    return painted_ < pageCount_;
}

bool SummaryPdf::Finish(QString* error) {
    while (Step()) {
    }
    if (!painter_) {
        if (error) *error = QStringLiteral("the PDF was not started");
        return false;
    }
    const bool ok = painter_->end();
    painter_.reset();
    writer_.reset();
    const QByteArray bytes = buffer_ ? buffer_->data() : QByteArray();
    buffer_.reset();
    try {
        if (!ok || bytes.isEmpty()) throw StorageError("the PDF could not be written");
        WriteExportFile(path_, bytes);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void SummaryPdf::Header(int page) {
    QPainter& p = *painter_;
    p.save();
    QFont font = PaperFont(ctx_.language);
    font.setPointSizeF(8);
    p.setFont(font);
    p.setPen(kMuted);
    const bool rtl = TextDirectionFor(ctx_.language) == Qt::RightToLeft;
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                        end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
    const QRectF head(kMargin, kMargin - 10, pageW_ - 2 * kMargin, kHeaderH - 6);
    const QString code = Text(SK::PatientCode) + QStringLiteral(": ") + ctx_.user.patientCode.value_or(QString());
    const QString date = Text(SK::ReportDate) + QStringLiteral(": ") + ctx_.locale.toString(ctx_.reportTime, QLocale::ShortFormat);
    p.drawText(head, int(start | Qt::AlignVCenter), QStringLiteral("VESKA-it · ") + code);
    p.drawText(head, int(end | Qt::AlignVCenter), date);
    p.setPen(QPen(kRule, 0.6));
    p.drawLine(QPointF(kMargin, head.bottom() + 3), QPointF(pageW_ - kMargin, head.bottom() + 3));
    const double fy = pageH_ - kMargin + 2;
    p.drawLine(QPointF(kMargin, fy - 6), QPointF(pageW_ - kMargin, fy - 6));
    p.setPen(kMuted);
    const QRectF foot(kMargin, fy - 4, pageW_ - 2 * kMargin, kFooterH - 8);
    p.drawText(foot, int(start | Qt::AlignVCenter), code);
    p.drawText(foot, int(Qt::AlignCenter), date);
    p.drawText(foot, int(end | Qt::AlignVCenter),
               Text(SK::ReportPage) + u' ' + QString::number(page) + QStringLiteral(" / ") + QString::number(pageCount_));
    p.restore();
}

namespace {

QString Whole(double v, const QLocale& l) { return l.toString(qint64(std::llround(v))); }

}  // namespace

void SummaryPdf::FirstPage() {
    // Long names, notes or a tall script shrink the page's type until it fits above the notes
    // box: measured on a scratch picture first, then painted.
    const double limit = pageH_ - kMargin - kFooterH - 70;
    double scale = 1;
    for (double s : {1.0, 0.92, 0.85, 0.78, 0.7, 0.62}) {
        scale = s;
        QPicture scratch;
        QPainter measure(&scratch);
        measure.setLayoutDirection(TextDirectionFor(ctx_.language));
        const double end = FirstPageBody(measure, s, false);
        measure.end();
        if (end <= limit) break;
    }
    FirstPageBody(*painter_, scale, true);
}

double SummaryPdf::FirstPageBody(QPainter& p, double scale, bool signatureBox) {
    const bool rtl = TextDirectionFor(ctx_.language) == Qt::RightToLeft;
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const double left = kMargin, width = pageW_ - 2 * kMargin;
    double y = kMargin + kHeaderH;
    QFont base = PaperFont(ctx_.language);
    auto font = [&](double size, bool bold = false) {
        QFont f = base;
        f.setPointSizeF(size * scale);
        f.setBold(bold);
        p.setFont(f);
        return QFontMetricsF(f, writer_.get());
    };
    // A paragraph in the reading direction, wrapped to `w`; returns its height.
    auto para = [&](const QString& text, double x, double w, double size, bool bold = false, QColor colour = kInk) {
        const QFontMetricsF fm = font(size, bold);
        const QRectF box = fm.boundingRect(QRectF(x, y, w, 1000), int(start | Qt::TextWordWrap), text);
        p.setPen(colour);
        p.drawText(QRectF(x, y, w, box.height()), int(start | Qt::TextWordWrap), text);
        return box.height();
    };
    auto mirror = [&](double x, double w) { return rtl ? pageW_ - x - w : x; };

    y += para(Text(SK::ReportSummaryTitle), left, width, 18, true) + 6;

    // Patient and report details: two columns of label and value.
    const UserStorage& u = ctx_.user;
    QString window;
    if (ctx_.scope.full) window = Text(SK::ReportAllSessions);
    else if (ctx_.scope.context == ReportContext::SevenSession) window = Text(SK::ReportSessionWindow);
    else if (ctx_.scope.context == ReportContext::SingleSession) window = Text(SK::ReportOneSession);
    else window = Text(SK::ReportOneTask) + QStringLiteral(" · ") + TaskName(ctx_.scope.specificGame);
    window += QStringLiteral(" · ") + ctx_.locale.toString(ctx_.count);
    // The window's first and last result, in the reader's own date format.
    std::vector<DateTime> times = collector_.slotTimes();
    if (times.empty())
        for (Games g : tasks_)
            for (const TrendPoint& t : collector_.task(g).trend)
                if (!t.when.IsZero()) times.push_back(t.when);
    if (!times.empty()) {
        const QString first = ctx_.locale.toString(times.front().ToQDateTime(), QLocale::ShortFormat);
        const QString last = ctx_.locale.toString(times.back().ToQDateTime(), QLocale::ShortFormat);
        window += QStringLiteral(" · ") + first + (last != first ? QStringLiteral(" – ") + last : QString());
    } else if (!ctx_.firstDate.isEmpty()) {
        window += QStringLiteral(" · ") + ctx_.firstDate;
    }
    const std::vector<std::pair<QString, QString>> details = {
        {Text(SK::PatientCode), u.patientCode.value_or(QString())},
        {Text(SK::Age), ctx_.locale.toString(u.age)},
        {QString(), Text(u.male ? SK::Male : SK::Female) + QStringLiteral(" · ") + Text(u.leftHanded ? SK::LeftHanded : SK::RightHanded)},
        {Text(SK::Education), u.educationLevel.value_or(QString())},
        {Text(SK::Location), u.location.value_or(QString())},
        {Text(SK::Notes), u.notes.value_or(QString())},
        {Text(SK::ReportDate), ctx_.locale.toString(ctx_.reportTime, QLocale::LongFormat)},
        {Text(SK::ReportCovers), window},
        {Text(SK::ReportAppVersion), ctx_.appVersion},
        {Text(SK::ReportEdition), ctx_.edition},
        {Text(SK::ReportPlatform), Name(ctx_.platform)},
    };
    const double labelW = 120;
    for (const auto& [label, value] : details) {
        const double y0 = y;
        if (!label.isEmpty()) para(label, mirror(left, labelW), labelW, 9, true, kMuted);
        y = y0;
        const double h = para(value, mirror(left + labelW, width - labelW), width - labelW, 9);
        y = y0 + std::max(12.0, h + 1.5);
    }
    y += 6;
    y += para(Text(SK::ReportIndexMeaning), left, width, 9, false, kInk) + 10;

    // Each task's newest result.
    struct Column {
        QString title;
        double w;
    };
    const std::vector<Column> columns = {{Text(SK::ReportTask), 78},          {Text(SK::ReportLatestScore), 50},
                                         {Text(SK::ReportValidity), 132},     {Text(SK::ReportAccuracy), 48},
                                         {Text(SK::ReportMeanTime), 52},      {Text(SK::ReportMedianTime), 52},
                                         {Text(SK::Errors), 38},              {Text(SK::ReportInput), 60}};
    double total = 0;
    for (const Column& c : columns) total += c.w;
    const double widthScale = width / total;
    auto row = [&](const std::vector<QString>& cells, double size, bool bold, QColor colourOfValidity) {
        const QFontMetricsF fm = font(size, bold);
        double h = 0;
        std::vector<double> xs;
        double x = left;
        for (size_t i = 0; i < cells.size(); ++i) {
            const double w = columns[i].w * widthScale;
            xs.push_back(x);
            h = std::max(h, fm.boundingRect(QRectF(0, 0, w - 4, 200), int(Qt::TextWordWrap), cells[i]).height());
            x += w;
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            const double w = columns[i].w * widthScale;
            p.setPen(i == 2 ? colourOfValidity : kInk);
            p.drawText(QRectF(mirror(xs[i], w) + 2, y, w - 4, h), int(start | Qt::TextWordWrap), cells[i]);
        }
        y += h + 3;
        p.setPen(QPen(kRule, 0.5));
        p.drawLine(QPointF(left, y - 1.5), QPointF(left + width, y - 1.5));
    };
    {
        std::vector<QString> head;
        for (const Column& c : columns) head.push_back(c.title);
        row(head, 8, true, kInk);
    }
    const QString none = QStringLiteral("–");
    auto ms = [&](const std::optional<double>& v) { return v ? Whole(*v, ctx_.locale) : none; };
    for (Games g : tasks_) {
        const auto it = std::find_if(figures_.begin(), figures_.end(), [g](const TaskFigures& f) { return f.game == g; });
        if (it == figures_.end()) {
            row({TaskName(g), none, none, none, none, none, none, none}, 8.5, false, kInk);
            continue;
        }
        const TaskFigures& f = *it;
        QString validity = Text(SK::ReportValid);
        QColor colour(20, 110, 60);
        if (f.invalid == Invalidity::TooManyErrors) validity = Text(SK::ReportInvalidTooManyErrors), colour = QColor(190, 25, 25);
        if (f.invalid == Invalidity::NoCorrectAnswer) validity = Text(SK::ReportInvalidNoCorrectAnswer), colour = QColor(190, 25, 25);
        const bool questionnaire = g == Games::Questionnaire;
        const QString accuracy = f.trials > 0 ? ctx_.locale.toString(100.0 * f.correct / f.trials, 'f', 1) + QStringLiteral(" %")
                                              : none;
        row({TaskName(g) + u'\n' + ctx_.locale.toString(f.when.ToQDateTime(), QLocale::ShortFormat),
             f.invalid != Invalidity::None ? ctx_.locale.toString(f.score) : ctx_.locale.toString(f.score), validity,
             questionnaire ? none : accuracy, questionnaire ? none : ms(f.meanMs), questionnaire ? none : ms(f.medianMs),
             questionnaire ? none : ctx_.locale.toString(f.errors), f.input ? Name(*f.input) : none},
            8.5, false, colour);
    }
    y += 8;

    // Against the patient's own results, by the results screen's rules.
    y += para(Text(SK::ReportCompared), left, width, 10, true) + 3;
    const std::vector<Column> cmpColumns = {{Text(SK::ReportTask), 92},       {Text(SK::ReportMeasure), 150},
                                            {Text(SK::ReportThisResult), 60}, {Text(SK::ReportOwnAverage), 60},
                                            {Text(SK::ReportOwnBest), 60},    {QString(), 90}};
    double cmpTotal = 0;
    for (const Column& c : cmpColumns) cmpTotal += c.w;
    const double cmpScale = width / cmpTotal;
    auto cmpRow = [&](const std::vector<QString>& cells, double size, bool bold) {
        const QFontMetricsF fm = font(size, bold);
        double x = left, h = fm.height();
        for (size_t i = 0; i < cells.size(); ++i) {
            const double w = cmpColumns[i].w * cmpScale;
            h = std::max(h, fm.boundingRect(QRectF(0, 0, w - 4, 200), int(Qt::TextWordWrap), cells[i]).height());
            x += w;
        }
        x = left;
        for (size_t i = 0; i < cells.size(); ++i) {
            const double w = cmpColumns[i].w * cmpScale;
            p.setPen(kInk);
            p.drawText(QRectF(mirror(x, w) + 2, y, w - 4, h), int(start | Qt::TextWordWrap), cells[i]);
            x += w;
        }
        y += h + 2;
    };
    {
        std::vector<QString> head;
        for (const Column& c : cmpColumns) head.push_back(c.title);
        cmpRow(head, 8, true);
    }
    bool anyComparison = false;
    for (const TaskFigures& f : figures_) {
        if (!f.comparison) continue;
        anyComparison = true;
        for (size_t k = 0; k < 3; ++k) {
            const Comparison& c = f.comparison->values[k];
            const GaugeClass& gauge = f.comparison->gauges[k];
            // The measure, by the gauge's kind; a completion time is shown in seconds, as on screen.
            SK label = SK::LongestStreak;
            bool seconds = false;
            if (gauge.metric == GaugeMetric::ResponseTime) label = f.game == Games::CRT ? SK::BestReactionTimeMilliseconds : SK::FastestReactionTimeMilliseconds;
            else if (gauge.metric == GaugeMetric::CorrectAnswers)
                label = f.game == Games::CRT ? SK::CorrectResponses : f.game == Games::DSST ? SK::CompletedNodes : SK::CorrectAnswers;
            else if (gauge.metric == GaugeMetric::TimeToComplete) label = SK::CompletionTimeSeconds, seconds = true;
            else if (gauge.metric == GaugeMetric::Errors) label = SK::Errors;
            auto value = [&](const std::optional<int>& v) {
                if (!v) return none;
                return seconds ? ctx_.locale.toString(*v / 1000.0, 'f', 2) : ctx_.locale.toString(*v);
            };
            QString verdict;
            if (gauge.standing == Standing::NewBest) verdict = Text(SK::ReportNewBest);
            else if (gauge.standing == Standing::BeatAverage) verdict = Text(SK::ReportBetterThanAverage);
            else if (!c.average) verdict = Text(SK::ReportNoEarlierResults);
            cmpRow({k == 0 ? TaskName(f.game) : QString(), Text(label).remove(u'\n'), value(c.current), value(c.average),
                    value(c.previousBest), verdict},
                   8, false);
        }
        p.setPen(QPen(kRule, 0.5));
        p.drawLine(QPointF(left, y), QPointF(left + width, y));
        y += 2;
    }
    if (!anyComparison) y += para(Text(SK::ReportNoEarlierResults), left, width, 8.5, false, kMuted);
    y += 8;

    // Results the report could not read, named.
    const auto& bad = collector_.unreadable();
    for (size_t i = 0; i < bad.size() && i < 6; ++i)
        y += para(Text(SK::ReportUnreadableResult) + QStringLiteral(": ") + TaskName(bad[i].game) + QStringLiteral(", ") + bad[i].where,
                  left, width, 8.5, false, QColor(190, 25, 25));
    if (bad.size() > 6)
        y += para(Text(SK::ReportUnreadableResult) + QStringLiteral(": +") + ctx_.locale.toString(qint64(bad.size() - 6)), left,
                  width, 8.5, false, QColor(190, 25, 25));

    if (!signatureBox) return y;
    // The clinician's notes and signature.
    const double boxTop = std::max(y + 10, pageH_ - kMargin - kFooterH - 110);
    const double boxH = std::max(50.0, pageH_ - kMargin - kFooterH - 8 - boxTop);
    y = boxTop + 4;
    para(Text(SK::ReportSignature), left + 6, width - 12, 9, true, kMuted);
    p.setPen(QPen(kMuted, 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(left, boxTop, width, boxH));
    return y;
}

void SummaryPdf::ChartPage(int task, int slot) {
    QPainter& p = *painter_;
    if (task >= int(tasks_.size())) return;
    const double top = kMargin + kHeaderH, bottom = pageH_ - kMargin - kFooterH;
    const double h = (bottom - top) / kChartsPerPage;
    ChartTexts texts;
    texts.scoreAxis = Text(SK::ReportIndexAxis);
    texts.dateAxis = Text(SK::ReportDateAxis);
    texts.invalidMark = Text(SK::ReportInvalidMark);
    texts.locale = ctx_.locale;
    texts.language = ctx_.language;
    const Games g = tasks_[size_t(task)];
    texts.title = TaskName(g);
    ChartSeries s{TaskName(g), AccentFor(g), collector_.task(g).trend};
    const QRectF area(kMargin, top + h * slot + 4, pageW_ - 2 * kMargin, h - 8);
    DrawTrendChart(p, area, {s}, texts);
    p.setPen(QPen(kRule, 0.6));
    p.drawRect(area);
}

void SummaryPdf::AppendixPage(int index) {
    QPainter& p = *painter_;
    // The RTF's own text: fixed English, one column after the other.
    QFont title = PaperFont(ctx_.language);
    title.setPointSizeF(9);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kInk);
    const double top = kMargin + kHeaderH;
    const bool rtl = TextDirectionFor(ctx_.language) == Qt::RightToLeft;
    p.drawText(QRectF(kMargin, top - 4, pageW_ - 2 * kMargin, 14), int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter),
               Text(SK::ReportAppendix));
    p.setFont(appendixFont_);
    p.setLayoutDirection(Qt::LeftToRight);
    const double columnW = (pageW_ - 2 * kMargin - kColumnGap) / 2;
    const qsizetype begin = appendixStarts_[size_t(index)];
    const qsizetype stop = size_t(index + 1) < appendixStarts_.size() ? appendixStarts_[size_t(index + 1)] : appendix_.size();
    // Every ASCII line of a page goes into one glyph run; the few others are drawn as text.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    std::vector<qsizetype> breaks;
    int row = 0, column = 0;
    for (qsizetype at = begin; at < stop;) {
        qsizetype end = appendix_.indexOf(u'\n', at);
        if (end < 0 || end > stop) end = stop;
        const int rows = RowsOf(at, end, columnW);
        if (row + rows > linesPerColumn_ && column == 0) {
            column = 1;
            row = 0;
        }
        const double x0 = kMargin + column * (columnW + kColumnGap);
        const double y0 = top + 14 + row * appendixLine_;
        bool ascii = asciiOk_;
        for (qsizetype i = at; ascii && i < end; ++i) ascii = appendix_.at(i).unicode() >= 32 && appendix_.at(i).unicode() < 127;
        if (ascii) {
            breaks.clear();
            RowsOf(at, end, columnW, &breaks);
            size_t nextBreak = 0;
            double x = 0, y = y0 + appendixAscent_;
            for (qsizetype i = at; i < end; ++i) {
                const size_t c = size_t(appendix_.at(i).unicode() - 32);
                if (nextBreak < breaks.size() && i == breaks[nextBreak]) {
                    ++nextBreak;
                    x = 0;
                    y += appendixLine_;
                }
                if (c != 0) {
                    glyphs.push_back(asciiGlyph_[c]);
                    positions.push_back(QPointF(x0 + x, y));
                }
                x += asciiAdvance_[c];
            }
        } else {
            QTextOption option(Qt::AlignLeft);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setTextDirection(Qt::LeftToRight);
            p.drawText(QRectF(x0, y0, columnW, appendixLine_ * rows + 1), appendix_.mid(at, end - at), option);
        }
        row += rows;
        at = end + 1;
    }
    if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(raw_);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    p.setLayoutDirection(TextDirectionFor(ctx_.language));
}

bool WriteSummaryPdf(const QString& path, const MasterStorage& storage, const SummaryContext& context,
                     const SummaryCollector& collector, const QString& appendix, QString* error) {
    SummaryPdf pdf(storage, context, collector, appendix);
    if (!pdf.Begin(path, error)) return false;
    return pdf.Finish(error);
}

}  // namespace veska
