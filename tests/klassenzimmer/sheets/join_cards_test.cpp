// The join cards as a teacher gets them: the texts read back with pdftotext, the QR codes
// read from a rendering by zbarimg, as a tablet's camera would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "klassenzimmer/sheets/sheets.h"
#include "tests/klassenzimmer/sheets/pdf_reading.h"
#include "tests/support/run_process.h"

namespace {

using sheets::JoinCard;
using sheets::JoinCards;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Builds cards whose codes differ only in the last letter, so 9 children get 7Q2M-K9XA to
// 7Q2M-K9XI in ascending order. More than 26 children would run past the letter Z.
JoinCards classOf(int children, const std::string& address) {
  JoinCards c{.address = address};
  for (int i = 0; i < children; ++i)
    c.cards.push_back({"Kind " + std::to_string(i + 1), "3b",
                       "7Q2M-K9X" + std::string(1, static_cast<char>('A' + i))});
  return c;
}

// The cards' PDF in a file of its own.
std::string renderedCards(const JoinCards& c) {
  std::string pdf, error;
  // A failed rendering is recorded but does not stop the test, since an ASSERT cannot be used in a
  // function that returns a value. Whatever is in pdf is then still saved and read.
  EXPECT_TRUE(sheets::renderJoinCards(c, pdf, error)) << error;
  return pdf_reading::saved(pdf);
}

}  // namespace

// Eight cards to a page; each QR code holds its child's link and no other.
TEST(JoinCards, EachCardsQrCodeJoinsItsChild) {
  // Nine cards are one more than a page takes, so the last card has the second page to itself. The
  // address ends in a slash on purpose: the printed address and the links must both come out
  // without a doubled or trailing one.
  JoinCards c = classOf(9, "http://schule.lan:8080/");
  c.cards[0].child = "Şeyma Ö.";
  // Only the card on page two has another class, so a "Klasse 3b" found there would mean a card
  // from page one was printed again.
  c.cards[8].className = "4c";
  const std::string path = renderedCards(c);
  const auto pages = pdf_reading::pageTexts(path);
  // Must stop the test on a mismatch, because the loop and the checks after it index into pages.
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t i = 0; i < c.cards.size(); ++i) {
    // Cards 0 to 7 are looked for on page 0, and card 8 on page 1.
    const std::string& page = pages[i / 8];
    EXPECT_TRUE(contains(page, c.cards[i].child)) << i << "\n" << page;
    EXPECT_TRUE(contains(page, c.cards[i].code)) << i << "\n" << page;
    EXPECT_TRUE(contains(page, "Klasse " + c.cards[i].className)) << i << "\n" << page;
  }
  EXPECT_FALSE(contains(pages[1], "Klasse 3b")) << pages[1];
  for (const auto& page : pages) {
    // The line break belongs to the search text: "8080/" at the end of the line would not match.
    EXPECT_TRUE(contains(page, "http://schule.lan:8080\n")) << "the address without the slash\n"
                                                            << page;
  }

  auto read = pdf_reading::qrTexts(path);
  std::vector<std::string> links;
  for (const auto& card : c.cards) links.push_back("http://schule.lan:8080/?join=" + card.code);
  // The order in which the codes are read does not matter. Only this side needs sorting, as the
  // links already ascend with the codes' last letters. Comparing whole vectors also catches a
  // missing, extra or repeated QR code.
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, links);
}

TEST(JoinCards, ALongNameIsCutAndTheCodeStaysWhole) {
  JoinCards c = classOf(1, "https://klassenzimmer.grundschule-am-musterberg.example:8443");
  // The beginning of the name and an ellipsis must be printed while its last part must not. The
  // long address makes the link long as well, and the QR code must still be readable from the
  // rendering.
  c.cards[0].child = "Maximilian-Alexander von Hohenberg-Schwarzenfels";
  const std::string path = renderedCards(c);
  const auto pages = pdf_reading::pageTexts(path);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(contains(pages[0], "Maximilian")) << pages[0];
  EXPECT_TRUE(contains(pages[0], "…")) << pages[0];
  EXPECT_FALSE(contains(pages[0], "Schwarzenfels")) << "cut before it reaches the QR code\n"
                                                    << pages[0];
  EXPECT_TRUE(contains(pages[0], c.cards[0].code)) << pages[0];
  EXPECT_EQ(pdf_reading::qrTexts(path),
            std::vector<std::string>{
                "https://klassenzimmer.grundschule-am-musterberg.example:8443/?join=7Q2M-K9XA"});
}

