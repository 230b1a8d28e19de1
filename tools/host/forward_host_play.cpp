/*
 * Prints a refusal to stderr that names the package and the gesture script, then returns 3 without
 * playing anything.
 */
#include "host/forward_host_play.h"

#include <cstdio>

namespace host {

int forward_host_play(const HostOptions &options, const GestureScript &script) {
    std::fprintf(stderr,
                 "rt_host: cannot play %s yet: this build has no engine loop (the gesture script %s is good;"
                 " --check-script only checks it)\n",
                 options.package.c_str(), script.name.c_str());
    return 3;
}

}  // namespace host
