#include "tasks/trails/tmt_tutorial.h"

#include "app/localisation/strings.h"
#include "engine/ui.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "tasks/trails/node_sequence.h"
#include "tasks/trails/tmt_game.h"
#include "tasks/trails/tmt_node.h"

namespace veska {

void TMTTutorialSetup::Apply() { Apply(Strings::CurrentLanguage()); }

void TMTTutorialSetup::Apply(const QString& language) {
    const bool ownLetters = language == QLatin1String("Korean") || language == QLatin1String("Chinese") ||
                            language == QLatin1String("Japanese") || language == QLatin1String("Arabic");
    if (!ownLetters) return;
    auto put = [](const std::array<std::vector<engine::Text*>*, 9>& groups, const QString& chars) {
        // Stops at the shorter of the nine groups and the string, so a short string leaves the
        // remaining groups with their existing text.
        for (size_t k = 0; k < groups.size() && int(k) < chars.size(); ++k)
            for (engine::Text* t : *groups[k])
                if (t) t->setText(chars.mid(int(k), 1));
    };
    put(letterGroups(), TMTLabels::Letters(language));
    if (language == QLatin1String("Arabic")) put(numberGroups(), TMTLabels::Numbers(language));
}

std::vector<engine::GameObject*> Distribute::pieces() const {
    std::vector<engine::GameObject*> out;
    // Children already marked destroyed are skipped, so pieces discarded by a rebuild are not
    // counted as part of the new row.
    for (engine::GameObject* c : gameObject()->children())
        if (!c->destroyed()) out.push_back(c);
    return out;
}

void Distribute::Update() { Layout(); }

void Distribute::Layout() {
    std::vector<engine::GameObject*> row = pieces();
    // One piece per character (a row of another length would be rebuilt on every frame).
    bool matches = int(row.size()) == elements.size();
    // Order counts as well as length: changing "ABC" to "ACB" keeps three pieces but fails at the
    // second name and rebuilds the row.
    for (size_t k = 0; matches && k < row.size(); ++k) matches = row[k]->name() == elements.mid(int(k), 1);
    if (!matches) {
        for (engine::GameObject* c : row) engine::Destroy(c);
        row.clear();
        for (int k = 0; k < elements.size(); ++k) {
            const QString ch = elements.mid(k, 1);
            engine::GameObject* piece = nullptr;
            if (templatePiece) {
                piece = templatePiece(gameObject());
            } else {
                piece = CreateTMTNode(gameObject(), ch);
                if (auto* a = piece->GetComponent<engine::Animator>()) {
                    a->SetBool(AnimatorHashes::TEXT, true);
                    a->SetInteger(AnimatorHashes::GAME, TMTGame::GAME_STYLE);
                    a->SetTrigger(AnimatorHashes::USHER_DONE);
                }
            }
            if (!piece) continue;
            // The name is what Layout compares on the next frame. Without it, pieces from
            // templatePiece would not match and the row would be rebuilt each time.
            piece->setName(ch);
            if (auto* node = piece->GetComponent<DiscNodeController>()) node->SetupAsText(ch);
            else if (auto* t = piece->GetComponentInChildren<engine::Text>(true)) t->setText(ch);
            row.push_back(piece);
        }
    }
    const int n = int(row.size());
    for (int k = 0; k < n; ++k) {
        // A single piece sits in the middle (no spacing to divide).
        const float x = n > 1 ? -width / 2 + width * float(k) / float(n - 1) : 0.0f;
        const QVector3D p = row[size_t(k)]->localPosition();
        row[size_t(k)]->setLocalPosition(x, 0, p.z());
    }
}

}  // namespace veska
