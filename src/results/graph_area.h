#pragma once
// Graph areas: each graph is laid out in the world, far below the menu's own view, on a layer of
// its own, and drawn by its own camera into a 1024×512 picture. The screens show that picture;
// the e-mailed report embeds the same one.
#include <QColor>
#include <QImage>
#include <QLocale>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "engine/object.h"
#include "storage/date_time.h"
#include "storage/game_types.h"

namespace engine {
class Camera;
class Image;
class Text;
class World;
}  // namespace engine

namespace veska {

// The size every graph picture is drawn at.
inline constexpr QSize kGraphImageSize{1024, 512};

// Counts changes to what a graph area shows, so its picture is drawn again only when needed.
// The area is see-through except while its camera draws it: the screen's own view never paints
// it (far off screen, at the menu's scale its type would be huge).
class GraphAreaState : public engine::Behaviour {
public:
    int revision = 0;
    void Touch() { ++revision; }
    void Awake() override;
    // The area's picture through `camera`.
    QImage Render(const engine::Camera& camera, QSize size = kGraphImageSize);
    // The area an object belongs to (its own or a parent's), or null.
    static void TouchAt(const engine::GameObject* g);
};

// Puts an object and everything below it on one layer (a graph camera sees only its layer).
void SetLayerRecursively(engine::GameObject* g, int layer);
// Hides an object at once and destroys it at the end of the frame (a picture drawn later in the
// same frame must not show it any more).
void RemoveNow(engine::GameObject* g);

// Series colours: the task accents (questionnaire blue, Spotter amber, Symbol Check teal, Code
// Breaker violet, Trails green).
QColor SeriesColour(Games game);

// The locale of an interface language ("German" → de_DE); the date labels follow it.
QLocale LocaleForLanguage(const QString& language);
// A date as the graphs label it: the day as the locale writes it without the year ("5. Jan.",
// "1月5日"), month abbreviated (or in full for the single-session date).
QString FormatMonthDay(const DateTime& when, const QLocale& locale, bool fullMonth = false);
// The clock time beside the date of sessions that share a day.
QString FormatTime(const DateTime& when, const QLocale& locale);

// A world-space text (graphs are laid out in world units; text is drawn at a tenth of its size).
engine::Text* WorldText(engine::GameObject* parent, const QString& name, QPointF pos, QSizeF size, float fontSize,
                        QColor colour, int align, bool bold = false);

// Shows a graph area's picture on screen: draws it again through the area's camera whenever the
// area changed and the view is shown.
class GraphImageView : public engine::Behaviour {
public:
    engine::Camera* camera = nullptr;
    GraphAreaState* area = nullptr;
    engine::Image* image = nullptr;

    // The graph's waiting state, shown in the picture's place while the history is still being
    // read (three dots that pulse, only once the wait has lasted a moment).
    engine::GameObject* waitingMark = nullptr;
    std::vector<engine::Image*> waitingDots;

    // While this answers true the view waits: the history its screen draws is still being read.
    std::function<bool()> waitWhile;

    void OnEnable() override;
    void LateUpdate() override;
    // Draws now (tests, screenshots).
    void Redraw();
    int framesDrawn() const { return drawn_; }
    bool waiting() const { return waitingFor_ >= 0; }

private:
    void Wait();
    int shownRevision_ = -1;
    int drawn_ = 0;
    double waitingFor_ = -1;  // seconds the view has waited, or −1
    bool justShown_ = false;
};

}  // namespace veska
