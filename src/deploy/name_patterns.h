// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace corvel {

// One file-name pattern: "*" is any run and "?" one character, every other character (brackets
// and backslashes included) is itself, letter case is ignored and the whole name must match.
QRegularExpression wildcardPattern(const QString& wildcards);

// File-name patterns as the PC explorer's filter takes them: ";" separates patterns, "*" is
// any run and "?" one character, every other character is itself, letter case is ignored and
// a pattern matches the whole name.
class NamePatterns final {
public:
    NamePatterns() = default;
    explicit NamePatterns(const QString& patterns);

    bool isEmpty() const { return m_patterns.isEmpty(); }
    void add(const QString& patterns);
    bool matches(const QString& name) const;

private:
    QList<QRegularExpression> m_patterns;
};

} // namespace corvel
