// How many OpenMP threads a parallel region of the library may use.
//
// Every parallel region asks here first and sets the calling thread's
// OpenMP count with set_thread_count() before it starts; the count is never
// named in the region itself.  The policy keeps a call safe whatever it is
// asked for:
//   * a count below 2 (0, negative, or R's integer NA) runs on the calling
//     thread;
//   * no more threads than the processors (omp_get_num_procs), the
//     runtime's thread limit (OMP_THREAD_LIMIT) and the amount of work can
//     keep busy, so an absurd count neither exhausts the machine nor takes R
//     down;
//   * in a process forked after the library was loaded, no OpenMP at all
//     (see thread_policy.cpp).
#ifndef ONDREL_THREAD_POLICY_H
#define ONDREL_THREAD_POLICY_H

#include <R.h>
#include <Rinternals.h>

namespace ondrel {

// Threads for `n` work items when `requested` are asked for and a thread
// pays for itself only from `grain` items on.  1 means: run serially.
int team_size(int requested, R_xlen_t n, R_xlen_t grain);

// Sets the calling thread's OpenMP thread count (no OpenMP call in a forked
// child, nor without OpenMP).
void set_thread_count(int t);

// True in a process forked after the library was loaded.
bool in_forked_child();

}  // namespace ondrel

#endif
