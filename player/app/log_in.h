#pragma once
// LogIn, the start-up's choice between the command line's user, the log-in
// dialog and the anonymous user.

#include <string>

#include "player/shell/login_dlg.h"

class COrv_CommandLineInfo;

namespace orv::shell {

// The user of this run: the command line's user when the password checks
// (or, with -usfc, a new user made with it); else, with enabling 5 on, the
// dialog's answer; else the anonymous user (empty).
std::string LogIn(const COrv_CommandLineInfo& cmd, LoginPrompt& prompt);

}  // namespace orv::shell
