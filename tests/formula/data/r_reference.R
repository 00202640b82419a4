# Reference values for tests/formula/stats_test.cpp, computed by R on the
# same data. Run from tests/formula/data:  Rscript r_reference.R
# Each line: dataset, formula as the test writes it, value to 17 digits.

readData <- function(file) {
  lines <- readLines(file.path("nist-strd", file))
  start <- max(grep("^Data:", lines))
  body <- lines[(start + 1):length(lines)]
  body <- body[grepl("^ *-?[0-9.]*[0-9]", body)]
  rows <- strsplit(trimws(body), "[ ]+")
  do.call(rbind, lapply(rows, as.numeric))
}

out <- function(set, formula, value) cat(sprintf("%s\t%s\t%.17g\n", set, formula, value))

skew <- function(x) { m <- mean(x); v <- mean((x - m)^2); mean(((x - m) / sqrt(v))^3) }
kurt <- function(x) { m <- mean(x); v <- mean((x - m)^2); mean(((x - m) / sqrt(v))^4) - 3 }
q7 <- function(x, p) unname(quantile(x, p, type = 7))

univariate <- c(Lew = "Lew.dat", Lottery = "Lottery.dat", Mavro = "Mavro.dat", Michelso = "Michelso.dat",
                NumAcc1 = "NumAcc1.dat", NumAcc2 = "NumAcc2.dat", NumAcc3 = "NumAcc3.dat",
                NumAcc4 = "NumAcc4.dat", PiDigits = "PiDigits.txt")
for (set in names(univariate)) {
  x <- readData(univariate[[set]])[, 1]
  n <- length(x)
  out(set, "=SUM({x})", sum(x))
  out(set, "=AVERAGE({x})", mean(x))
  out(set, "=VAR({x})", var(x))
  out(set, "=STDEV({x})", sd(x))
  out(set, "=VARP({x})", sum((x - mean(x))^2) / n)
  out(set, "=STDEVP({x})", sqrt(sum((x - mean(x))^2) / n))
  out(set, "=SEM({x})", sqrt(var(x) / n))
  out(set, "=SKEW({x})", skew(x))
  out(set, "=KURT({x})", kurt(x))
  out(set, "=MEDIAN({x})", median(x))
  out(set, "=PERCENTILE({x},0.1)", q7(x, 0.1))
  out(set, "=PERCENTILE({x},0.9)", q7(x, 0.9))
  out(set, "=QUARTILE({x},1)", q7(x, 0.25))
  out(set, "=QUARTILE({x},3)", q7(x, 0.75))
  out(set, "=MIN({x})", min(x))
  out(set, "=MAX({x})", max(x))
  out(set, "=SUMSQ({x})", sum(x^2))
  if (all(x > 0)) out(set, "=GEOMEAN({x})", exp(mean(log(x))))
  out(set, "=ZSCORE(1,{x})", (1 - mean(x)) / sd(x))
}

norris <- readData("Norris.dat")
y <- norris[, 1]; x <- norris[, 2]; n <- length(x)
fit <- lm(y ~ x)
out("Norris", "=SLOPE({x},{y})", unname(coef(fit)[2]))
out("Norris", "=INTERCEPT({x},{y})", unname(coef(fit)[1]))
out("Norris", "=RSQ({x},{y})", summary(fit)$r.squared)
out("Norris", "=CORREL({x},{y})", cor(x, y))
out("Norris", "=COVAR({x},{y})", cov(x, y))
out("Norris", "=COVARP({x},{y})", sum((x - mean(x)) * (y - mean(y))) / n)
out("Norris", "=SLOPE({y},{x})", unname(coef(lm(x ~ y))[2]))

for (z in c(-10, -5, -1.5, -0.3, 0, 0.7, 1.96, 4, 8)) out("-", sprintf("=NORMSDIST(%g)", z), pnorm(z))
for (p in c(1e-300, 1e-20, 1e-10, 0.001, 0.02, 0.02425, 0.1, 0.3, 0.5, 0.75, 0.97575, 0.99, 0.999999))
  out("-", sprintf("=NORMSINV(%g)", p), qnorm(p))
out("-", "=NORMDIST(3,1,2)", pnorm(3, 1, 2))
out("-", "=NORMDIST(-40,0,1)", pnorm(-40))
