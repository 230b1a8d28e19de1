// Playing a package: the loop over the engine and the module that the
// host's other parts plug into. Until the engine and module interfaces it
// drives are built, it refuses.
#ifndef HOST_FORWARD_HOST_PLAY_H
#define HOST_FORWARD_HOST_PLAY_H

#include "host/gesture_script.h"
#include "host/options.h"

namespace host {

// Says on stderr that playing is not built yet and answers exit status 3.
int forward_host_play(const HostOptions &options, const GestureScript &script);

}  // namespace host

#endif
