// Internal to platform/: what of the writer lock a flash tool inherits.
#pragma once

namespace platform {

// Linux: the locked descriptor, -1 while the lock is not taken.
int WriterLockDescriptor();

// Windows: the lock file's handle, nullptr while the lock is not taken.
void *WriterLockHandle();

} // namespace platform
