/*
 * Pins down the rules by which an installation script is read, from raw text to single fields. The
 * text comes in through SetupScript::fromText, or from a file through loadSetupScript, and is then
 * queried in two ways: by section and key, as text or number, or line by line in a section walk.
 * The two ways recognise headers differently, so a change to one must not be carried over to the
 * other unexamined. takeField splits a single line further and consumes the string it is given.
 */
#include "setup/script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/support/run_process.h"

namespace {

using setup::SetupScript;

// expected keeps a missing key apart from one with nothing after its equals sign: nullptr for the
// first, an empty string for the second.
struct ValueCase {
  // Becomes the last part of the test's name, so it must be unique and made of characters
  // googletest accepts there.
  const char* name;
  const char* script;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: the default "<none>"
};

class ScriptValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScriptValue, FollowsTheLookupRules) {
  const auto& c = GetParam();
  auto s = SetupScript::fromText(c.script);
  EXPECT_EQ(s.scriptValue(c.section, c.key, "<none>"), c.expected ? c.expected : "<none>");
}

// Quotes are trimmed from the ends of a line, not of a value, so KEY = "x" yields "x with its
// first quote still on. Tabs are not trimmed at all. A repeated section is searched in its first
// occurrence only.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScriptValue,
    ::testing::Values(
        ValueCase{"EmptyScript", "", "SETUP", "TITLE", nullptr},
        ValueCase{"KeyInAnyCase", "[SETUP]\ncaption = Installation\n", "SETUP", "CAPTION",
                  "Installation"},
        ValueCase{"SectionInAnyCase", "[Setup]\nCAPTION=X\n", "setup", "Caption", "X"},
        ValueCase{"EqualsInValue", "[SETUP]\nKEY = a=b = c\n", "SETUP", "KEY", "a=b = c"},
        ValueCase{"SemicolonInsideTheLine", "[SETUP]\nKEY = a ; b\n", "SETUP", "KEY", "a ; b"},
        ValueCase{"CommentLineDropped", "[SETUP]\n  ; KEY = c\n", "SETUP", "KEY", nullptr},
        ValueCase{"QuotesTrimmedAtLineEnds", "[SETUP]\nKEY = \"x\"\n", "SETUP", "KEY", "\"x"},
        ValueCase{"QuotedKeyName", "[SETUP]\n\"KEY\" = 5\n", "SETUP", "KEY", "5"},
        ValueCase{"TabsStay", "[SETUP]\nKEY =\tv\t\n", "SETUP", "KEY", "\tv\t"},
        ValueCase{"LinesBeforeTheFirstHeader", "KEY = 1\n[SETUP]\n", "SETUP", "KEY", nullptr},
        ValueCase{"FirstKeyLineWins", "[SETUP]\nKEY = 1\nKEY = 2\n", "SETUP", "KEY", "1"},
        ValueCase{"FirstSectionOnly", "[SETUP]\nA = 1\n[SETUP]\nKEY = 2\n", "SETUP", "KEY",
                  nullptr},
        ValueCase{"SectionEndsAtTheNextHeader", "[SETUP]\n[OTHER]\nKEY = 2\n", "SETUP", "KEY",
                  nullptr},
        ValueCase{"OpenBracketLineIsNoHeader", "[SETUP]\n[nothing\nKEY = 3\n", "SETUP", "KEY", "3"},
        ValueCase{"HeaderNameTrimmed", "[ \"SETUP\" ]\nKEY = 4\n", "SETUP", "KEY", "4"},
        ValueCase{"CrLfLineEnds", "[SETUP]\r\nKEY = 5\r\n", "SETUP", "KEY", "5"},
        ValueCase{"EmptyValue", "[SETUP]\nKEY =\n", "SETUP", "KEY", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The limit counts the whole line, key included: K= and 300 characters make 302, the cut leaves
// 255, and 253 of them are the value.
TEST(ScriptLines, AreCutAt255Characters) {
  auto s = SetupScript::fromText("[S]\nK=" + std::string(300, 'x') + "\n");
  EXPECT_EQ(s.scriptValue("S", "K", "").size(), 253u);
}

TEST(ScriptNumber, IsADecimalNumberOrTheDefault) {
  struct Case {
    const char* value;
    std::int32_t expected;
  };
  // The default 7 stands for every rejected value. A number followed by other text is rejected
  // whole, so 12K gives 7 and not 12. 2147483647 is the largest std::int32_t and still accepted;
  // 99999999999 does not fit and gives the default instead of wrapping.
  const Case cases[] = {{"800", 800}, {"\"800\"", 800},   {" 12 ", 12},
                        {"-5", -5},   {"12K", 7},         {"", 7},
                        {"0x10", 7},  {"99999999999", 7}, {"2147483647", 2147483647},
                        {"+3", 3},    {"+-3", 7}};
  for (const auto& c : cases) {
    auto s = SetupScript::fromText(std::string("[SETUP]\nNEEDSPACE = ") + c.value + "\n");
    EXPECT_EQ(s.scriptNumber("SETUP", "NEEDSPACE", 7), c.expected) << c.value;
  }
  EXPECT_EQ(SetupScript::fromText("").scriptNumber("SETUP", "NEEDSPACE", 0), 0);
  EXPECT_EQ(
      SetupScript::fromText("[SETUP]\nNEEDSPACE = 12K\n").scriptNumber("SETUP", "NEEDSPACE", 0), 0);
}

std::vector<std::string> walk(const SetupScript& s, const char* section) {
  std::vector<std::string> out;
  s.forEachSectionLine(section, [&](const std::string& l) { out.push_back(l); });
  return out;
}

// An unclosed bracket such as [x ends the walk, so 1:C.EXE is not handed out, although a key
// lookup reads past such a line. Lines arrive trimmed of spaces and quotes, and need no equals
// sign.
TEST(SectionWalk, HandsEveryLineUpToTheNextBracket) {
  auto s = SetupScript::fromText(
      "[DISKS]\n1 = D1, Diskette 1\n[files]\n1:A.EXE, Programm,\n  \"2:B.EXE\"  \nno "
      "equals\n[x\n1:C.EXE\n");
  EXPECT_EQ(walk(s, "FILES"),
            (std::vector<std::string>{"1:A.EXE, Programm,", "2:B.EXE", "no equals"}));
  EXPECT_TRUE(walk(s, "INI").empty());
  EXPECT_TRUE(walk(SetupScript::fromText(""), "FILES").empty());
}

// A lookup trims the header's name and finds FILES in [ FILES ]; a walk compares it with its
// spaces and finds nothing.
TEST(SectionWalk, ComparesTheHeaderUntrimmedUnlikeLookups) {
  auto s = SetupScript::fromText("[ FILES ]\nKEY = 1\n1:A.EXE\n");
  EXPECT_EQ(s.scriptValue("FILES", "KEY", ""), "1");
  EXPECT_TRUE(walk(s, "FILES").empty());
  // Only the first 64 characters of a header count for a walk.
  auto longHeader = SetupScript::fromText("[" + std::string(70, 'A') + "]\nline\n");
  EXPECT_TRUE(walk(longHeader, std::string(70, 'A').c_str()).empty());
  EXPECT_EQ(longHeader.scriptValue(std::string(70, 'A'), "x", "-"), "-");
}

TEST(TakeField, SplitsAtSeparatorsOutsideQuotes) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> fields;
  };
  // Quotes hide a separator and are dropped from the field; one left open reaches to the end of
  // the text, so "a,b is a single field. A trailing comma yields one more, empty field.
  const Case cases[] = {
      {"a, b", ',', {"a", "b"}},
      {"a, \"b,c\", d", ',', {"a", "b,c", "d"}},
      {"PROG.EXE, Programm,", ',', {"PROG.EXE", "Programm", ""}},
      {"\"a,b", ',', {"a,b"}},
      {"1:DATEN\\KARTE.DAT", ':', {"1", "DATEN\\KARTE.DAT"}},
      {"  \"x\"  ", ',', {"x"}},
  };
  for (const auto& c : cases) {
    std::string rest = c.text;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      got.push_back(setup::takeField(rest, c.separator));
    EXPECT_EQ(got, c.fields) << c.text;
    EXPECT_EQ(rest, "") << c.text;
  }
  // Asking for a field when nothing is left is allowed and gives an empty one, so optional fields
  // at the end of a line can be left out.
  std::string empty;
  EXPECT_EQ(setup::takeField(empty, ','), "");
  EXPECT_EQ(empty, "");
}

