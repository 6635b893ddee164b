/*
 * Sizes the room a packet slot needs and refuses a slot when either drive lacks it, showing one
 * space box. Lists a folder's ".tvl" libraries that no installed book records as its source.
 * Installs every ".tpk" of a folder through a PacketInstaller. For each slot,
 * InstallPacketsInFolder asks the reinstall question first, then checks space, then installs. A
 * packet goes to BackUp only when every one of its slots was counted as installed.
 */
#include "player/install/packet_folder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "player/book/book_file_writer.h"
#include "player/book/book_info.h"
#include "player/book/packet_file.h"
#include "player/env/file_util.h"
#include "player/env/msg_box.h"
#include "player/install/packet_installer.h"
#include "shared/language/orv_language.h"

namespace orv::install {
namespace fs = std::filesystem;
namespace {

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The regular files of `folder` with extension `ext` (any case), sorted.
std::vector<fs::path> filesWith(const fs::path& folder, const std::string& ext) {
  std::vector<fs::path> out;
  std::error_code ec;
  // A folder that cannot be listed sets `ec` and yields no entries, so the result is empty rather
  // than an exception.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (lower(e.path().extension().string()) == ext && e.is_regular_file(ec)) out.push_back(e.path());
  // Sorting by path makes packets install in a fixed order, whatever order the directory lists
  // them in.
  std::sort(out.begin(), out.end());
  return out;
}

// Plain speech is stored at the normal speed, 0.8 and 1.2 times as long.
constexpr std::uint64_t kPlainSpeechFactor = 3;
constexpr std::uint64_t kCompressedSpeechFactor = 26;
// The content file's fixed head, the segment chunks and the blocks of the
// content file and the working files, rounded up.
constexpr std::uint64_t kContentSlack = COrv_BookFileWriter::kFirstDataPosition + (64u << 10);
constexpr int kMsgNoRoom = 9117, kStrFreeOnDisk = 9116;
constexpr int kErrDestinationDrive = 622, kErrPacketDrive = 645, kErrSpaceSub = 750;
constexpr std::uint64_t kPacketFactor = 2;

// The parts of every slot of the packet (what its tail unpacks to); false
// when a slot cannot be read.
bool allParts(const std::string& first, const std::string& second, std::uint64_t& parts) {
  COrv_PacketFile packet;
  const int slots = packet.GetSlotCount(first, second);
  // A packet reporting no slots counts as unreadable.
  if (slots < 1 || !packet.Open(first, second)) return false;
  bool ok = packet.ReadHeader() && packet.ReadTrailer();
  parts = 0;
  for (int n = 1; ok && n <= slots; ++n) {
    // A negative slot size stops the sum and fails the whole count.
    ok = packet.ReadNextSlot() && packet.GetSlotSize() >= 0;
    // With three slots of 10, 20 and 30 MB, `parts` ends at 60 MB: the whole tail, whichever slot
    // is being installed.
    if (ok) parts += static_cast<std::uint64_t>(packet.GetSlotSize());
  }
  packet.Close();
  return ok;
}

}  // namespace

std::uint64_t COrv_PacketFolder::ContentRoom(std::uint64_t partSize, std::uint8_t audioKind) {
  const bool plain = audioKind == 0 || audioKind == '+';
  // For a 1,000,000-byte plain part this gives 3,000,000 plus kContentSlack; for any other audio
  // kind it gives 26,000,000 plus kContentSlack.
  return partSize * (plain ? kPlainSpeechFactor : kCompressedSpeechFactor) + kContentSlack;
}

bool COrv_PacketFolder::CheckSpaceForPacket(const std::string& destinationFolder, const std::string& packetFolder,
                                            const std::string& packetName, int slot,
                                            const orv::COrv_FileUtil::SpaceProbe& probe) {
  COrv_PacketFile packet;
  std::uint8_t record[COrv_PacketFile::kSlotSize];
  // An empty packet folder means the name is a full path.
  const std::string first = packetFolder.empty() ? packetName : packetFolder;
  const std::string second = packetFolder.empty() ? std::string() : packetName;
  std::uint64_t parts = 0;
  // The slot record supplies this slot's size and audio flag. allParts opens the packet separately
  // to total every slot.
  if (slot < 1 || !packet.ReadSlot(first, second, record, slot) || packet.GetSlotSize() < 0 ||
      !allParts(first, second, parts))
    return false;
  const auto part = static_cast<std::uint64_t>(packet.GetSlotSize());
  // With a full path as the name, the packet's drive is judged from the folder that holds it.
  const std::string packetDrive = packetFolder.empty() ? fs::path(packetName).parent_path().string() : packetFolder;
  struct Drive {
    const std::string& folder;
    std::uint64_t needed;
    int errorNumber;
  };
  const orv::COrv_FileUtil files;
  // The destination is checked before the packet's drive. The first drive that falls short shows
  // its box and ends the check, so at most one box appears.
  for (const Drive d : {Drive{destinationFolder, ContentRoom(part, packet.GetAudioFlag()) + TailRoom(parts),
                              kErrDestinationDrive},
                        Drive{packetDrive, kPacketFactor * part, kErrPacketDrive}}) {
    const std::uint64_t available = files.AvailableSpace(d.folder, probe);
    // Room must exceed the need strictly; free space exactly equal to it is refused.
    if (available > d.needed) continue;
    COrv_MsgBox box;
    box.m_nMessageId = kMsgNoRoom;
    box.m_nErrorNumber = d.errorNumber;
    box.m_nSubNumber = kErrSpaceSub;
    box.m_nKind = 1;
    // Integer division drops partial kilobytes: 5,000 free bytes show as "4 Kb".
    box.m_strExtraText = std::to_string(available / 1024) + " Kb  " + COrv_Language().LoadString(kStrFreeOnDisk);
    box.Show();
    return false;
  }
  return true;
}

std::vector<fs::path> COrv_PacketFolder::ScanLibraries(const fs::path& folder) {
  std::vector<std::string> codes;
  orv::COrv_BookInfo().GetInstalledBooks(codes);
  std::vector<std::string> sources;
  for (const std::string& code : codes)
    if (const std::string s = orv::COrv_BookInfo(code).GetSourceFile(-1, false); !s.empty()) sources.push_back(lower(s));
  std::vector<fs::path> unnamed;
  for (const fs::path& lib : filesWith(folder, ".tvl"))
    if (std::find(sources.begin(), sources.end(), lower(lib.string())) == sources.end()) unnamed.push_back(lib);
  return unnamed;
}

int COrv_PacketFolder::InstallPacketsInFolder(const fs::path& packetFolder, const fs::path& destinationFolder,
                                              PacketInstaller& installer, bool ask) {
  int installed = 0;
  installer.SetDestinationFolder(destinationFolder);
  for (const fs::path& packet : filesWith(packetFolder, ".tpk")) {
    const std::string name = packet.filename().string(), folder = packet.parent_path().string();
    COrv_PacketFile file;
    // A packet that fails validation or the entry scan is skipped whole and adds nothing to the
    // count.
    if (!file.Validate(folder, name, true) || !file.ScanEntries(folder, name)) continue;
    const int slots = file.GetSlotCount(folder, name);
    int done = 0;
    // A Talvane that is installed already is installed again only when the
    // learner says so (without asking, it is kept).
    COrv_PacketFile confirm;
    confirm.SetInstalledCheck([](const std::string& code) { return orv::COrv_BookInfo().IsInstalled(code); });
    for (int slot = 1; slot <= slots; ++slot) {
      // A declined reinstall skips only that slot. `done` then stays below `slots`, so the packet
      // is not moved.
      if (!confirm.ConfirmReinstall(folder, name, slot, ask)) continue;
      if (!CheckSpaceForPacket(destinationFolder.string(), folder, name, slot)) continue;
      std::string content;
      // Only a result of 1 counts as installed.
      if (installer.InstallSlot(packet, slot, content) == 1) ++done;
    }
    installed += done;
    // A packet reporting no slots is never moved, even though `done` equals `slots` at zero.
    if (slots > 0 && done == slots) orv::COrv_FileUtil().MoveToBackUp(packet.string());
  }
  return installed;
}

}  // namespace orv::install
