// Leak checking in test programs that start the platform's video layer: the
// platform loads and unloads system libraries (D-Bus among them) whose own
// start-up allocations are never freed. Full unwinding at allocation keeps
// the platform's frames in those stacks so the suppressions can name it.
// Include in exactly one source file of a test program.
#pragma once

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL3.so\nleak:libdbus-1.so\n"; }
