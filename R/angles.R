# Angles as users hold them, in and out.
#
# Users hold angles as objects of class "circular" (package circular), whose
# attribute "circularp" records the units ("radians", "degrees", "hours"),
# the zero direction (in radians counter-clockwise from east), the rotation
# ("counter" or "clock"), a template and a modulo, or as plain numbers with
# units, zero and rotation (or a template) given as arguments.  A *frame* is
# that description:
#
#   list(units, zero, rotation, modulo, template, type, circular, axial)
#
# where `circular` says whether results go back as "circular" objects and
# `axial` whether the angles are axes (undirected lines), which the models
# see doubled.  circular's `type` ("angles" or "directions") is kept for
# the objects written back but not acted on, as circular itself does not.  An
# angle x in a frame is, in radians counter-clockwise from east (the
# standard frame), the angle
#
#   zero + s * c * x,   s = 1 (counter) or -1 (clock),
#   c = 1, pi / 180 or pi / 12 for radians, degrees or hours,
#
# and an angle r goes back as s * (r - zero) / c (to_radians(),
# from_radians()).  The models work on c * x, the angle in radians of the
# frame itself: the von Mises likelihood does not change under rotation or
# reflection of the circle, so estimates in that frame are the user's, and
# go back by the units alone.  Every function that takes angles reads them
# through read_angles() and gives angles back through write_angles(),
# lengths (standard errors, half-widths, which scale by c only) through
# write_lengths().  The attributes of "circular" objects are read and
# written here only.

angle_units <- c("radians", "degrees", "hours")

# Radians per unit.
angle_scale <- function(units) {
  switch(units, radians = 1, degrees = pi / 180, hours = pi / 12)
}

# The standard frame: radians, counter-clockwise from east, plain numbers.
radian_frame <- function() {
  list(units = "radians", zero = 0, rotation = "counter", modulo = "asis",
       template = "none", type = "angles", circular = FALSE)
}

is_circular <- function(x) !is.null(attr(x, "circularp"))

# A units, zero or rotation argument checked; NULL stays NULL.
check_units <- function(units, arg = "units") {
  if (is.null(units)) return(NULL)
  if (!is.character(units) || length(units) != 1L || is.na(units) ||
      !units %in% angle_units) {
    stop(sprintf('`%s` must be one of "radians", "degrees" or "hours".', arg),
         call. = FALSE)
  }
  units
}
check_zero <- function(zero) {
  if (is.null(zero)) return(NULL)
  if (!is.numeric(zero) || length(zero) != 1L || !is.finite(zero)) {
    stop("`zero` must be a single finite angle in radians.", call. = FALSE)
  }
  if (abs(zero) > 2 * pi) {
    # (zero = 90 for north, read as 90 radians)
    warning(sprintf(paste0("`zero` = %s is more than a turn: it is in radians ",
                           "whatever the units (north is pi / 2)."),
                    format(zero)), call. = FALSE)
  }
  as.double(unclass(zero))
}
check_rotation <- function(rotation) {
  if (is.null(rotation)) return(NULL)
  if (!is.character(rotation) || length(rotation) != 1L ||
      !rotation %in% c("counter", "clock")) {
    stop('`rotation` must be "counter" or "clock".', call. = FALSE)
  }
  rotation
}

# The frame of a "circular" object, from its attribute.
circular_frame <- function(x, arg) {
  cp <- attr(x, "circularp")
  units <- if (is.character(cp$units)) cp$units[1L] else ""
  if (!units %in% angle_units) {
    stop(sprintf("`%s` has circular units %s, which are not angles.", arg,
                 format(cp$units)), call. = FALSE)
  }
  # circular records a type ("angles" or "directions") but does not use
  # it: both are read as the angles they hold, and axes are doubled only
  # where the call says axial = TRUE.
  type <- if (is.character(cp$type) && length(cp$type) == 1L) cp$type
          else "angles"
  zero <- if (is.null(cp$zero)) 0 else as.double(cp$zero)
  rot <- if (is.null(cp$rotation)) "counter" else cp$rotation
  if (length(zero) != 1L || !is.finite(zero) ||
      !(identical(rot, "counter") || identical(rot, "clock"))) {
    stop(sprintf("`%s`'s circular zero or rotation cannot be read.", arg),
         call. = FALSE)
  }
  list(units = units, zero = zero, rotation = rot,
       modulo = if (is.null(cp$modulo)) "asis" else cp$modulo,
       template = if (is.null(cp$template)) "none" else cp$template,
       type = type, circular = TRUE)
}

