// Unit tests of the engine's name handling: case folding, 8.3 names and long-name units.
#include "text/case_folding.h"
#include "fat/fat_formatter.h"
#include "fat/fat_names.h"
#include "container/hdf_header.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace corvel::imagetool {
namespace {

std::string text(const ShortName& name) {
    return std::string(name.begin(), name.end());
}

TEST(FatCaseFolding, FoldsSimpleCasesAcrossScripts) {
    struct Case {
        char32_t from;
        char32_t to;
    };
    const std::vector<Case> cases = {
        {U'A', U'a'},       {U'a', U'a'},     {U'É', U'é'},     {U'Σ', U'σ'},
        {U'ς', U'σ'},       {0x212A, U'k'},   {U'ẞ', U'ß'},     {U'ß', U'ß'},
        {0x01C5, 0x01C6},   {0x13A0, 0x13A0}, {0xAB70, 0x13A0}, {0x10400, 0x10428},
        {0x1E921, 0x1E943}, {U'İ', U'İ'},     {U'1', U'1'},     {0xFF21, 0xFF41},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<unsigned>(foldCase(c.from)), static_cast<unsigned>(c.to))
            << std::hex << static_cast<unsigned>(c.from);
    }
    EXPECT_EQ(caseFoldedKey("ΣΊΣΥΦΟΣ"), caseFoldedKey("σίσυφος"));
    EXPECT_NE(caseFoldedKey("Straße"), caseFoldedKey("STRASSE"));
    EXPECT_EQ(caseFoldedKey("𐐀𐐁.TXT"), caseFoldedKey("𐐨𐐩.txt"));
}

TEST(FatShortNames, ChoosesNamesAndCaseFlagsLikeWindows) {
    struct Case {
        std::u32string longName;
        std::string shortName;
        std::uint8_t flags;
        bool needsLongName;
    };
    const std::vector<Case> cases = {
        {U"GAME.BAS", "GAME    BAS", 0, false},
        {U"lower.bas", "LOWER   BAS", kLowerCaseBase | kLowerCaseExtension, false},
        {U"README.txt", "README  TXT", kLowerCaseExtension, false},
        {U"café.bas", "CAF\x90    BAS", 0, true},
        {U"CAFÉ.bas", "CAF\x90    BAS", kLowerCaseExtension, false},
        {U"123.txt", "123     TXT", kLowerCaseExtension, false},
        {U"Mixed.Bas", "MIXED   BAS", 0, true},
        {U"Ünï.txt", "\x9aN\xd8     TXT", 0, true},
        {U"my file.v1.txt", "MYFILE~1TXT", 0, true},
        {U"several.dots.in.tar.gz", "SEVERA~1GZ ", 0, true},
        {U"日本語.txt", "___~1   TXT", 0, true},
        {U".profile", "PROFIL~1   ", 0, true},
        {U"a+b.c", "A_B~1   C  ", 0, true},
        {U"long extension.html", "LONGEX~1HTM", 0, true},
    };
    for (const auto& c : cases) {
        ShortNameSet set;
        const auto choice = set.choose(c.longName);
        ASSERT_TRUE(choice.ok());
        EXPECT_EQ(text(choice.value().name), c.shortName) << codePointsToUtf8(c.longName);
        EXPECT_EQ(choice.value().caseFlags, c.flags) << codePointsToUtf8(c.longName);
        EXPECT_EQ(choice.value().needsLongName, c.needsLongName) << codePointsToUtf8(c.longName);
    }
}

