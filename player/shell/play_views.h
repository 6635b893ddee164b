#pragma once
// COrv_PlayViews: the audio views as the play commands drive them: the fragment selectors
// (189 book audio, 202 recording) and the speech views (208 book audio, 207
// recording). Every call is a no-op by default, so the commands work with
// no views at all. The shipped views are COrv_WindowPlayViews
// (play_view_host.h); tests stand in for them.

class COrv_PlayViews {
 public:
  static constexpr int kAudioSelector = 189;
  static constexpr int kRecordSelector = 202;
  static constexpr int kRecordSpeechView = 207;
  static constexpr int kAudioSpeechView = 208;

  virtual ~COrv_PlayViews() = default;
  // Moves the play marker of a fragment selector.
  virtual void SetPlayMarker(int /*selector*/, double /*percent*/) {}
  // Puts both selectors' play markers back to their fragment start.
  virtual void ResetPlayMarkers() {}
  // Tells a view the fragment it shows changed.
  virtual void SetFragment(int /*view*/, float /*start*/, float /*end*/) {}
  // Redraws a speech view from its wave, when it is visible.
  virtual void RefreshSpeechView(int /*view*/) {}
};
