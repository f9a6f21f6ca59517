# Progress of long work: bootstraps, searches, selections over K, Monte
# Carlo p-values. A bar is shown in an interactive session and not
# otherwise; options(ondrel.progress = FALSE) turns it off everywhere, and
# TRUE turns it on in a script. A function that takes `progress =` passes
# it here; NULL means the option's default.
#
#   pb <- progress_start(total, "bootstrap")
#   for (chunk in ...) { ...; pb$tick(length(chunk)) }
#   pb$done()
#
# Ticks are counted on the calling process (workers report by chunk), and
# done() is safe to call twice, so that an on.exit(pb$done()) clears the bar
# however the work ends, an interrupt included.
show_progress <- function(progress = NULL) {
  if (is.null(progress)) progress <- getOption("ondrel.progress", interactive())
  isTRUE(as.logical(progress))
}

progress_start <- function(total, label = "", progress = NULL) {
  total <- max(as.double(total), 1)
  if (!show_progress(progress)) {
    return(list(tick = function(k = 1) invisible(), done = function() invisible()))
  }
  count <- 0
  open <- TRUE
  use_pkg <- requireNamespace("progress", quietly = TRUE)
  if (use_pkg) {
    bar <- progress::progress_bar$new(
      format = paste0(if (nzchar(label)) paste0(label, " ") else "",
                      "[:bar] :current/:total (:percent) eta :eta"),
      total = total, clear = TRUE, show_after = 0.5,
      # Shown whenever asked for, in a script too (progress would otherwise
      # stay silent outside an interactive session).
      force = TRUE)
  } else {
    bar <- utils::txtProgressBar(min = 0, max = total, style = 3)
  }
  list(
    tick = function(k = 1) {
      if (!open) return(invisible())
      count <<- min(count + k, total)
      if (use_pkg) bar$update(count / total) else utils::setTxtProgressBar(bar, count)
      invisible()
    },
    done = function() {
      if (!open) return(invisible())
      open <<- FALSE
      if (use_pkg) {
        if (!bar$finished) bar$terminate()
      } else {
        close(bar)
      }
      invisible()
    }
  )
}
