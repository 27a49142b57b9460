// SPDX-License-Identifier: GPL-3.0-or-later
// Per-operation cost of the image tool against mtools doing the same work on the same image
// in the same run, and the cost of putting folders of many files whose long names share a
// prefix. Medians of alternating rounds. The "work" ratios take from each side the start of
// an empty program linked like the tool, timed in the same rounds: what is left is the work
// each does on the image.
#include "median.h"
#include "process_runner.h"
#include "timed_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvel::bench::median;
using corvel::bench::program;
using corvel::bench::secondsOf;
using corvel::bench::writeFile;
using corvel::test::runProgram;
using Clock = std::chrono::steady_clock;

const std::string kTool = CORVEL_IMAGETOOL_PATH;
const std::string kEmptyProgram = CORVEL_EMPTY_PROGRAM_PATH;
constexpr int kRounds = 61;

struct Ratios final {
    double whole = 0; // the two programs' times as users see them
    double work = 0;  // each less an empty program's start
};

// The tool's median time against mtools' median time, the two and the empty program run
// alternately.
Ratios ratio(const char* name, const std::function<std::vector<std::string>(int)>& tool,
             const std::function<std::vector<std::string>(int)>& mtools) {
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> empty;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(secondsOf(tool(round)));
        theirs.push_back(secondsOf(mtools(round)));
        empty.push_back(secondsOf({kEmptyProgram}));
    }
    std::fprintf(stderr, "%s: tool %.2f ms, mtools %.2f ms, empty program %.2f ms\n", name,
                 median(ours) * 1e3, median(theirs) * 1e3, median(empty) * 1e3);
    const double start = median(empty);
    return {median(ours) / median(theirs),
            std::max(median(ours) - start, 0.0) / std::max(median(theirs) - start, 1e-6)};
}

// A folder of `files` one-byte files, named with a shared prefix or as distinct 8.3 names.
fs::path makeFolder(const fs::path& scratch, int files, bool sharedPrefix) {
    const fs::path folder =
        scratch / ((sharedPrefix ? "shared" : "distinct") + std::to_string(files));
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, sharedPrefix ? "sprite_frame_%04d.nxi" : "F%05d.NXI", i);
        writeFile(folder / name, 1);
    }
    return folder;
}

// One put of the folder into a fresh image; the image's creation is not timed.
double bulkPut(const fs::path& scratch, const fs::path& folder) {
    const fs::path image = scratch / "bulk.img";
    fs::remove(image);
    secondsOf({kTool, "create", image.string(), "64M"});
    return secondsOf({kTool, "put", image.string(), folder.string(), "/BULK"});
}

} // namespace

int main() {
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    char pattern[] = "/tmp/bench-imagetool-XXXXXX";
    const fs::path scratch = ::mkdtemp(pattern);
    const fs::path image = scratch / "bench.img";
    const std::string drive = image.string() + "@@1048576"; // the tool's partitioned layout
    secondsOf({kTool, "create", image.string(), "64M"});
    const fs::path folder = scratch / "DIR";
    fs::create_directories(folder);
    for (int i = 0; i < 200; ++i) {
        writeFile(folder / ("entry number " + std::to_string(i) + ".bin"), 2000);
    }
    secondsOf({kTool, "put", image.string(), folder.string(), "/DIR"});
    writeFile(scratch / "payload.bin", 100000);
    const std::string payload = (scratch / "payload.bin").string();

    const Ratios put = ratio(
        "put",
        [&](int r) {
            return std::vector<std::string>{kTool, "put", image.string(), payload,
                                            "/DIR/ours " + std::to_string(r) + ".bin"};
        },
        [&](int r) {
            return std::vector<std::string>{program("mcopy"), "-i", drive, payload,
                                            "::/DIR/theirs " + std::to_string(r) + ".bin"};
        });
    const Ratios ls = ratio(
        "ls",
        [&](int) {
            return std::vector<std::string>{kTool, "ls", image.string(), "/DIR"};
        },
        [&](int) {
            return std::vector<std::string>{program("mdir"), "-i", drive, "::/DIR"};
        });
    const std::string out = (scratch / "out.bin").string();
    const Ratios get = ratio(
        "get",
        [&](int) {
            return std::vector<std::string>{kTool, "get", image.string(), "/DIR/ours 0.bin", out};
        },
        [&](int) {
            return std::vector<std::string>{program("mcopy"),    "-n", "-o", "-i", drive,
                                            "::/DIR/ours 0.bin", out};
        });
    std::printf("BENCH imagetool_put_vs_mtools %.3f ratio\n", put.whole);
    std::printf("BENCH imagetool_ls_vs_mtools %.3f ratio\n", ls.whole);
    std::printf("BENCH imagetool_get_vs_mtools %.3f ratio\n", get.whole);
    std::printf("BENCH imagetool_put_work_vs_mtools %.3f ratio\n", put.work);
    std::printf("BENCH imagetool_ls_work_vs_mtools %.3f ratio\n", ls.work);
    std::printf("BENCH imagetool_get_work_vs_mtools %.3f ratio\n", get.work);

    const fs::path shared1000 = makeFolder(scratch, 1000, true);
    const fs::path distinct1000 = makeFolder(scratch, 1000, false);
    const fs::path shared5000 = makeFolder(scratch, 5000, true);
    std::vector<double> shared;
    std::vector<double> distinct;
    std::vector<double> large;
    for (int round = 0; round < 5; ++round) {
        shared.push_back(bulkPut(scratch, shared1000));
        distinct.push_back(bulkPut(scratch, distinct1000));
        large.push_back(bulkPut(scratch, shared5000));
    }
    std::printf("BENCH imagetool_bulk_put_shared_prefix %.3f ratio\n",
                median(shared) / median(distinct));
    std::printf("BENCH imagetool_bulk_put_scaling %.3f ratio\n", median(large) / median(shared));
    std::fprintf(stderr,
                 "bulk put: 1,000 shared %.2f s, 1,000 distinct %.2f s, 5,000 shared %.2f s\n",
                 median(shared), median(distinct), median(large));
    fs::remove_all(scratch);
    return 0;
}
