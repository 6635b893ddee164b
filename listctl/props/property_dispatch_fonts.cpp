// Font properties: of the window, of the header and of the look records,
// in points and by field (name, size, bold, italic, strike, underline).
#include "listctl/props/property_dispatch_internal.h"

namespace lindra {

namespace dispatch_impl {

// ---- fonts

pw::LOGFONT fontDesc(pw::HFONT font) {
  pw::LOGFONT lf;
  // Falls back to the stock system font when there is no font or its description cannot be read.
  if (!font || !pw::GetObject(font, sizeof lf, &lf)) pw::GetObject(pw::GetStockObject(pw::SYSTEM_FONT), sizeof lf, &lf);
  return lf;
}

// Character height in pixels of a font: a negative logical height is the
// character height itself; a cell height loses its internal leading.
int charHeight(HWND hwnd, const pw::LOGFONT& lf) {
  // A positive height is a cell height, so a temporary font is measured to take off the internal
  // leading. Without a window or device context, the positive height is returned as it is.
  if (lf.lfHeight < 0) return -lf.lfHeight;
  pw::HFONT f = pw::CreateFontIndirect(&lf);
  int h = lf.lfHeight;
  if (pw::HDC dc = hwnd ? pw::GetDC(hwnd) : nullptr) {
    pw::HGDIOBJ old = pw::SelectObject(dc, f);
    pw::TEXTMETRIC tm;
    pw::GetTextMetrics(dc, &tm);
    pw::SelectObject(dc, old);
    pw::ReleaseDC(hwnd, dc);
    h = tm.tmHeight - tm.tmInternalLeading;
  }
  // The temporary font is deleted on every path past this point.
  pw::DeleteObject(f);
  return h;
}

float pointsOf(HWND hwnd, const pw::LOGFONT& lf) {
  // points = pixels × 72 / vertical pixels per inch: 16 pixels at 96 dpi give 12 points.
  return static_cast<float>(charHeight(hwnd, lf)) * 72.0f / static_cast<float>(pixelsPerInchY());
}

std::int32_t heightOf(float points) {
  // The inverse, rounded and negated, so that the height is taken as the character height: 12
  // points at 96 dpi give -16.
  return -static_cast<std::int32_t>(points * static_cast<float>(pixelsPerInchY()) / 72.0f + 0.5f);
}

FontField fontFieldOf(int id) {
  // Two series of ids map to the same fields; every id not listed is Underline.
  switch (id) {
    case 50: case 501: return FontField::Bold;
    case 51: case 502: return FontField::Italic;
    case 52: case 503: return FontField::Name;
    case 53: case 504: return FontField::Size;
    case 54: case 505: return FontField::Strike;
    default: return FontField::Under;
  }
}

// Changes one field of `lf`; false when the value is refused or changes nothing.
bool changeFont(pw::LOGFONT* lf, FontField f, LPARAM value, bool window) {
  switch (f) {
    // Bold is only on or off: FW_BOLD or FW_NORMAL.
    case FontField::Bold: lf->lfWeight = value ? pw::FW_BOLD : pw::FW_NORMAL; return true;
    case FontField::Italic: lf->lfItalic = value != 0; return true;
    case FontField::Strike: lf->lfStrikeOut = value != 0; return true;
    case FontField::Under: lf->lfUnderline = value != 0; return true;
    case FontField::Size: {
      // The size comes as a pointer to a float, taken only when 0 < points < 1000.
      if (!value) return false;
      const float points = *reinterpret_cast<const float*>(value);
      if (!(points > 0 && points < 1000)) return false;
      lf->lfHeight = heightOf(points);
      return true;
    }
    case FontField::Name: {
      // A null name is taken as an empty name.
      const char* name = value ? reinterpret_cast<const char*>(value) : "";
      if (window) {
        // The window's font takes only a different name that fits.
        if (std::strlen(name) >= sizeof lf->lfFaceName || std::strcmp(name, lf->lfFaceName) == 0) return false;
        // Only the window font gets this output precision.
        lf->lfOutPrecision = 4;
      }
      // The name is cut to fit the face-name field and always ends in a terminator.
      std::strncpy(lf->lfFaceName, name, sizeof lf->lfFaceName - 1);
      lf->lfFaceName[sizeof lf->lfFaceName - 1] = '\0';
      return true;
    }
  }
  return false;
}

LRESULT fontGet(HWND hwnd, const pw::LOGFONT& lf, FontField f, LPARAM out, bool direct) {
  std::int32_t v = 0;
  switch (f) {
    case FontField::Name: return copyText(lf.lfFaceName, out);
    case FontField::Size:
      if (!out) return kRefused;
      *reinterpret_cast<float*>(out) = pointsOf(hwnd, lf);
      return kOk;
    // A direct read counts any weight heavier than normal as bold; any other read counts only
    // exactly FW_BOLD.
    case FontField::Bold: v = direct ? lf.lfWeight > pw::FW_NORMAL : lf.lfWeight == pw::FW_BOLD; break;
    case FontField::Italic: v = lf.lfItalic != 0; break;
    case FontField::Strike: v = lf.lfStrikeOut != 0; break;
    case FontField::Under: v = lf.lfUnderline != 0; break;
  }
  // A direct read, or one without an out pointer, returns the value itself as the result;
  // otherwise the value goes to out and the result is kOk.
  if (!out || direct) return v;
  *reinterpret_cast<std::int32_t*>(out) = v;
  return kOk;
}

LRESULT headerFontSet(LbxInstance* inst, PropState& st, FontField f, LPARAM value) {
  // The header font lives in the look record of level 7; without one, the system font is the base.
  const CellLook* level7 = st.pool.lookOf(st.levels[7]);
  const pw::LOGFONT* cur = level7 ? st.pool.fontDescOf(level7->font) : nullptr;
  pw::LOGFONT lf = cur ? *cur : fontDesc(nullptr);
  // A refused or unchanged field gives kOk, except for Size, which reports kRefused.
  if (!changeFont(&lf, f, value, false)) return f == FontField::Size ? kRefused : kOk;
  // A zero handle from the pool means the font could not be made.
  const std::uint16_t fresh = st.pool.font(lf, pw::CreateFontIndirect(&lf));
  if (!fresh) return kRefused;
  // level 7 gets a private record, started from the record of level 0 when it has none; the new
  // font reference is given back if that fails.
  CellLook* look = st.pool.own(&st.levels[7], st.levels[0]);
  if (!look) {
    st.pool.release(fresh);
    return kRefused;
  }
  // The old font is released only after the record points at the new one.
  const std::uint16_t old = look->font;
  look->font = fresh;
  st.pool.release(old);
  relayColumns(inst);
  return kOk;
}

pw::LOGFONT headerFontDesc(PropState& st) {
  const CellLook* level7 = st.pool.lookOf(st.levels[7]);
  const pw::LOGFONT* cur = level7 ? st.pool.fontDescOf(level7->font) : nullptr;
  return cur ? *cur : fontDesc(nullptr);
}

LRESULT windowFontSet(LbxInstance* inst, HWND hwnd, PropState& st, FontField f, LPARAM value) {
  pw::LOGFONT lf = fontDesc(inst->hfont);
  // Same rule as the header: a refused or unchanged field gives kOk, except for Size, which gives
  // kRefused.
  if (!changeFont(&lf, f, value, true)) return f == FontField::Size ? kRefused : kOk;
  pw::HFONT font = pw::CreateFontIndirect(&lf);
  const std::uint16_t fresh = st.pool.font(lf, font);
  if (!fresh) return kRefused;
  // The list redraws unless its style carries kStyleNoRedraw; the earlier window-property font is
  // released after that.
  pw::SendMessage(hwnd, pw::WM_SETFONT, reinterpret_cast<WPARAM>(font),
                  !(inst->styleWord & kStyleNoRedraw));
  st.pool.release(st.windowFont);
  st.windowFont = fresh;
  return kOk;
}

}  // namespace dispatch_impl

}  // namespace lindra
