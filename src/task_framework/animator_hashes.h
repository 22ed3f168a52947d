#pragma once
// The parameter and state names every task piece's animator provides, hashed once.
#include "engine/animator.h"

namespace veska {

struct AnimatorHashes {
    static inline const int USHER_DONE = engine::AnimatorCore::StringToHash("USHER_DONE");
    static inline const int USHER_INTRO = engine::AnimatorCore::StringToHash("USHER_INTRO");
    static inline const int USHER_OUTRO = engine::AnimatorCore::StringToHash("USHER_OUTRO");
    static inline const int HIGHLIGHT = engine::AnimatorCore::StringToHash("HIGHLIGHT");
    static inline const int HIGHLIGHT_ERROR = engine::AnimatorCore::StringToHash("HIGHLIGHT_ERROR");
    static inline const int HIGHLIGHT_LAST = engine::AnimatorCore::StringToHash("HIGHLIGHT_LAST");
    static inline const int HIGHLIGHT_FADED = engine::AnimatorCore::StringToHash("HIGHLIGHT_FADED");
    static inline const int HIGHLIGHT_TRIGGER = engine::AnimatorCore::StringToHash("HIGHLIGHT_TRIGGER");
    static inline const int HIGHLIGHT_RESET = engine::AnimatorCore::StringToHash("HIGHLIGHT_RESET");
    static inline const int PLACEHOLDER = engine::AnimatorCore::StringToHash("PLACEHOLDER");
    static inline const int SIZE = engine::AnimatorCore::StringToHash("SIZE");
    static inline const int SYMBOL = engine::AnimatorCore::StringToHash("SYMBOL");
    static inline const int GAME = engine::AnimatorCore::StringToHash("GAME");
    static inline const int TEXT = engine::AnimatorCore::StringToHash("TEXT");
    static inline const int USHERLAYER_USHER_DONE = engine::AnimatorCore::StringToHash("USHER.USHER_DONE");
};

}  // namespace veska
