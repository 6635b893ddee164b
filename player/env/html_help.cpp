/*
 * Turns each Show call into a help-viewer request. The request gets a command and a target built
 * from the help folder, topic and window type, and display sends it with the current owner only
 * while the folder exists.
 */
#include "player/env/html_help.h"

#include <filesystem>
#include <system_error>

using plat::ui::HelpCommand;
using plat::ui::HelpRequest;

void COrv_HtmlHelp::CloseAll() {
  HelpRequest r;
  // A close request needs no owner or target, so it goes straight to the viewer instead of through
  // display, and it runs even while the help folder is missing.
  r.command = HelpCommand::CloseAll;
  plat::ui::HtmlHelp(r);
}

void COrv_HtmlHelp::SetOwner(plat::ui::HelpOwner window) {
  // Windows opened for the old owner are closed before the owner changes.
  CloseAll();
  m_hOwner = window;
}

void COrv_HtmlHelp::SetHelpFile(const std::string& path) {
  CloseAll();
  m_strHelpFile = path;
}

void COrv_HtmlHelp::SetWindowType(const std::string& name) { m_strWindowType = name; }

bool COrv_HtmlHelp::HelpFileExists() const {
  // An unset folder answers false without a file-system call; the error_code form makes an
  // unreadable path false instead of throwing.
  if (m_strHelpFile.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(m_strHelpFile, ec);
}

std::string COrv_HtmlHelp::target(const std::string& topic) const {
  plat::ui::HelpAddress a;
  a.folder = m_strHelpFile;
  a.topic = topic;
  // Contents, index and search pass an empty topic and so address the folder itself.
  a.windowType = m_strWindowType;
  return plat::ui::formatHelpAddress(a);
}

void COrv_HtmlHelp::display(HelpRequest request) {
  // Every Show request stops here while the folder is missing; the owner is filled in last, so
  // each request carries the current one.
  if (!HelpFileExists()) return;
  request.owner = m_hOwner;
  plat::ui::HtmlHelp(request);
}

void COrv_HtmlHelp::ShowContents() {
  HelpRequest r;
  r.command = HelpCommand::Contents;
  r.target = target({});
  display(std::move(r));
}

void COrv_HtmlHelp::ShowIndex() {
  HelpRequest r;
  r.command = HelpCommand::Index;
  r.target = target({});
  display(std::move(r));
}

void COrv_HtmlHelp::ShowSearch(const std::optional<std::string>& query) {
  HelpRequest r;
  r.command = HelpCommand::Search;
  r.target = target({});
  // No query searches for an empty string; the search covers full text, not titles only, and runs
  // at once.
  r.query = query.value_or(std::string());
  r.titlesOnly = false;
  r.execute = true;
  display(std::move(r));
}

void COrv_HtmlHelp::ShowTopic(const std::string& topic) {
  HelpRequest r;
  r.command = HelpCommand::Topic;
  r.target = target(topic);
  display(std::move(r));
}
