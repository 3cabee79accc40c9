#pragma once

namespace nomeva::host {

// The whole window program: single-instance guard, stores, window, start-up.
int runApplication(int argc, char** argv);

} // namespace nomeva::host
