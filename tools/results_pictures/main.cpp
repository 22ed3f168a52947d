// tool_results_pictures: draws the results screen of every timed task for a look, as it ends
// (after its count-up), in each language asked for. Each picture has its own throw-away home with
// three earlier free-play games and the one just played, all from the test-data generator.
//
//   tool_results_pictures OUTDIR [--seed N] [LANGUAGE...]    OUTDIR/results_CRT_English.png ...
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "app/app_manager.h"
#include "app/localisation/strings.h"
#include "engine/audio.h"
#include "engine/core/application.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "scenes/all_scenes.h"
#include "storage/master_storage.h"
#include "storage/task_identity.h"
#include "storage/test_data.h"

using namespace veska;

namespace {

// Draws one PNG per language and timed task from generated games. main checks the arguments,
// silences audio and registers the scenes once; then for each picture it reseeds the random
// generator and calls picture(), which fills a fresh home with four games from randomGame, starts
// a runtime, loads the results scene and renders it. Storage is filled before the runtime and
// scene exist, and the first failure ends the run.
std::shared_ptr<AbstractStorage> randomGame(Games game) {
    switch (game) {
        case Games::CRT: return DataStorageScript::RandomCRT(30, 45);
        case Games::NBack: return DataStorageScript::RandomNBack(30, 45);
        case Games::DSST: return DataStorageScript::RandomDSST(40, 60);
        case Games::TMT: return DataStorageScript::RandomTMT(17, 17);
        // picture() dereferences the result without a check, so a game added to kTimedTasks needs
        // its own case above.
        default: return nullptr;
    }
}

bool picture(Games game, const QString& language, const QString& out) {
    // Declared before rt, so the directory is removed only after the runtime is gone.
    QTemporaryDir home;
    engine::Application::SetHome(home.path());
    engine::PlayerPrefs::Reload();
    engine::PlayerPrefs::SetInt("SelectedUser", 1);
    MasterStorage& storage = MasterStorage::NewInstance();
    for (int i = 0; i < 4; ++i) storage.SaveAdHocGame(*randomGame(game));

    engine::Runtime rt;
    engine::Runtime::SetScreenSize(1920, 1080);
    AppManager* app = AppManager::Ensure();
    AppManager::ApplyLanguage(language);
    app->freePlay = true;
    app->lastFreeplayGame = game;
    app->lastFreePlaySaved = true;
    if (!engine::SceneManager::LoadSceneNow("GamificationScene")) return false;
    rt.loop().advance(7, 1.0 / 60.0);
    return rt.render(QSize(1920, 1080)).save(out, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QStringList args = qapp.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith("-")) {
        std::fprintf(stderr, "usage: tool_results_pictures OUTDIR [--seed N] [LANGUAGE...]\n");
        return 2;
    }
    const QString outDir = args.takeFirst();
    quint64 seed = 7;
    // Flag and value are both removed, since whatever remains is taken as a language; a final
    // --seed without a value stays in the list and is refused there.
    if (const int i = int(args.indexOf("--seed")); i >= 0 && i + 1 < args.size()) {
        seed = args[i + 1].toULongLong();
        args.remove(i, 2);
    }
    if (args.isEmpty()) args << Strings::DefaultLanguage;
    // All names are checked before any drawing, so a mistyped last one leaves no partial set
    // behind.
    for (const QString& language : args)
        if (!Strings::IsLanguage(language)) {
            std::fprintf(stderr, "not a language: %s\n", qPrintable(language));
            return 2;
        }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    engine::Audio::SetBackend(engine::AudioBackend::Silent);
    RegisterAllScenes();
    for (const QString& language : args)
        for (Games game : kTimedTasks) {
            // Reseeding here makes a picture's games independent of those drawn before it: one
            // task gets the same data in every language.
            engine::Random::InitState(seed);
            const QString out = outDir + "/results_" + ToString(game) + "_" + language + ".png";
            if (!picture(game, language, out)) {
                std::fprintf(stderr, "could not draw %s\n", qPrintable(out));
                return 1;
            }
            std::printf("%s\n", qPrintable(out));
        }
    return 0;
}