// Thousands of names sharing their first letters must each get a distinct 8.3 name, the
// tails growing a digit at a time and the stem shrinking to make room.
TEST(FatShortNames, SharedPrefixesGetDistinctTails) {
    ShortNameSet set;
    std::set<std::string> seen;
    std::vector<std::string> names;
    for (int i = 1; i <= 1200; ++i) {
        const std::string name = "sprite_frame_" + std::to_string(10000 + i) + ".nxi";
        const auto choice = set.choose(std::u32string(name.begin(), name.end()));
        ASSERT_TRUE(choice.ok());
        names.push_back(text(choice.value().name));
        EXPECT_TRUE(seen.insert(names.back()).second) << names.back();
    }
    EXPECT_EQ(names[0], "SPRITE~1NXI");
    EXPECT_EQ(names[9], "SPRIT~10NXI");
    EXPECT_EQ(names[99], "SPRI~100NXI");
    EXPECT_EQ(names[999], "SPR~1000NXI");

    // A name already on disk is stepped over; an exact 8.3 twin gets a tail as well.
    ShortNameSet existing;
    ShortName taken;
    std::string takenText = "GAME~1  BAS";
    std::copy(takenText.begin(), takenText.end(), taken.begin());
    existing.add(taken);
    ASSERT_TRUE(existing.choose(U"GAME.BAS").ok());
    EXPECT_EQ(text(existing.choose(U"game.bas").value().name), "GAME~2  BAS");
}

TEST(FatLongNames, EncodesUtf16AndRefusesWhatFatCannotHold) {
    const auto emoji = longNameUnits("🎮.bas");
    ASSERT_TRUE(emoji.ok());
    EXPECT_EQ(emoji.value(), std::u16string(u"\xD83C\xDFAE.bas"));
    EXPECT_TRUE(longNameUnits(std::string(255, 'x')).ok());

    struct Refused {
        std::string name;
        std::string mentions;
    };
    const std::vector<Refused> refused = {
        {"a:b.txt", "\":\""},
        {"what?", "\"?\""},
        {"tab\there", "U+0009"},
        {"..", "cannot be used"},
        {std::string(256, 'x'), "too long"},
        {"bad\xff.txt", "UTF-8"},
        {"pipe|name", "\"|\""},
    };
    for (const auto& r : refused) {
        const auto result = longNameUnits(r.name);
        ASSERT_FALSE(result.ok()) << r.name;
        EXPECT_NE(result.error().find(r.mentions), std::string::npos) << result.error();
        EXPECT_EQ(result.error().find('\n'), std::string::npos);
    }
}

TEST(FatVolumeLabel, StoresCapitalsAndRefusesWhatALabelCannotHold) {
    const auto label = volumeLabel("Next café");
    ASSERT_TRUE(label.ok()) << label.error();
    EXPECT_EQ(std::string(label.value().begin(), label.value().end()), "NEXT CAF\x90  ");
    for (const std::string bad : {"bad:label", "twelve chars", "dot.ted"}) {
        const auto refused = volumeLabel(bad);
        ASSERT_FALSE(refused.ok()) << bad;
        EXPECT_EQ(refused.error().find('\n'), std::string::npos);
    }
    EXPECT_NE(volumeLabel("bad:label").error().find("\":\""), std::string::npos);
}

TEST(HdfHeader, ReadsTheDataOffsetAndRefusesHalvedSectors) {
    auto header = buildHdfHeader(64 << 20);
    ASSERT_TRUE(hasHdfSignature(header));
    const auto offset = hdfDataOffset(header, header.size() + (64 << 20));
    ASSERT_TRUE(offset.ok()) << offset.error();
    EXPECT_EQ(offset.value(), header.size());

    auto v10 = header;
    v10[7] = 0x10;
    v10[9] = 0x80;
    v10[10] = 0x00;
    EXPECT_EQ(hdfDataOffset(v10, 1 << 20).value(), 0x80u);

    auto halved = header;
    halved[8] |= 0x01;
    const auto refused = hdfDataOffset(halved, 1 << 20);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("halved"), std::string::npos);

    EXPECT_FALSE(hdfDataOffset(header, 100).ok()) << "data offset beyond the file";
    EXPECT_FALSE(hasHdfSignature(std::vector<std::uint8_t>{'R', 'S', '-', 'I', 'D', 'E'}));
}

} // namespace
} // namespace corvel::imagetool
