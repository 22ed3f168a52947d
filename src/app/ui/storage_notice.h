#pragma once
// A message over everything on screen that a result or the user's details could not be stored
// or read, with what to do; it stays until OK is pressed. One at a time.
#include <QString>
#include <functional>

#include "engine/object.h"

namespace engine {
class Text;
}

namespace veska {

class StorageNotice : public engine::Behaviour {
public:
    // Shows `text` in the current scene (replacing a notice already shown); `onOk` runs when
    // it is closed.
    static StorageNotice* Show(const QString& text, std::function<void()> onOk = {});
    // The notice on screen (the one in the current scene that is not closing), or null.
    static StorageNotice* Current();

    engine::Text* text = nullptr;
    void Close();
    void OnDestroy() override;

private:
    std::function<void()> onOk_;
};

}  // namespace veska
