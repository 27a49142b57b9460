// SPDX-License-Identifier: GPL-3.0-or-later
#include "argument_list.h"

#include "platform/files.h"

namespace corvel {

namespace {

// Only the shown form gets the quotes; the argument that runs stays exactly as given.
QString inQuotes(const QString& text) {
    return u'"' + text + u'"';
}

} // namespace

ArgumentList& ArgumentList::add(const QString& argument) {
    // An empty argument is shown as "" so it stays visible in the log line. "my disk.img" is shown
    // quoted. A tab is not a blank here, so it leaves the text unquoted.
    const bool needsQuotes = argument.isEmpty() || argument.contains(u' ');
    return addShown(argument, needsQuotes ? inQuotes(argument) : argument);
}

ArgumentList& ArgumentList::addQuoted(const QString& argument) {
    return addShown(argument, inQuotes(argument));
}

ArgumentList& ArgumentList::addShown(const QString& argument, const QString& shown) {
    m_arguments << argument;
    m_shown << shown;
    return *this;
}

ArgumentList& ArgumentList::append(const ArgumentList& more) {
    m_arguments << more.m_arguments;
    m_shown << more.m_shown;
    return *this;
}

QString unquotedImagePath(const QString& stored) {
    return platform::withoutEnclosingQuotes(stored);
}

void addStoredImagePath(ArgumentList& list, const QString& stored) {
    const QString path = unquotedImagePath(stored);
    // A shorter path means stored had enclosing quotes: the bare path runs and the stored text is
    // shown. Otherwise add() decides the quoting.
    if (path.size() != stored.size())
        list.addShown(path, stored);
    else
        list.add(path);
}

} // namespace corvel
