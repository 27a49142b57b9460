// SPDX-License-Identifier: GPL-3.0-or-later
#include "name_patterns.h"

#include <algorithm>

namespace corvel {

QRegularExpression wildcardPattern(const QString& wildcards) {
    QString re = QStringLiteral("\\A");
    QString literal; // escaped as a whole, so a character outside the BMP stays one
    for (const QChar c : wildcards) {
        if (c != u'*' && c != u'?') {
            literal += c;
            continue;
        }
        // Each wildcard first flushes the escaped literal run before it, so "a*.b?" becomes
        // \Aa.*\.b.\z and the dot stays literal.
        re += QRegularExpression::escape(literal) +
              (c == u'*' ? QStringLiteral(".*") : QStringLiteral("."));
        literal.clear();
    }
    re += QRegularExpression::escape(literal) + QStringLiteral("\\z");
    // DotMatchesEverythingOption lets "*" and "?" cover line breaks too, so a name containing a
    // newline still matches.
    return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
}

NamePatterns::NamePatterns(const QString& patterns) {
    add(patterns);
}

void NamePatterns::add(const QString& patterns) {
    // Parts that are empty or only spaces, as in "*.txt; ;", add no pattern.
    for (const QString& p : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = p.trimmed();
        if (!trimmed.isEmpty())
            m_patterns << wildcardPattern(trimmed);
    }
}

bool NamePatterns::matches(const QString& name) const {
    // A name matches if any pattern matches it, so an empty set matches no name.
    return std::any_of(m_patterns.begin(), m_patterns.end(),
                       [&](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

} // namespace corvel
