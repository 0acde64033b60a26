/*
 * Maps a status code to a fixed message; the strings are literals, so they last for the whole run
 * and need no freeing.
 */
#include "platform/codec/dcl_format.h"

namespace pc::codec {

const char* statusText(CodecStatus status) {
  switch (status) {
    case CodecStatus::ok:
      return "in Ordnung";
    case CodecStatus::badDictionary:
      return "ungültige Wörterbuchgröße";
    case CodecStatus::badMode:
      return "ungültige Art der Zeichen";
    case CodecStatus::badData:
      return "beschädigte Daten";
    case CodecStatus::truncated:
      return "die Daten enden vor ihrem Endezeichen";
    case CodecStatus::aborted:
      return "die Ausgabe ließ sich nicht schreiben";
    case CodecStatus::workTooSmall:
      return "Arbeitsspeicher zu klein";
  }
  // Reached only by a value outside the enumeration, such as one cast from another integer.
  return "unbekannter Fehler";
}

}  // namespace pc::codec
