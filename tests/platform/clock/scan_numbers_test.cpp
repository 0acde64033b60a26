/*
 * Runs pc::scanNumbers and the C library's sscanf over one table of formats and texts and expects
 * the same count of numbers, the same stored values and the same number of characters used. Both
 * readers fill a Reading that starts from the same fillers, so the results compare field by field.
 * Numbers too large for an int are tested apart against fixed results, because sscanf leaves their
 * outcome undefined.
 */
#include "platform/clock/scan_numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// The formats the programs read their dates and times with.
constexpr const char* kFormats[] = {"%4d-%2d-%2dT%2d:%2d:%2d", "%4d-%2d-%2d %2d:%2d:%2d",
                                    "%d-%d-%d %d:%d:%d", "%d-%d-%d"};

int numbersIn(const std::string& format) {
  int n = 0;
  // Counts percent signs, so a format with "%%" or a suppressed "%*d" would be counted wrongly.
  for (const char c : format) n += c == '%';
  return n;
}

// Reads `text` with the C library's sscanf: the numbers stored, and the characters read when
// every number was.
struct Reading {
  int numbers;
  std::array<int, 6> values;
  int used;
};
Reading withSscanf(const std::string& text, const std::string& format) {
  Reading r{0, {-7, -7, -7, -7, -7, -7}, -1};
  const int k = numbersIn(format);
  std::array<int*, 7> to{};
  int spare = 0;
  // For "%d-%d-%d", k is 3: slots 0 to 2 take the numbers, slot 3 takes the position from the
  // appended %n, and slots 4 to 6 point at a spare that sscanf ignores.
  for (int i = 0; i < 7; ++i) to[i] = i < k ? &r.values[i] : i == k ? &r.used : &spare;
  // %n stores the characters read so far and does not add to sscanf's return value. If reading
  // stops earlier, used keeps its -1.
  const std::string withUsed = format + "%n";
  r.numbers =
      std::sscanf(text.c_str(), withUsed.c_str(), to[0], to[1], to[2], to[3], to[4], to[5], to[6]);
  if (r.numbers < 0) r.numbers = 0;  // EOF before the first number
  return r;
}

Reading withScanNumbers(const std::string& text, const std::string& format) {
  Reading r{0, {-7, -7, -7, -7, -7, -7}, -1};
  auto& v = r.values;
  const pc::Scanned s = pc::scanNumbers(text, format, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]});
  r.numbers = s.numbers;
  // Mirrors %n, which sscanf reaches only after the last number. This holds because the formats
  // end in a number, with no literal text behind it.
  if (s.numbers == numbersIn(format)) r.used = static_cast<int>(s.used);
  return r;
}

TEST(ScanNumbers, ReadsAsSscanfDoes) {
  const char* texts[] = {"2024-03-04T10:05:09",
                         "2024-03-04 10:05:09",
                         "2024-03-04T10:05:09.95",
                         "2024-3-4T1:2:3",
                         "2024-03-04",
                         "2024-03-04 10:05",
                         "2024-03-04  \t10:05:09",
                         "2024-03-0410:05:09",
                         " 2024-03-04T10:05:09",
                         "2024 -03-04",
                         "2024- 3- 4 10: 5: 9",
                         "+2024-+3-+4 +1:+2:+3",
                         "-999-01-01T00:00:00",
                         "20245-01-01T10:00:00",
                         "2024-003-04T10:00:00",
                         "2024-03-04T100:00:00",
                         "2024-03-04 10:05:09 ",
                         "2024-03-04 10:05:09x",
                         "2024-03-04x10:05:09",
                         "2024/03/04",
                         "2024-",
                         "2024",
                         "-",
                         "+-1",
                         "- 1-1-1",
                         "",
                         " ",
                         "x2024-03-04",
                         "2024-03--4T10:00:00",
                         "2024-03-04T10:00:0",
                         "02024-03-04",
                         "12345678-1-1 1:1:1"};
  for (const std::string format : kFormats)
    for (const std::string text : texts) {
      const Reading want = withSscanf(text, format), got = withScanNumbers(text, format);
      SCOPED_TRACE(format + " on \"" + text + "\"");
      ASSERT_EQ(got.numbers, want.numbers);
      // Values past the count are not compared.
      for (int i = 0; i < want.numbers; ++i) EXPECT_EQ(got.values[i], want.values[i]) << i;
      EXPECT_EQ(got.used, want.used);
    }
}

TEST(ScanNumbers, ANumberBeyondAnIntEndsTheReading) {
  int a = 0, b = 0;
  EXPECT_EQ(pc::scanNumbers("2147483647-1", "%d-%d", {&a, &b}).numbers, 2);
  EXPECT_EQ(a, 2147483647);
  EXPECT_EQ(pc::scanNumbers("-2147483648-1", "%d-%d", {&a, &b}).numbers, 2);
  // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
  // applied.
  EXPECT_EQ(a, -2147483647 - 1);
  a = 5;
  EXPECT_EQ(pc::scanNumbers("2147483648-1", "%d-%d", {&a, &b}).numbers, 0);
  EXPECT_EQ(a, 5);
}

}  // namespace
