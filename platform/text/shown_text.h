#pragma once
// Texts taken from files that may be damaged, made safe to show.

#include <string>
#include <string_view>

namespace plat::text {

// A text taken from a file that may be damaged, made safe to show in a
// box, a line or a log: printable characters stay as they are; control
// and format characters (bidirectional overrides among them), line and
// paragraph separators, unassigned and private-use code points, the
// backslash and bytes that are no UTF-8 are written as \xNN, one per byte.
// Shown texts are never mistaken for a different name, and never move
// the rest of a message around.
std::string shownText(std::string_view bytes);

}  // namespace plat::text