# Templates: shortcuts for the frames that circular data arrive in.
# "geographics" is the compass (zero at north, clockwise), "clock24" and
# "clock12" the clock faces (hours from the top, clockwise); "none" adds
# nothing.  Units, zero and rotation given as well take precedence.
angle_templates <- list(
  none = list(),
  geographics = list(units = "degrees", zero = pi / 2, rotation = "clock"),
  clock24 = list(units = "hours", zero = pi / 2, rotation = "clock"),
  clock12 = list(units = "hours", zero = pi / 2, rotation = "clock")
)
check_template <- function(template) {
  if (is.null(template)) return(NULL)
  if (!is.character(template) || length(template) != 1L ||
      !template %in% names(angle_templates)) {
    stop(sprintf("`template` must be one of %s.",
                 paste0('"', names(angle_templates), '"', collapse = ", ")),
         call. = FALSE)
  }
  template
}

# The frame that the angle arguments of one call share.  `args` is a named
# list of the call's angle arguments (data and angle parameters); the
# "circular" ones among them must agree with each other and with `units`,
# `zero`, `rotation` and `template` where those are given, or the call stops
# naming both.  Plain numbers are read in the frame so found: that of the
# circular arguments, else the one the four arguments describe, else radians
# counter-clockwise from east.
angle_frame <- function(args, units = NULL, zero = NULL, rotation = NULL,
                        template = NULL) {
  units <- check_units(units)
  zero <- check_zero(zero)
  rotation <- check_rotation(rotation)
  template <- check_template(template)
  if (!is.null(template)) {
    tp <- angle_templates[[template]]
    if (is.null(units)) units <- tp$units
    if (is.null(zero)) zero <- tp$zero
    if (is.null(rotation)) rotation <- tp$rotation
  }
  frame <- NULL
  from <- NULL
  for (nm in names(args)) {
    a <- args[[nm]]
    if (!is_circular(a)) next
    f <- circular_frame(a, nm)
    if (is.null(frame)) {
      frame <- f
      from <- nm
    } else if (!same_frame(frame, f)) {
      stop(sprintf("`%s` (%s) and `%s` (%s) are in different frames.",
                   from, frame_label(frame), nm, frame_label(f)),
           call. = FALSE)
    }
  }
  if (is.null(frame)) {
    frame <- radian_frame()
    if (!is.null(units)) frame$units <- units
    if (!is.null(zero)) frame$zero <- zero
    if (!is.null(rotation)) frame$rotation <- rotation
    if (!is.null(template)) frame$template <- template
    return(frame)
  }
  given <- list(units = units, zero = zero, rotation = rotation)
  for (nm in names(given)) {
    if (!is.null(given[[nm]]) &&
        !(if (nm == "zero") abs(wrap_to_pi(given$zero - frame$zero)) < 1e-12
          else identical(given[[nm]], frame[[nm]]))) {
      stop(sprintf("`%s` = %s clashes with `%s`, which is in %s.", nm,
                   format(given[[nm]]), from, frame_label(frame)),
           call. = FALSE)
    }
  }
  frame
}

# Whether a frame is the standard one (radians counter-clockwise from east).
is_radian_frame <- function(frame) {
  identical(frame$units, "radians") && frame$zero == 0 &&
    identical(frame$rotation, "counter")
}

# The frame's sign: 1 counter-clockwise, -1 clockwise.
frame_sign <- function(frame) if (identical(frame$rotation, "clock")) -1 else 1

# Frames agree when their units and rotation do and their zeros differ by
# less than 1e-12 radians (circular stores pi / 2 rounded in some data sets).
same_frame <- function(a, b) {
  identical(a$units, b$units) && identical(a$rotation, b$rotation) &&
    abs(wrap_to_pi(a$zero - b$zero)) < 1e-12
}

# Angles in `frame` as radians counter-clockwise from east (doubled for
# axes): a plain double vector without attributes (names and dim are the
# caller's to keep).
to_radians <- function(x, frame) {
  standard_radians(to_frame_radians(x, frame), frame)
}

