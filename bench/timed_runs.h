// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "process_runner.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvel::bench {

// One run of a program, timed from its start to its end; a failed run says so on standard
// error (its time still counts, so a broken round shows in the figures instead of hiding).
inline double secondsOf(const std::vector<std::string>& argv, std::string* out = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto result = test::runProgram(argv, std::chrono::minutes(20));
    if (result.exitCode != 0) {
        std::fprintf(stderr, "bench: %s %s failed: %s\n", argv[0].c_str(),
                     argv.size() > 1 ? argv[1].c_str() : "", result.err.c_str());
    }
    if (out != nullptr) {
        *out = result.out;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline void writeFile(const std::filesystem::path& file, std::size_t bytes, char fill = 'x') {
    std::ofstream out(file, std::ios::binary);
    out << std::string(bytes, fill);
}

// The system's copy of a program (mtools, the shell's tools), not one earlier on PATH.
inline std::string program(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/"}) {
        if (std::filesystem::exists(folder + name)) {
            return folder + name;
        }
    }
    return name;
}

} // namespace corvel::bench
