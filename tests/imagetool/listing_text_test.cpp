// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app_state.h"
#include "imagetool/argument_lines.h"
#include "imagetool/file_operations.h"
#include "imagetool/image_browser.h"
#include "imagetool/tool_runner.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// One listing line and the name, size and kind expected after it is parsed.
struct ListingCase {
    const char16_t* line;
    const char16_t* name;
    const char16_t* size;
    const char16_t* kind;
};

} // namespace

TEST(ListingLine, EveryLineBecomesOneEntryByItsFirstTwoFields) {
    const ListingCase cases[] = {
        {u"[DIR]\tGAMES", u"GAMES", u"", u"DIR"},
        {u"[DIR]", u"", u"", u"DIR"},
        {u"[DIR] ignored\tZX", u"ZX", u"", u"DIR"},
        {u"1024\tREADME.TXT", u"README.TXT", u"1024", u"FILE"},
        {u"1024\tREADME.TXT\textra\tmore", u"README.TXT", u"1024", u"FILE"},
        {u"[dir]\tX", u"X", u"[dir]", u"FILE"},
        {u"no tab at all", u"", u"no tab at all", u"FILE"},
        {u"", u"", u"", u"FILE"},
        {u" 12\t name with blanks ", u" name with blanks ", u" 12", u"FILE"},
        {u"7\tÜber lange Datei.bas", u"Über lange Datei.bas", u"7", u"FILE"},
        {u"Error: cannot open image x.img", u"", u"Error: cannot open image x.img", u"FILE"},
    };
    for (const ListingCase& c : cases) {
        // Each line is parsed on its own, with nothing carried over between lines.
        const DirEntry entry = parseListingLine(QString::fromUtf16(c.line));
        SCOPED_TRACE(QString::fromUtf16(c.line).toStdString());
        EXPECT_EQ(entry.name, QString::fromUtf16(c.name));
        EXPECT_EQ(entry.size, QString::fromUtf16(c.size));
        EXPECT_EQ(entry.kind, QString::fromUtf16(c.kind));
    }
}

TEST(ImageDirectories, ParentEndsAtTheRootWithoutLookingAtTheLastCharacter) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"/GAMES/ZX", u"/GAMES"}, {u"/GAMES", u""}, {u"/A/B/", u"/A"}, {u"/", u""}, {u"", u""},
    };
    for (const auto& [dir, parent] : cases)
        EXPECT_EQ(parentImageDir(QString::fromUtf16(dir)), QString::fromUtf16(parent))
            << QString::fromUtf16(dir).toStdString();
}

TEST(NewFolderNames, BlanksBecomeUnderscoresAndForbiddenCharactersGo) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"my game.bas", u"my_gamebas"},
        {u"<odd>", u"<odd>"},
        {u"..??**", u""},
        {u"a\\b/c:d\"e|f", u"abcdef"},
        {u"MixedCase Ü", u"MixedCase_Ü"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(cleanFolderName(QString::fromUtf16(in)), QString::fromUtf16(out));
}

// The lines show paths in quotes and the image path as stored; the arguments are the paths
// themselves, whatever they hold.
TEST(ArgumentLines, RootAndSubfolderFormsOfEveryCommand) {
    AppState state;
    // Stored with its quotes; arguments() strips them while text() shows them.
    state.imagePath = QStringLiteral("\"/i/a b.img\"");
    // At the root the folder is an empty argument, shown as "".
    EXPECT_EQ(listCommand(state).text(), QStringLiteral("ls \"/i/a b.img\" \"\""));
    EXPECT_EQ(listCommand(state).arguments(),
              (QStringList{QStringLiteral("ls"), QStringLiteral("/i/a b.img"), QString()}));
    EXPECT_EQ(removeCommand(state, QStringLiteral("X")).text(),
              QStringLiteral("rm \"/i/a b.img\" \"/X\""));
    EXPECT_EQ(putCommand(state, QStringLiteral("/pc/"), QStringLiteral("f.bas")).text(),
              QStringLiteral("put \"/i/a b.img\" \"/pc/f.bas\" \"f.bas\""));
    state.imageDir = QStringLiteral("/GAMES/ZX");
    EXPECT_EQ(listCommand(state).text(), QStringLiteral("ls \"/i/a b.img\" \"/GAMES/ZX\""));
    EXPECT_EQ(makeFolderCommand(state, QStringLiteral("N")).text(),
              QStringLiteral("mkdir \"/i/a b.img\" \"/GAMES/ZX/N\""));
    EXPECT_EQ(getCommand(state, QStringLiteral("g"), QStringLiteral("/pc//g")).text(),
              QStringLiteral("get \"/i/a b.img\" \"/GAMES/ZX/g\" \"/pc//g\""));
    EXPECT_EQ(putCommand(state, QStringLiteral("/pc/"), QStringLiteral("f.bas")).text(),
              QStringLiteral("put \"/i/a b.img\" \"/pc/f.bas\" \"/GAMES/ZX/f.bas\""));

    // Stored bare, the image path shows bare, or quoted when it holds a blank; characters a
    // shell or a line splitter would act on stay inside their one argument.
    const QString odd = QStringLiteral("/i/$(touch X) `x` \"q\"\n.img");
    // Whether the path is stored bare or quoted, the argument is the raw path and the text shows
    // it quoted once.
    for (const QString& stored : {odd, u'"' + odd + u'"'}) {
        state.imagePath = stored;
        const ArgumentList remove = removeCommand(state, QStringLiteral("a\"b c"));
        EXPECT_EQ(remove.arguments(),
                  (QStringList{QStringLiteral("rm"), odd, QStringLiteral("/GAMES/ZX/a\"b c")}));
        EXPECT_EQ(remove.text(),
                  QStringLiteral("rm \"") + odd + QStringLiteral("\" \"/GAMES/ZX/a\"b c\""));
    }
    state.imagePath = QStringLiteral("/i/plain.img");
    // A path without blanks, stored bare, shows bare.
    EXPECT_EQ(listCommand(state).text(), QStringLiteral("ls /i/plain.img \"/GAMES/ZX\""));
}
