/*
 * Serves the preferences dialog from the program's stored settings and its main frame. Each read
 * or write opens a COrv_Environment of its own, so a call sees what earlier calls stored. The four
 * Store calls go through storeWith, which answers the file and error of that one write. Calls that
 * tell the main frame go through the frame_ callbacks, and any of them may be unset.
 */
#include "player/views/prefs_host.h"

#include "player/env/environment.h"

namespace orv::views {

int EnvironmentPrefsHost::InterfaceLanguage() { return COrv_Environment().GetInterfaceLanguage(); }
int EnvironmentPrefsHost::HelpLanguage() { return COrv_Environment().GetHelpLanguage(); }
std::uint32_t EnvironmentPrefsHost::Value(int n) { return COrv_Environment().GetSettingValue(n); }
std::string EnvironmentPrefsHost::Text(int n) { return COrv_Environment().GetSettingText(n); }
namespace {

// Runs one write on a store of its own and answers what failed.
template <class Write>
StoreFault storeWith(Write write) {
  // The environment that writes is also the one asked afterwards, so the fault names this write's
  // file and error, not those of another store.
  COrv_Environment env;
  write(env);
  return StoreFault{env.LastWriteFile(), env.LastWriteError()};
}

}  // namespace

StoreFault EnvironmentPrefsHost::StoreValue(int n, std::uint32_t v) {
  return storeWith([&](COrv_Environment& env) { env.SetSettingValue(n, v); });
}
StoreFault EnvironmentPrefsHost::StoreText(int n, const std::string& t) {
  return storeWith([&](COrv_Environment& env) { env.SetSettingText(n, t); });
}
StoreFault EnvironmentPrefsHost::StoreInterfaceLanguage(int i) {
  return storeWith([&](COrv_Environment& env) { env.SetInterfaceLanguage(i); });
}
StoreFault EnvironmentPrefsHost::StoreHelpLanguage(int i) {
  return storeWith([&](COrv_Environment& env) { env.SetHelpLanguage(i); });
}
bool EnvironmentPrefsHost::MarkDataPathInUse(bool on) { return COrv_Environment().MarkDataPathInUse(on); }
bool EnvironmentPrefsHost::HasAdminAccount() { return COrv_Environment().HasAdminAccount(); }
std::vector<std::string> EnvironmentPrefsHost::AltSources() {
  std::vector<std::string> list;
  COrv_Environment().ReadAltSources(list, false);
  return list;
}
bool EnvironmentPrefsHost::StoreAltSources(const std::vector<std::string>& folders) {
  return COrv_Environment().WriteAltSources(folders);
}
void EnvironmentPrefsHost::FrameInterfaceLanguage(int i) {
  // With no callback set, the language stays stored but the frame is not told until it reads it
  // again.
  if (frame_.setInterfaceLanguage) frame_.setInterfaceLanguage(i);
}
void EnvironmentPrefsHost::FrameHelpLanguage(int i) {
  if (frame_.setHelpLanguage) frame_.setHelpLanguage(i);
}
void EnvironmentPrefsHost::ApplySetting(int n, const void* v) {
  if (frame_.applySetting) frame_.applySetting(n, v);
}
std::string EnvironmentPrefsHost::CurrentUser() {
  // With no callback, the user name comes from stored setting 36, the dialog's kUserName.
  return frame_.currentUser ? frame_.currentUser() : COrv_Environment().GetSettingText(36);
}
// An unset callback counts as no Talvane open, so pages 11 and 12 are not locked for that reason.
bool EnvironmentPrefsHost::IsTalvaneOpen() { return frame_.talvaneOpen && frame_.talvaneOpen(); }

}  // namespace orv::views
