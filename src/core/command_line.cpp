// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include "corvel_version.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace corvel {

namespace {

// Usage errors exit with 2, as the shell's own tools do.
constexpr int UsageError = 2;

// Used in the usage line, the error prefix and the version text, whatever the executable file is
// called.
const QString ProgramName = QStringLiteral("corvel");

// Adds the start-folder option and the IMAGE positional argument that the help text lists.
// parseCommandLine calls it after adding help and version.
void describe(QCommandLineParser& parser, const QCommandLineOption& startFolder) {
    parser.setApplicationDescription(
        QStringLiteral("Copies files in and out of ZX Spectrum Next disk images and starts the "
                       "CSpect emulator."));
    parser.addOption(startFolder);
    parser.addPositionalArgument(QStringLiteral("IMAGE"),
                                 QStringLiteral("The disk image (.img or .hdf) to open."),
                                 QStringLiteral("[IMAGE]"));
}

// The parser names the program after the running executable, or a placeholder before an
// application object exists; the usage line names the command a person types instead.
QString helpText(const QCommandLineParser& parser) {
    // Qt's own first line is dropped by keeping everything from its first newline on; the
    // replacement names the typed command.
    const QString text = parser.helpText();
    return QStringLiteral("Usage: ") + ProgramName + QStringLiteral(" [options] [IMAGE]") +
           text.mid(text.indexOf(u'\n'));
}

// A usage error writes nothing to standard output. Its message and the full help go to standard
// error, and the exit code is 2.
CommandLine usageError(const QCommandLineParser& parser, const QString& message) {
    CommandLine outcome;
    outcome.action = CommandLine::Action::Exit;
    outcome.exitCode = UsageError;
    outcome.standardError = ProgramName + QStringLiteral(": ") + message + u'\n' + helpText(parser);
    return outcome;
}

// Help and version leave through here with exit code 0 and their text on standard output.
CommandLine exitWith(const QString& output) {
    CommandLine outcome;
    outcome.action = CommandLine::Action::Exit;
    outcome.standardOutput = output;
    return outcome;
}

} // namespace

// The checks run in a fixed order. Parse errors come first, then help, which wins when both help
// and version are given. Next comes the count of images, then an empty start folder. The image's
// existence is checked last.
CommandLine parseCommandLine(const QStringList& arguments, const QString& currentFolder) {
    QCommandLineParser parser;
    const QCommandLineOption startFolder(
        QStringLiteral("start-folder"),
        QStringLiteral("Work in DIR (created when missing; a relative name is taken from the "
                       "home folder). Overrides CORVEL_START_FOLDER."),
        QStringLiteral("DIR"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    describe(parser, startFolder);

    // parse() is used rather than process(), so a bad option returns here with errorText and the
    // parser never ends the program itself.
    if (!parser.parse(arguments))
        return usageError(parser, parser.errorText());
    if (parser.isSet(help))
        return exitWith(helpText(parser));
    if (parser.isSet(version))
        return exitWith(ProgramName + QStringLiteral(" ") + QStringLiteral(CORVEL_VERSION) + u'\n');
    const QStringList images = parser.positionalArguments();
    if (images.size() > 1)
        return usageError(parser, QStringLiteral("only one disk image can be opened"));
    // Catches an option that was given with an empty value, such as --start-folder "", which is
    // set but holds nothing.
    if (parser.isSet(startFolder) && parser.value(startFolder).isEmpty())
        return usageError(parser, QStringLiteral("--start-folder needs a folder"));

    CommandLine outcome;
    outcome.startFolder = parser.value(startFolder);
    if (!images.isEmpty()) {
        // A relative IMAGE is taken from currentFolder and an absolute one stands as given. For
        // example, "disks/a.img" from /home/u becomes /home/u/disks/a.img, and cleanPath removes
        // any "." and ".." parts.
        const QFileInfo image(QDir(currentFolder), images.constFirst());
        // Folders and missing paths both fail isFile, so either gives a usage error.
        if (!image.isFile())
            return usageError(parser, images.constFirst() + QStringLiteral(" is not a file"));
        outcome.imagePath = QDir::cleanPath(image.absoluteFilePath());
    }
    return outcome;
}

// Empty texts print nothing. For a normal Run outcome both are empty and the code is 0.
int finishCommandLine(const CommandLine& command) {
    std::fputs(command.standardOutput.toLocal8Bit().constData(), stdout);
    std::fputs(command.standardError.toLocal8Bit().constData(), stderr);
    return command.exitCode;
}

} // namespace corvel
