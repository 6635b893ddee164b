/*
 * Routes a book's content-file work to the reader for the file's format version. Open settles that
 * version (the book's own, or the third header byte when the book has 0), keeps it in m_version
 * and opens the version-2 or version-3 reader; ReadInfo and Close then dispatch on the stored
 * value. m_version 0 means nothing is open. Open refuses while it is not 0, so each Open needs a
 * Close before the next. ReadCatalogue needs no open book and goes by the book's version.
 */
#include "player/book/tvl_core_io.h"

#include "platform/fs/file.h"
#include "player/book/talvane.h"

// Hands back what the sink's SetError returns, or 0 without a sink, so callers can return it as
// their own result.
int COrv_TvlCoreIO::ReportError(int line, int code) {
  if (m_sink) return m_sink->SetError(line, kSourceFile, code, 0);
  return 0;
}

void COrv_TvlCoreIO::SetErrorSink(orv::InfoErrorSink* sink) {
  m_sink = sink;
  m_reader2.SetErrorSink(sink);
  m_reader3.SetErrorSink(sink);
}

// A file of at least 3 bytes starting 'C','D' yields its third byte, so 'C','D',3 gives 3; a
// shorter file or another start gives 0. An empty path or a failed open or read gives -1 and sets
// `ec`, which refers to the caller's error_code or to a local one.
int COrv_TvlCoreIO::probeVersion(const std::filesystem::path& path, std::error_code* why) {
  std::error_code ignored;
  std::error_code& ec = why ? *why : ignored;
  plat::fs::File file;
  if (path.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return -1;
  }
  if ((ec = file.open(path, plat::fs::File::Mode::Read))) return -1;
  unsigned char head[4] = {};
  size_t got = 0;
  if ((ec = file.read(head, sizeof head, got))) return -1;
  if (got >= 3 && head[0] == 'C' && head[1] == 'D') return head[2];
  return 0;
}

int COrv_TvlCoreIO::ReadFormatVersion(const std::filesystem::path& path) {
  const int v = probeVersion(path);
  return v < 0 ? 0 : v;
}

// The probed version is stored in the book, so later calls skip the file; a file without the "CD"
// start stores 0 and is probed again next time.
int COrv_TvlCoreIO::knownVersion(COrv_Talvane& book) {
  if (book.GetTvlClass() == 0) {
    std::error_code why;
    const int v = probeVersion(book.GetSourceFile(-1), &why);
    // An unreadable file is reported as such, with the system's reason,
    // not as a wrong version.
    if (v < 0) {
      if (m_sink)
        m_sink->SetErrorText(__LINE__, kSourceFile, kErrOpenFile, 0, "the content file cannot be read: " + why.message());
      return 0;
    }
    book.SetTvlClass(v);
  }
  return 1;
}

int COrv_TvlCoreIO::Open(COrv_Talvane& book) {
  if (m_version != 0) return ReportError(__LINE__, kErrBusy);
  if (book.GetCode().empty() || book.GetSourceFile(-1).empty()) return ReportError(__LINE__, kErrNoSource);
  if (!knownVersion(book)) return 0;
  m_version = book.GetTvlClass();
  // Version 1 is turned away without a report, and versions other than 2 or 3 with kErrVersion.
  // Every failure puts m_version back to 0 so the object stays closed.
  COrv_TvlReader* reader = m_version == 2 ? static_cast<COrv_TvlReader*>(&m_reader2)
                           : m_version == 3 ? static_cast<COrv_TvlReader*>(&m_reader3)
                                            : nullptr;
  if (m_version == 1) {
    m_version = 0;
    return 0;
  }
  if (!reader) {
    m_version = 0;
    return ReportError(__LINE__, kErrVersion);
  }
  if (!reader->Open(book)) {
    m_version = 0;
    return 0;
  }
  return 1;
}

int COrv_TvlCoreIO::Close() {
  switch (m_version) {
    case 0: return 1;
    case 1: return 0;
    case 2: m_reader2.Close(); break;
    case 3: m_reader3.Close(); break;
    default: return ReportError(__LINE__, kErrVersion);
  }
  m_version = 0;
  return 1;
}

int COrv_TvlCoreIO::ReadInfo(int kind, int n, COrv_InfoBundle& target, int /*language*/, int speedFlags,
                             int /*spare*/) {
  switch (m_version) {
    case 0: return ReportError(__LINE__, kErrClosed);
    case 1: return 1;
    case 2: return m_reader2.ReadInfo(kind, n, target, speedFlags);
    case 3: return m_reader3.ReadInfo(kind, n, target, speedFlags);
    default: return ReportError(__LINE__, kErrVersion);
  }
}

int COrv_TvlCoreIO::ReadCatalogue(COrv_Talvane& book, std::vector<int>& versions, std::vector<int>& numbers,
                                  std::vector<std::string>& names) {
  if (book.GetSourceFile(-1).empty()) return ReportError(__LINE__, kErrNoSource);
  if (!knownVersion(book)) return 0;
  switch (book.GetTvlClass()) {
    case 1: return 0;
    case 2: return m_reader2.ReadCatalogue(book, versions, numbers, names);
    case 3: return m_reader3.ReadCatalogue(book, versions, numbers, names);
    default: return ReportError(__LINE__, kErrVersion);
  }
}