# Radians in a frame's own orientation (as read_angles() gives them) as
# radians counter-clockwise from east.
standard_radians <- function(r, frame) {
  if (frame$zero == 0 && identical(frame$rotation, "counter")) return(r)
  frame$zero + frame_sign(frame) * r
}

# Radians counter-clockwise from east back in `frame`, as write_angles()
# gives them.
from_radians <- function(r, frame, arc = FALSE) {
  if (frame$zero != 0 || !identical(frame$rotation, "counter")) {
    r <- frame_sign(frame) * (r - frame$zero)
  }
  write_angles(r, frame, arc)
}

# Angles in `frame` as radians in the frame's own orientation: measured from
# the frame's zero in the frame's sense of rotation, only the units changed
# (and doubled for axes; a plain double vector without attributes).  A von Mises model fitted to
# these is the model of the user's angles in the user's frame: the
# likelihood does not change under rotation or reflection of the circle.
to_frame_radians <- function(x, frame) {
  # Plain doubles are not copied. Attributes dropped first: as.double() of
  # a vector whose names are still deferred row numbers would build them
  # (seconds at 1e7 angles).
  if (!is.double(x) || !is.null(attributes(x))) attributes(x) <- NULL
  x <- as.double(x)
  # (doubled in the same pass for axes)
  k <- angle_scale(frame$units) * angle_multiple(frame)
  if (k == 1) x else x * k
}

# Angles in `frame` as plain numbers in its units (the attribute and class
# of a "circular" object dropped), for tables and printouts.
plain_angles <- function(x) {
  x <- unclass(x)
  attr(x, "circularp") <- NULL
  x
}

# An angle argument (data or parameter) of a numerical routine in the
# frame's own radians, its names and dim kept; anything that is not a
# number is passed on for the routine's own argument check.
frame_angles <- function(x, frame) {
  if (!is.numeric(x) || (!is_circular(x) && identical(frame$units, "radians") &&
                         angle_multiple(frame) == 1))
    return(x)
  keep <- attributes(x)
  keep <- keep[intersect(names(keep), c("names", "dim", "dimnames"))]
  r <- to_frame_radians(x, frame)
  if (length(keep)) attributes(r) <- keep
  r
}

# Whether results go back unchanged: plain numbers in radians.
frame_is_plain <- function(frame) {
  identical(frame$units, "radians") && !isTRUE(frame$circular) &&
    identical(frame$modulo, "asis")
}


# The frame in words, for printouts: "radians", "degrees, clockwise from
# north", "hours, counter-clockwise from 1.2 rad", with " (axes)" for axial
# data.
frame_label <- function(frame) {
  z <- frame$zero %% (2 * pi)
  compass <- c(east = 0, north = pi / 2, west = pi, south = 3 * pi / 2)
  hit <- which(abs(z - compass) < 1e-12)
  axes <- if (isTRUE(frame$axial)) " (axes)" else ""
  if (identical(frame$rotation, "counter") && length(hit) &&
      names(compass)[hit] == "east") {
    return(paste0(frame$units, axes))
  }
  from <- if (length(hit)) names(compass)[hit]
          else sprintf("%s rad", format(frame$zero, digits = 4L))
  sprintf("%s, %s from %s%s", frame$units,
          if (identical(frame$rotation, "clock")) "clockwise"
          else "counter-clockwise", from, axes)
}

# The label of a plot axis of angles: "angle (degrees, clockwise from
# north)", or "axis (degrees)" for axes, whose ticks are the axes the
# doubled angles stand for.
angle_axis_label <- function(frame) {
  f <- frame
  f$axial <- FALSE
  sprintf("%s (%s)", if (isTRUE(frame$axial)) "axis" else "angle",
          frame_label(f))
}

