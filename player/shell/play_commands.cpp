/*
 * Runs the audio commands: it plays the book audio and the learner's recordings through one
 * wave-out engine, records takes, repeats a play after a delay in loop or sequence mode, and steps
 * Play All and Play Up To End through the Echomarks. Each start first stops everything, then plays
 * through the Echomark player or the recorded voice with a notify object of its own kind. A wave's
 * end is queued onto the UI dispatcher, where OnPlayEnded decides what to arm next. The counter
 * m_play, bumped by every stop, turns ends and watchdogs of older plays into no-ops. The weak
 * m_alive keeps posted callbacks from running once this object is gone, and every change of state
 * ends in changed(), which puts the button states on both panels.
 */
#include "player/shell/play_commands.h"

#include <algorithm>
#include <utility>

#include "platform/audio/mci_wave.h"
#include "platform/fs/file_io.h"
#include "platform/ui/message_box.h"
#include "player/audio/mci_record.h"
#include "player/audio/quote_player.h"
#include "player/audio/recorded_voice.h"
#include "player/audio/wave_out_wnd.h"
#include "player/shell/command_table.h"
#include "player/shell/frame_state.h"
#include "player/shell/panels.h"
#include "shared/language/orv_language.h"

using namespace play_cmd;

namespace {

constexpr int kStrPlayUpToEndError = 20006, kStrPlayUpToEndNoFile = 20007, kStrPlayUpToEndNoLoad = 20008;
constexpr int kStrLoadPlayedQuote = 20009;
constexpr int kStrNoSpeeds = 20010;
constexpr int kStrNoAudioDevice = 20058;
constexpr int kStrErrorCaption = 9002, kStrWarningCaption = 9003;
constexpr int kStrNormal = 9991, kStrSlow = 9992, kStrFast = 9993;

// The first "%d" of a text from a language module, filled in by hand: such
// texts are never handed to printf.
std::string fillNumber(std::string text, int number) {
  // Only the first "%d" is replaced, and a text without one comes back unchanged; for example "go
  // to %d" with 12 becomes "go to 12", while a second "%d" stays as it is.
  const auto at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

// Accepts 0 <= start <= end <= 100, so an empty fragment (start equal to end) passes; a NaN fails
// every comparison and is refused.
bool isPercentRange(float start, float end) { return start >= 0.0f && start <= end && end <= 100.0f; }

}  // namespace

// The end is not handled here but handed to queueEnd, so it runs later on the UI dispatcher;
// without a frame set, the end is dropped.
void COrv_PlayNotifyBase::OnWaveEnd(COrv_WavePlay*) {
  if (m_frame) m_frame->queueEnd(m_kind);
}

// Only single plays and recordings move a marker: book audio moves the audio selector's marker,
// and the recording moves the record selector's.
void COrv_PlayNotifyBase::OnWavePosition(double percent) {
  if (!m_frame) return;
  switch (m_kind) {
    case Kind::Play:
    case Kind::PlayFragment:
      m_frame->OnPlayPosition(percent);
      break;
    case Kind::Record:
    case Kind::RecordFragment:
      m_frame->OnRecordPosition(percent);
      break;
    case Kind::PlayAll:
    case Kind::PlayUpToEnd:
      break;  // a run shows no position: its Echomark is not the one shown
  }
}

COrv_PlayCommands::COrv_PlayCommands(COrv_WaveOutWnd& engine, COrv_MCIRecord& recorder,
                                     COrv_AudioPanel& audioPanel, COrv_SecondaryPanel& secondaryPanel,
                                     COrv_FrameState& state)
    : m_engine(engine),
      m_recorder(recorder),
      m_audioPanel(audioPanel),
      m_secondaryPanel(secondaryPanel),
      m_state(state) {
  // The setting is in seconds, with 2 when absent, so m_delayMs is 2000; arm() waits this long
  // before a repetition or the next step of a run.
  m_delayMs = m_state.GetInt(kSettingPlayWait, 2) * 1000;
  // Every notify object reports to this object, and each keeps its own Kind so that the end
  // handler knows which play finished.
  const std::initializer_list<COrv_PlayNotifyBase*> objects = {&m_playNotify, &m_playFragNotify, &m_playAllNotify,
                                                                &m_playUpToEndNotify, &m_recNotify, &m_recFragNotify};
  for (COrv_PlayNotifyBase* n : objects) n->SetFrame(this);
}

COrv_PlayCommands::~COrv_PlayCommands() {
  *m_alive = false;
  // A pending repetition is cancelled so that it never fires into an object being destroyed.
  if (m_timer) plat::audio::uiDispatcher().cancel(m_timer);
  unwatch();
  // No play may report to objects that are going.
  m_engine.Forget(&m_playAllWave);
  // The device is shut in the same order as StopPlayback does it: reset, unprepare the header,
  // close.
  if (m_engine.IsOpen()) {
    m_engine.Reset();
    m_engine.UnprepareHeader();
    m_engine.Close();
  }
}

// --- Registration ------------------------------------------------------------

void COrv_PlayCommands::Register(COrv_CommandTable& table) {
  using State = COrv_CommandTable::State;
  // A button's look follows its command's checked state: down while its
  // play runs, while paused, in loop or sequence mode, while recording.
  auto look = [this](int id, bool enabled) { return State{enabled, enabled && IsDown(id)}; };
  // Makes one state function per id: enabled only with a book, and down when IsDown says so.
  auto withBook = [this, look](int id) { return [this, look, id] { return look(id, HasBook()); }; };
  // Enabled only while the current Echomark has a file in its recording slot.
  auto withRecording = [this, look](int id) { return [this, look, id] { return look(id, RecordingAvailable()); }; };
  table.Add(kPlay, [this] { OnPlay(); }, withBook(kPlay));
  // Pause can be pressed only while a book play runs.
  table.Add(kPause, [this] { OnPause(); }, [this, look] { return look(kPause, HasBook() && m_playing); });
  table.Add(kPlayFragment, [this] { OnPlayFragment(); }, withBook(kPlayFragment));
  table.Add(kPlayAll, [this] { OnPlayAll(); }, withBook(kPlayAll));
  table.Add(kPlayUpToEnd, [this] { OnPlayUpToEnd(); }, withBook(kPlayUpToEnd));
  table.Add(kPlayLoop, [this] { OnPlayLoop(); }, withBook(kPlayLoop));
  // Sequence mode alternates book audio with the learner's recording, so it needs a recording.
  table.Add(kPlaySequence, [this] { OnPlaySequence(); }, withRecording(kPlaySequence));
  // The fragment keys take the position of the Echomark shown, never that
  // of a Play All run.
  auto whilePlayingShown = [this] { return State{HasBook() && m_playing && !m_playAllRunning, false}; };
  // Enabled only while a single play of the shown Echomark runs, since the keys read the engine's
  // position.
  table.Add(kFragmentStart, [this] { OnSetFragmentStart(); }, whilePlayingShown);
  table.Add(kFragmentEnd, [this] { OnSetFragmentEnd(); }, whilePlayingShown);
  table.Add(kSpeedNormal, [this] { OnSpeedNormal(); }, withBook(kSpeedNormal));
  table.Add(kSpeedFast, [this] { OnSpeedFast(); }, withBook(kSpeedFast));
  table.Add(kSpeedSlow, [this] { OnSpeedSlow(); }, withBook(kSpeedSlow));
  // The three speed button ids all open the speed menu through OnSpeedButton.
  for (int id : {kSpeedButtonNormal, kSpeedButtonFast, kSpeedButtonSlow})
    table.Add(id, [this] { OnSpeedButton(); }, withBook(id));

  table.Add(kRecord, [this] { OnRecord(); }, withBook(kRecord));
  table.Add(kRecordingPlay, [this] { OnRecordingPlay(); }, withRecording(kRecordingPlay));
  table.Add(kRecordingFragment, [this] { OnRecordingFragment(); }, withRecording(kRecordingFragment));
  // Both stop buttons run the same stop, which also ends a take.
  table.Add(kRecordingStop, [this] { OnStop(); }, withBook(kRecordingStop));
  table.Add(kStop, [this] { OnStop(); }, withBook(kStop));
  // One pause button serves both a running take and a play of the recording.
  table.Add(kRecordingPause, [this] { OnRecordingPause(); },
            [this, look] { return look(kRecordingPause, HasBook() && (m_recording || m_recordingPlaying)); });
}

// --- Helpers ----------------------------------------------------------------------

std::string COrv_PlayCommands::text(int id) const {
  // The text is loaded on each call in the current interface language, so a language change
  // reaches the next message without registering again.
  return COrv_Language(m_state.GetInterfaceLanguage()).LoadString(id);
}

void COrv_PlayCommands::showError(int stringId) {
  // Every error uses the same caption and hand icon.
  plat::ui::MessageBox(text(stringId), text(kStrErrorCaption), plat::ui::MB_ICONHAND);
}

// The play buttons exclude one another through m_activeButton: only the one that started the
// running play is down.
bool COrv_PlayCommands::IsDown(int id) const {
  switch (id) {
    case kPlay:
    case kPlayFragment:
    case kPlayAll:
    case kPlayUpToEnd:
    case kRecordingPlay:
    case kRecordingFragment:
      return m_activeButton == id;
    case kPause: return m_playbackPaused;
    case kPlayLoop: return m_loop;
    case kPlaySequence: return m_sequence;
    case kRecord: return m_recording;
    // Down for either a paused take or a paused play of the recording.
    case kRecordingPause: return m_recordingPaused || m_recordingPlaybackPaused;
    default: return false;
  }
}

// Both panels get every id, since each ignores the ids it lacks.
void COrv_PlayCommands::changed() {
  // Each id stands on one panel only; the other panel ignores it.
  for (int id : {kPlay, kPause, kPlayFragment, kPlayAll, kPlayUpToEnd, kPlayLoop, kPlaySequence, kRecord,
                 kRecordingPlay, kRecordingFragment, kRecordingPause}) {
    m_audioPanel.SetButtonState(id, IsDown(id));
    m_secondaryPanel.SetButtonState(id, IsDown(id));
  }
  // The listener is called after the buttons are set, so it sees the new state.
  if (m_listener) m_listener();
}

// An empty slot file name means the current Echomark has no recording.
bool COrv_PlayCommands::RecordingAvailable() const {
  if (!HasBook()) return false;
  return !m_book->Voice().GetSlotFile(m_book->CurrentQuote()).empty();
}

// --- Plays ------------------------------------------------------------------------

bool COrv_PlayCommands::startPlay(int button, bool fragment) {
  // Refused without a book.
  if (!HasBook()) return false;
  // Stopping first bumps m_play, so an end queued by the previous play is ignored.
  StopAll();
  COrv_QuotePlayer& player = m_book->QuotePlayer();
  COrv_WaveNotifyObj* notify = fragment ? static_cast<COrv_WaveNotifyObj*>(&m_playFragNotify) : &m_playNotify;
  // A whole play covers 0 to 100 per cent; a fragment play uses the fragment the player holds.
  const bool ok = fragment ? player.PlayFragment(&m_engine, notify) : player.PlayRange(0.0f, 100.0f, &m_engine, notify);
  if (ok) {
    m_playing = true;
    m_activeButton = button;
    // The watchdog waits the wave's length plus a margin; see watch.
    watch(player.Wave().GetDurationSeconds());
  }
  // changed runs on failure as well, so the buttons show that nothing plays.
  changed();
  return ok;
}

bool COrv_PlayCommands::startRecordingPlay(int button, bool fragment) {
  if (!HasBook()) return false;
  StopAll();
  COrv_RecordedVoice& voice = m_book->Voice();
  const int n = m_book->CurrentQuote();
  // The wave holds the take of the slot selected last: make it this
  // Echomark's before playing.
  const std::string file = voice.GetSlotFile(n);
  bool ok = !file.empty();
  // The slot is selected again only when the voice holds another Echomark's slot, has no wave
  // loaded, or has a wave from another file; for example, after a take on Echomark 3 and a move to
  // 5, the current slot is 3, so SelectSlot(5) loads take 5.
  if (ok && (voice.GetCurrentSlot() != n || !voice.GetWave().IsLoaded() || voice.GetWave().GetPath() != file))
    ok = voice.SelectSlot(n);
  if (ok) {
    COrv_WaveNotifyObj* notify = fragment ? static_cast<COrv_WaveNotifyObj*>(&m_recFragNotify) : &m_recNotify;
    ok = fragment ? voice.PlayFragment(&m_engine, notify) : voice.PlayRange(0.0f, 100.0f, &m_engine, notify);
  }
  if (ok) {
    m_recordingPlaying = true;
    m_activeButton = button;
    watch(voice.GetWave().GetDurationSeconds());
  }
  changed();
  return ok;
}

void COrv_PlayCommands::OnPlay() {
  // A play the learner starts resets the counter to 1, so in sequence mode the counterpart plays
  // once after it (see OnPlayEnded).
  m_sequenceCounter = 1;
  startPlay(kPlay, false);
}

void COrv_PlayCommands::OnPlayFragment() {
  m_sequenceCounter = 1;
  startPlay(kPlayFragment, true);
}

void COrv_PlayCommands::OnRecordingPlay() {
  m_sequenceCounter = 1;
  startRecordingPlay(kRecordingPlay, false);
}

void COrv_PlayCommands::OnRecordingFragment() {
  m_sequenceCounter = 1;
  startRecordingPlay(kRecordingFragment, true);
}

// Returns early rather than let OnPlay's stop cancel a repetition that is already armed.
void COrv_PlayCommands::RestartPlay() {
  if (IsDelayedPlayPending()) return;
  OnPlay();
}

// Does nothing without an open device.
void COrv_PlayCommands::OnPause() {
  if (!m_engine.IsOpen()) return;
  if (m_playbackPaused) {
    m_playbackPaused = false;
    m_engine.Restart();
    // Resuming arms the watchdog again with the full duration, since the part already played is
    // not counted.
    watch(m_watchSeconds);
  } else {
    m_playbackPaused = true;
    m_engine.Pause();
    // Pausing drops the watchdog, so a long pause is never taken for a stalled device.
    unwatch();
  }
  changed();
}

void COrv_PlayCommands::OnPlayLoop() { SetLoopMode(!m_loop); }

void COrv_PlayCommands::SetLoopMode(bool on) {
  m_loop = on;
  changed();
}

// Without a recording the press is ignored and the mode stays as it is.
void COrv_PlayCommands::OnPlaySequence() {
  if (!RecordingAvailable()) return;
  m_sequence = !m_sequence;
  changed();
}

void COrv_PlayCommands::SetSequenceMode(bool on) {
  // On is kept only when the current Echomark has a recording.
  m_sequence = on && RecordingAvailable();
  changed();
}

void COrv_PlayCommands::RefreshSpeechViews() {
  m_views->RefreshSpeechView(COrv_PlayViews::kAudioSpeechView);
  m_views->RefreshSpeechView(COrv_PlayViews::kRecordSpeechView);
}

void COrv_PlayCommands::OnQuoteChanged() {
  // A new Echomark without a recording leaves sequence mode; loop mode stays.
  if (!RecordingAvailable()) m_sequence = false;
  changed();
}

// --- The end of a play and the repetition timer -----------------------------------

void COrv_PlayCommands::queueEnd(Kind kind) {
  // The device's own callback is still on the stack: the end runs later,
  // when stopping closes nothing under it.
  std::weak_ptr<bool> alive = m_alive;
  // The play counter at queue time lets OnPlayEnded see whether a stop or a new play came in
  // between.
  const uint64_t play = m_play;
  plat::audio::uiDispatcher().post([this, alive, kind, play] {
    if (alive.lock()) OnPlayEnded(kind, play);
  });
}

// A dispatcher callback for the end of one wave, with the play counter it was queued under.
void COrv_PlayCommands::OnPlayEnded(Kind kind, uint64_t play) {
  // A stop or a new play since the end was queued has replaced that play.
  if (play != m_play) return;
  // One Echomark of a run has ended. StopAll closes the device but keeps the run's current and
  // first numbers, so the armed step goes on with the next Echomark after the delay.
  if (kind == Kind::PlayAll || kind == Kind::PlayUpToEnd) {
    StopAll();
    arm(kind == Kind::PlayAll ? Pending::PlayAllStep : Pending::PlayUpToEndStep);
    changed();
    return;
  }
  // "same" repeats the kind that ended, and "other" is its counterpart: book audio against
  // recording, whole against fragment. A whole book play maps to a whole recording play.
  Pending same = Pending::Play, other = Pending::RecordingPlay;
  switch (kind) {
    case Kind::PlayFragment:
      same = Pending::PlayFragment;
      other = Pending::RecordingFragment;
      break;
    case Kind::Record:
      same = Pending::RecordingPlay;
      other = Pending::Play;
      break;
    case Kind::RecordFragment:
      same = Pending::RecordingFragment;
      other = Pending::PlayFragment;
      break;
    default:
      break;
  }
  // A sequence needs a recording of the Echomark shown.
  const bool sequence = m_sequence && RecordingAvailable();
  // This stop must come before arm: StopPlayback cancels the timer and clears m_pending, so arming
  // first would be undone.
  StopAll();
  // In loop mode a sequence alternates forever: Play ends and arms RecordingPlay, its end
  // (Kind::Record) arms Play, and so on. Without a sequence, the same play repeats.
  if (m_loop) {
    arm(sequence ? other : same);
  } else if (sequence) {
    // Without loop mode the counterpart plays once. The learner's play set the counter to 1, so
    // the counterpart is armed and the counter goes to 2; when the counterpart ends, the counter
    // drops back to 1 and nothing is armed.
    if (m_sequenceCounter == 1) {
      arm(other);
      m_sequenceCounter = 2;
    } else {
      --m_sequenceCounter;
    }
  }
  changed();
}

// Replaces any repetition already armed; only one action waits at a time.
void COrv_PlayCommands::arm(Pending action) {
  plat::audio::Dispatcher& ui = plat::audio::uiDispatcher();
  if (m_timer) ui.cancel(m_timer);
  m_pending = action;
  std::weak_ptr<bool> alive = m_alive;
  m_timer = ui.post(
      [this, alive] {
        if (alive.lock()) onTimer();
      },
      static_cast<int64_t>(std::max(0, m_delayMs)) * 1000);
}

void COrv_PlayCommands::onTimer() {
  // Timer and action are cleared before starting: the start functions stop everything, which would
  // otherwise cancel this same timer id and wipe the action.
  m_timer = 0;
  const Pending action = m_pending;
  m_pending = Pending::None;
  switch (action) {
    case Pending::Play:
      startPlay(kPlay, false);
      break;
    case Pending::PlayFragment:
      startPlay(kPlayFragment, true);
      break;
    case Pending::RecordingPlay:
      startRecordingPlay(kRecordingPlay, false);
      break;
    case Pending::RecordingFragment:
      startRecordingPlay(kRecordingFragment, true);
      break;
    case Pending::PlayAllStep:
      // Passing 0 makes playAllStep move on to the next Echomark of the run.
      playAllStep(kPlayAll, 0);
      break;
    case Pending::PlayUpToEndStep:
      playAllStep(kPlayUpToEnd, 0);
      break;
    case Pending::None:
      break;
  }
  changed();
}

// Watches a play for a device that never reports its end.
void COrv_PlayCommands::watch(double seconds) {
  unwatch();
  m_watchSeconds = seconds;
  std::weak_ptr<bool> alive = m_alive;
  const uint64_t play = m_play;
  // The deadline is the duration plus kStallMarginMs; a 3.5 s wave waits 3,500,000 µs plus the
  // margin times 1000, and a negative duration counts as 0.
  const int64_t us = static_cast<int64_t>(std::max(0.0, seconds) * 1e6) + int64_t{kStallMarginMs} * 1000;
  m_watchdog = plat::audio::uiDispatcher().post(
      [this, alive, play] {
        if (alive.lock()) onStalled(play);
      },
      us);
}

// Cancels the watchdog, if one is posted, and forgets its id.
void COrv_PlayCommands::unwatch() {
  if (m_watchdog) plat::audio::uiDispatcher().cancel(m_watchdog);
  m_watchdog = 0;
}

void COrv_PlayCommands::onStalled(uint64_t play) {
  m_watchdog = 0;
  // A watchdog from an older play does nothing.
  if (play != m_play) return;
  // The device took the play and never handed it back: whatever it was,
  // nothing would end it, and every command must be usable again.
  StopAll();
  plat::ui::MessageBox(text(kStrNoAudioDevice), text(kStrErrorCaption), plat::ui::MB_ICONHAND);
}

// --- Play All and Play Up To End ----------------------------------------------

void COrv_PlayCommands::OnPlayAll() {
  // Play All always starts at Echomark 1.
  if (!HasBook()) return;
  StopAll();
  playAllStep(kPlayAll, 1);
  changed();
}

void COrv_PlayCommands::OnPlayUpToEnd() {
  if (!HasBook()) return;
  StopAll();
  // Play Up To End starts at the Echomark shown.
  playAllStep(kPlayUpToEnd, m_book->CurrentQuote());
  changed();
}

// A start number other than 0 begins a run there; 0 moves on to the next Echomark. Returns false
// when the run ends or fails.
bool COrv_PlayCommands::playAllStep(int command, int startNumber) {
  if (!HasBook()) return false;
  const bool all = command == kPlayAll;
  const int count = m_book->QuoteCount();
  if (startNumber != 0) {
    m_playAllRunning = true;
    m_playAllNumber = m_playAllFirst = startNumber;
    const int speedId = m_audioPanel.GetSpeedButtonId();
    // The run's speed is taken once from the speed button: fast gives 1, slow -1, anything else 0.
    m_playAllSpeed = speedId == kSpeedButtonFast ? 1 : speedId == kSpeedButtonSlow ? -1 : 0;
  } else if (++m_playAllNumber > count) {
    if (!m_loop) {
      StopAll();
      return false;
    }
    m_playAllNumber = m_playAllFirst;
  }
  // Stops everything and shows the message that belongs to the command that is running.
  auto fail = [&](int playAllText, int upToEndText) {
    StopAll();
    plat::ui::AppMessageBox(text(all ? playAllText : upToEndText), plat::ui::MB_ICONHAND);
    return false;
  };
  // The run uses a bundle of its own, emptied so that no wave of the previous step lingers.
  m_playAllBundle.ClearAll();
  if (!m_book->LoadQuoteWaves(m_playAllBundle, m_playAllNumber))
    return fail(kStrPlayAllError, kStrPlayUpToEndError);
  std::filesystem::path path = m_playAllBundle.Waves().GetWaveFile(m_playAllSpeed);
  // Falls back to the normal-speed file when the Echomark has none at the run's speed.
  if (path.empty()) path = m_playAllBundle.Waves().GetWaveFile(0);
  if (path.empty()) return fail(kStrPlayAllNoFile, kStrPlayUpToEndNoFile);
  if (!m_playAllWave.LoadFile(path, false, true)) return fail(kStrPlayAllNoLoad, kStrPlayUpToEndNoLoad);
  COrv_WaveNotifyObj* notify = all ? static_cast<COrv_WaveNotifyObj*>(&m_playAllNotify) : &m_playUpToEndNotify;
  // A failed start of the play stops without a message.
  if (!m_playAllWave.PlayAll(&m_engine, notify, true)) {
    StopAll();
    return false;
  }
  m_playing = true;
  // Set again because the stop in OnPlayEnded cleared it between steps.
  m_playAllRunning = true;
  m_activeButton = command;
  watch(m_playAllWave.GetDurationSeconds());
  return true;
}

void COrv_PlayCommands::endPlayAll(bool askToLoad) {
  m_playAllWave.Clear();
  m_playAllBundle.ClearAll();
  m_playAllRunning = false;
  // Asks only when asked to, with a book open, and when the run was playing another Echomark than
  // the one shown.
  if (!askToLoad || !HasBook() || m_book->CurrentQuote() == m_playAllNumber) return;
  const int n = m_playAllNumber;
  // Yes makes the run's last Echomark the current one.
  if (plat::ui::MessageBox(fillNumber(text(kStrLoadPlayedQuote), n), text(kStrWarningCaption),
                           plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES)
    m_book->GoToQuote(n);
}

// --- Stopping ---------------------------------------------------------------------

void COrv_PlayCommands::StopAll(bool askToLoad) {
  // Playback is stopped before recording, so a take is saved with the device already free.
  StopPlayback(askToLoad);
  StopRecording();
}

void COrv_PlayCommands::StopPlayback(bool askToLoad) {
  if (m_engine.IsOpen()) {
    m_engine.Reset();
    m_engine.UnprepareHeader();
    m_engine.Close();
  }
  // Every end and watchdog queued under an older counter now does nothing.
  ++m_play;
  unwatch();
  m_playing = false;
  m_recordingPlaying = false;
  // A stop also cancels an armed repetition or run step.
  if (m_timer) plat::audio::uiDispatcher().cancel(m_timer);
  m_timer = 0;
  m_pending = Pending::None;
  releasePlayButtons();
  if (m_playAllRunning) {
    // The buttons show the stop before the learner is asked whether to
    // load the Echomark that was playing.
    changed();
    endPlayAll(askToLoad);
  }
  // The play markers go back to the start in the views.
  m_views->ResetPlayMarkers();
  changed();
}

void COrv_PlayCommands::releasePlayButtons() {
  m_activeButton = 0;
  m_playbackPaused = false;
}

void COrv_PlayCommands::StopRecording() {
  // A running take is saved before the recorder closes.
  if (m_recording) saveTake();
  if (m_recorder.IsOpen()) m_recorder.Close();
  m_recording = false;
  releaseRecordButtons();
  // After a book opens with this setting at 1, the first stop that finds a recording turns
  // sequence mode on. The flag clears only then, so it waits through stops made without a take.
  if (m_bookJustOpened && m_state.GetInt(kSettingInitPlayRecSequence) == 1 && RecordingAvailable()) {
    m_sequence = true;
    m_bookJustOpened = false;
  }
  changed();
}

void COrv_PlayCommands::releaseRecordButtons() {
  // Only a recording play button is released; a book-audio button stays as it is.
  if (m_activeButton == kRecordingPlay || m_activeButton == kRecordingFragment) m_activeButton = 0;
  m_recordingPaused = m_recordingPlaybackPaused = false;
}

// --- Recording ----------------------------------------------------------------------

void COrv_PlayCommands::OnRecord() {
  if (!HasBook()) return;
  StopAll();
  // Opens input device 0.
  if (!m_recorder.Open(0)) {
    // No input device (or none that records this format): say so, and
    // leave every command usable.
    m_recorder.ShowMCIError(plat::audio::MCIERR_HARDWARE, "MCI_OPEN");
    StopAll();
    return;
  }
  // A failing record shows its own message.
  if (!m_recorder.Record()) {
    StopAll();
    return;
  }
  m_recording = true;
  // The Echomark is remembered so that the take is stored there even if the learner moves on while
  // recording.
  m_takeQuote = m_book->CurrentQuote();
  watchTake(0, 0);
  changed();
}

// Checks the take's length every kTakeWatchMs; stillMs is how long it has stood still while
// capturing.
void COrv_PlayCommands::watchTake(uint32_t lastMs, int stillMs) {
  unwatch();
  std::weak_ptr<bool> alive = m_alive;
  m_watchdog = plat::audio::uiDispatcher().post(
      [this, alive, lastMs, stillMs] {
        if (!alive.lock()) return;
        m_watchdog = 0;
        if (!m_recording) return;
        const uint32_t now = m_recorder.TakeLengthMs();
        // A paused take, or one that reached its end, captures nothing by
        // design.
        const bool waiting = now == lastMs && m_recorder.IsCapturing();
        // Grows by kTakeWatchMs per unchanged check and goes back to 0 when the length grows or
        // nothing is captured.
        const int still = waiting ? stillMs + kTakeWatchMs : 0;
        // After enough unchanged checks to reach kStallMarginMs, the take is marked stalled and
        // the stop saves it and reports the lost device.
        if (still < kStallMarginMs) {
          watchTake(now, still);
          return;
        }
        m_takeStalled = true;
        StopAll();
      },
      int64_t{kTakeWatchMs} * 1000);
}

void COrv_PlayCommands::saveTake() {
  // A recorder whose input went away under way still holds what it
  // captured before: that take is stored first, then the loss is told once.
  unwatch();
  // Reads and clears the stall flag, so a stall is reported once.
  const bool stalled = std::exchange(m_takeStalled, false);
  const bool deviceLost = !m_recorder.Stop() || stalled;
  m_recording = false;
  m_recordingPaused = false;
  // A lost device gets its own message, so an empty save is then not reported too.
  const int message = storeTake(!deviceLost);
  // The buttons show the take ended before a box tells anything of it.
  changed();
  if (deviceLost) showError(kStrNoAudioDevice);
  // The device message comes first, then any message about storing.
  if (message) showError(message);
}

int COrv_PlayCommands::storeTake(bool tellEmpty) {
  // A take stopped before any sound came, or a moment after (Record and
  // Stop pressed in one go), holds no speech: it is no failed save, there
  // is nothing to keep, and the slot keeps the take it had.
  if (m_recorder.IsOpen() && m_recorder.TakeLengthMs() < kShortestTakeMs) return 0;
  const std::string path = m_recorder.SaveToTempFile();
  // An empty path is reported only when asked to; otherwise nothing is kept, silently.
  if (path.empty()) return tellEmpty ? kStrTakeNotSaved : 0;
  // With no book left, the temporary file is deleted and nothing is stored.
  if (!HasBook()) {
    plat::fs::removeFile(path);
    return 0;
  }
  // The take belongs to the Echomark it was recorded on.
  const COrv_RecordedVoice::TakeResult result = m_book->Voice().ReplaceTake(path, m_takeQuote);
  // The recording speech view is redrawn only when the slot now holds a take.
  if (result == COrv_RecordedVoice::TakeResult::Kept || result == COrv_RecordedVoice::TakeResult::Restored)
    m_views->RefreshSpeechView(COrv_PlayViews::kRecordSpeechView);
  // The result's message id, which saveTake shows when it is not 0.
  return COrv_RecordedVoice::MessageFor(result);
}

void COrv_PlayCommands::OnStop() {
  // A running take is saved by the stop itself; only a stop of the book
  // audio may offer to go to the Echomark a run was playing.
  StopAll(!m_recording);
}

void COrv_PlayCommands::OnRecordingPause() {
  // A running take takes precedence over a play of the recording.
  if (m_recording) {
    if (m_recordingPaused) {
      m_recordingPaused = false;
      m_recorder.Resume();
    } else {
      m_recordingPaused = true;
      m_recorder.Pause();
    }
  } else if (m_recordingPlaying) {
    if (m_recordingPlaybackPaused) {
      m_recordingPlaybackPaused = false;
      m_engine.Restart();
      // As in OnPause, resuming watches the full duration again and pausing drops the watchdog.
      watch(m_watchSeconds);
    } else {
      m_recordingPlaybackPaused = true;
      m_engine.Pause();
      unwatch();
    }
  }
  changed();
}

// --- Fragment keys ------------------------------------------------------------------

void COrv_PlayCommands::OnSetFragmentStart() { setFragmentPosition(true); }
void COrv_PlayCommands::OnSetFragmentEnd() { setFragmentPosition(false); }

void COrv_PlayCommands::setFragmentPosition(bool start) {
  if (!HasBook() || !m_playing || m_playAllRunning) return;
  const double played = m_engine.GetPositionPercent();
  // A negative position means the engine cannot tell, and the key is ignored.
  if (played < 0.0) return;
  // The engine counts from the start of the range it plays.
  const float p = static_cast<float>(std::min(100.0, m_engine.GetStartPercent() + played));
  float s = 0.0f, e = 100.0f;
  m_book->GetQuoteFragment(&s, &e);
  if (start) {
    // A start at or past the fragment's end widens the end to 100; for example, 10–40 with the key
    // at 55 gives 55–100.
    if (e <= p) e = 100.0f;
    SetFragmentFromView(p, e, kFragmentStart);
  } else {
    // An end at or before the start moves the start to 0; for example, 30–60 with the key at 20
    // gives 0–20.
    if (p <= s) s = 0.0f;
    SetFragmentFromView(s, p, kFragmentEnd);
  }
}

// --- Speeds ----------------------------------------------------------------------

void COrv_PlayCommands::selectSpeed(int speed) {
  if (!HasBook()) return;
  // The panel's speed button shows the choice first.
  if (speed > 0)
    m_audioPanel.SetFastSpeedButton();
  else if (speed < 0)
    m_audioPanel.SetSlowSpeedButton();
  else
    m_audioPanel.ResetSpeedButton();
  COrv_QuotePlayer& player = m_book->QuotePlayer();
  // A run keeps the speed it started with.
  if (m_playAllRunning) {
    // The run keeps its own speed; the Echomark shown takes the new one
    // when it loads next.
    player.SetSpeedIndex(speed);
    return;
  }
  // A running play is stopped with the offer to load, before the player reloads the wave at the
  // new speed.
  if (m_playing) StopAll(true);
  player.SelectSpeed(speed);
  m_views->RefreshSpeechView(COrv_PlayViews::kAudioSpeechView);
  changed();
}

void COrv_PlayCommands::SetPlaySpeed(int speed) {
  if (!HasBook()) return;
  const uint32_t status = m_book->QuoteStatus();
  // Status 0 leaves the speed alone.
  if (status == 0) return;
  // An Echomark without fast and slow files is forced to normal; other values are clamped, so 5
  // becomes 1.
  selectSpeed((status & kStatusHasSpeeds) == 0 ? 0 : std::clamp(speed, -1, 1));
}

// Lists the speeds other than the one shown, in the order fast, normal, slow; all three when the
// button shows none of them.
std::vector<COrv_SpeedMenuItem> COrv_PlayCommands::BuildSpeedMenu() const {
  const int shown = m_audioPanel.GetSpeedButtonId();
  std::vector<COrv_SpeedMenuItem> items;
  if (shown != kSpeedButtonFast) items.push_back({text(kStrFast), kSpeedFast});
  if (shown != kSpeedButtonNormal) items.push_back({text(kStrNormal), kSpeedNormal});
  if (shown != kSpeedButtonSlow) items.push_back({text(kStrSlow), kSpeedSlow});
  return items;
}

void COrv_PlayCommands::OnSpeedButton() {
  if (!HasBook()) return;
  if ((m_book->QuoteStatus() & kStatusHasSpeeds) == 0) {
    // An Echomark without speeds goes to normal and says why.
    OnSpeedNormal();
    plat::ui::AppMessageBox(text(kStrNoSpeeds), plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  // Changing speed during a run or before an armed repetition only beeps.
  if (m_playAllRunning || IsDelayedPlayPending()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  // Without a popup the choice is 0, and nothing changes.
  const int chosen = m_popup ? m_popup(BuildSpeedMenu()) : 0;
  if (chosen == kSpeedFast) OnSpeedFast();
  else if (chosen == kSpeedNormal) OnSpeedNormal();
  else if (chosen == kSpeedSlow) OnSpeedSlow();
}

// --- Requests of the views ----------------------------------------------------------

bool COrv_PlayCommands::RequestPlay(int id) {
  switch (id) {
    case kSoFarPane:
    case COrv_PlayViews::kAudioSelector:
    case COrv_PlayViews::kAudioSpeechView:
      // A pending repetition refuses the request.
      if (IsDelayedPlayPending()) return false;
      OnPlay();
      return true;
    case COrv_PlayViews::kRecordSelector:
    case COrv_PlayViews::kRecordSpeechView:
      // The recording views are answered without starting a play.
      return true;
    default:
      return false;
  }
}

bool COrv_PlayCommands::RequestPlayFrom(int segment, int id) {
  switch (id) {
    case kSoFarPane:
    case COrv_PlayViews::kAudioSelector:
    case COrv_PlayViews::kAudioSpeechView:
      break;
    case COrv_PlayViews::kRecordSelector:
    case COrv_PlayViews::kRecordSpeechView:
      return true;
    default:
      return false;
  }
  // An armed repetition takes the request without playing.
  if (IsDelayedPlayPending()) return true;
  if (!HasBook()) return false;
  // Whatever plays, the book audio or the learner's recording, stops.
  StopAll();
  m_sequenceCounter = 1;
  // The chosen segment becomes the fragment; the other audio view is told, since the asking view
  // already shows it.
  if (m_book->SelectQuoteAudio(segment)) {
    float s = 0.0f, e = 100.0f;
    m_book->GetQuoteFragment(&s, &e);
    for (int view : {COrv_PlayViews::kAudioSelector, COrv_PlayViews::kAudioSpeechView})
      if (view != id) m_views->SetFragment(view, s, e);
  }
  // Played with the fragment notify, so its end repeats or alternates as a fragment play does.
  if (m_book->QuotePlayer().PlaySegment(segment, &m_engine, &m_playFragNotify)) {
    m_playing = true;
    m_activeButton = kPlayFragment;
    watch(m_book->QuotePlayer().Wave().GetDurationSeconds());
  }
  changed();
  // True even when the segment could not play.
  return true;
}

bool COrv_PlayCommands::RequestPlayFragment(int id) {
  switch (id) {
    case COrv_PlayViews::kAudioSelector:
    case COrv_PlayViews::kAudioSpeechView:
      // The audio views get true even when an armed repetition keeps the play from starting.
      if (!IsDelayedPlayPending()) OnPlayFragment();
      return true;
    case COrv_PlayViews::kRecordSelector:
    case COrv_PlayViews::kRecordSpeechView:
      PlayRecordingFragmentFromView();
      return true;
    default:
      return false;
  }
}

bool COrv_PlayCommands::PlayRecordingFromView() {
  if (IsDelayedPlayPending()) return false;
  OnRecordingPlay();
  return true;
}

bool COrv_PlayCommands::PlayRecordingFragmentFromView() {
  if (IsDelayedPlayPending()) return false;
  OnRecordingFragment();
  return true;
}

bool COrv_PlayCommands::SetFragmentFromView(float start, float end, int id) {
  bool audio = false;
  switch (id) {
    case COrv_PlayViews::kAudioSelector:
    case COrv_PlayViews::kAudioSpeechView:
    // The fragment keys count as the audio side, and being neither view, both audio views get the
    // new fragment.
    case kFragmentStart:
    case kFragmentEnd:
      audio = true;
      break;
    case COrv_PlayViews::kRecordSelector:
    case COrv_PlayViews::kRecordSpeechView:
      break;
    default:
      return false;
  }
  // A range outside 0–100, or with start after end, is refused before anything is stored.
  if (!HasBook() || !isPercentRange(start, end)) return false;
  const int selector = audio ? COrv_PlayViews::kAudioSelector : COrv_PlayViews::kRecordSelector;
  const int speechView = audio ? COrv_PlayViews::kAudioSpeechView : COrv_PlayViews::kRecordSpeechView;
  const bool stored = audio ? m_book->SetQuoteFragment(start, end) : m_book->SetRecordFragment(start, end);
  if (!stored) return false;
  // The view that set the fragment already shows it, so only the others are told.
  if (id != selector) m_views->SetFragment(selector, start, end);
  if (id != speechView) m_views->SetFragment(speechView, start, end);
  return true;
}

bool COrv_PlayCommands::SetPositionFromView(int segment, int id) {
  // Only the audio views can pick a segment.
  if (id != COrv_PlayViews::kAudioSelector && id != COrv_PlayViews::kAudioSpeechView) return false;
  if (!HasBook()) return false;
  if (m_book->SelectQuoteAudio(segment)) {
    float s = 0.0f, e = 100.0f;
    m_book->GetQuoteFragment(&s, &e);
    for (int view : {COrv_PlayViews::kAudioSelector, COrv_PlayViews::kAudioSpeechView})
      if (view != id) m_views->SetFragment(view, s, e);
  }
  // True even when the segment could not be selected.
  return true;
}

// --- Reports ----------------------------------------------------------------------

void COrv_PlayCommands::OnPlayPosition(double percent) { m_views->SetPlayMarker(COrv_PlayViews::kAudioSelector, percent); }

void COrv_PlayCommands::OnRecordPosition(double percent) {
  m_views->SetPlayMarker(COrv_PlayViews::kRecordSelector, percent);
}

bool COrv_PlayCommands::SetVolume(double left, double right) {
  // Written as positive tests, so a NaN volume fails and is refused.
  if (!(left >= 0.0 && left <= 1.0 && right >= 0.0 && right <= 1.0)) return false;
  return m_engine.SetVolume(left, right);
}

void COrv_PlayCommands::GetVolume(double* left, double* right) const { m_engine.GetVolume(left, right); }
