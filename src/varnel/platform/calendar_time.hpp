#pragma once
// The C library's gmtime, which libraries we use (the workbook writer, for
// a document's dates) call: where the library keeps its result in one
// buffer for the whole process, two threads calling it at once race on it.
// Threads: any thread.

namespace varnel::platform {

// Whether gmtime gives each thread a result of its own, so that libraries
// calling it may run on several threads at once: on Windows the C runtime
// does so; with glibc, this program's own gmtime does (glibc's shares one
// buffer); elsewhere it is not known, and callers keep such work apart.
bool gmtime_per_thread();

}  // namespace varnel::platform
