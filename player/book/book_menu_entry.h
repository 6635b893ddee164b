#pragma once
// The book menu's entry of an installed book: one Desktop Entry file in the
// install-menu folder that starts the player with "-tv <CODE>" and shows its
// category's picture (COrv_FileUtil::CreateBookShortcut). Every way a book
// is installed makes its entry here, and removing the book takes the entry
// away under the same name.

#include <string>
#include <string_view>

namespace orv {

class COrv_BookInfo;

// The name of the selected book's entry: its own title, or its code when
// it has none (the catalogue lists such a book by its code too).
std::string BookMenuEntryName(COrv_BookInfo& info);

// Makes (or makes again) the entry of installed book `code`. False when the
// book is not installed or no entry could be written (no menu folder, a
// failed write): the book is installed all the same.
bool MakeBookMenuEntry(std::string_view code);

}  // namespace orv
