# quern sheets: the R kernel. Reads one JSON request per line on standard
# input and answers each with exactly one JSON line on standard output.
# Blocks of cells are bound as vectors or matrices (data-frame blocks as data
# frames with their header row as names); printed output, messages and
# warnings are captured and returned as "out"; plots go to the PNG file the
# request names, at the requested size.

suppressPackageStartupMessages(library(jsonlite))

.quern <- new.env()

# The protocol keeps its own copy of standard output, and descriptor 1 is then
# pointed at standard error, so that programs the code starts (system(),
# system2()) cannot write into the protocol. Where that cannot be done the
# protocol stays on standard output.
.quern$openProto <- function() {
  if (.Platform$OS.type != "unix") return(stdout())
  quiet <- function(expr) tryCatch(expr, error = function(e) NULL, warning = function(w) NULL)
  proto <- quiet(file("/dev/fd/1", open = "w"))
  if (is.null(proto)) return(stdout())
  closeStdout <- quiet(get("closeStdout", envir = asNamespace("parallel")))
  if (is.null(closeStdout)) return(proto)
  closeStdout(FALSE)
  # The lowest free descriptor, 1, now takes a copy of standard error.
  .quern$stderrCopy <- quiet(file("/dev/fd/2", open = "w"))
  proto
}
.quern$proto <- .quern$openProto()
.quern$dark <- list(bg = "#1d1a17", ink = "#cfc6b6")
.quern$light <- list(bg = "#f5efe2", ink = "#2b251f")

# The protocol's numbers always have a point: requests are read and answers
# written with LC_NUMERIC at "C", and the code runs under the one it chose
# last (Sys.setlocale("LC_NUMERIC", "de_DE.UTF-8") gives "1,5" in its own
# printing only).
.quern$userNumeric <- Sys.getlocale("LC_NUMERIC")
.quern$setNumeric <- function(locale) invisible(suppressWarnings(Sys.setlocale("LC_NUMERIC", locale)))
.quern$setNumeric("C")

.quern$send <- function(text) {
  cat(text, "\n", sep = "", file = .quern$proto)
  flush(.quern$proto)
}

# ---- JSON pieces --------------------------------------------------------------

# Bytes that are not UTF-8 (cat("a\xffb")) each become U+FFFD, written as
# bytes so that a C locale passes it on unchanged.
.quern$replacement <- rawToChar(as.raw(c(0xef, 0xbf, 0xbd)))
.quern$validText <- function(s) {
  bad <- !is.na(s) & !validUTF8(s)
  if (any(bad)) s[bad] <- iconv(s[bad], "UTF-8", "UTF-8", sub = .quern$replacement)
  s
}

.quern$str <- function(s) {
  s <- as.character(s)
  latin1 <- !is.na(s) & Encoding(s) == "latin1"  # declared: converted, not replaced
  if (any(latin1)) s[latin1] <- iconv(s[latin1], "latin1", "UTF-8")
  s <- enc2utf8(.quern$validText(s))
  s <- gsub("\\", "\\\\", s, fixed = TRUE)
  s <- gsub("\"", "\\\"", s, fixed = TRUE)
  s <- gsub("\n", "\\n", s, fixed = TRUE)
  s <- gsub("\r", "\\r", s, fixed = TRUE)
  s <- gsub("\t", "\\t", s, fixed = TRUE)
  if (any(grepl("[\001-\037]", s, useBytes = TRUE))) {
    for (code in 1:31) {
      ch <- rawToChar(as.raw(code))
      s <- gsub(ch, sprintf("\\u%04x", code), s, fixed = TRUE, useBytes = TRUE)
    }
  }
  paste0("\"", s, "\"")
}

# Dates count days from 1899-12-30, as workbooks do: 25569 days before 1970.
.quern$epoch <- 25569

# Dates and date-times as the sheet's date cells: {"date": serial},
# {"datetime": serial} (the instant in UTC).
.quern$dateCells <- function(x) {
  timed <- inherits(x, "POSIXt")
  serial <- if (timed) as.numeric(as.POSIXct(x)) / 86400 + .quern$epoch else as.numeric(x) + .quern$epoch
  out <- sprintf(if (timed) "{\"datetime\":%.17g}" else "{\"date\":%.17g}", serial)
  out[!is.finite(serial)] <- "{\"e\":\"#N/A\"}"
  out
}

# One JSON cell per element of an atomic vector.
.quern$cells <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (inherits(x, "Date") || inherits(x, "POSIXt")) return(.quern$dateCells(x))
  n <- length(x)
  out <- character(n)
  if (is.logical(x)) {
    out <- ifelse(x, "true", "false")
    out[is.na(x)] <- "{\"e\":\"#N/A\"}"
  } else if (is.numeric(x)) {
    x <- as.double(x)
    out <- sprintf("%.17g", x)
    whole <- !is.na(x) & is.finite(x) & abs(x) < 1e15 & x == round(x)
    out[whole] <- sprintf("%.0f", x[whole])
    out[is.infinite(x) | is.nan(x)] <- "{\"e\":\"#NUM!\"}"
    out[is.na(x) & !is.nan(x)] <- "{\"e\":\"#N/A\"}"
  } else if (is.complex(x)) {
    out <- .quern$str(format(x))
  } else {
    x <- as.character(x)
    out <- .quern$str(x)
    out[is.na(x)] <- "{\"e\":\"#N/A\"}"
  }
  out
}

