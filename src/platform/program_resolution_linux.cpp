#include "files.h"
#include "process.h"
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

// The command interpreter's "/c" argument line: the text after "/c ".
QString interpreterCommand(const QString& argumentLine) {
    const bool hasSwitch =
        argumentLine.left(2).compare(QStringLiteral("/c"), Qt::CaseInsensitive) == 0 &&
        (argumentLine.size() == 2 || argumentLine[2] == u' ');
    return hasSwitch ? argumentLine.mid(3) : argumentLine;
}

// A command that is nothing but one double-quoted name of an existing file asks for that file
// to be opened with its associated program. Returns its absolute path in that case.
std::optional<QString> fileToOpen(const QString& command, const QString& workingFolder) {
    const QString text = command.trimmed();
    if (text.size() < 3 || !text.startsWith(u'"') || !text.endsWith(u'"'))
        return std::nullopt;
    // Quotes inside stay part of the name: any name that exists is opened, never run.
    const QString name = text.mid(1, text.size() - 2);
    const QDir base(workingFolder.isEmpty() ? QDir::currentPath() : workingFolder);
    const QString path = base.absoluteFilePath(name);
    if (pathKind(path) != PathKind::File)
        return std::nullopt;
    return path;
}

// The opener gets the file as one argv element and no shell ever sees it, so no character of
// a file name can turn into a command.
ResolvedProgram openerFor(const QString& path) {
    QStringList opener = splitArgumentLine(environmentValue(QStringLiteral("CORVEL_OPENER")));
    if (opener.isEmpty())
        opener << QStringLiteral("xdg-open");
    ResolvedProgram r;
    r.program = opener.takeFirst();
    r.arguments = opener << path;
    return r;
}

ResolvedProgram commandInterpreter(const QString& argumentLine, const QString& workingFolder) {
    const QString command = interpreterCommand(argumentLine);
    if (const auto path = fileToOpen(command, workingFolder))
        return openerFor(*path);
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, std::nullopt};
}

// The text editor takes its whole argument line as the one file it edits, as the Windows one
// does, so a start folder with blanks in its path still names one file. Only CORVEL_EDITOR names
// an outside editor: the general VISUAL is usually a terminal editor, which without a terminal
// exits at once and with one takes the terminal over while the window stays frozen.
ResolvedProgram textEditor(const QString& argumentLine) {
    const QString file = withoutEnclosingQuotes(argumentLine);
    QStringList editor = splitArgumentLine(environmentValue(QStringLiteral("CORVEL_EDITOR")));
    if (editor.isEmpty())
        return {QString(), {}, file};
    ResolvedProgram r;
    r.program = editor.takeFirst();
    r.arguments = editor << file;
    return r;
}

} // namespace

ResolvedProgram resolveProgram(const QString& program, const QString& argumentLine,
                               const QString& workingFolder) {
    const QString named = withoutEnclosingQuotes(program);
    if (namedAs(named, QStringLiteral("cmd.exe")))
        return commandInterpreter(argumentLine, workingFolder);
    if (namedAs(named, QStringLiteral("notepad.exe")))
        return textEditor(argumentLine);
    const QString path = findIgnoringCase(named);
    const QStringList arguments = splitArgumentLine(argumentLine);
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
