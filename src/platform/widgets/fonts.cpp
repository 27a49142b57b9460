// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonts.h"

#include <algorithm>
#include <map>
#include <QApplication>
#include <QFontMetrics>

namespace corvel::platform {

static std::map<int, QFont>& fontTable() {
    static std::map<int, QFont> table;
    return table;
}

void createFont(int number, const QString& face, int points, bool bold) {
    QFont font(face, points, bold ? QFont::Bold : QFont::Normal);
    // "Segoe UI Semibold" is a face of its own on the system it was designed for; elsewhere the
    // family is matched by its first words and the weight carries the "semibold".
    if (face.endsWith(QStringLiteral(" Semibold"))) {
        font.setFamilies({face, face.chopped(9)});
        font.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    }
    font.setStyleHint(QFont::SansSerif);
    fontTable()[number] = font;
}

QFont fontByNumber(int number) {
    const auto it = fontTable().find(number);
    return it == fontTable().end() ? QApplication::font() : it->second;
}

namespace {
int widestText(const QFont& font, const QStringList& texts) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}
} // namespace

QFont fittedFont(const QFont& font, const QStringList& texts, int room) {
    constexpr int NarrowestStretch = 70;
    constexpr qreal SmallestPoints = 6.0;
    const int widest = widestText(font, texts);
    if (widest <= room || widest == 0 || room <= 0)
        return font;
    // A condensed face's advances shrink in proportion, but each glyph's advance is rounded to
    // whole pixels after hinting, which adds about two pixels to a caption. The first guess
    // leaves that much over, so it nearly always fits at once: each try loads a font engine,
    // which is dear at start-up.
    constexpr int RoundingAllowance = 2;
    QFont fitted = font;
    const int firstGuess = 100 * std::max(room - RoundingAllowance, 1) / widest;
    for (int stretch = firstGuess; stretch >= NarrowestStretch; stretch -= 2) {
        fitted.setStretch(stretch);
        if (widestText(fitted, texts) <= room)
            return fitted;
    }
    fitted.setStretch(NarrowestStretch);
    qreal points = fitted.pointSizeF() > 0 ? fitted.pointSizeF() : 8.0;
    while (points > SmallestPoints && widestText(fitted, texts) > room) {
        points -= 0.5;
        fitted.setPointSizeF(points);
    }
    return fitted;
}

} // namespace corvel::platform