# Rows of JSON from a list of equally long columns of cell texts.
.quern$rows <- function(columns) {
  if (length(columns) == 0 || length(columns[[1]]) == 0) return("[]")
  joined <- do.call(paste, c(unname(columns), sep = ","))
  paste0("[", paste0("[", joined, "]", collapse = ","), "]")
}

.quern$names <- function(n) paste0("[", paste(.quern$str(n), collapse = ","), "]")

# ---- cells to R values --------------------------------------------------------

# The serial of a date cell ({"date": n} or {"datetime": n}), else NA.
.quern$serialOf <- function(v) {
  s <- if (!is.null(v$date)) v$date else v$datetime
  if (is.numeric(s) && length(s) == 1) as.double(s) else NA_real_
}

# A column of cells as the most specific vector that holds them all; empty
# and error cells become NA. A column of dates alone is a Date vector, or a
# POSIXct one in UTC when any has a time; dates among other cells are their
# serial numbers.
.quern$column <- function(values) {
  if (length(values) == 0) return(logical(0))
  listed <- vapply(values, is.list, TRUE)
  dated <- listed & vapply(values, function(v) is.list(v) && (!is.null(v$date) || !is.null(v$datetime)), TRUE)
  gone <- vapply(values, is.null, TRUE) | (listed & !dated)
  if (any(dated)) {
    serial <- rep(NA_real_, length(values))
    serial[dated] <- vapply(values[dated], .quern$serialOf, 0)
    if (all(dated | gone)) {
      timed <- any(vapply(values[dated], function(v) !is.null(v$datetime), TRUE))
      days <- serial - .quern$epoch
      if (timed) return(as.POSIXct(round(days * 86400, 3), origin = "1970-01-01", tz = "UTC"))
      return(as.Date(days, origin = "1970-01-01"))
    }
    values[dated] <- as.list(serial[dated])
  }
  values[gone] <- NA
  unlist(values, use.names = FALSE)
}

.quern$bind <- function(b) {
  rows <- as.integer(b$rows); cols <- as.integer(b$cols)
  grid <- lapply(b$cells, function(r) { length(r) <- cols; r })
  grid <- grid[seq_len(min(rows, length(grid)))]
  if (length(grid) == 0 || cols < 1) return(NULL)
  if (isTRUE(b$header)) {
    header <- as.character(.quern$column(grid[[1]]))
    header[is.na(header) | header == ""] <- paste0("V", which(is.na(header) | header == ""))
    body <- do.call(c, grid[-1])
    n <- length(grid) - 1
    columns <- lapply(seq_len(cols), function(j) .quern$column(body[seq(j, by = cols, length.out = n)]))
    names(columns) <- make.unique(header)
    return(as.data.frame(columns, stringsAsFactors = FALSE, check.names = FALSE))
  }
  values <- .quern$column(do.call(c, grid))
  if (rows * cols == 1) return(values[[1]])
  if (rows == 1 || cols == 1) return(values)
  # A matrix holds no dates: their serial numbers instead.
  if (inherits(values, "POSIXt")) values <- as.numeric(values) / 86400 + .quern$epoch
  if (inherits(values, "Date")) values <- as.numeric(values) + .quern$epoch
  matrix(values, nrow = length(grid), ncol = cols, byrow = TRUE)
}

# ---- R values to cells --------------------------------------------------------

.quern$result <- function(value) {
  if (is.null(value)) return(list(cells = "[[null]]"))
  if (is.data.frame(value)) {
    columns <- lapply(value, .quern$cells)
    rn <- attr(value, "row.names")
    labelled <- is.character(rn)
    if (labelled) columns <- c(list(.quern$str(rn)), columns)
    n <- names(value)
    if (labelled) n <- c("", n)
    return(list(cells = .quern$rows(columns), names = .quern$names(n)))
  }
  if (is.atomic(value) && is.matrix(value)) {
    columns <- lapply(seq_len(ncol(value)), function(j) .quern$cells(value[, j]))
    rn <- rownames(value)
    if (!is.null(rn)) columns <- c(list(.quern$str(rn)), columns)
    cn <- colnames(value)
    n <- if (is.null(cn)) NULL else .quern$names(c(if (!is.null(rn)) "", cn))
    return(list(cells = .quern$rows(columns), names = n))
  }
  if (is.atomic(value) && is.null(dim(value))) {
    if (length(value) == 0) return(list(cells = "[]"))
    if (!is.null(names(value)) && length(value) > 1) {
      return(list(cells = .quern$rows(list(.quern$str(names(value)), .quern$cells(unname(value))))))
    }
    return(list(cells = .quern$rows(list(.quern$cells(unname(value))))))
  }
  if (is.list(value) && length(value) > 0 && all(vapply(value, function(v) is.atomic(v) && length(v) == 1, TRUE))) {
    return(.quern$result(unlist(value)))
  }
  # Anything else shows as the lines R prints for it.
  lines <- utils::capture.output(print(value))
  list(cells = .quern$rows(list(.quern$str(lines))))
}

