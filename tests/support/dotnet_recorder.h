// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace corvel::test {

// A real .NET program standing in for the emulator: compiled once with mcs (the build is kept
// beside the test binary and shared by later test processes), run through mono like the real
// one. Each run writes its arguments, one a line in UTF-8, to its record file (complete when it
// appears), then prints "stand-in started", one "stand-in found <argument>" line for each
// argument that names an existing file as the .NET runtime sees it, and "stand-in done".
//
// With a file named exePath + ".hold" beside it, the stand-in then keeps the file of its
// "-mmc=" argument open until it is ended, as a running emulator keeps its SD card image.
//
// Places the program at exePath, recording into recordPath. Returns false when mcs could not
// build it (the reason goes to the test's output).
bool placeDotnetRecorder(const QString& exePath, const QString& recordPath);

} // namespace corvel::test
