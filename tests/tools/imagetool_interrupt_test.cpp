// SPDX-License-Identifier: GPL-3.0-or-later
// The tool must never lose data: a run stopped after any of its writes leaves a consistent
// image with every file either as it was or as it was meant to become, and a request that
// cannot be met leaves the image untouched. CORVEL_IMAGETOOL_STOP_AFTER_WRITES=K makes the
// tool end (exit code 70) straight after its K-th write to the image.
#include "fat_oracle.h"
#include "fat_test_image.h"
#include "imagetool_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kStoppedExit = 70;
constexpr std::uint64_t kMiB = 1ull << 20;

// Each file as "path=contents" and each folder as "path/", keyed by path.
using TreeState = std::map<std::string, std::string>;

TreeState stateOf(const fs::path& root) {
    TreeState state;
    for (const auto& line : describeTree(root)) {
        const auto equals = line.find('=');
        const bool folder = equals == std::string::npos;
        state[folder ? line : line.substr(0, equals)] = folder ? "" : line.substr(equals + 1);
    }
    return state;
}

std::string pattern(char seed, std::size_t bytes) {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    }
    return out;
}

struct Interruption final {
    const char* name;
    std::vector<std::string> args; // after "IMAGE": the command's own arguments
    // For a move: the tree path (as stateOf keys it) that moves, and where to. Every file
    // below it must keep at least one of its two names at every stop.
    std::string movedFrom = {};
    std::string movedTo = {};
};

class ImagetoolInterruptTest : public ImagetoolCliTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ImagetoolCliTest::SetUp();
        m_base = path("base.img");
        if (GetParam() == 32) {
            ASSERT_TRUE(makeMkfsVolume(m_base, 32, 40 * kMiB));
        } else {
            toolOk({"create", m_base.string(), GetParam() == 12 ? "4M" : "16M",
                    GetParam() == 12 ? "--fat12" : "--fat16"});
        }
        writeFile(path("pc/keep.txt"), "untouched");
        writeFile(path("pc/old.bin"), pattern('a', 9000));
        writeFile(path("pc/D/d1.bin"), pattern('d', 7000));
        writeFile(path("pc/D/E/a long name for e1.txt"), pattern('e', 300));
        writeFile(path("new/new.bin"), pattern('n', 11000));
        writeFile(path("new/bigger.bin"), pattern('b', 20000));
        writeFile(path("new/smaller.bin"), pattern('s', 700));
        for (int i = 0; i < 24; ++i) {
            writeFile(path("new/T/a rather long file name number " + std::to_string(i) + ".txt"),
                      pattern('t', 100 + 37 * static_cast<std::size_t>(i)));
        }
        for (const char* name : {"keep.txt", "old.bin", "D"}) {
            toolOk({"put", m_base.string(), path("pc/") / name, std::string("/") + name});
        }
        m_before = treeOf(m_base, "before");
    }

    TreeState treeOf(const fs::path& image, const std::string& scratch) {
        const fs::path out = path(scratch);
        fs::remove_all(out);
        const std::string failure = copyOutWithMtools(image, "", out);
        EXPECT_EQ(failure, "");
        TreeState state = stateOf(out);
        fs::remove_all(out);
        return state;
    }

    // Every path holds what it held before or what it holds after the complete run.
    void expectOldOrNew(const TreeState& seen, const TreeState& after) {
        std::map<std::string, bool> paths;
        for (const TreeState* state :
             std::initializer_list<const TreeState*>{&m_before, &after, &seen}) {
            for (const auto& [name, unused] : *state) {
                paths[name] = true;
            }
        }
        for (const auto& [name, unused] : paths) {
            const auto value = [&](const TreeState& state) -> std::optional<std::string> {
                const auto found = state.find(name);
                return found == state.end() ? std::nullopt : std::optional(found->second);
            };
            const auto now = value(seen);
            EXPECT_TRUE(now == value(m_before) || now == value(after))
                << name << (now ? " holds neither the old nor the new content" : " is missing");
        }
    }

    void expectOldOrNewName(const TreeState& seen, const Interruption& op) {
        for (const auto& [name, content] : m_before) {
            if (name.rfind(op.movedFrom, 0) != 0) {
                continue;
            }
            const std::string renamed = op.movedTo + name.substr(op.movedFrom.size());
            const bool kept = seen.count(name) != 0 && seen.at(name) == content;
            const bool moved = seen.count(renamed) != 0 && seen.at(renamed) == content;
            EXPECT_TRUE(kept || moved) << name << " has neither its old nor its new name";
        }
    }

    RunResult stoppedRun(const fs::path& image, const std::vector<std::string>& args, int k) {
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "CORVEL_IMAGETOOL_STOP_AFTER_WRITES=" + std::to_string(k),
                                         IMAGETOOL_PATH, args[0], image.string()};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        return runProgram(argv);
    }

    // Runs each request once whole, then again from the same image stopped after write
    // 1, 2, 3 ... until it completes; every stop is checked.
    void expectSafeStops(const std::vector<Interruption>& table) {
        const fs::path image = path("work.img");
        for (const auto& op : table) {
            SCOPED_TRACE(op.name);
            fs::copy_file(m_base, image, fs::copy_options::overwrite_existing);
            RunResult whole = stoppedRun(image, op.args, 1'000'000);
            ASSERT_EQ(whole.exitCode, 0) << whole.err;
            const TreeState after = treeOf(image, "after");
            int stops = 0;
            for (int k = 1;; k += k < 16 ? 1 : k / 3) {
                SCOPED_TRACE("stopped after write " + std::to_string(k));
                copySparse(m_base, 0, fs::file_size(m_base), image);
                const RunResult run = stoppedRun(image, op.args, k);
                ASSERT_TRUE(run.exitCode == kStoppedExit || run.exitCode == 0) << run.err;
                const FsckVerdict fsck = checkWithFsck(image);
                // A stop between a new chain and the entry that points to it may leave lost
                // clusters, and a move may leave a second name; nothing else is allowed.
                const bool move = !op.movedFrom.empty();
                EXPECT_TRUE(run.exitCode == 0
                                ? fsck.clean
                                : (move ? fsck.onlyLeaksOrSecondNames : fsck.onlyLeaks))
                    << fsck.report;
                const TreeState seen = treeOf(image, "seen");
                expectOldOrNew(seen, after);
                if (move) {
                    expectOldOrNewName(seen, op);
                }
                ASSERT_FALSE(HasFailure());
                if (run.exitCode == 0) {
                    break;
                }
                ++stops;
                ASSERT_LT(k, 5000) << "the run never completes";
            }
            EXPECT_GT(stops, 0) << "the stop switch never stopped the run";
        }
    }

    fs::path m_base;
    TreeState m_before;
};

