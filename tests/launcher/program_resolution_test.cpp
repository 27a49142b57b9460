// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_resolution.h"

#include <gtest/gtest.h>

using corvel::platform::resolveProgram;

namespace {

// VISUAL names the user's terminal editor, not one for a windowed program: it is never read.
TEST(ProgramResolution, EditorTakesTheFileAsOneArgument) {
    const QString file = QStringLiteral("/start folder/zelt.cfg");
    qputenv("VISUAL", "vi");
    qputenv("CORVEL_EDITOR", "gedit --wait");
    auto r = resolveProgram(QStringLiteral("notepad.exe"), {file});
    EXPECT_EQ(r.program, QStringLiteral("gedit"));
    EXPECT_EQ(r.arguments, (QStringList{QStringLiteral("--wait"), file}));
    EXPECT_FALSE(r.editFile);
    qunsetenv("CORVEL_EDITOR");
    r = resolveProgram(QStringLiteral("notepad.exe"), {file});
    EXPECT_EQ(r.editFile, file);
    qunsetenv("VISUAL");
}

} // namespace
