#pragma once
// The phone layouts of the timed tasks: larger buttons and keys for small screens. Off in the
// tablet build; one switch for Spotter, Symbol Check and Code Breaker alike.
#include <QVector2D>

namespace veska {

// Each task scene is registered with the layout it is built in (the build's unless a test asks
// for the other); its game holds the choice.
struct GameLayoutSelect {
    // Build switch (VESKA_USE_PHONE_LAYOUT, off for tablets and computers).
    static constexpr bool BuildUsesPhoneLayout = VESKA_USE_PHONE_LAYOUT;

    // The standard value, or the phone value in the phone layout.
    template <class T> static const T& Choose(bool phoneLayout, const T& standard, const T& phone) {
        return phoneLayout ? phone : standard;
    }
};

// Symbol Check: answer-button row.
struct SymbolCheckLayout {
    float buttonSpacing;  // between the five buttons
    float buttonsScale;   // of the buttons' parent
    int buttonSize;       // SIZE of each button disc

    static SymbolCheckLayout Standard() { return {1.8125f, 1.0f, 3}; }
    static SymbolCheckLayout Phone() { return {3.29875f, 2.0f, 0}; }
    static SymbolCheckLayout For(bool phoneLayout) { return phoneLayout ? Phone() : Standard(); }
};

// Code Breaker: the key and the answer buttons.
struct CodeBreakerLayout {
    float keySpacing;
    float buttonSpacing;
    QVector2D keyScale;
    QVector2D buttonsScale;

    static CodeBreakerLayout Standard() { return {1.28f, 1.45f, {0.8f, 0.8f}, {1.0f, 1.0f}}; }
    static CodeBreakerLayout Phone() { return {1.6f, 2.639f, {1.1f, 1.1f}, {1.6f, 1.7f}}; }
    static CodeBreakerLayout For(bool phoneLayout) { return phoneLayout ? Phone() : Standard(); }
};

}  // namespace veska