# One reading of the angles of a call: the front door of every function
# that takes angle data (fits, tests, summaries, distribution functions).
# `y` is the data; `params` a named list of angle parameters of the same
# call (mu, say), read in the same frame; `units`, `zero`, `rotation` and
# `template` are the call's frame arguments and `axial` says whether the
# angles are axes (undirected lines), which are doubled on the way in.
# Returns
#   x       the data as a plain double vector of radians in the frame's own
#           orientation (doubled for axial data);
#   params  the parameters so, NULL ones kept NULL;
#   frame   the frame, with `axial` set, for write_angles() on the way out.
# A sample whose numbers do not fit its units gets a warning (check_units_fit();
# `warn = FALSE` where the numbers are points to evaluate, not a sample).
# `y = NULL` reads the parameters alone (a sample given by its statistics,
# or the points and parameters of a distribution function).
read_angles <- function(y, params = list(), units = NULL, zero = NULL,
                        rotation = NULL, template = NULL, axial = FALSE,
                        arg = "y", warn = TRUE) {
  args <- c(if (!is.null(y)) setNames(list(y), arg), params)
  frame <- angle_frame(args, units, zero, rotation, template)
  frame$axial <- as.logical(as_flag(axial, "axial"))
  x <- NULL
  if (!is.null(y)) {
    if (!is.numeric(y) || is.factor(y)) {
      stop(sprintf("`%s` must be a numeric vector of angles, not %s.", arg,
                   type_label(y)), call. = FALSE)
    }
    if (warn) {
      check_units_fit(y, frame,
                      given = isTRUE(frame$circular) || !is.null(units) ||
                        !is.null(template), arg = arg)
    }
    x <- to_frame_radians(y, frame)
  }
  # Parameters keep their names and dim (distribution functions give them
  # to their results); what is not a number is left for the caller's check.
  params <- lapply(params, function(p) {
    if (is.null(p) || !is.numeric(p)) return(p)
    frame_angles(p, frame)
  })
  list(x = x, params = params, frame = frame)
}

# The factor by which the models' angles exceed the user's: 2 for axes, 1
# for directions.
angle_multiple <- function(frame) if (isTRUE(frame$axial)) 2 else 1

# Angles as the models see them (doubled for axes) as points to draw on the
# circle of the frame: axes at both their ends.
circle_points <- function(r, frame) {
  if (angle_multiple(frame) == 1) return(r)
  h <- r / 2
  c(h, h + pi)
}

# Radians in a frame's own orientation (as read_angles() gives them, so of
# doubled angles for axial data) back as the user reads them: in the
# frame's units, halved for axial data, and reduced to one turn: degrees to
# [0, 360), hours to [0, 24) and radians, as circular's mean.circular() and
# mle.vonmises() give them, to (-pi, pi] (or [0, 2 pi) for a "circular"
# object of modulo "2pi"); axes to half of each.  With `arc = TRUE` the
# angles are not reduced unless a "circular" object's modulo asks for it
# (quantiles, which stay on their arc so as to increase with p).  Where the
# data were "circular" objects the result is one too.
write_angles <- function(r, frame, arc = FALSE) {
  r <- r / angle_multiple(frame)
  x <- if (identical(frame$units, "radians")) r
       else r / angle_scale(frame$units)
  turn <- switch(frame$units, radians = 2 * pi, degrees = 360, hours = 24)
  # Axes, and "circular" objects of modulo "pi", are taken to half a turn
  # (axes of modulo "pi" too, not to a quarter).
  if (angle_multiple(frame) == 2 || identical(frame$modulo, "pi")) {
    turn <- turn / 2
  }
  if (!identical(frame$modulo, "asis") ||
      (!arc && !identical(frame$units, "radians"))) {
    x <- x %% turn
    # An angle just below 0, by a rounding error (a few units in the last
    # place of a turn), comes out as the whole turn (24 hours for 0): it is
    # 0.
    x[!is.na(x) & turn - x <= 4 * .Machine$double.eps * turn] <- 0
  } else if (!arc) {
    # (-pi, pi] (half of it for axes), small angles kept exact
    x <- if (isTRUE(frame$axial)) wrap_to_pi(2 * x) / 2 else wrap_to_pi(x)
  }
  if (isTRUE(frame$circular)) x <- as_circular(x, frame)
  x
}

# A plain vector as a "circular" object of `frame` (the attribute written
# here only).
as_circular <- function(x, frame) {
  attr(x, "circularp") <- list(type = frame$type, units = frame$units,
                               template = frame$template,
                               modulo = frame$modulo, zero = frame$zero,
                               rotation = frame$rotation)
  class(x) <- c("circular", setdiff(class(x), "circular"))
  x
}

# A length on the circle (a standard error, a half-width) in the frame's
# units, halved for axial data: the scale only, no zero and no sign.
write_lengths <- function(r, frame) {
  s <- r / angle_scale(frame$units)
  s / angle_multiple(frame)
}

