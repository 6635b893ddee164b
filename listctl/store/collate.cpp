// Text comparison for sorting and searching: case folding over UTF-8
// code points, and the sort keys' comparisons (text by the collation,
// integers, decimals and dates as read with the list's separators).
#include "listctl/store/collate.h"

#include <QChar>

#include "platform/text/collation.h"

namespace lindra {

namespace {

// Folded code points of the Basic Multilingual Plane, made on first use.
const char16_t* foldTable() {
  static const char16_t* table = [] {
    auto* t = new char16_t[0x10000];
    for (char32_t c = 0; c < 0x10000; ++c) t[c] = static_cast<char16_t>(QChar::toCaseFolded(c));
    return t;
  }();
  return table;
}

// The next code point of a UTF-8 text; a broken byte stands for itself.
char32_t nextCode(const unsigned char*& p, const unsigned char* end) {
  const unsigned char b = *p++;
  if (b < 0x80) return b;
  const int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || end - p < len - 1) return b;
  char32_t c = b & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    if ((p[i - 1] & 0xC0) != 0x80) return b;
    c = (c << 6) | (p[i - 1] & 0x3F);
  }
  p += len - 1;
  return c;
}

}  // namespace

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c < 0x10000) return foldTable()[c];
  return QChar::toCaseFolded(c);
}

// Compares folded code points; with `prefixOnly`, 0 when `b` is a prefix of `a`.
int foldCompare(std::string_view a, std::string_view b, bool foldCase, bool prefixOnly) {
  const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
  const auto* ea = pa + a.size();
  const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
  const auto* eb = pb + b.size();
  while (pa < ea && pb < eb) {
    char32_t ca, cb;
    if (*pa < 0x80 && *pb < 0x80) {
      ca = *pa++;
      cb = *pb++;
      if (foldCase) {
        if (ca - 'A' < 26u) ca += 32;
        if (cb - 'A' < 26u) cb += 32;
      }
    } else {
      ca = nextCode(pa, ea);
      cb = nextCode(pb, eb);
      if (foldCase) ca = fold(ca), cb = fold(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (pb < eb) return -1;
  if (prefixOnly) return 0;
  return pa < ea ? 1 : 0;
}

namespace {

bool parseInteger(std::string_view s, char32_t thousand, long long* out) {
  std::string digits;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) digits += s[i++];
  bool any = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits += s[i];
      any = true;
    } else if (static_cast<char32_t>(static_cast<unsigned char>(s[i])) == thousand) {
      continue;
    } else {
      break;
    }
  }
  if (!any) return false;
  *out = std::strtoll(digits.c_str(), nullptr, 10);
  return true;
}

bool parseFloat(std::string_view s, char32_t decimal, char32_t thousand, double* out) {
  std::string t;
  for (char c : s) {
    const auto u = static_cast<char32_t>(static_cast<unsigned char>(c));
    if (u == thousand && thousand != decimal) continue;
    t += u == decimal ? '.' : c;
  }
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return false;
  *out = v;
  return true;
}

// A date as year * 10000 + month * 100 + day: "yyyy-mm-dd" (any of - . /),
// "mm/dd/yyyy", or "dd.mm.yyyy" / "dd-mm-yyyy".
bool parseDate(std::string_view s, long long* out) {
  long long v[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  char sep = 0;
  int k = 0;
  for (std::size_t i = 0; i < s.size() && k < 3; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      v[k] = v[k] * 10 + (c - '0');
      if (++digits[k] > 4) return false;
    } else if ((c == '-' || c == '.' || c == '/') && digits[k] > 0 && k < 2) {
      if (!sep) sep = c;
      ++k;
    } else if (digits[k] > 0) {
      break;
    } else if (c != ' ') {
      return false;
    }
  }
  if (k != 2 || digits[2] == 0) return false;
  long long y, m, d;
  if (digits[0] == 4) y = v[0], m = v[1], d = v[2];
  else if (sep == '/') m = v[0], d = v[1], y = v[2];
  else d = v[0], m = v[1], y = v[2];
  *out = y * 10000 + m * 100 + d;
  return true;
}

// Numbers and dates: texts that do not read as one sort before those that do.
template <class T>
int compareParsed(bool okA, T a, bool okB, T b) {
  if (okA != okB) return okA ? 1 : -1;
  if (!okA) return 0;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

int compareKey(const LbxInstance* inst, std::string_view a, std::string_view b, int type) {
  switch (type) {
    case 1:
      return plat::text::collate(a, b, true);
    case 2: {
      long long x = 0, y = 0;
      const bool ox = parseInteger(a, inst->thousandSep, &x), oy = parseInteger(b, inst->thousandSep, &y);
      return compareParsed(ox, x, oy, y);
    }
    case 3: {
      double x = 0, y = 0;
      const bool ox = parseFloat(a, inst->decimalSep, inst->thousandSep, &x);
      const bool oy = parseFloat(b, inst->decimalSep, inst->thousandSep, &y);
      return compareParsed(ox, x, oy, y);
    }
    case 4: {
      long long x = 0, y = 0;
      const bool ox = parseDate(a, &x), oy = parseDate(b, &y);
      return compareParsed(ox, x, oy, y);
    }
    default:
      return plat::text::collate(a, b, false);
  }
}

}  // namespace lindra
