# References for the Distribution platform's tests, from R 4.2:
#   Rscript refs.R   (in this folder) writes the *.tab data and refs.txt.
# Quantiles: type 6 is the p(N + 1) rank rule. Skewness and kurtosis are
# the sample-sd forms n/((n-1)(n-2)) sum z^3 and the matching excess kurtosis.
options(digits = 15)
out <- file("refs.txt", "w")
put <- function(key, v) writeLines(paste(key, paste(format(v, digits = 15), collapse = " ")), out)
sets <- list(
  cars_speed = cars$speed,
  ozone30 = airquality$Ozone[1:30],
  one = 7,
  const = c(3, 3, 3, 3, 3),
  four = c(1, 2, 3, 4),
  depress = c(1.83, 0.50, 1.62, 2.48, 1.68, 1.88, 1.55, 3.06, 1.30) - c(0.878, 0.647, 0.598, 2.05, 1.06, 1.29, 1.06, 3.14, 1.29)
)
probs <- c(1, 0.995, 0.975, 0.90, 0.75, 0.50, 0.25, 0.10, 0.025, 0.005, 0)
for (nm in names(sets)) {
  x <- sets[[nm]]
  write.table(data.frame(x = x), paste0(nm, ".tab"), sep = "\t", row.names = FALSE, quote = FALSE, na = "")
  y <- x[!is.na(x)]; n <- length(y)
  put(paste0(nm, ".quantiles"), quantile(y, probs, type = 6, names = FALSE))
  m <- mean(y); s <- if (n > 1) sd(y) else NA
  se <- s / sqrt(n); tq <- if (n > 1) qt(0.975, n - 1) else NA
  z <- (y - m) / s
  sk <- if (n > 2 && s > 0) n / ((n - 1) * (n - 2)) * sum(z^3) else NA
  ku <- if (n > 3 && s > 0) n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * sum(z^4) - 3 * (n - 1)^2 / ((n - 2) * (n - 3)) else NA
  put(paste0(nm, ".moments"), c(m, s, se, m + tq * se, m - tq * se, n, n, n * m, s^2, sk, ku, 100 * s / m))
}
# Test of the mean: t test, and the exact signed-rank test (no ties).
put("cars_speed.ttest15", t.test(cars$speed, mu = 15)$p.value)
put("cars_speed.ttest15.t", t.test(cars$speed, mu = 15)$statistic)
w <- wilcox.test(sets$depress, mu = 0, exact = TRUE)
put("depress.wilcox0", c(w$statistic, w$p.value))
# Shapiro-Wilk (R's swilk is AS R94; the platform's AS 181 agrees to about 3 decimals in W).
put("cars_speed.shapiro", c(shapiro.test(cars$speed)$statistic, shapiro.test(cars$speed)$p.value))
put("ozone30.shapiro", c(shapiro.test(sets$ozone30)$statistic, shapiro.test(sets$ozone30)$p.value))
put("depress.shapiro", c(shapiro.test(sets$depress)$statistic, shapiro.test(sets$depress)$p.value))
put("precip.shapiro", c(shapiro.test(precip)$statistic, shapiro.test(precip)$p.value))
write.table(data.frame(x = precip), "precip.tab", sep = "\t", row.names = FALSE, quote = FALSE)
# Kolmogorov-Smirnov D of a normal sample of 2500 against its own mean and sd.
set.seed(24)
big <- round(rnorm(2500, 10, 2), 3)
write.table(data.frame(x = big), "big.tab", sep = "\t", row.names = FALSE, quote = FALSE)
put("big.ksD", suppressWarnings(ks.test(big, "pnorm", mean(big), sd(big))$statistic))
# Capability of cars$speed with LSL 5, USL 25, target 15, sigma = sd.
s <- sd(cars$speed); m <- mean(cars$speed)
put("cars_speed.capability", c((m - 5) / (3 * s), (25 - m) / (3 * s), min((m - 5) / (3 * s), (25 - m) / (3 * s)),
    20 / (6 * s), 10 / (3 * sqrt(s^2 + (m - 15)^2)), 100 * mean(cars$speed < 5), 100 * mean(cars$speed > 25),
    100 * pnorm((5 - m) / s), 100 * (1 - pnorm((25 - m) / s))))
# Levels of chickwts$feed, and the test of hypothesised probabilities 1/6 each.
f <- chickwts$feed
write.table(data.frame(feed = as.character(f)), "chickwts.tab", sep = "\t", row.names = FALSE, quote = FALSE)
tb <- table(as.character(f))
p <- as.numeric(tb) / sum(tb)
put("chickwts.levels", names(tb))
put("chickwts.counts", as.numeric(tb))
put("chickwts.prob", p)
put("chickwts.cumprob", cumsum(p))
put("chickwts.se", sqrt(p * (1 - p) / sum(tb)))
ct <- chisq.test(tb, p = rep(1 / 6, 6))
E <- sum(tb) / 6; G2 <- 2 * sum(tb * log(tb / E))
put("chickwts.test", c(G2, ct$statistic, 5, 1 - pchisq(G2, 5), ct$p.value))
# Ranks and normal scores of the tied cars$speed (saved columns).
r <- rank(cars$speed)
put("cars_speed.midrank", r)
put("cars_speed.normalscore", qnorm(r / 51))
put("cars_speed.rankfirst", rank(cars$speed, ties.method = "first"))
put("cars_speed.probscore", r / 51)
put("cars_speed.standardized", as.vector(scale(cars$speed)))
# A row of frequency 3 takes three rank positions: each row's rank is the
# mean of its positions in the expanded sample (its own group for "first").
x <- c(5, 3, 5, 1, 4); f <- c(1, 3, 1, 1, 0); e <- rep(seq_along(x), f)
firstPos <- tapply(rank(x[e], ties.method = "first"), e, mean)
put("freq.rankfirst", ifelse(f > 0, firstPos[as.character(seq_along(x))], NA))
put("freq.midrank", ifelse(f > 0, rank(x[e])[match(seq_along(x), e)], NA))
put("freq.normalscore", ifelse(f > 0, qnorm(rank(x[e])[match(seq_along(x), e)] / (sum(f) + 1)), NA))
# The test with hypotheses 2:1:1:1:1:1 (casein first), made again after the
# first row (horsebean) is excluded, then after that row is changed to casein.
h0 <- c(2, 1, 1, 1, 1, 1) / 7
for (k in list(list("chickwts.excluded", c(12, 9, 12, 11, 14, 12)), list("chickwts.changed", c(13, 9, 12, 11, 14, 12)))) {
  o <- k[[2]]; E <- sum(o) * h0; G2 <- 2 * sum(o * log(o / E)); X2 <- sum((o - E)^2 / E)
  put(k[[1]], c(G2, X2, 5, 1 - pchisq(G2, 5), 1 - pchisq(X2, 5)))
}
close(out)