# A length in the frame's units back in radians of the angles the model
# sees (write_lengths() undone).
read_lengths <- function(x, frame) {
  r <- x * angle_scale(frame$units)
  r * angle_multiple(frame)
}

# A density per radian of the angles the model sees as a density per unit
# of the user's axis: times the radians per unit, and times 2 for axes
# (whose half-turn carries the whole probability).
write_density <- function(f, frame) {
  f * angle_scale(frame$units) * angle_multiple(frame)
}

# The label of a density axis: "density (per degree)".
density_label <- function(frame) {
  sprintf("density (per %s)", switch(frame$units, radians = "radian",
                                     degrees = "degree", hours = "hour"))
}

# Whether the numbers of a sample fit its units: plain numbers without
# units (`given = FALSE`), all in [0, 360] and some above 2 pi, look like
# degrees read as radians; angles in degrees all within 2 pi of 0, spread
# over more than one unit and not all whole numbers, look like radians read
# as degrees.  Either gets a warning that names the argument.  Large
# samples are judged by a subsample of 1e5 angles.
check_units_fit <- function(y, frame, given, arg = "y") {
  n <- length(y)
  if (!n) return(invisible())
  s <- unclass(if (n > 1e6) y[seq.int(1L, n, length.out = 1e5)] else y)
  r <- range(s)
  if (!all(is.finite(r))) {
    # (only then the finite values apart: a complete sample is read once)
    s <- s[is.finite(s)]
    if (!length(s)) return(invisible())
    r <- range(s)
  }
  if (!given && identical(frame$units, "radians")) {
    check_range_fit(r, frame, given, arg)
  } else if (identical(frame$units, "degrees")) {
    if (r[1L] >= -2 * pi && r[2L] <= 2 * pi && r[2L] - r[1L] > 1 &&
        any(s != round(s), na.rm = TRUE)) {
      warning(sprintf(paste0(
        "`%s` looks like radians (all angles within 2 pi of 0, not whole ",
        "numbers); it is read as degrees. Give units = \"radians\" if it ",
        "is in radians."), arg), call. = FALSE)
    }
  }
  invisible()
}

# Statistics combined from `parts` keep the frame the parts share; parts in
# different frames (or some without one) give statistics without a frame,
# whose fits are in radians counter-clockwise from east, as their sums.
with_shared_frame <- function(st, parts) {
  fr <- lapply(parts, function(p) p$frame)
  first <- fr[[1L]]
  if (!is.null(first) &&
      all(vapply(fr, function(f) !is.null(f) && same_frame(f, first), TRUE))) {
    st$frame <- first
  }
  st
}

# The frame of a fit to sufficient statistics: the one the statistics
# carry (from vm_stats() of angles in a frame), unless the call gives frame
# arguments (`given`, a list of them), which must then agree with it.
stats_frame <- function(carried, frame, given, arg = "y") {
  if (is.null(carried)) return(frame)
  if (all(vapply(given, is.null, TRUE))) {
    carried$axial <- frame$axial
    return(carried)
  }
  if (!same_frame(carried, frame)) {
    stop(sprintf("The frame arguments (%s) clash with `%s`, statistics of angles in %s.",
                 frame_label(frame), arg, frame_label(carried)), call. = FALSE)
  }
  frame
}

# The check of check_units_fit() that needs only the range `r` of the
# angles (all a database gives back with the sums): plain numbers without
# units, all in [0, 360] and some above 2 pi, look like degrees read as
# radians.
check_range_fit <- function(r, frame, given, arg = "y") {
  r <- as.double(r)
  if (given || !identical(frame$units, "radians") || length(r) != 2L ||
      !all(is.finite(r))) {
    return(invisible())
  }
  if (r[1L] >= 0 && r[2L] <= 360 && r[2L] > 2 * pi) {
    # Numbers up to 24 may as well be times of day.
    clock <- if (r[2L] <= 24) paste0(" (or template = \"clock24\" if it is ",
                                     "in hours)") else ""
    warning(sprintf(paste0(
      "`%s` looks like degrees (all angles in [0, 360], some above 2 pi); ",
      "it is read as radians. Give units = \"degrees\" if it is in ",
      "degrees%s."), arg, clock), call. = FALSE)
  }
  invisible()
}
