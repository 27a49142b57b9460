// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// The arguments of one outside program, each handed to it whole as one argv element whatever
// characters it holds, together with the text line the log and the tests see for them. Both come
// from the same calls, so the line shown is always the list that runs; no text is ever split
// back into arguments.
class ArgumentList final {
public:
    // Shown as it stands, or in double quotes when it holds a blank or is empty.
    ArgumentList& add(const QString& argument);
    // Shown in double quotes whatever it holds: paths, as the argument lines always show them.
    ArgumentList& addQuoted(const QString& argument);
    // Shown as the caller words it (a stored path with its quotes, an option with its blank).
    ArgumentList& addShown(const QString& argument, const QString& shown);
    ArgumentList& append(const ArgumentList& more);

    const QStringList& arguments() const { return m_arguments; }
    // The shown forms, joined by one blank each.
    QString text() const { return m_shown.join(u' '); }

private:
    QStringList m_arguments;
    QStringList m_shown;
};

// A stored disk image path without the pair of double quotes the file requester stores it in.
QString unquotedImagePath(const QString& stored);

// The stored image path as one argument: it runs unquoted and shows as stored, quoted when it is
// stored bare with a blank.
void addStoredImagePath(ArgumentList& list, const QString& stored);

} // namespace corvel
