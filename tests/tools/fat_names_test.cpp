// SPDX-License-Identifier: GPL-3.0-or-later
// Unit tests of the engine's name handling: case folding, 8.3 names and long-name units.
#include "container/hdf_header.h"
#include "fat/fat_directory_decoder.h"
#include "fat/fat_formatter.h"
#include "fat/fat_names.h"
#include "text/case_folding.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace corvel::imagetool {
namespace {

// Returns the 11 stored bytes as they are, padding spaces included, so they can be compared with
// the expected strings.
std::string text(const ShortName& name) {
    return std::string(name.begin(), name.end());
}

// The cases mix letters that fold to a different code point (Σ and ς to σ, the Kelvin sign to k, ẞ
// to ß) with ones that must map to themselves, such as ß, 1 and İ.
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
    // The Greek word ends in ς and its capital form ends in Σ; both fold to σ, so the two keys
    // match.
    EXPECT_EQ(caseFoldedKey("ΣΊΣΥΦΟΣ"), caseFoldedKey("σίσυφος"));
    // ß stays ß instead of expanding to "ss", so only one-to-one foldings are applied.
    EXPECT_NE(caseFoldedKey("Straße"), caseFoldedKey("STRASSE"));
    // Letters outside the Basic Multilingual Plane fold as well.
    EXPECT_EQ(caseFoldedKey("𐐀𐐁.TXT"), caseFoldedKey("𐐨𐐩.txt"));
}

// Names compare as Windows compares them: by the simple upper-case mapping, under which
// letters that are capitals already (the Kelvin and Ohm signs) stay themselves.
TEST(FatNameKeys, CompareByTheSimpleUpperCaseMapping) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    // foldCase turns the Kelvin sign into k, yet here its key differs from both k and K. This
    // shows that caseFoldedKey goes by upperCase, not by foldCase.
    const std::vector<Case> cases = {
        {"k.txt", "K.TXT", true},       {"\u212A.txt", "k.txt", false},
        {"\u212A.txt", "K.txt", false}, {"\u2126", "\u03C9", false},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},   {"σ", "ς", true},
        {"Straße", "STRASSE", false},   {"ÿ", "Ÿ", true},
        {"𐐀𐐁.TXT", "𐐨𐐩.txt", true},     {"ǅ", "Ǆ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caseFoldedKey(c.a) == caseFoldedKey(c.b), c.same) << c.a << " / " << c.b;
    }
    // upperCase leaves U+212A as it is, which is why its key stays apart from the key for K.
    EXPECT_EQ(static_cast<unsigned>(upperCase(0x212A)), 0x212Au);
    EXPECT_EQ(static_cast<unsigned>(upperCase(U'k')), static_cast<unsigned>(U'K'));
}

// Only well-formed UTF-8 is a name: overlong forms, encoded surrogates and code points past
// U+10FFFF are refused, while the private-use characters U+F780..U+F7FF are ordinary ones.
TEST(Utf8Decoding, RefusesMalformedFormsAndKeepsPrivateUseCharacters) {
    // Each input must be refused as a whole (no value returned), not decoded partly or with
    // replacement characters.
    for (const std::string bad :
         {"\xC0\xAF", "\xC1\x81", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xED\xA0\x80",
          "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\x80", "a\xE2\x82"}) {
        EXPECT_FALSE(utf8ToCodePoints(bad).has_value()) << testing::PrintToString(bad);
    }
    EXPECT_EQ(utf8ToCodePoints("\xEF\x9E\x80\xEF\x9F\xBF"), std::u32string(U"\uF780\uF7FF"));
    // U+10FFFF, the highest code point, is still accepted; the test expects one past it to be
    // refused.
    EXPECT_EQ(utf8ToCodePoints("\xF4\x8F\xBF\xBF"), std::u32string(U"\U0010FFFF"));
    // Malformed names keep their bytes apart from each other and from real characters.
    EXPECT_NE(caseFoldedKey("\xC0\xAF"), caseFoldedKey("\xC0\xAE"));
    EXPECT_NE(caseFoldedKey("\xC0\xAF"), caseFoldedKey("/"));
    // A stray byte's key must not equal the key of U+F780, which the decoder accepts as an
    // ordinary character.
    EXPECT_NE(caseFoldedKey("\x80"), caseFoldedKey("\uF780"));
}

