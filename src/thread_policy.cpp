// Thread policy of the parallel regions (see thread_policy.h).
#include "thread_policy.h"

#include <algorithm>
#include <atomic>

#ifdef _OPENMP
#include <omp.h>
#endif

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define ONDREL_HAVE_ATFORK 1
#endif

namespace {

#ifdef ONDREL_HAVE_ATFORK
// fork() copies OpenMP's record of the parent's worker threads into the
// child but not the threads themselves, so a thread team started in the
// child waits for them forever.  A child handler, registered when the
// library is loaded (glibc removes it again if the library is unloaded),
// marks every process forked after that; calls made there run on the
// calling thread and use no OpenMP at all.  The flag is never cleared and is
// the library's only state.  A process forked before the library was loaded
// is not marked and cannot be recognised.
std::atomic<bool> forked(false);

void mark_forked_child() { forked.store(true, std::memory_order_relaxed); }

[[maybe_unused]] const int atfork_registration =
    pthread_atfork(nullptr, nullptr, mark_forked_child);
#endif

}  // namespace

namespace ondrel {

bool in_forked_child() {
#ifdef ONDREL_HAVE_ATFORK
    return forked.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

int team_size(int requested, R_xlen_t n, R_xlen_t grain) {
    if (requested < 2) return 1;
#ifdef _OPENMP
    if (in_forked_child()) return 1;
    int t = requested;
    const R_xlen_t useful = grain > 0 ? n / grain : n;
    if (useful < t) t = static_cast<int>(std::max<R_xlen_t>(useful, 1));
    if (t < 2) return 1;
    t = std::min(t, omp_get_num_procs());
    t = std::min(t, omp_get_thread_limit());
    return std::max(t, 1);
#else
    (void) n;
    (void) grain;
    return 1;
#endif
}

void set_thread_count(int t) {
#ifdef _OPENMP
    if (!in_forked_child()) omp_set_num_threads(t);
#else
    (void) t;
#endif
}

}  // namespace ondrel
