// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace corvel::platform {

// Fonts are made once at start and referred to by a small number. A face that is not installed
// falls back to the nearest installed one (fontconfig's choice); no font files are bundled.
void createFont(int number, const QString& face, int points, bool bold);
// The font made under `number`, or the application's default font when there is none.
QFont fontByNumber(int number);

// `font` made narrow enough for the widest of `texts` to fit in `room` pixels. The desktop's
// fallback for a missing face (DejaVu Sans on a plain Debian) runs a good deal wider than the
// faces the layout's fixed sizes were drawn for, so a caption is first condensed, down to 70 %
// of its width, and only then made smaller. A font that fits already is returned unchanged.
QFont fittedFont(const QFont& font, const QStringList& texts, int room);

} // namespace corvel::platform
