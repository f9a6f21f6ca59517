# Runs the R code `code` (a character vector of lines) in a fresh R process
# that sees this session's libraries, with a time limit; returns the lines
# it printed (standard output and error). With `attach = TRUE` ondrel is
# attached first; `env` holds "NAME=value" settings for the process.
run_in_subprocess <- function(code, timeout = 120, attach = TRUE, env = character()) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
               if (attach) "library(ondrel)", code), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  suppressWarnings(system2(rscript, c("--vanilla", shQuote(script)),
                           stdout = TRUE, stderr = TRUE, timeout = timeout, env = env))
}
