/*
 * Builds and destroys ViewerKeyBinding. The one- and two-command constructors wrap each C string
 * in a new ByteString inside a fresh list. The PtrList constructor adopts the caller's list as is.
 * The destructor deletes every ByteString in cmds and then the list itself.
 */
#include "reader/config/viewer_key_binding.h"

#include "reader/byte_string.h"

namespace paxodor {

ViewerKeyBinding::ViewerKeyBinding(int32_t code, int32_t mods, int32_t context, const char* cmd)
    : code(code), mods(mods), context(context), cmds(new PtrList()) {
  cmds->append(new ByteString(cmd));
}

ViewerKeyBinding::ViewerKeyBinding(int32_t code, int32_t mods, int32_t context, const char* cmd0,
                                   const char* cmd1)
    : code(code), mods(mods), context(context), cmds(new PtrList()) {
  cmds->append(new ByteString(cmd0));
  cmds->append(new ByteString(cmd1));
}

ViewerKeyBinding::ViewerKeyBinding(int32_t code, int32_t mods, int32_t context, PtrList* cmds)
    : code(code), mods(mods), context(context), cmds(cmds) {}

ViewerKeyBinding::~ViewerKeyBinding() {
  // The list holds untyped pointers, so each one is cast back to ByteString before it is deleted.
  for (int i = 0; i < cmds->length(); ++i) delete static_cast<ByteString*>(cmds->get(i));
  delete cmds;
}

}  // namespace paxodor
