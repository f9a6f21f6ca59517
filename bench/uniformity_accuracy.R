# Accuracy of Kuiper's and Watson's p-values of uniformity_test() against
# simulation: 1e6 uniform samples at each n (new draws, not those of the
# calibration in tools/make_uniformity_mc_table.R); for each level p the
# ratio of the p-value at the simulated upper p-quantile of the statistic
# to p (the simulation's own relative standard error is 3% at p = 1e-3).
#
#   R_LIBS=<lib> Rscript bench/uniformity_accuracy.R
suppressPackageStartupMessages(library(ondrel))
ns <- asNamespace("ondrel")
set.seed(777)
res <- NULL
for (N in c(5, 8, 13, 20, 35, 50)) {
  S <- do.call(cbind, lapply(1:10, function(i)
    ns$edf_statistics(matrix(runif(N * 1e5), N))[c("U2", "V"), ]))
  for (q in c(0.5, 0.9, 0.99, 0.999)) {
    u2 <- quantile(S[1, ], q, names = FALSE)
    v <- quantile(S[2, ], q, names = FALSE)
    y_w <- ns$stephens_calibrated(
      ns$watson_upper((u2 - 0.1 / N + 0.1 / N^2) * (1 + 0.8 / N)), N, "watson")
    y_k <- ns$kuiper_uniform_upper(N, v / sqrt(N))
    res <- rbind(res, c(n = N, p = 1 - q, watson = y_w / (1 - q),
                        kuiper = y_k / (1 - q)))
  }
}
print(round(res, 4))
cat(sprintf("max |ratio - 1| for p >= 0.01: Watson %.4f, Kuiper %.4f; at p = 1e-3: %.4f, %.4f\n",
            max(abs(res[res[, 2] >= 0.01, 3] - 1)), max(abs(res[res[, 2] >= 0.01, 4] - 1)),
            max(abs(res[res[, 2] < 0.01, 3] - 1)), max(abs(res[res[, 2] < 0.01, 4] - 1))))
