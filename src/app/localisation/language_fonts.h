#pragma once
// Fonts and writing direction per interface language. Every language's glyphs come from the Noto
// families: Latin-script languages from Noto Sans, Arabic from Noto Sans Arabic, and Chinese,
// Japanese and Korean from the matching Noto Sans CJK face, so that a shared Han character takes
// the form readers of that language expect and no glyph comes out as an empty box.
#include <QFont>
#include <QString>
#include <QStringList>

namespace veska {

// Families in order of preference for `language` (a table language name); the first is the
// language's own face, Noto Sans follows for Latin letters it lacks. Unknown names get Noto Sans.
QStringList FontFamiliesFor(const QString& language);

// A font for `language` at `pixelSize` (0 keeps the default size), families set as above.
QFont FontFor(const QString& language, int pixelSize = 0);

// Arabic paragraphs run right to left; every other interface language left to right.
Qt::LayoutDirection TextDirectionFor(const QString& language);
// Whether the interface language now in use runs right to left (Arabic).
bool CurrentLanguageRunsRightToLeft();

// The language's own name, for its button on the language screen ("Deutsch", "日本語").
QString NativeLanguageName(const QString& language);

// Finds and loads the faces of every interface language's script (the language screen shows
// them all at once), so the first frame does not wait on font matching. Run before it.
void WarmLanguageFonts();

}  // namespace veska