# ---- plots ----------------------------------------------------------------------

.quern$openPlot <- function(req) {
  if (is.null(req$plot) || !nzchar(req$plot)) return(FALSE)
  colours <- if (isTRUE(req$plotlight)) .quern$light else .quern$dark
  if (file.exists(req$plot)) file.remove(req$plot)
  grDevices::png(req$plot, width = as.integer(req$plotw), height = as.integer(req$ploth),
                 units = "px", bg = colours$bg)
  graphics::par(fg = colours$ink, col = colours$ink, col.axis = colours$ink,
                col.lab = colours$ink, col.main = colours$ink, col.sub = colours$ink)
  TRUE
}

.quern$closePlot <- function(req, opened) {
  if (!opened) return(FALSE)
  while (grDevices::dev.cur() > 1) grDevices::dev.off()
  file.exists(req$plot)
}

# ---- evaluation -------------------------------------------------------------------

.quern$eval <- function(req) {
  out <- character(0)
  collect <- function(text) out <<- c(out, text)
  value <- NULL
  visible <- FALSE
  failure <- NULL
  opened <- FALSE
  switched <- FALSE  # the code's own LC_NUMERIC is in force
  capture <- textConnection("captured", "w", local = TRUE)
  sink(capture)
  result <- tryCatch({
    for (b in req$bind) assign(b$name, .quern$bind(b), envir = globalenv())
    opened <- .quern$openPlot(req)
    exprs <- parse(text = req$code, keep.source = FALSE)
    .quern$setNumeric(.quern$userNumeric)
    switched <- TRUE
    withCallingHandlers({
      for (e in exprs) {
        v <- withVisible(eval(e, envir = globalenv()))
        value <- v$value
        visible <- v$visible
      }
    },
    warning = function(w) {
      collect(paste0("Warning: ", conditionMessage(w), "\n"))
      invokeRestart("muffleWarning")
    },
    message = function(m) {
      collect(conditionMessage(m))
      invokeRestart("muffleMessage")
    })
    TRUE
  }, error = function(e) {
    failure <<- conditionMessage(e)
    FALSE
  })
  # A request that failed before the code ran leaves the code's choice alone.
  if (switched) .quern$userNumeric <- Sys.getlocale("LC_NUMERIC")
  .quern$setNumeric("C")
  sink()
  close(capture)
  printed <- if (length(captured)) paste0(paste(captured, collapse = "\n"), "\n") else ""
  text <- paste0(printed, paste(out, collapse = ""))
  drew <- tryCatch(.quern$closePlot(req, opened), error = function(e) FALSE)
  head <- paste0("{\"id\":", if (is.null(req$id)) "null" else req$id)
  tail <- if (nzchar(text)) paste0(",\"out\":", .quern$str(text), "}") else "}"
  if (!result) {
    return(paste0(head, ",\"ok\":false,\"error\":", .quern$str(failure), tail))
  }
  if (drew) {
    return(paste0(head, ",\"ok\":true,\"plot\":", .quern$str(req$plot), ",\"plotw\":", req$plotw,
                  ",\"ploth\":", req$ploth, ",\"cells\":[[null]]", tail))
  }
  converted <- tryCatch(.quern$result(value), error = function(e) list(error = conditionMessage(e)))
  if (!is.null(converted$error)) {
    return(paste0(head, ",\"ok\":false,\"error\":", .quern$str(converted$error), tail))
  }
  answer <- paste0(head, ",\"ok\":true,\"cells\":", converted$cells)
  if (!is.null(converted$names)) answer <- paste0(answer, ",\"names\":", converted$names)
  if (!visible) answer <- paste0(answer, ",\"visible\":false")
  paste0(answer, tail)
}

.quern$banner <- function() {
  paste0("R ", R.version$major, ".", R.version$minor)
}

.quern$main <- function() {
  input <- file("stdin", open = "r")
  repeat {
    line <- readLines(input, n = 1, warn = FALSE, encoding = "UTF-8")
    if (length(line) == 0) break
    if (!nzchar(trimws(line))) next
    req <- tryCatch(fromJSON(line, simplifyVector = FALSE), error = function(e) e)
    if (inherits(req, "error") || !is.list(req)) {
      .quern$send(paste0("{\"ok\":false,\"error\":", .quern$str("the kernel could not read the request"), "}"))
      next
    }
    op <- if (is.null(req$op)) "" else req$op
    if (op == "bye") break
    if (op == "hello") {
      .quern$send(paste0("{\"id\":0,\"ok\":true,\"banner\":", .quern$str(.quern$banner()), "}"))
    } else if (op == "eval") {
      .quern$send(.quern$eval(req))
    } else {
      .quern$send(paste0("{\"ok\":false,\"error\":", .quern$str(paste("unknown request", op)), "}"))
    }
  }
}

.quern$main()
