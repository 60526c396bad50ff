#pragma once

namespace tavrel {

/// The logical processors that this process may run on; at least 1.
int GetProcessorCount();

/// Names the calling thread for debuggers and profilers. Only 15 bytes are kept.
void NameThisThread(const char* name);

}  // namespace tavrel