TEST_P(ImagetoolInterruptTest, EveryStopLeavesAConsistentImageWithOldOrNewFiles) {
    expectSafeStops({
        {"put new file", {"put", path("new/new.bin").string(), "/D/E/new.bin"}},
        {"overwrite bigger", {"put", path("new/bigger.bin").string(), "/old.bin"}},
        {"overwrite smaller", {"put", path("new/smaller.bin").string(), "/old.bin"}},
        {"rm file", {"rm", "/old.bin"}},
        {"rm tree", {"rm", "/D"}},
        {"mkdir", {"mkdir", "/D/E/New Folder"}},
    });
}

// Each new name's long-name entries and short entry must land in one write: a stop between
// them would leave orphaned long-name parts.
TEST_P(ImagetoolInterruptTest, StopsWhilePuttingAFolderOfLongNames) {
    expectSafeStops({{"put folder", {"put", path("new/T").string(), "/D/T"}}});
}

// A move writes the new name before it removes the old one, so every stop leaves the entry
// under one name or both, never under none.
TEST_P(ImagetoolInterruptTest, StopsWhileMovingKeepEveryEntryNamed) {
    expectSafeStops({
        {"mv rename", {"mv", "/old.bin", "/Renamed file.bin"}, "old.bin", "Renamed file.bin"},
        {"mv case only", {"mv", "/old.bin", "/OLD.BIN"}, "old.bin", "OLD.BIN"},
        {"mv folder across", {"mv", "/D/E", "/"}, "D/E/", "E/"},
        {"mv over a file", {"mv", "/D/d1.bin", "/keep.txt"}, "D/d1.bin", "keep.txt"},
    });
    // Moving into a folder whose clusters are full makes it grow first.
    toolOk({"put", m_base.string(), path("new/T").string(), "/T"});
    m_before = treeOf(m_base, "before");
    expectSafeStops({{"mv into a full folder", {"mv", "/D", "/T"}, "D/", "T/D/"}});
}

