// von Mises density, log-density and score (placeholder until implemented).
#include "ondrel_api.h"

extern "C" SEXP circ_density(SEXP y, SEXP par, SEXP aux, SEXP log_, SEXP sum,
                             SEXP ncores) {
    Rf_error("circ_density: not implemented yet");
    return R_NilValue;
}

extern "C" SEXP circ_score(SEXP y, SEXP par, SEXP aux, SEXP sum, SEXP ncores) {
    Rf_error("circ_score: not implemented yet");
    return R_NilValue;
}
