// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"
#include "program_resolution.h"
#include "runtime_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace corvel::platform {

namespace {

bool isBareName(const QString& program) {
    return !program.contains(u'/');
}

bool namedAs(const QString& program, const QString& name) {
    return isBareName(program) && program.compare(name, Qt::CaseInsensitive) == 0;
}

// A bare name is looked for on the PATH later; a path that matches nothing stays as given, so
// the start fails naming it.
QString findIgnoringCase(const QString& path) {
    if (isBareName(path))
        return path;
    return fileIgnoringCase(path).value_or(path);
}

bool isWindowsExecutable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == "MZ";
}

QString monoProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("mono"));
}

// A command configured in the environment (CORVEL_OPENER, CORVEL_EDITOR) as the user would type
// it: blanks separate words, a double-quoted run belongs to one word. This reads the user's own
// setting; the program never composes such a text itself.
QStringList commandWords(const QString& command) {
    QStringList words;
    QString current;
    bool inQuotes = false;
    bool haveWord = false;
    for (const QChar c : command) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            haveWord = true;
        } else if (c == u' ' && !inQuotes) {
            if (haveWord)
                words << current;
            current.clear();
            haveWord = false;
        } else {
            current += c;
            haveWord = true;
        }
    }
    if (haveWord)
        words << current;
    return words;
}

// The opener gets the file as one argv element and no shell ever sees it, so no character of
// a file name can turn into a command.
ResolvedProgram openerFor(const QString& path) {
    QStringList opener = commandWords(environmentValue(QStringLiteral("CORVEL_OPENER")));
    if (opener.isEmpty())
        opener << QStringLiteral("xdg-open");
    ResolvedProgram r;
    r.program = opener.takeFirst();
    r.arguments = opener << path;
    return r;
}

// The text editor gets the file it edits as one argument. Only CORVEL_EDITOR names
// an outside editor: the general VISUAL is usually a terminal editor, which without a terminal
// exits at once and with one takes the terminal over while the window stays frozen.
ResolvedProgram textEditor(const QStringList& arguments) {
    const QString file = arguments.value(0);
    QStringList editor = commandWords(environmentValue(QStringLiteral("CORVEL_EDITOR")));
    if (editor.isEmpty())
        return {QString(), {}, file};
    ResolvedProgram r;
    r.program = editor.takeFirst();
    r.arguments = editor << file;
    return r;
}

} // namespace

ResolvedProgram resolveProgram(const QString& program, const QStringList& arguments) {
    const QString named = withoutEnclosingQuotes(program);
    if (namedAs(named, QStringLiteral("notepad.exe")))
        return textEditor(arguments);
    const QString path = findIgnoringCase(named);
    if (isWindowsExecutable(path)) {
        const QString mono = monoProgram();
        if (!mono.isEmpty())
            return {mono, QStringList{path} + arguments, std::nullopt};
    }
    return {path, arguments, std::nullopt};
}

ResolvedProgram customCommandProgram(const QString& command, const QString& imagePath) {
    if (command.trimmed().isEmpty() && pathKind(imagePath) == PathKind::File)
        return openerFor(QFileInfo(imagePath).absoluteFilePath());
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), command + QStringLiteral(" \"$1\""), QStringLiteral("sh"),
             imagePath},
            std::nullopt};
}

bool openWithAssociatedProgram(const QString& folder, const QString& name) {
    // No name would open the folder itself, which nobody asked for.
    if (name.isEmpty())
        return false;
    const QDir base(folder.isEmpty() ? QDir::currentPath() : folder);
    const ResolvedProgram opener = openerFor(base.absoluteFilePath(name));
    QProcess process;
    process.setProgram(opener.program);
    process.setArguments(opener.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setWorkingDirectory(base.path());
    return process.startDetached();
}

std::optional<QString> programStartProblem(const QString& program) {
    const QString named = withoutEnclosingQuotes(program);
    if (isBareName(named)) {
        if (QStandardPaths::findExecutable(named).isEmpty())
            return named + QStringLiteral(" is not on the PATH");
        return std::nullopt;
    }
    const QString path = findIgnoringCase(named);
    const QFileInfo info(path);
    if (!info.isFile())
        return path + QStringLiteral(" was not found");
    if (isWindowsExecutable(path)) {
        if (monoProgram().isEmpty())
            return path + QStringLiteral(" is a Windows program and mono is not installed");
        return std::nullopt;
    }
    if (!info.isExecutable())
        return path + QStringLiteral(" is not executable");
    return std::nullopt;
}

} // namespace corvel::platform

namespace corvel::platform {

bool isDotNetProgram(const QString& program) {
    const QString named = withoutEnclosingQuotes(program);
    return !isBareName(named) && isWindowsExecutable(findIgnoringCase(named));
}

bool dotNetRuntimeInstalled() {
    return !monoProgram().isEmpty();
}

} // namespace corvel::platform
