/*
 * Parses ini text in one pass into a table of lines, each holding its kind and the byte ranges of
 * its name and value. It also builds a list of sections with their line ranges, and a hash index
 * from folded section name to section indexes. Reads go through findSection, which keeps its last
 * answer, and read the original text through the stored ranges; indexKeys builds a section's key
 * index only when it is first needed. Edits mark existing lines Replaced or Deleted, keep
 * replacement text in replaced_, and queue new keys in a section's added list or in a new section
 * that is not real. serialise then walks the lines once: it copies kept lines byte for byte,
 * inserts added keys after each section's anchor line, and writes the sections that are not real
 * last.
 */
#include "platform/profile/ini_document.h"

#include <cstring>
#include <unordered_set>

#include "platform/profile/ini_text.h"

namespace plat::profile {

namespace {
// The set is given an explicit length of 3 so that NUL is part of it; a plain literal would end at
// the NUL.
bool holdsLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// One pair is stripped only when the value has at least two bytes and both ends hold the same
// quote. "\"q'" and a lone "\"" come back unchanged, and "\"\"" gives an empty view.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// Ends `out` with a line break unless it is empty or ends with one already.
void endLine(std::string& out) {
  // A trailing CR counts as a line end, so a CR-only file gets no extra CRLF. After "[S]\ra=1\r",
  // a new section follows directly as "[T]\r\n".
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
}

// Where the line starting at `pos` ends: its first CR or LF, or the end.
size_t lineEndAt(std::string_view t, size_t pos) {
  const char* p = t.data() + pos;
  const char* end = t.data() + t.size();
  // memchr for LF is fast; a CR can only come before it.
  const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
  const char* stop = nl ? static_cast<const char*>(nl) : end;
  // The CR search stops at the LF, so it never scans past this line. For "a\rb\n" at 0, the LF is
  // at 3 and the CR at 1, so the line ends at 1.
  const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p));
  return static_cast<size_t>((cr ? static_cast<const char*>(cr) : stop) - t.data());
}
}  // namespace

bool isValidSectionName(std::string_view name) {
  // Forbidden bytes are looked for in the untrimmed name, but something must be left once it is
  // trimmed.
  return !holdsLineBreakOrNul(name) && name.find(']') == std::string_view::npos && !text::trim(name).empty();
}

bool isValidKeyName(std::string_view name) {
  // Only the first character after trimming is checked against '[' and ';', because parse
  // classifies a line by its first non-blank character.
  if (holdsLineBreakOrNul(name) || name.find('=') != std::string_view::npos) return false;
  const std::string_view t = text::trim(name);
  return !t.empty() && t.front() != '[' && t.front() != ';';
}

bool isValidValue(std::string_view value) { return !holdsLineBreakOrNul(value); }

// Parsing happens once, here. Every later read and edit uses the offsets it records, which point
// into text_, so text_ must stay as it is.
IniDocument::IniDocument(std::string text) : text_(std::move(text)) { parse(); }