// A folder that grows links its last cluster to a new one, whose end mark must reach the
// image first: stopped in between, the folder would run into a free cluster. The folder's
// cluster lies before a filler and its new one after, so that the two FAT entries are
// written apart.
TEST_P(ImagetoolInterruptTest, StopsWhileAFolderGrowsKeepItsChainComplete) {
    if (GetParam() == 12) {
        GTEST_SKIP() << "a FAT12 table is small enough to be written in one piece";
    }
    const FatLayout layout = readLayout(m_base);
    const auto folder = findShortEntry(m_base, layout, 0, "D          ");
    ASSERT_TRUE(folder.has_value());
    const std::uint32_t endFrom = layout.fatBits == 32 ? 0x0FFFFFF8 : 0xFFF8;
    // Fills /D's one cluster: each trial put goes to a copy, kept while /D did not grow.
    const fs::path trial = path("trial.img");
    for (int i = 0;; ++i) {
        ASSERT_LT(i, 200) << "the folder never filled";
        fs::copy_file(m_base, trial, fs::copy_options::overwrite_existing);
        toolOk({"put", trial.string(), path("pc/keep.txt"), "/D/F" + std::to_string(i) + ".TXT"});
        if (fatEntry(trial, layout, folder->firstCluster) < endFrom) {
            break;
        }
        fs::copy_file(trial, m_base, fs::copy_options::overwrite_existing);
    }
    writeFile(path("filler.bin"), pattern('f', 5 * kMiB));
    toolOk({"put", m_base.string(), path("filler.bin"), "/filler.bin"});
    m_before = treeOf(m_base, "before");
    expectSafeStops({{"put into a full folder", {"put", path("new/smaller.bin"), "/D/GROWN.BIN"}}});
}

INSTANTIATE_TEST_SUITE_P(Fat, ImagetoolInterruptTest, testing::Values(12, 16, 32),
                         [](const auto& info) { return "Fat" + std::to_string(info.param); });

// Fills the image, then asks for an overwrite that does not fit and for a file too big for
// FAT: both must fail, say so, and leave the image as it was.
TEST_F(ImagetoolCliTest, RequestsThatDoNotFitLeaveTheImageAsItWas) {
    const fs::path image = path("small.img");
    ASSERT_TRUE(makeMkfsVolume(image, 12, 4 * kMiB));
    writeFile(path("pc/old.bin"), pattern('o', 5000));
    toolOk({"put", image.string(), path("pc/old.bin").string(), "/old.bin"});
    writeFile(path("pc/filler.bin"), pattern('f', 3 * kMiB));
    toolOk({"put", image.string(), path("pc/filler.bin").string(), "/filler.bin"});
    writeFile(path("pc/huge.bin"), pattern('h', kMiB));
    { std::ofstream create(path("pc/too big.bin")); }
    fs::resize_file(path("pc/too big.bin"), (4ull << 30) + 1);
    const fs::path pristine = path("pristine.img");
    fs::copy_file(image, pristine);

    for (const char* source : {"huge.bin", "too big.bin"}) {
        for (const char* target : {"/old.bin", "/new.bin"}) {
            SCOPED_TRACE(std::string(source) + " to " + target);
            const RunResult result = tool({"put", image.string(), path("pc/") / source, target},
                                          std::chrono::seconds(30));
            EXPECT_GT(result.exitCode, 0);
            EXPECT_EQ(result.err.rfind("Error", 0), 0u) << result.err;
            EXPECT_TRUE(readFile(image) == readFile(pristine)) << "the image changed";
        }
    }
    toolOk({"get", image.string(), "/old.bin", path("back.bin").string()});
    EXPECT_TRUE(readFile(path("back.bin")) == pattern('o', 5000)) << "the old file is intact";
}

} // namespace
} // namespace corvel::test
