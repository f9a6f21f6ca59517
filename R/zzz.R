# Methods for generics of suggested packages (generics' tidy(), glance()
# and augment(), which broom users call) are registered when the package
# that defines the generic is loaded, now or later, so that neither is
# needed to install or load ondrel.
tidy_methods <- list(
  # generic = classes with a method named generic.class in this package
  tidy = c("vm_fit", "vm_reg", "vmf_fit", "dir_mix", "vm_fit_groups",
           "vmf_fit_groups", "circ_summary", "circ_fit"),
  glance = c("vm_fit", "vm_reg", "vmf_fit", "dir_mix", "vm_fit_groups",
             "vmf_fit_groups", "circ_summary", "circ_fit"),
  augment = c("vm_fit", "vm_reg", "vmf_fit", "dir_mix")
)

register_s3_method <- function(pkg, generic, class) {
  fun <- get(paste0(generic, ".", class), envir = asNamespace("ondrel"))
  if (isNamespaceLoaded(pkg)) {
    registerS3method(generic, class, fun, envir = asNamespace(pkg))
  }
  # Again whenever the package is loaded (after an unload, say).
  setHook(packageEvent(pkg, "onLoad"), function(...) {
    registerS3method(generic, class, fun, envir = asNamespace(pkg))
  })
}

.onLoad <- function(libname, pkgname) {
  for (generic in names(tidy_methods)) {
    for (cl in tidy_methods[[generic]]) {
      register_s3_method("generics", generic, cl)
    }
  }
}
