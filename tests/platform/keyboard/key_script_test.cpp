/*
 * Checks the key script parser from two tables. Accepted scripts become a list of items, which
 * describe() flattens into one string, so that a single expected text covers kind, order and
 * value. Refused scripts must throw a KeyScriptError whose message contains the offending piece or
 * the reason.
 */
#include "platform/keyboard/key_script.h"

#include <gtest/gtest.h>

namespace {
using pc::ScriptItem;

std::string describe(const std::vector<ScriptItem>& items) {
  std::string out;
  for (const auto& it : items) {
    if (!out.empty()) out += ' ';
    switch (it.kind) {
      case ScriptItem::Kind::Key:
        // Extended keys have no character, so their scan code is shown after an x: {Up} gives x72,
        // while a gives 97.
        if (it.key.extended()) out += 'x';
        out += std::to_string(it.key.extended() ? it.key.scan : it.key.code);
        break;
      case ScriptItem::Kind::Wait:
        out += 'w';
        out += std::to_string(it.ms);
        break;
      case ScriptItem::Kind::Snap:
        out += "s:";
        out += it.file;
        break;
      case ScriptItem::Kind::Skip:
        out += 'j';
        out += std::to_string(it.ms);
        break;
    }
  }
  return out;
}
}  // namespace

TEST(KeyScript, ParsesKeysWaitsAndSnapshots) {
  struct Case {
    const char* script;
    const char* items;
  } cases[] = {
      {"", ""},
      {"a b", "97 32 98"},
      {"{Enter}{Esc}{Backspace}{Tab}{Space}", "13 27 8 9 32"},
      {"{Up}{Down}{Left}{Right}{Home}{End}{PgUp}{PgDn}", "x72 x80 x75 x77 x71 x79 x73 x81"},
      {"{Insert}{Delete}{ShiftTab}{F1}{F10}{F11}{F12}", "x82 x83 x15 x59 x68 x133 x134"},
      {"{wait 250}1{snap out/a b.png}", "w250 49 s:out/a b.png"},
      {"{skip 900000}x", "j900000 120"},
      {"{{}}", "123 125"},
      {"ßü", "225 129"},
  };
  // Scripts are written in UTF-8 but key codes are code page 437, hence 225 and 129 for ß and ü.
  for (const auto& c : cases)
    EXPECT_EQ(describe(pc::parseKeyScript(c.script)), c.items) << c.script;
}

TEST(KeyScript, RefusesWhatItCannotReadAndNamesIt) {
  struct Case {
    const char* script;
    const char* mentions;
  } cases[] = {
      {"{Foo}", "{Foo}"},         {"{Enter", "„{“ ohne „}“"},
      {"a}b", "„}“ ohne „{“"},    {"{wait x}", "{wait x}"},
      {"{skip -5}", "{skip -5}"}, {"{wait }", "wait"},
      {"{snap }", "snap"},        {"€", "€"},
  };
  for (const auto& c : cases) {
    try {
      pc::parseKeyScript(c.script);
      // Reached only when the parser lets a bad script through.
      ADD_FAILURE() << "accepted " << c.script;
    } catch (const pc::KeyScriptError& e) {
      EXPECT_NE(e.message.find(c.mentions), std::string::npos) << e.message;
    }
  }
}
