#include "app/localisation/language_fonts.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include "app/localisation/strings.h"

#include "app/localisation/strings.h"

namespace veska {

QStringList FontFamiliesFor(const QString& language) {
    static const QString sans = QStringLiteral("Noto Sans");
    if (language == QLatin1String("Arabic")) return {QStringLiteral("Noto Sans Arabic"), sans};
    if (language == QLatin1String("Japanese")) return {QStringLiteral("Noto Sans CJK JP"), sans};
    if (language == QLatin1String("Korean")) return {QStringLiteral("Noto Sans CJK KR"), sans};
    if (language == QLatin1String("Chinese")) return {QStringLiteral("Noto Sans CJK SC"), sans};
    return {sans};
}

QFont FontFor(const QString& language, int pixelSize) {
    QFont font;
    const QStringList families = FontFamiliesFor(language);
    // front() needs a non-empty list, which holds because each return in FontFamiliesFor includes
    // Noto Sans.
    font.setFamily(families.front());
    font.setFamilies(families);
    // Qt rejects pixel sizes of zero or less with a warning, so a negative size also keeps the
    // default.
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    return font;
}

Qt::LayoutDirection TextDirectionFor(const QString& language) {
    return language == QLatin1String("Arabic") ? Qt::RightToLeft : Qt::LeftToRight;
}

bool CurrentLanguageRunsRightToLeft() { return TextDirectionFor(Strings::CurrentLanguage()) == Qt::RightToLeft; }

QString NativeLanguageName(const QString& language) {
    // The keys must match the table's spelling, such as "Spanish(Spain)" without a space, though
    // the caption has one.
    static const QHash<QString, QString> names = {
        {QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("German"), QStringLiteral("Deutsch")},
        {QStringLiteral("French"), QStringLiteral("Français")},
        {QStringLiteral("Italian"), QStringLiteral("Italiano")},
        {QStringLiteral("Spanish(Spain)"), QStringLiteral("Español (España)")},
        {QStringLiteral("Spanish(Mexico)"), QStringLiteral("Español (México)")},
        {QStringLiteral("Portuguese(Brazil)"), QStringLiteral("Português (Brasil)")},
        {QStringLiteral("Korean"), QStringLiteral("한국어")},
        {QStringLiteral("Chinese"), QStringLiteral("中文")},
        {QStringLiteral("Dutch"), QStringLiteral("Nederlands")},
        {QStringLiteral("Danish"), QStringLiteral("Dansk")},
        {QStringLiteral("Polish"), QStringLiteral("Polski")},
        {QStringLiteral("Japanese"), QStringLiteral("日本語")},
        {QStringLiteral("Arabic"), QStringLiteral("العربية")},
        {QStringLiteral("Hungarian"), QStringLiteral("Magyar")},
    };
    // Falling back to the key keeps a button from being blank when a language has no entry here.
    return names.value(language, language);
}

void WarmLanguageFonts() {
    QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    for (const QString& language : Strings::Languages())
        for (bool bold : {false, true}) {
            QFont f = FontFor(language, 40);
            f.setBold(bold);
            p.setFont(f);
            p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, NativeLanguageName(language) + QStringLiteral(" 0123"));
        }
}

}  // namespace veska
