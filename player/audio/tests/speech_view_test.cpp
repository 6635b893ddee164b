/*
 * Checks the speech view's wave model, its waveform panes, its segment bar and its dialog against
 * small waves written into the test sandbox. writeWave and writeSine build mono 16-bit 11025 Hz
 * files frame by frame. The COrv_WaveData tests cover the sample-to-byte mapping, the per-cent,
 * frame and column conversions, peak extraction and the refusal of broken or non-PCM files. The
 * pane and bar tests grab images and check single pixel colours. The dialog tests drive mouse
 * gestures and read back the call strings the RecordingViewHost records, such as "fragment 207 …"
 * or "play 208".
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/riff/wav.h"
#include "platform/testing/test_env.h"
#include "player/audio/speech_view_dlg.h"
#include "player/testing/recording_view_host.h"
#include "player/audio/wave_data.h"

using namespace viewtest;
namespace fs = std::filesystem;

namespace {

// A mono 16-bit wave at 11025 Hz whose frame i holds sample(i).
fs::path writeWave(const std::string& name, int frames, const std::function<int(int)>& sample) {
  std::string samples;
  for (int i = 0; i < frames; ++i) {
    // The cast through int16_t turns a negative sample into its two's-complement bit pattern, so
    // -1 becomes 0xFFFF and is written as the bytes FF FF.
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(sample(i)));
    // Low byte first, then the high byte: the little-endian sample order of a 16-bit WAV data
    // chunk.
    samples.push_back(static_cast<char>(v & 0xFF));
    samples.push_back(static_cast<char>(v >> 8));
  }
  const fs::path path = tvtest::sandbox().base / name;
  // The writer answers false on success, so a failure is reported here; the path is returned
  // either way.
  EXPECT_FALSE(plat::riff::writeWavFile(path, plat::riff::WavFormat::pcm(11025, 16, 1), samples));
  return path;
}

// One period of a sine of amplitude 30000 over the whole wave.
fs::path writeSine(const std::string& name = "sine.wav") {
  // 11025 frames at 11025 Hz is exactly one second, so per cents map to time directly. The peak of
  // +30000 falls near frame 2756 and the trough near frame 8269.
  return writeWave(name, 11025, [](int i) { return static_cast<int>(30000 * std::sin(2 * M_PI * i / 11025.0)); });
}

QRgb rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST(WaveData, SamplesBecomeBytesWithSilenceAt128) {
  struct Row {
    int bits;
    std::vector<unsigned char> bytes;
    int want;
  } rows[] = {
      {16, {0x00, 0x80}, 0},   {16, {0x00, 0x00}, 128}, {16, {0xFF, 0x7F}, 255},       {16, {0x00, 0xC0}, 64},
      {8, {0x00}, 0},          {8, {0x80}, 128},        {8, {0xFF}, 255},              {24, {0, 0, 0x80}, 0},
      {24, {0, 0, 0}, 128},    {24, {0xFF, 0xFF, 0x7F}, 255}, {32, {0, 0, 0, 0x80}, 0}, {32, {0, 0, 0, 0x40}, 192},
  };
  // Every width becomes 0..255 with silence at 128. Signed widths take the top byte plus 128
  // (0xC000 = -16384 gives 0xC0 = -64, +128 = 64), while 8-bit samples pass through unchanged.
  for (const Row& r : rows)
    EXPECT_EQ(COrv_WaveData::SampleByte(reinterpret_cast<const char*>(r.bytes.data()), r.bits), r.want)
        << r.bits << " bits, first byte " << int(r.bytes[0]);
}

TEST(WaveData, FramesPerCentsAndColumnsRoundTrip) {
  COrv_WaveData wave;
  ASSERT_TRUE(wave.Open(writeSine()));
  ASSERT_EQ(wave.FrameCount(), 11025u);
  EXPECT_DOUBLE_EQ(wave.GetDuration(), 1.0);
  // Every frame, including the one-past-the-end frame 11025, must survive the trip to per cent and
  // back.
  for (int64_t f = 0; f <= 11025; ++f) ASSERT_EQ(wave.PercentToFrame(wave.FrameToPercent(f)), f) << f;
  // 50 % of 11025 is 5512.5, and it comes out as 5512.
  EXPECT_EQ(wave.PercentToFrame(50), 5512);
  EXPECT_EQ(wave.PercentToFrame(100), 11025);
  // A negative per cent is clamped to frame 0.
  EXPECT_EQ(wave.PercentToFrame(-3), 0);

  struct Shape {
    int64_t first, length;
    int width;
  } shapes[] = {{0, 11025, 300}, {500, 1000, 300}, {0, 7, 400}, {100, 300, 300}, {0, 1, 1}};
  for (const Shape& s : shapes) {
    for (int c = 0; c < s.width; ++c) {
      const int64_t f = COrv_WaveData::ColumnToFrame(c, s.first, s.length, s.width);
      ASSERT_GE(f, s.first);
      ASSERT_LT(f, s.first + s.length);
      // With several frames a column, a column's first frame lies in it;
      // with wider frames, the column lies in its frame.
      if (s.length >= s.width) {
        ASSERT_EQ(COrv_WaveData::FrameToColumn(f, s.first, s.length, s.width), c) << c;
      } else {
        ASSERT_LE(COrv_WaveData::FrameToColumn(f, s.first, s.length, s.width), c) << c;
        // With fewer frames than columns, column c must lie in [column of f, column of f+1). For
        // the last frame, f+1 is one past the range, which maps to column 0 (see the check after
        // the loop), so width is added in that case.
        ASSERT_GT(COrv_WaveData::FrameToColumn(f + 1, s.first, s.length, s.width) + (f + 1 == s.first + s.length) * s.width, c) << c;
      }
    }
    // Column == width maps to the frame just past the range, the exclusive end.
    EXPECT_EQ(COrv_WaveData::ColumnToFrame(s.width, s.first, s.length, s.width), s.first + s.length);
    EXPECT_EQ(COrv_WaveData::FrameToColumn(s.first + s.length, s.first, s.length, s.width), 0) << "after the range";
  }
  // With zero columns there is nothing to divide by, and the range's first frame comes back.
  EXPECT_EQ(COrv_WaveData::ColumnToFrame(5, 100, 1000, 0), 100) << "no columns";
  EXPECT_EQ(COrv_WaveData::FrameToColumn(5, 0, 1000, 0), 0);
}

TEST(WaveData, PeaksCoverEveryFrameAndEveryColumn) {
  COrv_WaveData wave;
  // Silence with one full-scale sample on the last frame.
  ASSERT_TRUE(wave.Open(writeWave("spike.wav", 1000, [](int i) { return i == 999 ? 32767 : 0; })));
  std::vector<uint8_t> peaks;
  ASSERT_TRUE(wave.GetPeaks(0, 1000, 300, peaks));
  // The pane gets two bytes per column, a low value then a high value, so 300 columns give 600
  // bytes.
  ASSERT_EQ(peaks.size(), 600u);
  EXPECT_EQ(peaks[599], 255) << "the last frames lie in the last column";
  // Column 298 holds only silence, so its high byte is 128.
  EXPECT_EQ(peaks[597], 128);
  EXPECT_FALSE(wave.GetPeaks(0, 1000, 0, peaks)) << "no columns";

  // Zoomed in further than a frame per column, every column shows its frame.
  COrv_WaveData alternating;
  ASSERT_TRUE(alternating.Open(writeWave("alt.wav", 100, [](int i) { return i % 2 ? 20000 : -20000; })));
  ASSERT_TRUE(alternating.GetPeaks(10, 8, 400, peaks));
  for (int c = 0; c < 400; ++c) {
    // 8 frames over 400 columns gives each frame 50 columns. Column c shows frame 10 + c*8/400.
    const bool odd = (10 + c * 8 / 400) % 2 == 1;
    ASSERT_EQ(peaks[2 * c], odd ? 128 : 49) << c;
    // Each pair includes the silence line: +20000 (top byte 0x4E, +128 = 206) reads 128, 206, and
    // -20000 (top byte 0xB1 = -79, +128 = 49) reads 49, 128.
    ASSERT_EQ(peaks[2 * c + 1], odd ? 206 : 128) << c;
  }
}

TEST(WaveData, FilesThatAreNoPcmWaveOpenNothing) {
  // A float wave: consistent, but not PCM.
  std::string fmt;
  // The fields are format tag 3 and 1 channel, then 11025 Hz, a byte rate of 44100 (= 11025 * 4),
  // block align 4 and 32 bits. The header is self-consistent and is rejected only for its format
  // tag.
  for (uint16_t v : {uint16_t{3}, uint16_t{1}}) plat::riff::appendU16(fmt, v);
  plat::riff::appendU32(fmt, 11025);
  plat::riff::appendU32(fmt, 44100);
  plat::riff::appendU16(fmt, 4);
  plat::riff::appendU16(fmt, 32);
  std::string body = "WAVE" + plat::riff::chunkBytes(plat::riff::kFmtId, fmt) +
                     plat::riff::chunkBytes(plat::riff::kDataId, std::string(400, '\x11'));
  const fs::path floatWave = tvtest::sandbox().base / "float.wav";
  tvtest::writeFile(floatWave, plat::riff::chunkBytes(plat::riff::kRiffId, body));
  const fs::path empty = tvtest::sandbox().base / "empty.wav";
  ASSERT_FALSE(plat::riff::writeWavFile(empty, plat::riff::WavFormat::pcm(11025, 16, 1), ""));
  const fs::path text = tvtest::sandbox().base / "text.wav";
  tvtest::writeFile(text, "not a wave");
  // 16-bit PCM whose data is one byte: not one whole frame.
  std::string pcm;
  for (uint16_t v : {uint16_t{1}, uint16_t{1}}) plat::riff::appendU16(pcm, v);
  plat::riff::appendU32(pcm, 11025);
  plat::riff::appendU32(pcm, 22050);
  // Block align 2 with a data chunk of one byte leaves no whole frame.
  plat::riff::appendU16(pcm, 2);
  plat::riff::appendU16(pcm, 16);
  const fs::path partFrame = tvtest::sandbox().base / "part_frame.wav";
  tvtest::writeFile(partFrame, plat::riff::chunkBytes(plat::riff::kRiffId,
                                                      "WAVE" + plat::riff::chunkBytes(plat::riff::kFmtId, pcm) +
                                                          plat::riff::chunkBytes(plat::riff::kDataId, "\x11")));

  // Each file, including one that does not exist, must leave the model empty and make the dialog's
  // SetWave fail.
  for (const fs::path& p : {floatWave, empty, text, partFrame, tvtest::sandbox().base / "missing.wav"}) {
    COrv_WaveData wave;
    EXPECT_FALSE(wave.Open(p)) << p;
    EXPECT_EQ(wave.FrameCount(), 0u);
    EXPECT_EQ(wave.GetDuration(), 0.0);
    std::vector<uint8_t> peaks;
    EXPECT_FALSE(wave.GetPeaks(0, 10, 10, peaks));

    RecordingViewHost host;
    COrv_SpeechViewDlg dlg(&host);
    dlg.Create(COrv_SpeechViewDlg::kAudioId);
    EXPECT_FALSE(dlg.SetWave(p, nullptr)) << p;
    COrv_WaveformView& pane = dlg.OverviewPane();
    const QImage image = pane.grab().toImage();
    // The pane's interior is plain white and only its one-pixel edge is grey, so nothing of an
    // earlier or partial wave is drawn.
    for (int y = 1; y < image.height() - 1; ++y)
      for (int x = 1; x < image.width() - 1; ++x) ASSERT_EQ(rgb(image, x, y), 0xFFFFFFu) << p << " " << x << "," << y;
    EXPECT_EQ(rgb(image, 0, 0), 0x808080u) << "the edge alone";
    // Selections and segment picks are ignored while no wave is loaded.
    pane.SetSelection(10, 20);
    EXPECT_EQ(pane.SelectionLength(), 0) << "ignored without a wave";
    EXPECT_FALSE(pane.SelectSegment(1));
  }
}

// A pane 201 x 101 pixels (B = 100) showing the sine.
struct Pane : ::testing::Test {
  COrv_WaveformView pane;
  // The member initializer writes a fresh sine file for every test of this fixture.
  fs::path path = writeSine();
  void SetUp() override { pane.resize(201, 101); }
};

TEST_F(Pane, DrawsTheSineItsBoundaryAndTheSelection) {
  const std::vector<float> shares{30, 70};
  // Two shares, 30 and 70, place one boundary at 30 % of the 200 columns, that is x = 60, drawn in
  // green.
  ASSERT_TRUE(pane.LoadWave(path, 2, shares.data()));
  QImage image = pane.grab().toImage();
  // At a quarter the samples are high, so the line runs below the middle
  // (larger values lie lower); at three quarters above it.
  EXPECT_EQ(rgb(image, 50, 90), 0u);
  EXPECT_EQ(rgb(image, 50, 60), 0u);
  EXPECT_EQ(rgb(image, 50, 20), 0xFFFFFFu);
  EXPECT_EQ(rgb(image, 150, 10), 0u);
  EXPECT_EQ(rgb(image, 150, 80), 0xFFFFFFu);
  // Column 100 is half the wave, the sine's zero crossing, so the line passes through the vertical
  // middle.
  EXPECT_EQ(rgb(image, 100, 50), 0u) << "the zero crossing: the middle";
  EXPECT_EQ(rgb(image, 100, 10), 0xFFFFFFu);
  EXPECT_EQ(rgb(image, 60, 20), 0x00FF00u) << "the boundary at 30 %";
  EXPECT_EQ(rgb(image, 61, 20), 0xFFFFFFu);

  // 50..60 % spans x = 100..120; those columns are inverted, while 99 and 121 keep white.
  pane.SetSelection(50, 60);
  image = pane.grab().toImage();
  EXPECT_EQ(rgb(image, 110, 20), 0u) << "selected columns are inverted";
  EXPECT_EQ(rgb(image, 99, 20), 0xFFFFFFu);
  EXPECT_EQ(rgb(image, 121, 20), 0xFFFFFFu);
}

TEST_F(Pane, RepaintsTakeNoPeaksAndOutliveTheFile) {
  ASSERT_TRUE(pane.LoadWave(path, 0, nullptr));
  const QImage first = pane.grab().toImage();
  // Peaks are read once and kept per width. A repaint, even after the file is removed, draws from
  // the kept peaks.
  EXPECT_EQ(pane.PeakReads(), 1);
  fs::remove(path);
  EXPECT_EQ(pane.grab().toImage(), first);
  EXPECT_EQ(pane.PeakReads(), 1);
  pane.resize(150, 101);
  pane.grab();
  EXPECT_EQ(pane.PeakReads(), 2) << "another width takes new peaks";
  // A zero-sized pane must paint without failing.
  pane.resize(0, 0);
  pane.grab();
}

TEST_F(Pane, ZoomShowsTheSelectionOnly) {
  pane.SetZoom(true);
  ASSERT_TRUE(pane.LoadWave(path, 0, nullptr));
  pane.SetSelection(25, 50);
  // 25 % of 11025 truncates to frame 2756 and 50 % to 5512, and the zoomed pane displays exactly
  // that span.
  EXPECT_EQ(pane.DisplayedFirst(), 2756);
  EXPECT_EQ(pane.DisplayedLength(), 5512 - 2756);
  // The zoomed pane keeps no selection of its own; the span is its whole view.
  EXPECT_EQ(pane.SelectionLength(), 0);
  pane.SetSelection(40, 40);
  // An empty selection gives an empty view, drawn as a blank white middle row.
  EXPECT_EQ(pane.DisplayedLength(), 0);
  const QImage image = pane.grab().toImage();
  for (int x = 1; x < 200; ++x) ASSERT_EQ(rgb(image, x, 50), 0xFFFFFFu) << "an empty selection shows nothing";
}

TEST(SpeechView, MouseSelectionsReportPerCentsWithTheViewsId) {
  RecordingViewHost host;
  COrv_SpeechViewDlg dlg(&host);
  dlg.Create(COrv_SpeechViewDlg::kRecordingId);
  ASSERT_TRUE(dlg.SetWave(writeSine(), nullptr));
  COrv_WaveformView& overview = dlg.OverviewPane();
  const int y = overview.height() / 2;
  const int w = overview.width();

  drag(&overview, {w / 4, y}, {w / 2, y});
  const std::string forward = host.last();
  const float start = host.lastStart, end = host.lastEnd;
  drag(&overview, {w / 2, y}, {w / 4, y});
  EXPECT_EQ(host.last(), forward) << "right to left selects the same range";
  // One pixel of the overview is worth 100 / w per cent, so that much slack is allowed for the
  // start.
  EXPECT_NEAR(start, 25.0f, 100.0f / w);
  EXPECT_GT(end, start);
  EXPECT_EQ(forward.rfind("fragment 207 ", 0), 0u) << forward;
  // Both panes take the selection; the zoom pane shows it.
  EXPECT_EQ(overview.SelectionStart(), overview.Data().PercentToFrame(start));
  // The selection reaches both panes, and the zoom pane's view starts at the overview's selected
  // frame.
  EXPECT_EQ(dlg.ZoomPane().DisplayedFirst(), overview.SelectionStart());

  drag(&overview, {w / 2, y}, {w + 60, y});
  // Drags past either edge clamp to the wave's ends, 100 and 0 per cent.
  EXPECT_FLOAT_EQ(host.lastEnd, 100.0f) << "a drag past the right edge ends at the wave's end";
  drag(&overview, {w / 2, y}, {-60, y});
  EXPECT_FLOAT_EQ(host.lastStart, 0.0f);

  const size_t calls = host.calls.size();
  click(&overview, {w / 3, y});
  click(&overview, {0, y});  // left of the active area
  // A click is a drag of zero width, and a press left of the active area starts none, so neither
  // reports anything.
  EXPECT_EQ(host.calls.size(), calls) << "a click without a band selects nothing";
}

TEST(SpeechView, DoubleClicksRequestTheWaveOrTheFragment) {
  RecordingViewHost host;
  COrv_SpeechViewDlg dlg(&host);
  dlg.Create(COrv_SpeechViewDlg::kAudioId);
  ASSERT_TRUE(dlg.SetWave(writeSine(), nullptr));
  const QPoint mid(dlg.OverviewPane().width() / 2, dlg.OverviewPane().height() / 2);
  doubleClick(&dlg.OverviewPane(), mid);
  // With no selection, a double-click on the overview asks to play the whole wave; once a range is
  // selected it asks for the fragment.
  EXPECT_EQ(host.last(), "play 208") << "overview without a selection: the whole wave";
  dlg.SetSelection(10, 20);
  doubleClick(&dlg.OverviewPane(), mid);
  EXPECT_EQ(host.last(), "playFragment 208");
  doubleClick(&dlg.ZoomPane(), mid);
  EXPECT_EQ(host.last(), "playFragment 208") << "the zoom pane: the fragment";
  EXPECT_EQ(host.calls.size(), 3u) << "no selection is reported by a double-click";

  // With control id 0 the dialog sends nothing to the host.
  dlg.SetCtrlId(0);
  doubleClick(&dlg.ZoomPane(), mid);
  EXPECT_EQ(host.calls.size(), 3u) << "nothing is sent while the id is 0";
}

TEST(SpeechView, SegmentBarCellsColoursAndHits) {
  COrv_SegmentBar bar;
  bar.resize(101, 20);  // inner width 100
  // On an inner width of 100, the shares 25, 25 and 30 leave 20 % past the third cell, which
  // SegmentAt reports as segment 4.
  bar.SetShares({25, 25, 30});
  EXPECT_EQ(bar.CellColour(1), QColor(255, 255, 0));
  EXPECT_EQ(bar.CellColour(2), QColor(128, 128, 0));
  EXPECT_EQ(bar.CellColour(3), QColor(0, 0, 0));
  // Cell 2 spans columns 26..51, right after cell 1's 1..26.
  EXPECT_EQ(bar.CellColumns(2), std::make_pair(26, 51));
  struct Hit {
    int x, segment;
  } hits[] = {{1, 1}, {26, 1}, {27, 2}, {51, 2}, {52, 3}, {81, 3}, {90, 4}, {0, 4}};
  for (const Hit& h : hits) EXPECT_EQ(bar.SegmentAt(h.x), h.segment) << h.x;

  const QImage image = bar.grab().toImage();
  EXPECT_EQ(rgb(image, 10, 10), 0xFFFF00u);
  EXPECT_EQ(rgb(image, 40, 10), 0x808000u);
  EXPECT_EQ(rgb(image, 70, 10), 0x000000u);

  bar.SetShares({100});
  // Cells mark boundaries between shares, so a single share yields none.
  EXPECT_EQ(bar.Count(), 0) << "a single share makes no cells";
}

TEST(SpeechView, SegmentClicksSelectAndRequest) {
  RecordingViewHost host;
  COrv_SpeechViewDlg dlg(&host);
  dlg.Create(COrv_SpeechViewDlg::kAudioId);
  const std::vector<float> shares{25, 25, 50};
  ASSERT_TRUE(dlg.SetWave(writeSine(), &shares));
  EXPECT_EQ(dlg.SegmentCount(), 3);
  COrv_SegmentBar& bar = dlg.SegmentBar();
  ASSERT_TRUE(bar.isVisibleTo(&dlg));
  const int y = bar.height() / 2;
  const int x2 = (bar.CellColumns(2).first + bar.CellColumns(2).second) / 2;
  click(&bar, {x2, y});
  EXPECT_EQ(host.last(), "position 208 2");
  // Segment 2 covers 25..50 %, which is frames 2756 to 5512.
  EXPECT_EQ(dlg.OverviewPane().SelectionStart(), 2756);
  EXPECT_EQ(dlg.OverviewPane().SelectionLength(), 5512 - 2756);
  EXPECT_EQ(dlg.ZoomPane().DisplayedFirst(), 2756);
  doubleClick(&bar, {x2, y});
  EXPECT_EQ(host.last(), "playFrom 208 2");
  EXPECT_FALSE(dlg.OverviewPane().SelectSegment(4));
  EXPECT_FALSE(dlg.OverviewPane().SelectSegment(0));
}

TEST(SpeechView, LayoutFollowsTheSegmentCount) {
  // Inner width 412 minus a 6-pixel margin on each side leaves panes 400 wide at x = 6.
  const QRect inner(0, 0, 412, 300);  // B = 300, R = 6..406
  struct Row {
    int segments;
    QRect zoom, overview, bar;
  } rows[] = {
      {3, QRect(6, 6, 400, 181), QRect(6, 201, 400, 67), QRect(6, 272, 400, 20)},
      {1, QRect(6, 6, 400, 211), QRect(6, 231, 400, 61), QRect()},
      {0, QRect(6, 6, 400, 211), QRect(6, 231, 400, 61), QRect()},
  };
  for (const Row& r : rows) {
    const COrv_SpeechViewDlg::Layout l = COrv_SpeechViewDlg::ComputeLayout(inner, r.segments);
    EXPECT_EQ(l.zoom, r.zoom) << r.segments;
    EXPECT_EQ(l.overview, r.overview) << r.segments;
    EXPECT_EQ(l.segments, r.bar) << r.segments;
  }
  // Below the minimum size nothing turns inside out.
  const COrv_SpeechViewDlg::Layout tiny = COrv_SpeechViewDlg::ComputeLayout(QRect(0, 0, 10, 10), 3);
  // Below the minimum size the layout yields empty rectangles rather than negative ones.
  EXPECT_TRUE(tiny.zoom.isEmpty() && tiny.segments.isEmpty());

  RecordingViewHost host;
  COrv_SpeechViewDlg dlg(&host);
  EXPECT_EQ(dlg.minimumSize(), QSize(250, 150));
  EXPECT_EQ(dlg.Skin().MinWidth(), 250);
  EXPECT_GT(dlg.width(), 250) << "it opens larger than its minimum";
  EXPECT_EQ(dlg.windowTitle(), "SpeechView");
}

}  // namespace
