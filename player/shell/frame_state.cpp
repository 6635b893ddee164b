/*
 * Fills and serves the frame state's settings cache. LoadSettings asks the environment store for
 * each cached number and hands what it gets to SetValue, which keeps a byte copy per number in
 * m_values; GetValue and GetInt read those copies back. SetUserName and SetLoggedIn call the
 * listener only when the stored value really changes.
 */
#include "player/shell/frame_state.h"

#include <cstring>

#include "platform/profile/ini_text.h"
#include "player/env/environment.h"

void COrv_FrameState::LoadSettings(orv::COrv_Environment& env) {
  // Only numbers that pass cached(), 3 to 25, are asked for; the rest of the loop's range is
  // skipped.
  for (int n = 1; n <= 36; ++n) {
    if (!cached(n)) continue;
    if (n == kTextSetting) {
      // The text takes two calls: the first, with no buffer, asks its size; the second fills a
      // buffer one byte longer, and the last byte is forced to zero, so SetValue's strlen stops
      // inside the buffer.
      orv::DWORD size = 0;
      if (!env.GetSetting(n, nullptr, &size)) continue;
      std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
      orv::DWORD got = static_cast<orv::DWORD>(buffer.size());
      if (!env.GetSetting(n, buffer.data(), &got)) continue;
      buffer.back() = '\0';
      SetValue(n, buffer.data());
    } else {
      uint32_t value = 0;
      orv::DWORD size = sizeof value;
      if (!env.GetSetting(n, &value, &size)) continue;
      SetValue(n, &value);
    }
  }
}

void COrv_FrameState::LoadSettings() {
  orv::COrv_Environment env;
  LoadSettings(env);
}

std::size_t COrv_FrameState::GetValue(int n, void* buffer) const {
  if (m_values.empty() || !cached(n)) return 0;
  auto it = m_values.find(n);
  if (it == m_values.end()) return 0;
  if (buffer != nullptr) std::memcpy(buffer, it->second.data(), it->second.size());
  // The text's length leaves out its terminating zero.
  return n == kTextSetting ? it->second.size() - 1 : it->second.size();
}

void COrv_FrameState::SetValue(int n, const void* data) {
  if (data == nullptr || !cached(n)) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Example: the text "abc" stores 4 bytes, and GetValue then answers 3.
  const std::size_t length = n == kTextSetting ? std::strlen(static_cast<const char*>(data)) + 1 : 4;
  m_values[n].assign(bytes, bytes + length);
}

int32_t COrv_FrameState::GetInt(int n, int32_t fallback) const {
  if (n == kTextSetting) return fallback;
  int32_t value = 0;
  // Only an entry of exactly 4 bytes counts; anything else gives the fallback.
  return GetValue(n, &value) == 4 ? value : fallback;
}

void COrv_FrameState::SetUserName(std::string_view name) {
  std::string cut(plat::profile::text::cutChars(name, kMaxUserNameChars));
  // A name that is the same once cut changes nothing and calls no listener.
  if (cut == m_strUserName) return;
  m_strUserName = std::move(cut);
  if (m_userChanged) m_userChanged();
}

void COrv_FrameState::SetLoggedIn(int32_t flag) {
  if (flag == m_nLoggedIn) return;
  m_nLoggedIn = flag;
  if (m_userChanged) m_userChanged();
}
