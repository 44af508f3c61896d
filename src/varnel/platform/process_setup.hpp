#pragma once
// Settings a program makes once at the start of main, before any other
// thread starts, so that per-file work does not redo process-wide setup.
//
// On glibc without TZ set, every mktime (libzip calls it for each member's
// date while it reads an archive's directory) stats and may re-read the
// zone file; naming the same default zone file in TZ lets the C library keep
// the zone it has read, which it reads here once. Local times come out
// exactly as before. Elsewhere, and when TZ is already set, nothing changes.
namespace varnel::platform {

void prepare_process();

}  // namespace varnel::platform
