// SPDX-License-Identifier: GPL-3.0-or-later
// corvel-imagetool: lists and changes the files inside FAT disk images (SD card images for
// the Spectrum Next and similar machines). The Corvel front end runs it as a child process;
// it does all its work itself, in this one process.

#include "commands/image_check.h"
#include "commands/image_editing.h"
#include "commands/image_info.h"
#include "commands/image_listing.h"
#include "commands/image_move.h"
#include "commands/image_transfer.h"
#include "container/image_creator.h"

#include <corvel_version.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using corvel::imagetool::Status;

// The --help text; its claims about exit codes and output streams are carried out by report,
// dispatch and main below.
constexpr const char* kUsage =
    "corvel-imagetool - Corvel's FAT disk-image tool\n"
    "\n"
    "Usage:\n"
    "  corvel-imagetool ls IMAGE [FOLDER]        list a folder (the root when left out)\n"
    "  corvel-imagetool get IMAGE SOURCE [DEST]  copy a file or folder out of the image;\n"
    "                                            without DEST a file goes to standard output\n"
    "  corvel-imagetool put [-u] [-v] IMAGE SOURCE DEST\n"
    "                                            copy a file or folder into the image; an\n"
    "                                            existing folder DEST receives SOURCE by its\n"
    "                                            name, a SOURCE ending in / gives its contents;\n"
    "                                            -u, --update: only files whose size or time\n"
    "                                            differ, ending with \"copied N, unchanged M\";\n"
    "                                            -v, --verbose: a line per file copied\n"
    "  corvel-imagetool mv IMAGE SOURCE DEST     rename or move a file or folder; an existing\n"
    "                                            folder DEST receives SOURCE by its name\n"
    "  corvel-imagetool rm IMAGE PATH            remove a file, or a folder and its contents\n"
    "  corvel-imagetool mkdir IMAGE PATH         create a folder and any missing parents\n"
    "  corvel-imagetool info IMAGE               describe the image, one \"key: value\" a line\n"
    "  corvel-imagetool check IMAGE              look for damage without changing anything:\n"
    "                                            a line per finding, exit 1 when any\n"
    "  corvel-imagetool create IMAGE SIZE [LABEL] [--bare] [--fat12|--fat16|--fat32]\n"
    "                                            make a new image (SIZE like 64M or 2G);\n"
    "                                            --bare leaves out the partition table;\n"
    "                                            a name ending in .hdf makes an HDF file\n"
    "  corvel-imagetool --version                print the version\n"
    "\n"
    "Paths inside the image use \"/\", like /GAMES/ZX. Images may be bare FAT12, FAT16 or\n"
    "FAT32 volumes, have an MBR partition table (the first FAT partition is used), and be\n"
    "wrapped in an RS-IDE .hdf header. Failures print one line starting \"Error: \" (on\n"
    "standard output for ls) and exit non-zero.\n"
    "\n"
    "Testing aid: with CORVEL_IMAGETOOL_STOP_AFTER_WRITES=K (K >= 1) in the environment the\n"
    "tool ends at once with exit code 70 right after its K-th write to the image, as a\n"
    "crash at that moment would.\n";

// Maps a Status to the exit code: 0 on success, 1 on failure. The message goes to standard error
// with the "Error: " prefix.
int report(const Status& status) {
    if (!status.ok()) {
        // An empty message: the reasons have already been printed, one line each.
        if (!status.error().empty()) {
            std::fprintf(stderr, "Error: %s\n", status.error().c_str());
        }
        return 1;
    }
    return 0;
}

// Exit code 2 marks a wrongly called command, kept apart from 1, a command that ran and failed.
int wrongArguments(const std::string& command) {
    std::fprintf(stderr, "Error: wrong number of arguments for %s (see --help)\n", command.c_str());
    return 2;
}

// put [-u|--update] [-v|--verbose] IMAGE SOURCE DEST. Options come first: the window sends
// bare names as targets, and a file may well be called "-u".
int put(const std::vector<std::string>& words) {
    // Only leading words starting with '-' are read as options. The first word that is not -u, -v
    // or a long form ends the scan and becomes IMAGE, even if it starts with '-'. So "put -u a.img
    // -v /x" keeps "-v" as SOURCE.
    corvel::imagetool::PutOptions options;
    auto word = words.begin();
    // rfind from position 0 is a starts-with test.
    for (; word != words.end() && word->rfind('-', 0) == 0; ++word) {
        if (*word == "-u" || *word == "--update") {
            options.update = true;
        } else if (*word == "-v" || *word == "--verbose") {
            options.verbose = true;
        } else {
            break;
        }
    }
    // The words left after the options must be exactly IMAGE, SOURCE and DEST.
    const std::vector<std::string> args(word, words.end());
    if (args.size() != 3) {
        return wrongArguments("put");
    }
    return report(corvel::imagetool::putIntoImage(args[0], args[1], args[2], options));
}

// Each command checks its own argument count and returns 2 when it is wrong. ls and check return
// their own exit codes instead of going through report. A create whose arguments fail to parse
// exits 1 through report, not 2.
int dispatch(const std::string& command, const std::vector<std::string>& args) {
    namespace tool = corvel::imagetool;
    if (command == "ls") {
        if (args.empty() || args.size() > 2) {
            // ls reports errors on standard output, as the usage text says, unlike every other
            // command.
            std::printf("Error: usage: ls IMAGE [FOLDER]\n");
            return 2;
        }
        // Without FOLDER an empty path is passed, which the usage text describes as the root.
        return tool::listFolder(args[0], args.size() == 2 ? args[1] : "");
    }
    if (command == "get") {
        if (args.size() != 2 && args.size() != 3) {
            return wrongArguments(command);
        }
        // Without DEST an empty destination is passed, which the usage text says sends a file to
        // standard output.
        return report(tool::getFromImage(args[0], args[1], args.size() == 3 ? args[2] : ""));
    }
    if (command == "put") {
        return put(args);
    }
    if (command == "rm" || command == "mkdir") {
        if (args.size() != 2) {
            return wrongArguments(command);
        }
        return report(command == "rm" ? tool::removeFromImage(args[0], args[1])
                                      : tool::makeFolderInImage(args[0], args[1]));
    }
    if (command == "mv") {
        if (args.size() != 3) {
            return wrongArguments(command);
        }
        return report(tool::moveInImage(args[0], args[1], args[2]));
    }
    if (command == "check") {
        if (args.size() != 1) {
            return wrongArguments(command);
        }
        return tool::checkImage(args[0]);
    }
    if (command == "info") {
        if (args.size() != 1) {
            return wrongArguments(command);
        }
        return report(tool::describeImage(args[0]));
    }
    if (command == "create") {
        const auto request = tool::parseCreateArguments(args);
        return request.ok() ? report(tool::createImage(request.value()))
                            : report(Status::failure(request.error()));
    }
    std::fprintf(stderr, "Error: unknown command \"%s\" (see --help)\n", command.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The program name is dropped. No words at all, or any of the three help forms, prints the
    // usage and exits 0.
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (words[0] == "--version") {
        std::printf("corvel-imagetool %s\n", CORVEL_VERSION);
        return 0;
    }
    // Everything after the command word goes to dispatch as the command's arguments.
    return dispatch(words[0], std::vector<std::string>(words.begin() + 1, words.end()));
}