// A long name of `parts` records (ordinals counting down) in front of its 8.3 record.
std::vector<std::uint8_t> longNameRecords(std::size_t parts, const ShortName& shortName) {
    // There is one record per part plus a final record for the 8.3 entry, and all fields start at
    // zero.
    std::vector<std::uint8_t> records((parts + 1) * kRecordSize, 0);
    // Each long-name record carries this checksum, which ties it to the short name that follows.
    const std::uint8_t checksum = shortNameChecksum(shortName);
    // These are the 13 name slots of a record, each two bytes wide. Only the low byte is set, so
    // each slot holds 'a' as a UTF-16 unit.
    const std::size_t offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (std::size_t i = 0; i < parts; ++i) {
        std::uint8_t* record = records.data() + i * kRecordSize;
        const std::size_t ordinal = parts - i;
        // The first record holds the highest ordinal with 0x40 added to it; for parts = 20 that is
        // 20 | 0x40 = 0x54, counting down to 1 in the last long record.
        record[0] = static_cast<std::uint8_t>(ordinal | (i == 0 ? 0x40 : 0));
        record[11] = kAttrLongName;
        record[13] = checksum;
        for (const std::size_t at : offsets) {
            // The first record, which holds the end of the name, has 0 in its first slot, so it
            // adds no characters. The name is therefore (parts − 1) × 13 letters long.
            record[at] = i == 0 && at == 1 ? 0 : 'a'; // the last part ends the name at once
        }
    }
    std::copy(shortName.begin(), shortName.end(), records.end() - kRecordSize);
    // The archive attribute at byte 11 makes the last record an ordinary file entry.
    records[records.size() - kRecordSize + 11] = kAttrArchive;
    return records;
}

TEST(FatDirectoryDecoding, LongNamesOfMoreThanTwentyPartsAreIgnored) {
    ShortName shortName;
    const std::string text = "LONGNAMETXT";
    std::copy(text.begin(), text.end(), shortName.begin());
    const auto twenty = decodeDirectory(longNameRecords(20, shortName), false);
    ASSERT_EQ(twenty.entries.size(), 1u);
    // Twenty parts are still decoded: (20 − 1) × 13 gives 247 letters.
    EXPECT_EQ(twenty.entries[0].name, std::string(19 * 13, 'a'));
    const auto longer = decodeDirectory(longNameRecords(21, shortName), false);
    ASSERT_EQ(longer.entries.size(), 1u);
    // With 21 parts the long name is dropped and the 8.3 name is shown with its dot put back.
    EXPECT_EQ(longer.entries[0].name, "LONGNAME.TXT");
    // The entry then starts at its own short record, so the ignored long records do not count as
    // part of it.
    EXPECT_EQ(longer.entries[0].firstRecord, longer.entries[0].shortRecord);
}