struct LinkCase {
  const char* address;
  const char* code;
  const char* link;  // nullptr: refused
};

class JoinLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(JoinLinks, MadeOrRefused) {
  const LinkCase& c = GetParam();
  std::string link, error;
  const bool ok = sheets::joinLink(c.address, c.code, link, error);
  // A null link marks a case that must be refused. Otherwise the strings are compared by content,
  // as link is a std::string.
  if (c.link) {
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(link, c.link);
  } else {
    EXPECT_FALSE(ok) << link;
    EXPECT_TRUE(contains(error, "Ungültige")) << error;
  }
}

// An accepted address keeps its path, and exactly one slash stands before "?join=": both
// ".../wobbel" and "...:8080/" show this. The code goes into the link as given, with or without
// its hyphen. Refused are addresses with no scheme, another scheme, no host, a space, a query or a
// fragment, and codes that are empty, contain a space or "&", or have 33 characters.
INSTANTIATE_TEST_SUITE_P(
    Addresses, JoinLinks,
    ::testing::Values(
        LinkCase{"http://schule.lan:8080", "7Q2M-K9XB", "http://schule.lan:8080/?join=7Q2M-K9XB"},
        LinkCase{"http://schule.lan:8080/", "7Q2MK9XB", "http://schule.lan:8080/?join=7Q2MK9XB"},
        LinkCase{"https://10.0.0.5/wobbel", "abc", "https://10.0.0.5/wobbel/?join=abc"},
        LinkCase{"http://[fe80::1]:8080", "X", "http://[fe80::1]:8080/?join=X"},
        LinkCase{"schule.lan:8080", "7Q2M", nullptr}, LinkCase{"ftp://schule.lan", "7Q2M", nullptr},
        LinkCase{"javascript:alert(1)", "7Q2M", nullptr}, LinkCase{"http://", "7Q2M", nullptr},
        LinkCase{"http:///pfad", "7Q2M", nullptr}, LinkCase{"http://schule lan", "7Q2M", nullptr},
        LinkCase{"http://schule.lan/?join=X", "7Q2M", nullptr},
        LinkCase{"http://schule.lan#x", "7Q2M", nullptr},
        LinkCase{"http://schule.lan", "", nullptr},
        LinkCase{"http://schule.lan", "7Q2M K9XB", nullptr},
        LinkCase{"http://schule.lan", "7Q2M&x=1", nullptr},
        LinkCase{"http://schule.lan", "123456789012345678901234567890123", nullptr}));

TEST(JoinCards, RefusedWithAReasonAndNoFile) {
  const std::string dir = testing_support::tempDir();
  struct Case {
    JoinCards cards;
    const char* says;
  };
  // Each bad class has a single fault in one of its two cards, so the word expected in the error
  // can only be about that field.
  JoinCards badName = classOf(2, "http://schule.lan");
  badName.cards[1].child = "\t";
  JoinCards badClass = classOf(2, "http://schule.lan");
  badClass.cards[0].className = "";
  JoinCards badCode = classOf(2, "http://schule.lan");
  badCode.cards[1].code = "7Q2M/../x";
  for (const Case& c : {Case{classOf(0, "http://schule.lan"), "kein Kind"}, Case{badName, "Name"},
                        Case{badClass, "Klasse"}, Case{badCode, "Code"},
                        Case{classOf(2, "schule.lan"), "Adresse"}}) {
    std::string error;
    EXPECT_FALSE(sheets::writeJoinCards(c.cards, dir + "/karten.pdf", error));
    EXPECT_TRUE(contains(error, c.says)) << error;
    // All cases share one folder, so it must be empty after each refusal; a file left by one case
    // would fail the later ones too.
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << error;
  }
}
