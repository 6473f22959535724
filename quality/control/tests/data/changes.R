# References of the charted points after the table changes under a report,
# base R only: Rscript changes.R > changes.txt
# The changes are those a person makes one after another: rows 1-3 copied
# to the end, rows 1 and 2 deleted, 2 empty rows inserted in the middle
# (before 0-based row n %/% 2), the process cell of 0-based row n %/% 2 - 2
# edited, the last 3 rows deleted. Each family's points are computed on the table after each step.
out <- function(name, v) cat(name, ":", ifelse(is.na(v), "NA", formatC(v, digits = 15, format = "g")), "\n")
set.seed(75)
tab <- data.frame(x = round(rnorm(22, 50, 4), 1),
                  s = rep(1:5, c(4, 5, 4, 5, 4)),
                  cnt = rpois(22, 4),
                  sz = sample(50:60, 22, replace = TRUE))
out("x", tab$x); out("s", tab$s); out("cnt", tab$cnt); out("sz", tab$sz)
step <- function(t, k) {
  n <- nrow(t)
  if (k == 1) return(rbind(t, t[1:3, ]))
  if (k == 2) return(t[-(1:2), ])
  if (k == 3) { at <- n %/% 2; e <- t[1:2, ]; e[] <- NA; return(rbind(t[seq_len(at), ], e, t[(at + 1):n, ])) }
  if (k == 5) return(t[1:(n - 3), ])
  r <- n %/% 2 - 2 + 1; t$x[r] <- 30; t$cnt[r] <- 9; t
}
# Runs of equal sample values, missing values one run.
runs <- function(s) { key <- ifelse(is.na(s), -1, s); r <- rle(key); rep(seq_along(r$lengths), r$lengths) }
stat <- function(v) { v <- v[!is.na(v)]; if (!length(v)) return(c(NA, NA, NA))
  c(mean(v), max(v) - min(v), if (length(v) > 1) sd(v) else NA) }
subs <- function(x, g) t(sapply(split(x, g), stat))
fixed <- function(x, n) { m <- length(x) %/% n; subs(x[seq_len(m * n)], rep(seq_len(m), each = n)) }
mr <- function(x) { out <- rep(NA, length(x)); last <- NA
  for (i in seq_along(x)) if (!is.na(x[i])) { if (!is.na(last)) out[i] <- abs(x[i] - last); last <- x[i] }; out }
ewma <- function(m, lambda, mu) { z <- mu; o <- rep(NA, length(m))
  for (i in seq_along(m)) if (!is.na(m[i])) { z <- lambda * m[i] + (1 - lambda) * z; o[i] <- z }; o }
uwma <- function(m, w) { o <- rep(NA, length(m))
  for (i in seq_along(m)) if (!is.na(m[i])) { k <- m[1:i]; k <- k[!is.na(k)]; o[i] <- mean(tail(k, w)) }; o }
mu <- mean(fixed(tab$x, 5)[, 1])
out("launch.mu", mu)
t <- tab
for (k in 0:5) {
  if (k > 0) t <- step(t, k)
  f <- fixed(t$x, 5); g <- subs(t$x, runs(t$s))
  out(paste0("rows.", k), nrow(t))
  out(paste0("sub.mean.", k), f[, 1]); out(paste0("sub.range.", k), f[, 2]); out(paste0("sub.sd.", k), f[, 3])
  out(paste0("samp.mean.", k), g[, 1]); out(paste0("samp.sd.", k), g[, 3])
  out(paste0("samp.count.", k), sapply(split(t$x, runs(t$s)), function(v) sum(!is.na(v))))
  out(paste0("ind.x.", k), t$x); out(paste0("ind.mr.", k), mr(t$x))
  out(paste0("ewma.", k), ewma(f[, 1], 0.2, mu)); out(paste0("uwma.", k), uwma(f[, 1], 3))
  out(paste0("p.", k), t$cnt / t$sz); out(paste0("c.", k), t$cnt)
  # Two-sided CUSUM of the subgroups of five, target 50 and sigma 4 given.
  cnt <- sapply(split(t$x[seq_len(nrow(f) * 5)], rep(seq_len(nrow(f)), each = 5)), function(v) sum(!is.na(v)))
  out(paste0("cusum.", k), cumsum((f[, 1] - 50) / (4 / sqrt(cnt))))
}
