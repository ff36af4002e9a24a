/*
 * Holds the single host pointer that the bridge classes look up.
 */
#include "platform/Host.h"

namespace platform {
namespace {
Host* g_host = nullptr;
}

void installHost(Host* host) { g_host = host; }

Host* installedHost() { return g_host; }

} // namespace platform
