// SPDX-License-Identifier: GPL-3.0-or-later
// Seeded random operations on real images, checked against a model of the expected tree and
// against independent readers after every batch. A failure names its seed;
// CORVEL_IMAGETOOL_MODEL_SEED picks the first seed, CORVEL_IMAGETOOL_MODEL_ROUNDS how many
// seeds run, CORVEL_IMAGETOOL_MODEL_OPS the operations per image and seed.
#include "fat_test_image.h"
#include "image_model_run.h"
#include "imagetool_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

// The image sizes below are given in these units, for example 3 * kMiB bytes for the mkfs FAT12
// volume.
constexpr std::uint64_t kMiB = 1ull << 20;
// Operations run between two whole-image checks; a failure's log lists at most this many
// operations, only those of the failing batch.
constexpr std::size_t kBatch = 30;

// Reads an unsigned decimal from the environment, falling back when the variable is unset or
// empty; text that is not a number parses as 0 through strtoull.
std::uint64_t setting(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// The enumerator order must match the names array in modelImageName, and each value's index also
// enters the seed in runSeed.
enum class ModelImage {
    CreatedFat12Bare,
    CreatedFat16Mbr,
    CreatedFat32Mbr,
    CreatedHdf,
    MkfsFat12Bare,
    MkfsFat16SecondPartition,
    MkfsFat32Bare,
    MkfsFat16InHdf,
};

std::string modelImageName(ModelImage kind) {
    static const char* names[] = {"CreatedFat12Bare", "CreatedFat16Mbr", "CreatedFat32Mbr",
                                  "CreatedHdf",       "MkfsFat12Bare",   "MkfsFat16SecondPartition",
                                  "MkfsFat32Bare",    "MkfsFat16InHdf"};
    // Indexed by enumerator value, so a new enumerator needs its name at the same position in the
    // array.
    return names[static_cast<int>(kind)];
}

// Lets googletest print the parameter by name rather than as a raw number.
void PrintTo(ModelImage kind, std::ostream* out) {
    *out << modelImageName(kind);
}

class ImagetoolModelTest : public ImagetoolCliTest, public testing::WithParamInterface<ModelImage> {
protected:
    // The mkfs branches use EXPECT, not ASSERT, so a failed build is recorded and then caught by
    // the HasFailure check in runSeed.
    fs::path makeModelImage() {
        switch (GetParam()) {
        case ModelImage::CreatedFat12Bare:
            return created("fat12.img", {"4M", "CORVEL", "--bare", "--fat12"});
        case ModelImage::CreatedFat16Mbr:
            return created("fat16.img", {"32M", "NEXT", "--fat16"});
        case ModelImage::CreatedFat32Mbr:
            return created("fat32.img", {"64M", "--fat32"});
        case ModelImage::CreatedHdf:
            return created("card.hdf", {"64M", "SPECTRUM"});
        case ModelImage::MkfsFat12Bare:
            EXPECT_TRUE(makeMkfsVolume(path("mkfs12.img"), 12, 3 * kMiB));
            return path("mkfs12.img");
        case ModelImage::MkfsFat16SecondPartition:
            EXPECT_TRUE(makeMkfsPartitioned(path("mkfs16.img"), 16, 24 * kMiB));
            return path("mkfs16.img");
        case ModelImage::MkfsFat32Bare:
            EXPECT_TRUE(makeMkfsVolume(path("mkfs32.img"), 32, 40 * kMiB));
            return path("mkfs32.img");
        case ModelImage::MkfsFat16InHdf:
            EXPECT_TRUE(makeMkfsVolume(path("volume.img"), 16, 16 * kMiB));
            wrapInHdf(path("volume.img"), path("mkfs.hdf"));
            fs::remove(path("volume.img"));
            return path("mkfs.hdf");
        }
        return {};
    }

    // Prepends the command and target path, so created("x.img", {"4M"}) runs "create <dir>/x.img
    // 4M".
    fs::path created(const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), {"create", path(name).string()});
        toolOk(args);
        return path(name);
    }

    void runSeed(std::uint64_t seed, std::size_t operations);
};

void ImagetoolModelTest::runSeed(std::uint64_t seed, std::size_t operations) {
    const fs::path image = makeModelImage();
    ASSERT_FALSE(testing::Test::HasFailure());
    const fs::path scratch = path("scratch");
    // Mixes the image kind into the seed, so each image kind gets its own sequence: seed 3 on
    // MkfsFat12Bare (index 4) gives 3 * 0x100 + 4 = 0x304.
    ModelRun run(image, scratch, seed * 0x100 + static_cast<std::uint64_t>(GetParam()));
    // The inner loop advances done, so with 250 operations this runs eight batches of 30 and a
    // final one of 10. A failed step ends its batch early, and the short-circuit then skips check.
    for (std::size_t done = 0; done < operations;) {
        const std::size_t end = std::min(operations, done + kBatch);
        bool ok = true;
        for (; ok && done < end; ++done) {
            ok = run.step(done);
        }
        ok = ok && run.check();
        ASSERT_TRUE(ok) << "seed " << seed << " (CORVEL_IMAGETOOL_MODEL_SEED=" << seed
                        << "), operations of the failing batch:\n"
                        << run.log();
        // Clearing the log keeps a later failure's report to its own batch.
        run.clearLog();
        fs::remove_all(scratch);
    }
}

TEST_P(ImagetoolModelTest, RandomOperationsKeepTheImageEqualToTheModel) {
    const std::uint64_t first = setting("CORVEL_IMAGETOOL_MODEL_SEED", 1);
    const std::uint64_t rounds = setting("CORVEL_IMAGETOOL_MODEL_ROUNDS", 1);
    const std::size_t operations = setting("CORVEL_IMAGETOOL_MODEL_OPS", 250);
    for (std::uint64_t seed = first; seed < first + rounds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        runSeed(seed, operations);
        // An ASSERT inside runSeed returns only from runSeed, so the failure is checked here to
        // stop at the first failing seed.
        if (HasFailure()) {
            return;
        }
        // Each seed starts in an empty directory, because makeModelImage reuses the same file
        // names.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ImagetoolModelTest,
                         testing::Values(ModelImage::CreatedFat12Bare, ModelImage::CreatedFat16Mbr,
                                         ModelImage::CreatedFat32Mbr, ModelImage::CreatedHdf,
                                         ModelImage::MkfsFat12Bare,
                                         ModelImage::MkfsFat16SecondPartition,
                                         ModelImage::MkfsFat32Bare, ModelImage::MkfsFat16InHdf),
                         [](const auto& info) { return modelImageName(info.param); });

} // namespace
} // namespace corvel::test
