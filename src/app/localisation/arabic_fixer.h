#pragma once
// Arabic text on its way to the screen.
//
// Our renderer (Qt's text engine) shapes logical Arabic itself: it joins the letters, orders the
// line right to left and wraps it at word boundaries. So interface texts stay in logical order
// everywhere, and ForDisplay() is the one step a screen applies where Arabic is "shaped for
// display": logical text passes through untouched (it must never be shaped a second time), and
// text that was authored already shaped - presentation forms in left-to-right display order -
// is held in that order so it shows exactly as written instead of being reversed.
//
// Fix() is the published shaping step for consumers that draw characters strictly left to right
// with no shaping of their own: it turns logical Arabic into presentation forms in visual order
// (GNU FriBidi). Never hand its result to our own screens except through ForDisplay().
//
// Where the screens shape Arabic:
//  - every table text: Strings::GetString already applies ForDisplay() in Arabic (a no-op for
//    the logical table), so AppManager::GetString needs nothing more;
//  - the Arabic button's caption on the language screen and the settings fields' overlays:
//    ForDisplay(text) - logical text, so it passes unchanged (Qt's line edits show logical
//    Arabic correctly by themselves);
//  - the questionnaire's fixed middle answer: ForDisplay(preShaped + "\n" + preShapedTimes),
//    which holds both pre-shaped lines exactly as written.
// Arabic texts also want a right-to-left paragraph (TextDirectionFor in language_fonts.h) and
// right alignment.
#include <QString>

namespace veska {

struct ArabicFixer {
    // Logical Arabic → contextual presentation forms in visual (left-to-right) order, line by
    // line, paragraphs right to left. Lines without Arabic letters, and text that is already
    // shaped, come back unchanged.
    static QString Fix(const QString& logical);

    // Text ready for our renderer. Logical text: unchanged. Already shaped text: every line held
    // in left-to-right order, its unjoined letters pinned to their isolated forms so the
    // renderer cannot join them again. Applying it twice changes nothing.
    static QString ForDisplay(const QString& text);

    // Holds Arabic presentation forms, i.e. was shaped for a renderer without shaping.
    static bool IsPreShaped(const QString& text);
    // Holds any Arabic letter, logical or shaped.
    static bool ContainsArabic(const QString& text);
};

}  // namespace veska
