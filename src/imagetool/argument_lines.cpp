#include "argument_lines.h"

#include <QFileInfo>

namespace corvel {

namespace {

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

QString inImage(const AppState& state, const QString& name) {
    return quoted(state.imageDir + u'/' + name);
}

} // namespace

QString imageTargetPrefix(const AppState& state) {
    return state.imageDir.isEmpty() ? QString() : state.imageDir + u'/';
}

QString listLine(const AppState& state) {
    return QStringLiteral("ls ") + state.imagePath + u' ' + quoted(state.imageDir);
}

QString removeLine(const AppState& state, const QString& name) {
    return QStringLiteral("rm ") + state.imagePath + u' ' + inImage(state, name);
}

QString makeFolderLine(const AppState& state, const QString& name) {
    return QStringLiteral("mkdir ") + state.imagePath + u' ' + inImage(state, name);
}

QString getLine(const AppState& state, const QString& name, const QString& destination) {
    return QStringLiteral("get ") + state.imagePath + u' ' + inImage(state, name) + u' ' +
           quoted(destination);
}

QString putLine(const AppState& state, const QString& folder, const QString& file) {
    // The target names the folder itself: sent with a closing "/", a PC folder's contents
    // merge into an image folder of that name instead of arriving as a folder inside it.
    const QString source = folder + file;
    const QString closing = QFileInfo(source).isDir() ? QStringLiteral("/") : QString();
    return QStringLiteral("put ") + state.imagePath + u' ' + quoted(source + closing) + u' ' +
           quoted(imageTargetPrefix(state) + file);
}

namespace {

// What keeps a path from being carried whole by an argument line, or "" when nothing does.
QString argumentLineProblem(const QString& path) {
    if (path.contains(u'"'))
        return QStringLiteral("a name with a double quote");
    if (path.contains(u'\n') || path.contains(u'\r'))
        return QStringLiteral("a name with a line break");
    return QString();
}

} // namespace

QString unsendablePathNote(const QString& path, const QString& program) {
    const QString problem = argumentLineProblem(path);
    if (problem.isEmpty())
        return QString();
    return QStringLiteral("Skipped ") + path + QStringLiteral(": ") + problem +
           QStringLiteral(" cannot be passed to ") + program;
}

QString unquotedImagePath(const QString& stored) {
    const bool enclosed = stored.size() >= 2 && stored.startsWith(u'"') && stored.endsWith(u'"');
    return enclosed ? stored.mid(1, stored.size() - 2) : stored;
}

bool imagePathSendable(AppState& state, const QString& program, bool asParameter) {
    const QString& stored = state.imagePath;
    const QString path = unquotedImagePath(stored);
    const bool enclosed = path.size() != stored.size();
    QString problem = argumentLineProblem(path);
    if (problem.isEmpty() && !enclosed && !asParameter && path.contains(u' '))
        problem = QStringLiteral("a name with a blank and no quotes around it");
    if (problem.isEmpty())
        return true;
    state.window->logLine(QStringLiteral("Disk image ") + stored + QStringLiteral(" not used: ") +
                          problem + QStringLiteral(" cannot be passed to ") + program);
    return false;
}

} // namespace corvel