TEST(FatShortNames, ChoosesNamesAndCaseFlagsLikeWindows) {
    struct Case {
        std::u32string longName;
        std::string shortName;
        std::uint8_t flags;
        bool needsLongName;
    };
    // A name whose base or extension is all lower case fits by way of the case flags alone. Mixed
    // case within a part, spaces, extra dots, a leading dot, characters with no short form (which
    // become '_') and an extension longer than three letters all need a long name and a numbered
    // tail. café.bas needs a long name even though lower.bas does not, so a lower-case non-ASCII
    // letter is not covered by the flags.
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
        // A fresh set for each case makes every tail start at ~1.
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
    // 1200 names share their first 13 characters, so every one of them gets a tail.
    for (int i = 1; i <= 1200; ++i) {
        const std::string name = "sprite_frame_" + std::to_string(10000 + i) + ".nxi";
        const auto choice = set.choose(std::u32string(name.begin(), name.end()));
        ASSERT_TRUE(choice.ok());
        names.push_back(text(choice.value().name));
        // insert reports false in .second when the short name has been handed out already.
        EXPECT_TRUE(seen.insert(names.back()).second) << names.back();
    }
    EXPECT_EQ(names[0], "SPRITE~1NXI");
    // The tenth name needs "~10", so the stem drops to 5 letters to stay within 8 characters:
    // "SPRIT" + "~10"; at 100 and 1000 it drops to 4 and then 3 letters.
    EXPECT_EQ(names[9], "SPRIT~10NXI");
    EXPECT_EQ(names[99], "SPRI~100NXI");
    EXPECT_EQ(names[999], "SPR~1000NXI");

    // A name already on disk is stepped over; an exact 8.3 twin gets a tail as well.
    ShortNameSet existing;
    ShortName taken;
    std::string takenText = "GAME~1  BAS";
    std::copy(takenText.begin(), takenText.end(), taken.begin());
    // GAME~1 is marked as already on disk before any name is chosen.
    existing.add(taken);
    // GAME.BAS fits exactly and takes the plain name GAME BAS.
    ASSERT_TRUE(existing.choose(U"GAME.BAS").ok());
    // game.bas would map to the same GAME BAS, so it gets a tail; ~1 is taken, which leaves ~2.
    EXPECT_EQ(text(existing.choose(U"game.bas").value().name), "GAME~2  BAS");
}

TEST(FatLongNames, EncodesUtf16AndRefusesWhatFatCannotHold) {
    const auto emoji = longNameUnits("🎮.bas");
    ASSERT_TRUE(emoji.ok());
    // A character outside the Basic Multilingual Plane becomes a surrogate pair of two UTF-16
    // units.
    EXPECT_EQ(emoji.value(), std::u16string(u"\xD83C\xDFAE.bas"));
    // 255 characters is the longest name accepted; the 256-character case below is refused as "too
    // long".
    EXPECT_TRUE(longNameUnits(std::string(255, 'x')).ok());

    struct Refused {
        std::string name;
        std::string mentions;
    };
    // Each message must name the culprit: a printable character in quotes, a control character as
    // a U+ number.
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
        // Messages stay on one line, so each fits a single log line.
        EXPECT_EQ(result.error().find('\n'), std::string::npos);
    }
}

TEST(FatVolumeLabel, StoresCapitalsAndRefusesWhatALabelCannotHold) {
    const auto label = volumeLabel("Next café");
    ASSERT_TRUE(label.ok()) << label.error();
    // "Next café" is 9 characters, stored in capitals and padded with spaces to 11 bytes.
    EXPECT_EQ(std::string(label.value().begin(), label.value().end()), "NEXT CAF\x90  ");
    // ':' and '.' are refused, as is "twelve chars", which at 12 characters is one over the 11
    // bytes a label holds.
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
    // For a file of header plus 64 MiB of data, the data starts right after the header.
    const auto offset = hdfDataOffset(header, header.size() + (64 << 20));
    ASSERT_TRUE(offset.ok()) << offset.error();
    EXPECT_EQ(offset.value(), header.size());

    // With bytes 7, 9 and 10 rewritten, the reported offset becomes 0x80 instead of the header's
    // size.
    auto v10 = header;
    v10[7] = 0x10;
    v10[9] = 0x80;
    v10[10] = 0x00;
    EXPECT_EQ(hdfDataOffset(v10, 1 << 20).value(), 0x80u);

    auto halved = header;
    // Setting the low bit of byte 8 makes the header one that is refused, with a message
    // mentioning "halved".
    halved[8] |= 0x01;
    const auto refused = hdfDataOffset(halved, 1 << 20);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("halved"), std::string::npos);

    // A file size of 100 is smaller than the offset the header gives, so the header is refused.
    EXPECT_FALSE(hdfDataOffset(header, 100).ok()) << "data offset beyond the file";
    // These six bytes on their own are not taken for a header.
    EXPECT_FALSE(hasHdfSignature(std::vector<std::uint8_t>{'R', 'S', '-', 'I', 'D', 'E'}));
}

} // namespace
} // namespace corvel::imagetool
