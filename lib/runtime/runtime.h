// runtime.h - the library's start-up and shut-down: the one place that
// knows every layer and the order in which they start and end.
#pragma once

namespace ferro {

// The lock is held by the caller.
int InitLibraryImpl();
int EndLibraryImpl();

}  // namespace ferro
