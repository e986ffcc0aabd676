#pragma once

#include <cstdint>

#include "reader/ptr_list.h"

namespace paxodor {

// Key codes besides the printable characters 0x20..0x7E.
enum ViewerKeyCode : int32_t {
  kKeyTab = 0x1000,
  kKeyReturn = 0x1001,
  kKeyEnter = 0x1002,
  kKeyBackspace = 0x1003,
  kKeyInsert = 0x1004,
  kKeyDelete = 0x1005,
  kKeyHome = 0x1006,
  kKeyEnd = 0x1007,
  kKeyPgUp = 0x1008,
  kKeyPgDn = 0x1009,
  kKeyLeft = 0x100A,
  kKeyRight = 0x100B,
  kKeyUp = 0x100C,
  kKeyDown = 0x100D,
  kKeyF1 = 0x1100,            // f1..f35: kKeyF1 + n - 1
  kKeyMousePress = 0x2000,    // + button 1..32
  kKeyMouseRelease = 0x2100,  // + button 1..32
};

enum ViewerKeyModifier : int32_t { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

enum ViewerKeyContext : int32_t {
  kContextAny = 0,
  kContextFullScreen = 0x001,
  kContextWindow = 0x002,
  kContextContinuous = 0x004,
  kContextSinglePage = 0x008,
  kContextOverLink = 0x010,
  kContextOffLink = 0x020,
  kContextOutline = 0x040,
  kContextMainWin = 0x080,
  kContextScrLockOn = 0x100,
  kContextScrLockOff = 0x200,
};

// An input event (key or mouse button, modifiers, viewer states) tied to viewer command
// texts. The binding owns cmds and every ByteString in it.
class ViewerKeyBinding {
 public:
  ViewerKeyBinding(int32_t code, int32_t mods, int32_t context, const char* cmd);
  ViewerKeyBinding(int32_t code, int32_t mods, int32_t context, const char* cmd0, const char* cmd1);
  // Takes cmds, a list of ByteString.
  ViewerKeyBinding(int32_t code, int32_t mods, int32_t context, PtrList* cmds);
  ~ViewerKeyBinding();
  ViewerKeyBinding(const ViewerKeyBinding&) = delete;
  ViewerKeyBinding& operator=(const ViewerKeyBinding&) = delete;

  int32_t code;
  int32_t mods;
  int32_t context;
  PtrList* cmds;
};

}  // namespace paxodor
