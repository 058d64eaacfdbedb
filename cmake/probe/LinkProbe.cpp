// Registers itself during static initialisation from a file that nothing
// references, so a test can prove such registrations survive the link.
#include <cstdlib>

namespace {

struct LinkProbe {
    LinkProbe() { setenv("FV_LINK_PROBE", "registered", 1); }
};

const LinkProbe g_probe;

}  // namespace
