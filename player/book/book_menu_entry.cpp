/*
 * Makes the book menu entry of one installed book: the code must select, the entry is named by the
 * book's title or else its code, and the book's category goes with it.
 */
#include "player/book/book_menu_entry.h"

#include "player/book/book_info.h"
#include "player/env/file_util.h"

namespace orv {

std::string BookMenuEntryName(COrv_BookInfo& info) {
  std::string name = info.GetTitle(-1);
  return name.empty() ? info.GetSelectedCode() : name;
}

bool MakeBookMenuEntry(std::string_view code) {
  COrv_BookInfo info;
  if (!info.SelectBook(code)) return false;
  return COrv_FileUtil().CreateBookShortcut(info.GetSelectedCode(), BookMenuEntryName(info), info.GetCategory());
}

}  // namespace orv
