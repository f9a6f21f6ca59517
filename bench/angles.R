# Cost of reading angles through the front door: fits and distribution
# functions on plain radians, on numbers with frame arguments and on
# circular objects, and pvm() from its default origin and from another.
#   OMP_NUM_THREADS=1 Rscript bench/angles.R   (from the package root)
suppressPackageStartupMessages(library(ondrel))
tm <- function(e) {
  e <- substitute(e)
  env <- parent.frame()
  median(replicate(5, system.time(eval(e, env))[["elapsed"]]))
}
set.seed(1)
y <- rvm(1e7, 1, 2)
yd <- (y %% (2 * pi)) * 180 / pi
t0 <- tm(vm_fit(y))
cat(sprintf("vm_fit, 1e7 plain radians:               %.3f s\n", t0))
cat(sprintf("vm_fit, 1e7 degrees (units =):           %.3f s, ratio %.2f\n",
            t1 <- tm(vm_fit(yd, units = "degrees")), t1 / t0))
cat(sprintf("vm_fit, 1e7 compass (template =):        %.3f s, ratio %.2f\n",
            t2 <- tm(vm_fit(yd, template = "geographics")), t2 / t0))
if (requireNamespace("circular", quietly = TRUE)) {
  yc <- circular::circular(yd, units = "degrees", template = "geographics")
  cat(sprintf("vm_fit, 1e7 circular object:             %.3f s, ratio %.2f\n",
              t3 <- tm(vm_fit(yc)), t3 / t0))
}
cat(sprintf("vm_fit, 1e7 axial degrees:               %.3f s, ratio %.2f\n",
            t4 <- tm(vm_fit(yd / 2, units = "degrees", axial = TRUE)), t4 / t0))
x <- y[1:1e6]
p0 <- tm(pvm(x, 1, 2))
cat(sprintf("pvm, 1e6 values, from = mu - pi:         %.3f s\n", p0))
cat(sprintf("pvm, 1e6 values, from = 0:               %.3f s, ratio %.2f\n",
            p1 <- tm(pvm(x, 1, 2, from = 0)), p1 / p0))
cat(sprintf("pvm, 1e6 values in degrees:              %.3f s, ratio %.2f\n",
            p2 <- tm(pvm(x * 180 / pi, 57, 2, units = "degrees")), p2 / p0))
