// Library entry point: registers the .Call routines with R.
#include "ondrel_api.h"
#include <R_ext/Rdynload.h>

static const R_CallMethodDef call_entries[] = {
    {"Ginv", (DL_FUNC) &Ginv, 3},
    {"Rinv_lower_Amos_bound", (DL_FUNC) &Rinv_lower_Amos_bound, 2},
    {"Rinv_upper_Amos_bound", (DL_FUNC) &Rinv_upper_Amos_bound, 2},
    {"A_PCF", (DL_FUNC) &A_PCF, 2},
    {"Aprime_PCF", (DL_FUNC) &Aprime_PCF, 3},
    {"solve_kappa_Newton_Fourier", (DL_FUNC) &solve_kappa_Newton_Fourier, 2},
    {"circ_density", (DL_FUNC) &circ_density, 6},
    {"circ_score", (DL_FUNC) &circ_score, 5},
    {NULL, NULL, 0}};

extern "C" void R_init_ondrel(DllInfo *dll) {
    R_registerRoutines(dll, NULL, call_entries, NULL, NULL);
    // Symbols stay reachable by name, so .Call by symbol and dlsym work too.
    R_useDynamicSymbols(dll, TRUE);
}