void IniDocument::parse() {
  const std::string_view t(text_);
  // The index of the section whose lines are being read, or -1 before the first header; key lines
  // read while it is -1 belong to no section.
  long current = -1;
  size_t pos = 0;
  while (pos < t.size()) {
    // A line ends at LF, CRLF or a CR alone (files written on old Macs or
    // by hand read as Windows reads them).
    const size_t lineEnd = lineEndAt(t, pos);
    Line line;
    line.begin = pos;
    line.next = lineEnd;
    // next steps over the line end: two bytes for CRLF, one for a lone LF or CR, none at the end
    // of the text. For "a\r\nb" the first line has lineEnd 1 and next 3.
    if (lineEnd < t.size()) line.next += (t[lineEnd] == '\r' && lineEnd + 1 < t.size() && t[lineEnd + 1] == '\n') ? 2 : 1;
    size_t b = pos, e = lineEnd;
    // A UTF-8 byte-order mark (as some editors put at the start of a
    // file) is no part of the first line's text; it stays in the file.
    if (pos == 0 && t.substr(0, 3) == "\xEF\xBB\xBF") b = std::min<size_t>(3, e);
    while (b < e && text::isBlank(t[b])) ++b;
    while (e > b && text::isBlank(t[e - 1])) --e;
    // The position this line will take in lines_, used for section ranges and anchors.
    const size_t index = lines_.size();
    if (b == e) {
      line.kind = Kind::Blank;
    } else if (t[b] == ';') {
      line.kind = Kind::Comment;
    } else if (t[b] == '[') {
      line.kind = Kind::Header;
      // The search for ']' runs inside the trimmed line after '['. Anything after the first ']' is
      // ignored, so "[S] ; note" names S.
      const size_t close = t.substr(b + 1, e - b - 1).find(']');
      const std::string_view inner = t.substr(b + 1, close == std::string_view::npos ? e - b - 1 : close);
      const std::string_view nm = text::trim(inner);
      // Offsets come from pointer differences, which works because trim returns a view into t. An
      // empty name, as in "[]", still gets a valid empty range.
      line.nameBegin = static_cast<size_t>(nm.data() - t.data());
      line.nameEnd = line.nameBegin + nm.size();
      // A header closes the previous section at this line, so that section's range takes in any
      // blank and comment lines before this header.
      if (current >= 0) sections_[static_cast<size_t>(current)].end = index;
      Section s;
      s.name = std::string(nm);
      s.folded = text::foldKey(nm);
      // A section starts out anchored at its header, so a new key in a section with no key lines
      // goes right after the header.
      s.header = s.anchor = index;
      s.end = index + 1;
      current = static_cast<long>(sections_.size());
      // Duplicates of a folded name are appended, so the first one in file order stays at the
      // front, and that is the one reads use.
      sectionIndex_[s.folded].push_back(sections_.size());
      sections_.push_back(std::move(s));
    } else {
      const size_t eq = t.substr(b, e - b).find('=');
      // A line without '=' is no key: it is kept as it stands and read as
      // nothing.
      const std::string_view key = text::trim(t.substr(b, eq == std::string_view::npos ? e - b : eq));
      const std::string_view val = eq == std::string_view::npos ? std::string_view() : text::trim(t.substr(b + eq + 1, e - b - eq - 1));
      // A line with an empty key, such as "=nameless", is Nameless too; Nameless lines are never
      // indexed as keys.
      line.kind = (key.empty() || eq == std::string_view::npos) ? Kind::Nameless : Kind::Key;
      line.nameBegin = static_cast<size_t>(key.data() - t.data());
      line.nameEnd = line.nameBegin + key.size();
      // An empty value gets the range [e, e) inside the line, so rawValue still returns a view
      // into text_.
      line.valueBegin = val.empty() ? e : static_cast<size_t>(val.data() - t.data());
      line.valueEnd = line.valueBegin + val.size();
      // Only Key lines move the anchor, so new keys follow the last real key, not trailing
      // comments, blank lines or Nameless lines.
      if (current >= 0 && line.kind == Kind::Key) sections_[static_cast<size_t>(current)].anchor = index;
    }
    lines_.push_back(line);
    pos = line.next;
  }
  // The last section runs to the end of the text.
  if (current >= 0) sections_[static_cast<size_t>(current)].end = lines_.size();
  // Each anchor lies inside its own section's range, so at most one section is recorded per line.
  // Sections added later by edits have no entry here.
  anchoredSection_.assign(lines_.size(), -1);
  for (size_t i = 0; i < sections_.size(); ++i) anchoredSection_[sections_[i].anchor] = static_cast<long>(i);
}

long IniDocument::findSection(std::string_view section) const {
  // A reader asks for the same section many times in a row: the name is
  // folded and looked up once, and the answer kept until the sections change.
  const std::string_view name = text::trim(section);
  // The cache compares the trimmed name exactly, case included, so "S" and "s" are looked up
  // separately. A cached -1 is returned as well, which is why edits that add or remove a section
  // clear found.
  if (lastSection_.found && lastSection_.name == name) return lastSection_.index;
  const auto it = sectionIndex_.find(text::foldKey(name));
  const long index = it == sectionIndex_.end() || it->second.empty() ? -1 : static_cast<long>(it->second.front());
  lastSection_.name.assign(name);
  lastSection_.index = index;
  lastSection_.found = true;
  return index;
}

