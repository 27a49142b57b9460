// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/command_line.h"
#include "core/startup.h"
#include "platform/widgets/application.h"
#include "ui/operations.h"

#include <QDir>
#include <QStringList>

int main(int argc, char** argv) {
    QStringList arguments;
    // Every argv element goes in, the program's own name at index 0 included, decoded with the
    // locale's 8-bit encoding.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const corvel::CommandLine command = corvel::parseCommandLine(arguments, QDir::currentPath());
    // A command line that only asks to exit ends here, before the platform object or any window
    // exists.
    if (command.action == corvel::CommandLine::Action::Exit)
        return corvel::finishCommandLine(command);
    // The platform object lives until runApplication has returned.
    corvel::platform::Platform platform;
    return corvel::runApplication(corvel::standardOperations(), command);
}
