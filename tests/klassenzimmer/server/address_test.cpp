// Which peers the server answers by default, and the codes children type.
#include <gtest/gtest.h>

#include "klassenzimmer/server/peer.h"
#include "klassenzimmer/sync/event.h"
#include "klassenzimmer/sync/identity.h"

namespace {

TEST(KlassenzimmerPeer, OnlyLoopbackPrivateAndLinkLocalAddressesAreLocal) {
  const struct {
    const char* address;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"10.0.0.1", true},
      {"10.255.255.255", true},
      {"172.16.0.1", true},
      {"172.31.255.254", true},
      {"172.15.0.1", false},
      {"172.32.0.1", false},
      {"192.168.0.10", true},
      {"192.169.0.1", false},
      {"169.254.3.4", true},
      {"169.253.0.1", false},
      {"8.8.8.8", false},
      {"100.64.0.1", false},
      {"11.0.0.1", false},
      {"::1", true},
      {"::2", false},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", false},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"fe00::1", false},
      {"2001:db8::1", false},
      {"::ffff:192.168.1.2", true},
      {"::ffff:8.8.8.8", false},
      {"::ffff:127.0.0.1", true},
      {"", false},
      {"localhost", false},
      {"192.168.1", false},
      {"999.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kz::isLocalPeer(c.address), c.local) << c.address;
}

TEST(KlassenzimmerJoinCode, IsEightCrockfordCharactersReadLeniently) {
  // One code without the four letters would prove little. 200 rounds look at 1600 characters.
  for (int i = 0; i < 200; ++i) {
    const std::string code = kz::makeJoinCode();
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_of("ILOU"), std::string::npos) << code;
    EXPECT_EQ(kz::normalizeJoinCode(code), code);
    // The form shown to people must read back as the same code, or a child copying it from paper
    // could not join.
    EXPECT_EQ(kz::normalizeJoinCode(kz::displayJoinCode(code)), code);
  }
  const struct {
    const char* typed;
    const char* code;  // nullptr: no code
  } cases[] = {
      {"7Q2M-K9XB", "7Q2MK9XB"}, {"7q2m k9xb", "7Q2MK9XB"},
      {"OIL0-1234", "01101234"}, {"7Q2MK9X", nullptr},
      {"7Q2MK9XBB", nullptr},    {"7Q2MK9XU", nullptr},
      {"7Q2M_K9XB", nullptr},    {"", nullptr},
      {"7Q2MK9XÄ", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = kz::normalizeJoinCode(c.typed);
    // The branch is needed because building a std::string from a null pointer is undefined.
    if (c.code)
      EXPECT_EQ(got, std::string(c.code)) << c.typed;
    else
      EXPECT_FALSE(got.has_value()) << c.typed;
  }
}

TEST(KlassenzimmerIdentity, TokensAreKeptOnlyAsHashesAndPasswordsAsArgon2id) {
  const std::string token = kz::makeToken();
  EXPECT_EQ(token.size(), 64u);
  EXPECT_NE(kz::makeToken(), token);
  EXPECT_EQ(kz::tokenHash(token), kz::tokenHash(token));
  EXPECT_NE(kz::tokenHash(token), kz::tokenHash(kz::makeToken()));
  // A hash that carried the start of the token along would give part of it away to whoever reads
  // the database.
  EXPECT_EQ(kz::tokenHash(token).find(token.substr(0, 16)), std::string::npos);
  const std::string stored = kz::hashPassword("geheim123");
  // rfind with position 0 can match at the very start alone, so this is a prefix test.
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
  EXPECT_TRUE(kz::passwordMatches(stored, "geheim123"));
  EXPECT_FALSE(kz::passwordMatches(stored, "geheim124"));
  const std::string uuid = kz::makeUuid();
  EXPECT_TRUE(kz::isUuid(uuid)) << uuid;
  // Index 14 is the first character of the third group (8 + 1 + 4 + 1), where a UUID holds its
  // version.
  EXPECT_EQ(uuid[14], '4');
  EXPECT_TRUE(kz::isEpoch(kz::makeEpoch()));
}

// What an unknown teacher's name is checked against: argon2id with the very parameters of a
// real password's hash (so the same work), and matching nothing.
TEST(KlassenzimmerIdentity, NoOnesPasswordHashCostsWhatARealOneCosts) {
  // Cuts the hash before its salt. The search starts at index 1, past the leading '$', so the
  // three finds stop after "argon2id" (9), after "v=19" (14) and after the costs. With fewer '$'
  // the position becomes npos and the whole text is returned.
  auto parameters = [](std::string_view hash) {  // "$argon2id$v=19$m=...,t=...,p=...$"
    std::size_t at = 0;
    for (int i = 0; i < 3 && at != std::string_view::npos; ++i) at = hash.find('$', at + 1);
    return std::string(hash.substr(0, at));
  };
  const std::string real = kz::hashPassword("geheim123");
  EXPECT_EQ(parameters(kz::kNoOnesPasswordHash), parameters(real));
  // Guards the comparison above: had the helper cut too early, two equal prefixes would say
  // nothing about the costs.
  EXPECT_NE(parameters(real).find(",p="), std::string::npos) << real;
  for (const char* tried : {"", "geheim123", "passwort", "$argon2id$"})
    EXPECT_FALSE(kz::passwordMatches(kz::kNoOnesPasswordHash, tried)) << tried;
}

// UTC is the written time minus its offset: 19:30 at -04:30 is 24:00, which is midnight of the
// next day. The two autumn rows show the same clock time and differ by 3600 seconds, so the offset
// has to decide. A missing offset, one without a colon, hour 24 and month 0 give nullopt and are
// not rounded or guessed.
TEST(KlassenzimmerInstant, TheDeviceClockIsReadWithItsOffset) {
  const struct {
    const char* text;
    std::optional<std::int64_t> utc;
  } cases[] = {
      {"2026-01-01T00:00:00Z", 1767225600},
      {"2026-01-01T01:00:00+01:00", 1767225600},
      {"2025-12-31T19:30:00-04:30", 1767225600},
      {"2026-10-25T02:30:00+02:00", 1792888200},  // the autumn hour, before
      {"2026-10-25T02:30:00+01:00", 1792891800},  // and after
      {"2026-01-01 00:00:00Z", std::nullopt},
      {"2026-01-01T00:00:00", std::nullopt},
      {"2026-01-01T24:00:00Z", std::nullopt},
      {"2026-00-01T00:00:00Z", std::nullopt},
      {"2026-01-01T00:00:00+15:00", std::nullopt},
      {"2026-01-01T00:00:00+0100", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kz::parseInstant(c.text), c.utc) << c.text;
}

// checkEvent answers with an empty string for a good event and with some text for a bad one, hence
// the comparisons with "".
TEST(KlassenzimmerEvent, EachKindNeedsItsFields) {
  const std::string child = "0b6b7a52-3a0e-4c8e-9d8e-0a1b2c3d4e5f";
  const nlohmann::json base = {
      {"seq", 1}, {"child", child}, {"run", 1}, {"at", "2026-01-01T00:00:00Z"}};
  // Works on a copy, so fields added for one case cannot leak into the next.
  auto with = [&](nlohmann::json more) {
    nlohmann::json e = base;
    e.update(more);
    return e;
  };
  EXPECT_EQ(kz::checkEvent(with({{"k", "start"}, {"p", "trainer"}, {"t", 101}})), "");
  EXPECT_EQ(kz::checkEvent(with({{"k", "end"}})), "");
  EXPECT_EQ(kz::checkEvent(with({{"k", "clock"}, {"h", 7}, {"m", 30}, {"n", 1}, {"r", true}})), "");
  EXPECT_EQ(kz::checkEvent(with({{"k", "game"}, {"p", "playerguess100"}, {"l", 100}, {"n", 7}})),
            "");
  EXPECT_NE(kz::checkEvent(with({{"k", "clock"}, {"h", 24}, {"m", 30}, {"n", 1}, {"r", true}})),
            "");
  EXPECT_NE(kz::checkEvent(with({{"k", "game"}, {"p", "x"}, {"l", 0}, {"n", 7}})), "");
  EXPECT_NE(kz::checkEvent(with({{"k", "start"}, {"p", "trainer"}})), "");
  // An extra field is refused too: "end" takes no program.
  EXPECT_NE(kz::checkEvent(with({{"k", "end"}, {"p", "trainer"}})), "");
  // Equal content, equal hash, whatever its number; any other content another hash.
  const auto a = with({{"k", "end"}});
  auto b = a;
  b["seq"] = 9;
  EXPECT_EQ(kz::contentHash(a), kz::contentHash(b));
  b["run"] = 2;
  EXPECT_NE(kz::contentHash(a), kz::contentHash(b));
}

TEST(KlassenzimmerEvent, TheLernstandsRecordsComeBackAsTheyWere) {
  // The events carry the offset while the records below hold plain local time. Coming back equal
  // means the offset is dropped and the clock time kept, not converted to UTC.
  const std::string at = "2026-03-04T10:00:05+01:00";
  const lernstand::SolvedTask task{.at = "2026-03-04 10:00:05",
                                   .topic = 203,
                                   .question = "7 · 8",
                                   .expected = "56",
                                   .wrongTries = 2,
                                   .firstTry = false,
                                   .seconds = 12.5};
  const lernstand::JudgedSetting setting{.at = "2026-03-04 10:00:05",
                                         .targetHour = 7,
                                         .targetMinute = 45,
                                         .attempt = 3,
                                         .right = true};
  const lernstand::FinishedGame game{.at = "2026-03-04 10:00:05", .limit = 100, .tries = 6};
  lernstand::Activity a;
  // The event builders leave out number, child and run, and checkEvent would refuse an event
  // without them, so they are merged in first.
  const nlohmann::json framing = {
      {"seq", 1}, {"child", "0b6b7a52-3a0e-4c8e-9d8e-0a1b2c3d4e5f"}, {"run", 4}};
  for (nlohmann::json e :
       {kz::startEvent({"trainer", 203, ""}, at), kz::taskEvent(task, at),
        kz::clockEvent(setting, at), kz::gameEvent("playerguess100", game, at), kz::endEvent(at)}) {
    e.update(framing);
    ASSERT_EQ(kz::checkEvent(e), "") << e;
    // kindOf's result is dereferenced without a test. The ASSERT above ends the test before a
    // refused event gets here.
    addToActivity(a, *kz::kindOf(e["k"].get<std::string>()), e);
  }
  // Five events went in, but start and end must add no record, so each list holds exactly one. The
  // size is asserted first because indexing an empty vector is undefined.
  ASSERT_EQ(a.tasks.size(), 1u);
  EXPECT_EQ(a.tasks[0], task);
  ASSERT_EQ(a.settings.size(), 1u);
  EXPECT_EQ(a.settings[0], setting);
  ASSERT_EQ(a.games.size(), 1u);
  EXPECT_EQ(a.games[0].program, "playerguess100");
  EXPECT_EQ(a.games[0].game, game);
}

}  // namespace