// trimQuoted strips spaces and quotes in any mixture from both ends and leaves those inside, while
// trimSpaces keeps the quotes.
TEST(TextHelpers, TrimAndUpperCase) {
  EXPECT_EQ(setup::trimQuoted(" \"\" x y\" \" "), "x y");
  EXPECT_EQ(setup::trimSpaces("  \"x\"  "), "\"x\"");
  EXPECT_EQ(setup::trimQuoted("\t"), "\t");
  EXPECT_EQ(setup::upperText("abc\x84\x81z1"), "ABC\x84\x81Z1") << "umlauts stay";
}

// The name is asked for in capitals but stored in small letters, so the drive mapping has to match
// any case. Comments and blank lines are gone from lines(), and the last line counts without a
// line end.
TEST(LoadSetupScript, ReadsTheFileThroughTheDrives) {
  std::string dir = testing_support::tempDir();
  testing_support::writeFile(dir + "/setup.inf",
                             "; Kommentar\r\n[SETUP]\r\nTITLE = \"Mathe\"\r\n\r\nEXIT=Fertig");
  pc::dos::useDrives("A=" + dir + ";C=" + dir);
  auto s = setup::loadSetupScript("A:\\SETUP.INF");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->lines(), (std::vector<std::string>{"[SETUP]", "TITLE = \"Mathe", "EXIT=Fertig"}));
  EXPECT_EQ(setup::trimQuoted(s->scriptValue("SETUP", "TITLE", "")), "Mathe");
  EXPECT_FALSE(setup::loadSetupScript("A:\\NONE.INF"));
}

}  // namespace
