// SPDX-License-Identifier: GPL-3.0-or-later
#include "launch_checks.h"

#include "platform/dialogs.h"
#include "platform/runtime_checks.h"

namespace corvel {

namespace {

// The versioned file name is the one looked for in each of the loader's folders.
const QString OpenAlLibrary = QStringLiteral("libopenal.so.1");

QString missingRuntimeText() {
    // The package name appears twice in the text: once in the advice and once inside the
    // ready-to-type install command.
    const QString package = QString::fromLatin1(platform::DotNetRuntimePackage);
    return QStringLiteral("CSpect is a .NET program and mono is not installed: install the "
                          "package ") +
           package + QStringLiteral(" (sudo apt install ") + package + u')';
}

} // namespace

bool emulatorRuntimeReady(AppState& state) {
    // A program that is not .NET needs no runtime, so the sound library is not checked for it
    // either.
    if (!platform::isDotNetProgram(state.cspectExe))
        return true;
    if (!platform::dotNetRuntimeInstalled()) {
        const QString text = missingRuntimeText();
        state.window->logLine(text);
        platform::dialogs().messageBox(QStringLiteral("CSpect"), text);
        return false;
    }
    // A missing sound library only adds a log line; the start still goes ahead.
    if (const auto warning = missingSoundLibraryWarning(platform::librarySearchFolders()))
        state.window->logLine(*warning);
    return true;
}

std::optional<QString> missingSoundLibraryWarning(const QStringList& libraryFolders) {
    // No warning when the library is found in any of the given folders.
    if (platform::sharedLibraryFound(OpenAlLibrary, libraryFolders))
        return std::nullopt;
    return QStringLiteral("Warning: no OpenAL library (") + OpenAlLibrary +
           QStringLiteral(") was found, so CSpect will show a black screen: install the package "
                          "libopenal1");
}

} // namespace corvel
