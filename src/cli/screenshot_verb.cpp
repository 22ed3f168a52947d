// veska screenshot --scene NAME [--screen S] [--lang L] [--frames N] [--size WxH] --out F.png
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "app/editions.h"
#include "app/menu/menu_manager.h"
#include "app/menu/tab_panels.h"
#include "app/ui/menu_screen.h"
#include "cli/verbs.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace {

int runScreenshot(const QStringList& args) {
    const auto scene = cli::Option(args, "--scene");
    const auto out = cli::Option(args, "--out");
    if (!scene || scene->isEmpty()) return cli::Fail("screenshot needs --scene NAME");
    if (!out || out->isEmpty()) return cli::Fail("screenshot needs --out FILE.png");
    // One second of frames by default: the screen as a person sees it, after it has faded in (the
    // first frame shows the background alone).
    int frames = 60;
    if (auto f = cli::Option(args, "--frames")) {
        bool ok = false;
        frames = f->toInt(&ok);
        if (!ok || frames < 1 || frames > 100000) return cli::Fail("--frames needs a whole number of frames, at least 1");
    }
    QSize size(1920, 1080);
    if (auto s = cli::Option(args, "--size")) {
        const auto m = QRegularExpression("^(\\d{2,5})x(\\d{2,5})$").match(*s);
        if (!m.hasMatch()) return cli::Fail("--size needs WIDTHxHEIGHT, e.g. 1920x1080");
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    int tab = -1;
    if (auto t = cli::Option(args, "--tab")) {
        bool ok = false;
        tab = t->toInt(&ok);
        if (!ok || tab < 0) return cli::Fail("--tab needs a tab number, from 0");
        if (!cli::Option(args, "--screen")) return cli::Fail("--tab needs --screen");
    }
    if (auto l = cli::Option(args, "--lang")) veska::SetLanguageOverride(*l);
    if (!engine::SceneManager::IsRegistered(*scene)) {
        QStringList names;
        for (const QString& n : engine::SceneManager::Names()) names << n;
        return cli::Fail("no scene named '" + *scene + "' (one of " + names.join(", ") + ")");
    }
    if (QFileInfo(*out).isDir()) return cli::Fail(*out + " is a folder; give --out a file name");

    engine::Runtime rt;
    engine::Runtime::SetWindowSize(size);
    if (!engine::SceneManager::LoadSceneNow(*scene)) return cli::Fail("scene '" + *scene + "' could not be loaded");
    rt.loop().tick(0);
    if (auto screen = cli::Option(args, "--screen")) {
        if (!veska::SelectScreen(*screen)) return cli::Fail("scene '" + *scene + "' has no screen '" + *screen + "'");
    }
    if (tab >= 0) {
        // After the screen's own first-tab reset (a tenth of a second after it is shown).
        for (int i = 0; i < 12; ++i) rt.loop().tick(1.0 / 60.0);
        veska::MenuScreenAnimController* s = veska::MenuManager::FindScreen(*cli::Option(args, "--screen"));
        auto* panel = s ? s->gameObject()->GetComponentInChildren<veska::TabbedPanelController>(true) : nullptr;
        if (!panel || tab >= int(panel->toggles.size())) return cli::Fail("the screen has no tab " + QString::number(tab));
        panel->Reset(tab);
    }
    for (int i = 1; i < frames; ++i) rt.loop().tick(1.0 / 60.0);
    const QImage img = rt.render(size);
    if (!img.save(*out, "PNG")) return cli::Fail("could not write " + *out);
    cli::Out(*out);
    return 0;
}

const bool registered = cli::RegisterVerb(
    {"screenshot", runScreenshot,
     "screenshot --scene NAME [--screen S [--tab N]] [--lang L] [--frames N] [--size WxH] --out F.png\n"
     "    render a scene off screen after N frames (default 60, one second; 1920x1080); --tab shows tab N\n"
     "    of the screen",
     true,
     {"--scene", "--screen", "--tab", "--lang", "--frames", "--size", "--out"}});

}  // namespace
