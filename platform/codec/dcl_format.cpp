#include "platform/codec/dcl_format.h"

namespace pc::codec {

const char* statusText(CodecStatus status) {
  switch (status) {
    case CodecStatus::ok:
      return "ok";
    case CodecStatus::badDictionary:
      return "invalid dictionary size";
    case CodecStatus::badMode:
      return "invalid literal mode";
    case CodecStatus::badData:
      return "damaged data";
    case CodecStatus::truncated:
      return "data ends before the end code";
    case CodecStatus::aborted:
      return "output could not be written";
    case CodecStatus::workTooSmall:
      return "work buffer too small";
  }
  return "unknown status";
}

}  // namespace pc::codec
