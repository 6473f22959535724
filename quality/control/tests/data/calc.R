# References for the control-chart numbers, base R 4.2 only.
# Rscript calc.R > calc.txt
out <- function(name, v) cat(name, ":", formatC(v, digits = 15, format = "g"), "\n")
d2 <- function(n) integrate(function(w) 1 - ptukey(w, n, Inf), 0, Inf, rel.tol = 1e-12)$value
d3 <- function(n) {
  m2 <- 2 * integrate(function(w) w * (1 - ptukey(w, n, Inf)), 0, Inf, rel.tol = 1e-12)$value
  sqrt(m2 - d2(n)^2)
}
c4 <- function(n) sqrt(2 / (n - 1)) * exp(lgamma(n / 2) - lgamma((n - 1) / 2))
K <- 3; alpha <- 0.0027; p <- alpha / 2

# X-bar, R and S on subgroups of five.
set.seed(1); x <- rnorm(125, 10, 2)
g <- matrix(x, nrow = 5)
out("x", x)
st <- apply(g, 2, function(v) c(max(v), quantile(v, c(.75, .5, .25), type = 6), min(v), mean(v),
                                diff(range(v)), sd(v)))
out("stats", as.vector(st))
n <- 5
sR <- mean(st[7, ]) / d2(n); sS <- mean(st[8, ] / c4(n)); gm <- mean(x)
out("sigmaR", sR); out("sigmaS", sS); out("grand", gm)
out("xbarK", c(gm - K * sR / sqrt(n), gm + K * sR / sqrt(n)))
out("rangeK", c(d2(n) * sR, max(0, d2(n) * sR - K * d3(n) * sR), d2(n) * sR + K * d3(n) * sR))
out("stdK", c(c4(n) * sS, max(0, c4(n) * sS - K * sqrt(1 - c4(n)^2) * sS), c4(n) * sS + K * sqrt(1 - c4(n)^2) * sS))
out("rangeA", c(qtukey(p, n, Inf) * sR, qtukey(1 - p, n, Inf) * sR))
out("stdA", c(sS * sqrt(qchisq(p, n - 1) / (n - 1)), sS * sqrt(qchisq(1 - p, n - 1) / (n - 1))))
out("zA", qnorm(1 - p))

# Stepped limits: chickwts by feed, range chart, sigma from the ranges.
cw <- chickwts[order(chickwts$feed), ]
sp <- split(cw$weight, cw$feed)
ns <- sapply(sp, length); rs <- sapply(sp, function(v) diff(range(v)))
out("cwValues", cw$weight); out("cwSizes", ns)
sc <- mean(rs / sapply(ns, d2)); out("cwSigma", sc)
out("cwRangeUpper", sapply(ns, function(m) d2(m) * sc + K * d3(m) * sc))
out("cwMeanLower", mean(cw$weight) - K * sc / sqrt(ns))

# Individual and moving range charts on Nile, spans 2 and 3, rows 6-10 excluded.
y <- as.vector(Nile); out("nile", y)
for (w in 2:3) {
  mr <- sapply(seq_along(y), function(i) if (i < w) NA else diff(range(y[(i - w + 1):i])))
  s <- mean(mr, na.rm = TRUE) / d2(w)
  out(paste0("nileMR", w), mr)
  out(paste0("nileInd", w), c(mean(y), mean(y) - K * s, mean(y) + K * s, s))
  rb <- mean(mr, na.rm = TRUE)
  out(paste0("nileMRLimits", w), c(rb, max(0, rb - K * d3(w) * s), rb + K * d3(w) * s))
}
keep <- setdiff(seq_along(y), 6:10); yk <- y[keep]
mrk <- sapply(seq_along(yk), function(i) if (i < 2) NA else abs(yk[i] - yk[i - 1]))
sk <- mean(mrk, na.rm = TRUE) / d2(2)
out("nileExcl", c(mean(yk), mean(yk) - K * sk, mean(yk) + K * sk, sk))

# Moving average (span 3) and EWMA (lambda 0.2) on the subgroups of five.
means <- st[6, ]; sig <- sS; w <- 3; lam <- 0.2
ma <- sapply(seq_along(means), function(i) mean(means[max(1, i - w + 1):i]))
mah <- sapply(seq_along(means), function(i) K * sig / sqrt(n * min(i, w)))
out("ma", ma); out("maLower", gm - mah); out("maUpper", gm + mah)
z <- numeric(length(means)); zp <- gm
for (i in seq_along(means)) { zp <- lam * means[i] + (1 - lam) * zp; z[i] <- zp }
ewh <- sapply(seq_along(means), function(k) K * sig * sqrt(lam * (1 - (1 - lam)^(2 * k)) / ((2 - lam) * n)))
out("ewma", z); out("ewmaLower", gm - ewh); out("ewmaUpper", gm + ewh)
# Single values: sigma by successive differences.
out("nileMsd", sqrt(sum(diff(y)^2) / (2 * (length(y) - 1))))
# EWMA with unequal sizes: chickwts means by feed.
cm <- sapply(sp, mean)
V <- sapply(seq_along(ns), function(i) sum((1 - lam)^(2 * (0:(i - 1))) / ns[i:1]))
out("cwEwmaHalf", K * sc * lam * sqrt(V))

