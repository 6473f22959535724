# Data and the desirability grid reference of the profiler scenario, base R 4.2.
# Rscript profiler_mtcars.R   (run in this folder; writes profiler_mtcars.txt
# and profiler_grid.txt)
d <- mtcars[, c("wt", "hp", "mpg", "qsec")]
write.table(d, "profiler_mtcars.txt", sep = "\t", quote = FALSE, row.names = FALSE)
fits <- list(mpg = lm(mpg ~ wt * hp, d), qsec = lm(qsec ~ wt * hp, d))
# Default desirability: 0 at the response's min, 0.5 at its midpoint, 1 at its max.
des <- function(y, lo, hi) approx(c(lo, (lo + hi) / 2, hi), c(0, 0.5, 1), y, rule = 2)$y
overall <- function(a, b) { da <- des(a, min(d$mpg), max(d$mpg)); db <- des(b, min(d$qsec), max(d$qsec))
  ifelse(da <= 0 | db <= 0, 0, sqrt(da * db)) }
# The grid output: 5 points of each factor from its min to its max, hp fastest.
g <- expand.grid(hp = seq(min(d$hp), max(d$hp), length.out = 5), wt = seq(min(d$wt), max(d$wt), length.out = 5))
nd <- data.frame(wt = g$wt, hp = g$hp)
m <- predict(fits$mpg, nd); q <- predict(fits$qsec, nd)
# The table as the scenario writes it: tab-delimited, CR LF, numbers
# right-aligned in 8 characters with as many significant digits as fit.
fmt8 <- function(v) {
  for (k in 7:1) { s <- formatC(v, digits = k, format = "g"); if (nchar(s) <= 8) break }
  formatC(s, width = 8)
}
con <- file("profiler_grid.txt", "wb")
cat("wt\thp\tmpg\tqsec\tDesirability\r\n", file = con)
for (i in seq_len(nrow(g)))
  cat(paste(sapply(c(g$wt[i], g$hp[i], m[i], q[i], overall(m[i], q[i])), fmt8), collapse = "\t"), "\r\n", sep = "", file = con)
close(con)
