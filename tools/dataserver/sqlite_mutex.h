#pragma once
// SQLite's locks as mutexes that spin briefly before they sleep. Every read of a WAL database
// takes the lock of the file's shared index twice, so with one thread per core the threads of
// one process meet there all the time; a held lock is let go within a fraction of a microsecond,
// and a waiter that sleeps at once pays two system calls and a wake-up for it.

namespace torvan::dataserver {

// Installs them; to be called before SQLite is first used. False when SQLite refused.
bool UseSpinningSqliteMutexes();

}  // namespace torvan::dataserver