# Attribute charts.
set.seed(2); d <- rbinom(30, 100, 0.05); out("binom", d)
pb <- sum(d) / 3000; sp1 <- sqrt(pb * (1 - pb) / 100)
out("pK", c(pb, max(0, pb - K * sp1), pb + K * sp1))
out("npK", c(100 * pb, max(0, 100 * pb - K * 100 * sp1), 100 * pb + K * 100 * sp1))
tol <- min(0.0005, p / 10)
# The binomial tail P(X >= s n) = I_pb(s n, n + 1 - s n); bisection lands where the tail is within tol.
bt <- function(s) pbeta(pb, s * 100, 101 - s * 100)
root <- function(f, target) uniroot(function(s) f(s) - target, c(1e-9, 1 - 1e-9), tol = 1e-13)$root
out("pAlower", sort(c(root(function(s) 1 - bt(s), p - tol), root(function(s) 1 - bt(s), p + tol))))
out("pAupper", sort(c(root(bt, p - tol), root(bt, p + tol))))
lam4 <- mean(discoveries); out("disc", as.vector(discoveries))
out("cK", c(lam4, max(0, lam4 - K * sqrt(lam4)), lam4 + K * sqrt(lam4)))
pt <- function(xx) pgamma(lam4, xx + 1)  # P(X > x)
out("cAupper", sort(c(uniroot(function(s) pt(s) - (p - tol), c(0, 100), tol = 1e-13)$root,
                      uniroot(function(s) pt(s) - (p + tol), c(0, 100), tol = 1e-13)$root)))
# p with per-row sizes: esoph cases among cases and controls.
ne <- esoph$ncases + esoph$ncontrols
pe <- sum(esoph$ncases) / sum(ne)
out("esCases", esoph$ncases); out("esSizes", ne)
out("esP", c(pe, pmax(0, pe - K * sqrt(pe * (1 - pe) / ne)), pmin(1, pe + K * sqrt(pe * (1 - pe) / ne))))
ue <- sum(esoph$ncases) / sum(esoph$ncontrols)
out("esU", c(ue, pmax(0, ue - K * sqrt(ue / esoph$ncontrols)), ue + K * sqrt(ue / esoph$ncontrols)))

# Run tests, coded from the rules over windows, on a series built to fire them:
# centre 0, sigma 1, limits -3 and 3, values on a 0.5 grid, with two missing.
set.seed(3)
s <- round(c(rnorm(30), rnorm(12, 1.4, 0.6), 0.5 * (1:7), rep(c(-0.5, 0.5), 8), rnorm(20, 0, 0.4),
             3.5, rnorm(10, -1.5, 0.8), rnorm(15)) * 2) / 2
s[c(38, 100)] <- NA
out("runs", ifelse(is.na(s), 1e300, s))
side <- ifelse(is.na(s), 0, sign(s))
fl <- integer(length(s))
run <- function(i, m, ok) i >= m && all(!is.na(s[(i - m + 1):i])) && ok(s[(i - m + 1):i])
kofn <- function(i, k, nn, up, lo) {
  cnt <- 0
  for (j in i:max(1, i - nn + 1)) { v <- s[j]; if (is.na(v)) next
    cnt <- cnt + (v > up) - (v < lo); if (abs(cnt) >= k) return(TRUE) }
  FALSE
}
for (i in seq_along(s)) {
  f <- 0; v <- s[i]
  if (!is.na(v) && abs(v) > 3) f <- f + 1
  if (run(i, 9, function(u) all(u > 0) || all(u < 0))) f <- f + 2
  if (run(i, 6, function(u) all(diff(u) > 0) || all(diff(u) < 0))) f <- f + 4
  if (run(i, 14, function(u) { d <- sign(diff(u)); all(d != 0) && all(d[-1] == -d[-13]) })) f <- f + 8
  if (i > 2 && kofn(i, 2, 3, 2, -2)) f <- f + 16
  if (i > 4 && kofn(i, 4, 5, 1, -1)) f <- f + 32
  if (run(i, 15, function(u) all(abs(u) <= 1))) f <- f + 64
  if (run(i, 8, function(u) all(abs(u) > 1))) f <- f + 128
  fl[i] <- f
}
out("runFlags", fl)

# K sigma and alpha.
out("kFromAlpha", c(qnorm(1 - 0.0027 / 2), qnorm(1 - 0.05 / 2)))
out("alphaFromK", c(2 * (1 - pnorm(3)), 2 * (1 - pnorm(2.5))))