// sections_ is mutable, so a const read can fill the index. Each folded key maps to every Key line
// of that name in the section, in file order, so duplicates are kept behind the first.
IniDocument::Section& IniDocument::indexKeys(size_t index) const {
  Section& s = sections_[index];
  if (!s.keysIndexed) {
    s.keysIndexed = true;
    // A section that is not real has no lines to scan; its keys come only from setValue.
    if (s.real) {
      for (size_t i = s.header + 1; i < s.end; ++i)
        if (lines_[i].kind == Kind::Key) s.keys[text::foldKey(name(lines_[i]))].push_back(KeyRef{false, i});
    }
  }
  return s;
}

std::optional<std::string_view> IniDocument::value(std::string_view section, std::string_view key) const {
  const long si = findSection(section);
  if (si < 0) return std::nullopt;
  const Section& s = sections_[static_cast<size_t>(si)];
  const std::string_view k = text::trim(key);
  // A small section is searched directly; a large one through its index.
  if (!s.keysIndexed && s.end - s.header <= 16) {
    for (size_t i = s.header + 1; i < s.end; ++i)
      if (lines_[i].kind == Kind::Key && text::equalNoCase(name(lines_[i]), k)) return unquote(rawValue(lines_[i]));
    return std::nullopt;
  }
  const Section& idx = indexKeys(static_cast<size_t>(si));
  const auto it = idx.keys.find(text::foldKey(k));
  // When the first entry is an added key, the parsed text has no such key, so reads report it as
  // missing.
  if (it == idx.keys.end() || it->second.empty() || it->second.front().added) return std::nullopt;
  return unquote(rawValue(lines_[it->second.front().index]));
}

bool IniDocument::hasSection(std::string_view section) const { return findSection(section) >= 0; }

std::vector<std::string_view> IniDocument::sectionNames() const {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    // Sections created by edits, and headers with an empty name, are left out.
    if (!s.real || s.name.empty()) continue;
    const auto it = sectionIndex_.find(s.folded);
    // A section is listed only while it is the first occurrence in the index, so erased sections
    // drop out. The name is read from the header line, so it keeps its first spelling.
    if (it != sectionIndex_.end() && !it->second.empty() && it->second.front() == i) out.push_back(name(lines_[s.header]));
  }
  return out;
}

std::vector<std::string_view> IniDocument::keyNames(std::string_view section) const {
  std::vector<std::string_view> out;
  const long si = findSection(section);
  if (si < 0) return out;
  // The index is built so that duplicates can be told apart: a line is listed only when it is the
  // first entry under its folded name.
  const Section& s = indexKeys(static_cast<size_t>(si));
  if (!s.real) return out;
  for (size_t i = s.header + 1; i < s.end; ++i) {
    if (lines_[i].kind != Kind::Key) continue;
    const auto it = s.keys.find(text::foldKey(name(lines_[i])));
    if (it != s.keys.end() && !it->second.empty() && !it->second.front().added && it->second.front().index == i)
      out.push_back(name(lines_[i]));
  }
  return out;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view sec = text::trim(section);
  const std::string_view k = text::trim(key);
  long si = findSection(sec);
  if (si < 0) {
    Section s;
    s.name = std::string(sec);
    s.folded = text::foldKey(sec);
    // A missing section becomes a section that is not real, already marked as indexed so indexKeys
    // never scans lines for it. serialise writes it at the end with its own header.
    s.real = false;
    s.keysIndexed = true;
    si = static_cast<long>(sections_.size());
    sectionIndex_[s.folded].push_back(sections_.size());
    sections_.push_back(std::move(s));
    // The cache may hold -1 for this name, so it must be dropped.
    lastSection_.found = false;
  }
  Section& s = indexKeys(static_cast<size_t>(si));
  std::vector<KeyRef>& refs = s.keys[text::foldKey(k)];
  // A key not yet present is queued in added, and its KeyRef records its place there, so a later
  // setValue on the same key updates that entry instead of adding a second one.
  if (refs.empty()) {
    refs.push_back(KeyRef{true, s.added.size()});
    s.added.push_back(Added{std::string(k), std::string(value)});
    return;
  }
  const KeyRef first = refs.front();
  if (first.added) {
    s.added[first.index].value = std::string(value);
    return;
  }
  Line& line = lines_[first.index];
  // rawValue is the trimmed text after '='. When it matches, any earlier replacement is dropped
  // and the original line is written back unchanged.
  if (rawValue(line) == value) {
    // The line already says so: it stays as it is, line end included.
    line.state = State::Kept;
    replaced_.erase(first.index);
    return;
  }
  // The replacement keeps the key's spelling from the file and always ends in CRLF, whatever line
  // ends the file uses. Setting "new" on "k = old\n" gives "k=new\r\n".
  line.state = State::Replaced;
  std::string& out = replaced_[first.index];
  out.assign(name(line));
  out += '=';
  out += value;
  out += "\r\n";
}

