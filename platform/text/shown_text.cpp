/*
 * Decodes the bytes one character at a time and copies each printable character through unchanged.
 * Anything else is rewritten byte by byte as a backslash, an x and two uppercase hex digits.
 */
#include "platform/text/shown_text.h"

#include <unicode/uchar.h>

#include "platform/text/utf8.h"

namespace plat::text {

std::string shownText(std::string_view bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    const char32_t c = decodeNext(bytes, i);
    // Characters that decodeNext flags with kRawByte, and the backslash itself, are never copied
    // as they are, so a literal \x41 in the input cannot pass for an escape.
    bool shown = (c & kRawByte) == 0 && c != U'\\';
    if (shown) {
      switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED:
          shown = false;
          break;
        default:
          break;
      }
    }
    if (shown) {
      out.append(bytes.substr(start, i - start));
      continue;
    }
    for (std::size_t k = start; k < i; ++k) {
      const auto b = static_cast<unsigned char>(bytes[k]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace plat::text
