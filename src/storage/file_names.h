#pragma once
// File names that carry user-entered text (a patient code in an export's name). The text can
// never leave the folder it is meant for: no separators, no "..", no control characters.
#include <QString>

namespace veska {

// `text` made safe to stand inside one file name: path separators, characters that file
// systems reject and control characters become "_", leading dots become "_" (no hidden files,
// no "." or ".."), and the result is at most `maxLength` characters. Empty text gives "_".
QString SafeFileNamePart(const QString& text, int maxLength = 64);

// True when `path` names an entry inside `folder` (after resolving "." and "..").
bool IsInsideFolder(const QString& folder, const QString& path);

}  // namespace veska