void IniDocument::eraseKey(std::string_view section, std::string_view key) {
  const long si = findSection(section);
  if (si < 0) return;
  Section& s = indexKeys(static_cast<size_t>(si));
  const auto it = s.keys.find(text::foldKey(text::trim(key)));
  if (it == s.keys.end()) return;
  // Every occurrence in the section goes, so no duplicate can surface afterwards as the first.
  for (const KeyRef& r : it->second) {
    if (r.added) {
      s.added[r.index].alive = false;
    } else {
      lines_[r.index].state = State::Deleted;
      replaced_.erase(r.index);
    }
  }
  // With the entry gone, a later setValue for this key queues a new added key instead of reviving
  // a deleted line.
  s.keys.erase(it);
}

void IniDocument::eraseSection(std::string_view section) {
  const auto it = sectionIndex_.find(text::foldKey(text::trim(section)));
  if (it == sectionIndex_.end()) return;
  // Every occurrence of the name is marked removed. For a section that is not real, that flag
  // alone keeps serialise from writing it.
  for (size_t si : it->second) {
    Section& s = sections_[si];
    s.removed = true;
    if (!s.real) continue;
    // Every line from the header up to the next header goes, comments and blank lines included.
    for (size_t i = s.header; i < s.end; ++i) {
      lines_[i].state = State::Deleted;
      replaced_.erase(i);
    }
  }
  // With the entry gone, findSection returns -1, and a later setValue creates a new section at the
  // end.
  sectionIndex_.erase(it);
  lastSection_.found = false;
}

std::string IniDocument::serialise() const {
  std::string out;
  out.reserve(text_.size() + 64);
  const auto appendAdded = [&out](const Section& s) {
    for (const Added& a : s.added) {
      if (!a.alive) continue;
      out += a.key;
      out += '=';
      out += a.value;
      out += "\r\n";
    }
  };
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    // A kept line is copied with its own line end; a Deleted line writes nothing.
    if (l.state == State::Kept) {
      out.append(text_, l.begin, l.next - l.begin);
    } else if (l.state == State::Replaced) {
      out += replaced_.at(i);
    }
    // Added keys follow the anchor line whether it was kept, replaced or deleted. For "[S]\na=1\n"
    // with n set to 1 then 2 and a deleted, the output is "[S]\nn=2\r\n".
    const long si = anchoredSection_[i];
    if (si >= 0) {
      const Section& s = sections_[static_cast<size_t>(si)];
      if (!s.removed && !s.added.empty()) {
        // A last line with no line end first gets CRLF, so the added key starts on a line of its
        // own.
        endLine(out);
        appendAdded(s);
      }
    }
  }
  for (const Section& s : sections_) {
    // Only sections created by edits and not erased are written here, in the order they were
    // created, each under a header holding its trimmed name as given.
    if (s.real || s.removed) continue;
    endLine(out);
    out += '[';
    out += s.name;
    out += "]\r\n";
    appendAdded(s);
  }
  return out;
}

}  // namespace plat::profile
