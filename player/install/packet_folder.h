#pragma once
// The installation steps over whole folders and packet slots: the space a
// packet's part needs, the libraries of a folder that no installed Talvane
// names, and every packet of a folder installed slot by slot.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "player/env/file_util.h"

namespace orv::install {

class PacketInstaller;

class COrv_PacketFolder {
 public:
  // The bytes the content file of a Talvane whose packet part has
  // `partSize` bytes takes at most, with speech of the packet's audio kind
  // `audioKind`. Plain speech (kind 0 or '+') is stored at three speeds
  // (normal, 0.8 and 1.2 times its length), the other members once: about
  // three times the part, plus the content file's fixed head and the
  // blocks its files round up to. Compressed speech grows on decoding by
  // as much as its kind compresses, which the part does not tell: such a
  // part is counted 26 times over, to be safe.
  static std::uint64_t ContentRoom(std::uint64_t partSize, std::uint8_t audioKind);
  // The working files of an installation beside its content file: the
  // packet's tail is unpacked whole, every Talvane's part of it, whichever
  // Talvane is installed.
  static std::uint64_t TailRoom(std::uint64_t allParts) { return allParts; }

  // Reads slot `slot` of the packet and checks the room installing it
  // takes: more than its content file and the unpacked tail on the
  // destination's drive (ContentRoom, TailRoom), more than twice its part
  // on the packet's drive. False without a message when the slot cannot be
  // read; false after the space box ("There isn't enough free space on the
  // disk", 622 or 645 with the drive's free kilobytes) when a drive is too
  // small.
  // `probe` answers the free bytes of a folder's drive (none: the drive).
  static bool CheckSpaceForPacket(const std::string& destinationFolder, const std::string& packetFolder,
                                  const std::string& packetName, int slot,
                                  const orv::COrv_FileUtil::SpaceProbe& probe = {});

  // The ".tvl" files of `folder` that no installed Talvane records as its
  // source (paths compared without regard to case). Nothing is changed.
  static std::vector<std::filesystem::path> ScanLibraries(const std::filesystem::path& folder);

  // Installs every ".tpk" of `packetFolder` into `destinationFolder` through
  // `installer`, slot by slot: a packet that is not valid is named in the
  // packet reader's message and skipped; a slot whose Talvane is installed
  // already is installed again only when the learner answers Yes to the
  // reinstall question (`ask`; without it, the installed one is kept), and
  // only when its space is there. A packet whose slots all installed goes to the BackUp folder.
  // Answers the number of Talvanes installed.
  static int InstallPacketsInFolder(const std::filesystem::path& packetFolder,
                                    const std::filesystem::path& destinationFolder, PacketInstaller& installer,
                                    bool ask = true);
};

}  // namespace orv::install
