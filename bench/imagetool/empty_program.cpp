// SPDX-License-Identifier: GPL-3.0-or-later
// Does nothing, linked as the image tool is: the benchmarks time its start to take it from
// both sides of a comparison, leaving the work each program does.
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv, argv + argc);
    return words.empty() ? 1 : 0;
}
