/*
 * Lays the book's records out as one text for the rich-text pane: each record holds an
 * introduction, a text and a comment, read in turn from the book text by the lengths given for it.
 * Only what the record's status and the two switches allow is copied. An unsolved text is replaced
 * by the placeholder with the record's number. The result gives the text, runs that tie each
 * stretch to a format, and where each record's three parts start.
 */
#include "player/views/rich_text_layout.h"

#include <QString>

#include <algorithm>

#include "player/book/quote_status_bits.h"

namespace orv::views {

namespace {

using enum QuoteStatusBits::Bit;

// The placeholder with the number put in place of its first "%d" (the
// language's text is never used as a format string).
std::u32string placeholderFor(const std::string& pattern, std::size_t n) {
  // Only the first "%d" is replaced; a second one stays as it is. For example, "[%d]" with n = 3
  // gives "[3]".
  QString text = QString::fromStdString(pattern);
  const qsizetype at = text.indexOf(QStringLiteral("%d"));
  if (at >= 0) text.replace(at, 2, QString::number(n));
  return text.toStdU32String();
}

}  // namespace

RichTextLayout BuildRichText(const BookTextState& book, bool showComments, bool showIntroductions,
                             const std::string& placeholder) {
  RichTextLayout out;
  // Records past the end of either vector are ignored.
  const std::size_t count = std::min(book.lengths.size(), book.status.size());
  // At least one entry, so starts[0] exists even for an empty book.
  out.starts.assign(std::max<std::size_t>(count, 1), {0, 0, 0});
  const int total = static_cast<int>(book.text.size());
  int source = 0;
  // The next `length` characters of the book text (bounded by it).
  auto take = [&](int length) {
    // A negative length takes nothing, and one past the end takes only what is left. For example,
    // with total 10, source 8 and length 5, two characters are taken.
    const int len = std::clamp(length, 0, total - source);
    std::u32string part = book.text.substr(static_cast<std::size_t>(source), static_cast<std::size_t>(len));
    source += len;
    return part;
  };
  auto append = [&](const std::u32string& part, int record) {
    // Hidden or empty parts add no run, so no run has zero length.
    if (part.empty()) return;
    out.runs.push_back({static_cast<int>(out.text.size()), static_cast<int>(part.size()), record});
    out.text += part;
  };
  // Record 0 is never read, and its starts stay zero.
  for (std::size_t n = 1; n < count; ++n) {
    const std::uint32_t status = book.status[n];
    const auto& len = book.lengths[n];

    out.starts[n][0] = static_cast<int>(out.text.size());
    // Each part is taken even when it is not shown, so that the source keeps pace and the next
    // record's parts are read from their own place.
    const std::u32string intro = take(len[0]);
    if (showIntroductions && (status & (kVisited | kSolved)))
      append(intro, TextPaneDocument::kIntroductionFormat);

    out.starts[n][1] = static_cast<int>(out.text.size());
    const std::u32string text = take(len[1]);
    append((status & kSolved) ? text : placeholderFor(placeholder, n), TextPaneDocument::kTextFormat);

    out.starts[n][2] = static_cast<int>(out.text.size());
    const std::u32string comment = take(len[2]);
    if (showComments && (status & kSolved)) append(comment, TextPaneDocument::kCommentFormat);
  }
  return out;
}

}  // namespace orv::views
