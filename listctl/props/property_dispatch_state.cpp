// The property record kept beside each list instance, the kinds of the
// property ids, and the small helpers every family of properties uses.
#include "listctl/props/property_dispatch_internal.h"

namespace lindra {

namespace dispatch_impl {

// One record per list instance, owned by the map and keyed by the instance's address. The map is a
// function-local static, so it is built on first use. stateOf is what adds entries.
std::unordered_map<const LbxInstance*, std::unique_ptr<PropState>>& states() {
  static std::unordered_map<const LbxInstance*, std::unique_ptr<PropState>> s;
  return s;
}

// The ids listed here are the values a set refuses. The test's "a get-only value" case sets 103
// and expects 30503.
bool getOnly(int id) {
  switch (id) {
    case 90: case 103: case 104: case 153: case 154: case 155: case 268: case 269: case 270: case 271: case 272:
      return true;
    default:
      return false;
  }
}

// The property table is tried first: the low byte of its flags gives the type. Otherwise the
// window rows are scanned, and the last one with a matching id wins. An id found in neither comes
// back with known false.
Kind kindOf(int id) {
  Kind k;
  if (const PropertyRow* row = rowOf(id)) {
    k.known = true;
    k.type = static_cast<Ptype>(row->flags & 0xFF);
    k.def = row->defaultValue;
    if (row->enumeration) k.highest = row->highest;
    return k;
  }
  for (const WindowRow& w : kWindowRows)
    if (w.id == id) {
      k.known = true;
      k.type = w.type;
      k.def = w.def;
    }
  return k;
}

// A negative highest means no limit. For example, with highest 12 the value 13 fails and so does
// -1.
bool inEnum(int id, std::int32_t v) {
  const Kind k = kindOf(id);
  return k.highest < 0 || (v >= 0 && v <= k.highest);
}

// Looks the record up without creating one, so an instance that has no record yet releases
// nothing.
void releaseItemAttr(LbxInstance* inst, std::uint16_t h) {
  auto it = states().find(inst);
  if (it != states().end()) it->second->pool.release(h);
}

// The first call inserts a null pointer through operator[]. It then installs the release hook and
// seeds every known id from kFirstId to kLastId with its default. Slots are indexed by the id
// itself.
PropState& stateOf(LbxInstance* inst) {
  auto& s = states()[inst];
  if (!s) {
    storeHooks().releaseAttr = releaseItemAttr;
    s = std::make_unique<PropState>();
    for (int id = kFirstId; id <= kLastId; ++id) {
      const Kind k = kindOf(id);
      if (k.known) s->slots[static_cast<std::size_t>(id)].value = k.def;
    }
  }
  return *s;
}

// Zero reads 0. Any other value reads 1, except where the default is -1. For example, default -1
// and a set of 5 give -1.
std::int32_t boolValue(const Kind& k, LPARAM v) {
  if (v == 0) return 0;
  return k.def == -1 ? -1 : 1;  // flags kept as -1 read back as -1
}

// With lParam 0 the caller gets a global copy to free. Otherwise at most size - 1 bytes are copied
// and terminated. The full length is returned even when the text is cut. For example, "Über" (5
// bytes) into size 5 copies 4 bytes and returns 5, while size 0 writes nothing.
LRESULT copyText(const std::string& text, LPARAM lParam) {
  if (lParam == 0) return reinterpret_cast<LRESULT>(globalTextCopy(text));
  auto* block = reinterpret_cast<TextBlock*>(lParam);
  if (block->buffer && block->size > 0) {
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(block->size) - 1);
    std::memcpy(block->buffer, text.data(), n);
    block->buffer[n] = '\0';
  }
  return static_cast<LRESULT>(text.size());
}

// Replaces an owned text; a set that equals the stored text changes nothing.
void setOwnedText(std::string* slot, LPARAM value) {
  // A null pointer counts as the empty text.
  const char* t = value ? reinterpret_cast<const char*>(value) : "";
  if (*slot != t) *slot = t;
}

// Repaints only when a window exists and its style does not suppress redraw.
void invalidate(LbxInstance* inst) {
  if (inst->hwnd && !(inst->styleWord & kStyleNoRedraw)) pw::InvalidateRect(inst->hwnd, nullptr, pw::TRUE);
}

// postPending is sent only when a window exists; the repaint is always asked for.
void relayColumns(LbxInstance* inst) {
  if (inst->hwnd) postPending(inst, 0x606);
  invalidate(inst);
}

}  // namespace dispatch_impl

}  // namespace lindra
