/*
 * Makes user-entered text fit for one file name and tests whether a path stays within a folder;
 * both work on the strings and open no file.
 */
#include "storage/file_names.h"

#include <QDir>

namespace veska {

QString SafeFileNamePart(const QString& text, int maxLength) {
    static const QString rejected = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const bool bad = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                         rejected.contains(c) || c == QChar(0);
        out += bad ? QChar(u'_') : c;
    }
    // Just the run of dots at the start changes: "..a/b" arrives here as "..a_b" and leaves as
    // "__a_b".
    for (qsizetype i = 0; i < out.size() && out[i] == u'.'; ++i) out[i] = u'_';
    if (out.size() > maxLength) {
        out.truncate(maxLength);
        if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);  // no half a character
    }
    while (out.endsWith(u' ') || out.endsWith(u'.')) out.chop(1);  // not portable at the end
    if (out.isEmpty()) out = QStringLiteral("_");
    return out;
}

bool IsInsideFolder(const QString& folder, const QString& path) {
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString target = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    // The added slash keeps a sibling out: "/data2/a" does not begin with "/data/".
    return target.startsWith(base + "/") && target.size() > base.size() + 1;
}

}  // namespace veska
