# A throwaway PostgreSQL server for the tests of the SQL path: a cluster
# made by initdb in a fresh directory, listening on a Unix socket in a
# directory of its own (no TCP port), stopped and removed by the caller's
# teardown. PostgreSQL refuses to run as root: a root session runs it as
# the unprivileged user "postgres" (made by Debian's package). Returns NULL,
# with the reason in attribute "why", where no server can be started.

pg_binaries <- function() {
  dirs <- c(Sys.getenv("ONDREL_PG_BIN"),
            rev(sort(Sys.glob("/usr/lib/postgresql/*/bin"))))
  for (d in dirs[nzchar(dirs)]) {
    if (file.exists(file.path(d, "initdb")) && file.exists(file.path(d, "pg_ctl"))) {
      return(d)
    }
  }
  on_path <- Sys.which(c("initdb", "pg_ctl"))
  if (all(nzchar(on_path))) return(dirname(on_path[[1L]]))
  NULL
}

pg_start <- function() {
  fail <- function(why) structure(list(), why = why)
  bin <- pg_binaries()
  if (is.null(bin)) return(fail("the PostgreSQL server (initdb, pg_ctl) is not installed"))
  as_root <- identical(unname(Sys.info()[["effective_user"]]), "root")
  user <- if (as_root) "postgres" else Sys.info()[["effective_user"]]
  runner <- NULL
  if (as_root) {
    if (system2("id", c("-u", user), stdout = FALSE, stderr = FALSE) != 0) {
      return(fail("running as root without a user \"postgres\" to run the server"))
    }
    runner <- Sys.which("runuser")
    if (!nzchar(runner)) return(fail("running as root without runuser"))
  }
  # Directories that the server's user can reach (R's session directory
  # is private to this user).
  base <- tempfile("ondrel-pg-", tmpdir = "/tmp")
  dir.create(base, mode = "0755")
  data_dir <- file.path(base, "data")
  sock <- file.path(base, "sock")
  dir.create(sock)
  log <- file.path(base, "log")
  if (as_root) system2("chown", c("-R", user, base))
  run <- function(prog, args) {
    cmd <- file.path(bin, prog)
    if (as_root) system2(runner, c("-u", user, "--", cmd, args), stdout = TRUE,
                         stderr = TRUE)
    else system2(cmd, args, stdout = TRUE, stderr = TRUE)
  }
  out <- suppressWarnings(run("initdb", c("-D", shQuote(data_dir), "-A", "trust",
                                          "-U", "ondrel", "-E", "UTF8",
                                          "--locale=C", "--no-sync")))
  if (!is.null(attr(out, "status"))) {
    unlink(base, recursive = TRUE)
    return(fail(paste("initdb failed:", tail(out, 1L))))
  }
  opts <- sprintf("-k %s -c listen_addresses='' -F -p 5432", sock)
  out <- suppressWarnings(run("pg_ctl", c("-D", shQuote(data_dir), "-l", shQuote(log),
                                          "-o", shQuote(opts), "-w", "-t", "60",
                                          "start")))
  stop_server <- function() {
    suppressWarnings(run("pg_ctl", c("-D", shQuote(data_dir), "-m", "immediate",
                                     "-w", "stop")))
    unlink(base, recursive = TRUE)
  }
  if (!is.null(attr(out, "status"))) {
    stop_server()
    return(fail(paste("the server did not start:", tail(out, 1L))))
  }
  con <- tryCatch(DBI::dbConnect(RPostgreSQL::PostgreSQL(), host = sock,
                                 port = 5432L, user = "ondrel",
                                 dbname = "postgres"),
                  error = function(e) e)
  if (inherits(con, "error")) {
    stop_server()
    return(fail(paste("no connection:", conditionMessage(con))))
  }
  list(con = con, stop = function() {
    try(DBI::dbDisconnect(con), silent = TRUE)
    stop_server()
  })
}

# The server for a test, or a skip with the reason.
local_postgres <- function() {
  skip_on_cran()
  skip_if_not_installed("RPostgreSQL")
  skip_if_not_installed("dbplyr")
  pg <- pg_start()
  if (!length(pg)) skip(paste("no PostgreSQL server:", attr(pg, "why")))
  pg
}
