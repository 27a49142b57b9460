// SPDX-License-Identifier: GPL-3.0-or-later
#include "argument_lines.h"

#include <QFileInfo>

namespace corvel {

namespace {

ArgumentList onImage(const QString& command, const AppState& state) {
    ArgumentList list;
    list.add(command);
    addStoredImagePath(list, state.imagePath);
    return list;
}

QString inImage(const AppState& state, const QString& name) {
    return state.imageDir + u'/' + name;
}

} // namespace

QString imageTargetPrefix(const AppState& state) {
    return state.imageDir.isEmpty() ? QString() : state.imageDir + u'/';
}

ArgumentList listCommand(const AppState& state) {
    return onImage(QStringLiteral("ls"), state).addQuoted(state.imageDir);
}

ArgumentList removeCommand(const AppState& state, const QString& name) {
    return onImage(QStringLiteral("rm"), state).addQuoted(inImage(state, name));
}

ArgumentList makeFolderCommand(const AppState& state, const QString& name) {
    return onImage(QStringLiteral("mkdir"), state).addQuoted(inImage(state, name));
}

ArgumentList getCommand(const AppState& state, const QString& name, const QString& destination) {
    return onImage(QStringLiteral("get"), state)
        .addQuoted(inImage(state, name))
        .addQuoted(destination);
}

ArgumentList putCommand(const AppState& state, const QString& folder, const QString& file) {
    // The target names the folder itself: sent with a closing "/", a PC folder's contents
    // merge into an image folder of that name instead of arriving as a folder inside it.
    const QString source = folder + file;
    const QString closing = QFileInfo(source).isDir() ? QStringLiteral("/") : QString();
    return onImage(QStringLiteral("put"), state)
        .addQuoted(source + closing)
        .addQuoted(imageTargetPrefix(state) + file);
}

} // namespace corvel
