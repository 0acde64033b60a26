#pragma once
// Key scripts (PC_KEYS): keys fed to a program, with waits and screen snapshots.
#include <string>
#include <vector>

#include "platform/keyboard/keys.h"

namespace pc {

struct ScriptItem {
  enum class Kind { Key, Wait, Snap, Skip } kind = Kind::Key;
  Key key;               // Kind::Key
  int ms = 0;            // Kind::Wait: the next key comes ms after the previous one was read;
                         // Kind::Skip: the simulated clock jumps ms ahead (the real one waits)
  std::string file;      // Kind::Snap: snapshot written when the program next asks for a key
  int col = 0, row = 0;  // Kind::Key with scan::MouseClick: the text cell clicked
  static ScriptItem ofKey(Key k) { return {Kind::Key, k, 0, {}}; }
  static ScriptItem click(int col, int row) {
    return {Kind::Key, extendedKey(scan::MouseClick), 0, {}, col, row};
  }
  static ScriptItem wait(int ms) { return {Kind::Wait, {}, ms, {}}; }
  static ScriptItem snap(std::string f) { return {Kind::Snap, {}, 0, std::move(f)}; }
  static ScriptItem skip(int ms) { return {Kind::Skip, {}, ms, {}}; }
};

struct KeyScriptError {
  std::string message;
};

// Parses a script; throws KeyScriptError naming what it cannot read.
std::vector<ScriptItem> parseKeyScript(const std::string& utf8);

}  // namespace pc
