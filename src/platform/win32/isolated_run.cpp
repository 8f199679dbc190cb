// Windows runs no work in a child: its HTTP service is a system library that every program
// maps anyway, so a child would save nothing; the caller runs the work itself.
#include "platform/isolated_run.h"

bool can_run_isolated() {
    return false;
}

IsolatedRun run_isolated(const std::function<Bytes()>& /*work*/, int /*deadline_ms*/) {
    return IsolatedRun();
}
