#include "player/app/log_in.h"

#include "platform/profile/ini_text.h"
#include "player/env/environment.h"
#include "player/env/users.h"
#include "player/app/command_line.h"

namespace orv::shell {
namespace {

std::string firstChars(const std::string& text, std::size_t n) { return std::string(plat::profile::text::cutChars(text, n)); }

// The name as the user index keeps it: names match without regard to case,
// and the program shows the learner's name as it was created.
std::string storedName(COrv_Users& users, const std::string& name) {
  COrv_StringList names;
  users.GetUserNames(names);
  for (const std::string& stored : names)
    if (plat::profile::text::equalNoCase(stored, name)) return stored;
  return name;
}

}  // namespace

std::string LogIn(const COrv_CommandLineInfo& cmd, LoginPrompt& prompt) {
  if (cmd.m_bUser) {
    const std::string user = firstChars(cmd.m_strUser, kMaxUserChars);
    const std::string password = firstChars(cmd.m_strPassword, kMaxPasswordChars);
    COrv_Users users;
    users.SetCurrentUser(user);
    const bool exists = users.UserExists(user);
    if (exists && users.CheckCurrentUserPassword(password)) return storedName(users, user);
    if (!exists && cmd.m_bUsfc && users.AddUser(user, password)) return user;
  }
  if (COrv_Environment().IsEnabled(kEnableLoginDialog)) return prompt.Run();
  return {};
}

}  // namespace orv::shell
