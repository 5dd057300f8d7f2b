#include "dataserver/sqlite_mutex.h"

#include <pthread.h>
#include <sqlite3.h>

#include <array>
#include <new>

// SQLite declares its mutex type and leaves its body to the implementation.
struct sqlite3_mutex {
  pthread_mutex_t m;
};

namespace torvan::dataserver {

namespace {

void InitMutex(sqlite3_mutex* p, bool recursive) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  // glibc's adaptive kind spins a little while the holder runs before it waits in the kernel.
  pthread_mutexattr_settype(&a, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&p->m, &a);
  pthread_mutexattr_destroy(&a);
}

// The static ones SQLite asks for by number (2 up to SQLITE_MUTEX_STATIC_VFS3).
constexpr int kFirstStatic = 2;
std::array<sqlite3_mutex, SQLITE_MUTEX_STATIC_VFS3 - kFirstStatic + 1> gStatics;

int Init() {
  static const bool done = [] {
    for (auto& s : gStatics) InitMutex(&s, false);
    return true;
  }();
  return done ? SQLITE_OK : SQLITE_ERROR;
}

int End() { return SQLITE_OK; }

sqlite3_mutex* Alloc(int kind) {
  if (kind == SQLITE_MUTEX_FAST || kind == SQLITE_MUTEX_RECURSIVE) {
    auto* p = new (std::nothrow) sqlite3_mutex;
    if (p) InitMutex(p, kind == SQLITE_MUTEX_RECURSIVE);
    return p;
  }
  if (kind < kFirstStatic || kind >= kFirstStatic + static_cast<int>(gStatics.size())) return nullptr;
  return &gStatics[static_cast<std::size_t>(kind - kFirstStatic)];
}

void Free(sqlite3_mutex* p) {
  if (p >= gStatics.data() && p < gStatics.data() + gStatics.size()) return;
  pthread_mutex_destroy(&p->m);
  delete p;
}

void Enter(sqlite3_mutex* p) { pthread_mutex_lock(&p->m); }
int Try(sqlite3_mutex* p) { return pthread_mutex_trylock(&p->m) == 0 ? SQLITE_OK : SQLITE_BUSY; }
void Leave(sqlite3_mutex* p) { pthread_mutex_unlock(&p->m); }
// Asked only by SQLite's own debugging checks, which hold for an answer of "unknown" (1).
int Held(sqlite3_mutex*) { return 1; }
int NotHeld(sqlite3_mutex*) { return 1; }

const sqlite3_mutex_methods kMethods = {Init, End, Alloc, Free, Enter, Try, Leave, Held, NotHeld};

}  // namespace

bool UseSpinningSqliteMutexes() { return sqlite3_config(SQLITE_CONFIG_MUTEX, &kMethods) == SQLITE_OK; }

}  // namespace torvan::dataserver
