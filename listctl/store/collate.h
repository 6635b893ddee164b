#pragma once
// Text comparison for the row store (collate.cpp).

#include <string_view>

#include "listctl/store/store.h"

namespace lindra {

char32_t fold(char32_t c);

// Compares folded code points; with `prefixOnly`, 0 when `b` is a prefix of `a`.
int foldCompare(std::string_view a, std::string_view b, bool foldCase, bool prefixOnly);

// Compares two key texts by a sort key's type: 1 text with case, 2
// integers, 3 decimals, 4 dates, else text without case.
int compareKey(const LbxInstance* inst, std::string_view a, std::string_view b, int type);

}  // namespace lindra
